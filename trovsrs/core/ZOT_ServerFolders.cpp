/*
 * Judges folder paths against the server's state and configuration folders. The constructors
 * resolve those two once, and each query resolves its path the same way, so links and spelling do
 * not hide a match. The Fault methods return a reason, empty when there is none, which the Refusal
 * methods wrap into a full sentence for the user. HoldsOwnFiles looks for an own folder at or
 * below the path, while IsSealed looks for the path at or below an own folder.
 */
#include "trovsrs/core/ZOT_ServerFolders.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libqel/admin/QEL_Config.h"
#include "trovsrs/core/ZOT_PrivateFolder.h"

#include <climits>
#include <cstdlib>
#include <utility>

namespace {

// Whether below lies in (or is) folder, whole components compared.
bool IsWithin(const std::string& below, const std::string& folder) {
    if (folder.empty() || below.empty()) return false;
    // Root already ends in the slash that the general test expects after the folder's name, so
    // "/srv" would fail there.
    if (folder == "/") return below[0] == '/';
    // The slash check keeps "/srv/ab" from counting as inside "/srv/a".
    return below.compare(0, folder.size(), folder) == 0 &&
           (below.size() == folder.size() || below[folder.size()] == '/');
}

std::string FolderOf(const char* file) {
    char folder[4096] = "";
    return file && *file && ZOT_GetDirName(file, folder, sizeof(folder)) ? folder : "";
}

} // namespace

ZOT_ServerFolders::ZOT_ServerFolders(std::string stateDir, std::string configDir)
    : m_stateDir(Resolve(stateDir)), m_configDir(Resolve(configDir)) {}

ZOT_ServerFolders::ZOT_ServerFolders(const QEL_Config& product)
    : ZOT_ServerFolders(product.GetRootDir(), FolderOf(product.GetConfigFileName())) {}

std::string ZOT_ServerFolders::Resolve(const std::string& path) {
    char normal[PATH_MAX];
    if (path.empty() || !ZOT_NormalizePath(path.c_str(), normal, sizeof(normal), ZOT_NORMALIZE_ABSOLUTE))
        return {};
    // A folder yet to be made resolves as the existing folder it will be made in.
    std::string head = normal, tail;
    // Moves trailing components from head to tail until realpath succeeds. With only /srv existing
    // and linked to /data, "/srv/new/a" ends with head "/srv" and tail "new/a", giving
    // "/data/new/a".
    for (;;) {
        char resolved[PATH_MAX];
        if (realpath(head.c_str(), resolved)) {
            std::string whole = resolved;
            if (!tail.empty()) whole += (whole == "/" ? "" : "/") + tail;
            return whole;
        }
        const size_t slash = head.rfind('/');
        // Nothing is left to strip, so the normalized path is returned with its links unresolved.
        if (slash == std::string::npos || head == "/") return normal;
        tail = head.substr(slash + 1) + (tail.empty() ? "" : "/" + tail);
        head = slash == 0 ? "/" : head.substr(0, slash);
    }
}

std::string ZOT_ServerFolders::HoldsOwnFiles(const std::string& path) const {
    const std::string resolved = Resolve(path);
    const std::pair<const char*, const std::string*> own[] = {{"state folder", &m_stateDir},
                                                              {"configuration folder", &m_configDir}};
    for (const auto& [what, folder] : own) {
        // An empty folder is one that was not given or could not be resolved; without this skip,
        // an unresolvable path would equal it.
        if (folder->empty()) continue;
        if (resolved == *folder) return std::string("is the server's ") + what;
        if (IsWithin(*folder, resolved)) return std::string("holds the server's ") + what + " " + *folder;
    }
    return {};
}

std::string ZOT_ServerFolders::ReportsFault(const std::string& path) const {
    // Asked first, because the server's own state folder could pass the ownership and mode checks
    // that follow.
    if (std::string fault = HoldsOwnFiles(path); !fault.empty()) return fault;
    return ZOT_PrivateFolder::Fault(path.c_str());
}

std::string ZOT_ServerFolders::CodeFault(const std::string& path) const {
    if (path.empty()) return {};
    if (std::string fault = HoldsOwnFiles(path); !fault.empty()) return fault;
    return ZOT_PrivateFolder::Fault(path.c_str(), true);
}

std::string ZOT_ServerFolders::ReportsRefusal(const char* what, const std::string& path, const std::string& fault) {
    return std::string("The ") + what + " " + path + " " + fault +
           ": refused; it must belong to the server's account and be writable by no other, and so must the "
           "folders it lies in (root's, or sticky, do too); it may neither be nor hold the server's state "
           "or configuration folder.";
}

std::string ZOT_ServerFolders::ReportsChangeRefusal(const std::string& current, const std::string& next) const {
    // An unchanged setting is not judged again, even if its folder has since become faulty. The
    // texts are compared, so another spelling of the same folder is checked.
    if (next == current) return {};
    const std::string fault = ReportsFault(next);
    return fault.empty() ? std::string() : ReportsRefusal("reports folder", next, fault);
}

std::string ZOT_ServerFolders::CodeRefusal(const char* what, const std::string& path, const std::string& fault) {
    return std::string("The ") + what + " " + path + " " + fault +
           ": refused; it must belong to root or the server's account and be writable by no other, and so "
           "must the folders it lies in; it may neither be nor hold the server's state or configuration "
           "folder.";
}

bool ZOT_ServerFolders::IsSealed(const std::string& path) const {
    const std::string resolved = Resolve(path);
    return IsWithin(resolved, m_stateDir) || IsWithin(resolved, m_configDir);
}
