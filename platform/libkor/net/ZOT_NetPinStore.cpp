/*
 * Compares a server's certificate fingerprint with the one recorded for its host and port, and
 * records it when there is none yet. Check and Forget both take the process mutex, then the file
 * lock, read the file into lines and rewrite it in full only when the list changes. Holding both
 * locks from read to write keeps another thread or process from losing a pin in between. File
 * trouble in Check is remembered per path for GetLastFailure.
 */
#include "libkor/net/ZOT_NetPinStore.h"

#include "libkor/files/ZOT_FileLock.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/system/ZOT_System.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

std::mutex g_pinLock;

struct PinLine {
    std::string text; // the line as read
    std::string key;  // "host:port", empty for comments and blank lines
    std::string fingerprint;
};

// Reads the pin file; a missing file is an empty list. False on a read error.
bool ReadPins(const std::string& path, std::vector<PinLine>* lines) {
    std::ifstream in(path);
    // A failed open counts as an empty list only for ENOENT; if a permission error did too, Check
    // would take a changed certificate for a first connection.
    if (!in) return errno == ENOENT;
    std::string text;
    while (std::getline(in, text)) {
        PinLine line{text, {}, {}};
        // Comments and blank lines keep an empty key, which never equals KeyOf's result, since
        // that holds at least the colon and port.
        if (!text.empty() && text[0] != '#') {
            std::istringstream words(text);
            words >> line.key >> line.fingerprint;
        }
        lines->push_back(std::move(line));
    }
    return !in.bad();
}

// 0, or the errno of the step that failed.
int WritePins(const std::string& path, const std::vector<PinLine>& lines) {
    char dir[4096];
    if (ZOT_GetDirName(path.c_str(), dir, sizeof(dir)) && !ZOT_IsPathExists(dir))
        ZOT_CreateDirectory(dir, 0700, nullptr);
    // Lines go back as their original text, so comments and blank lines survive a rewrite.
    std::string content;
    for (const PinLine& line : lines)
        content += line.text + "\n";
    ZOT_ReplaceFile file; // mode 0600, lands by rename
    if (!file.Open(path.c_str()) || !file.Write(content.data(), content.size())) return errno ? errno : EIO;
    return static_cast<int>(file.Commit());
}

// The reason of the last failure per pin file (g_pinLock), for the user's message.
std::map<std::string, std::string> g_failures;

// The caller must hold g_pinLock. Returns 0 so that Check can pass the result straight on.
int PinStoreFailed(const std::string& path, int code, uint32_t* error) {
    g_failures[path] = strerror(code ? code : EIO);
    *error = ZOT_NET_ERR_PIN_STORE;
    return 0;
}

} // namespace

// Host "Example" with port 443 gives "example:443"; a null host gives ":443".
std::string ZOT_NetPinStore::KeyOf(const char* host, uint16_t port) {
    std::string key(host ? host : "");
    for (char& c : key)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return key + ":" + std::to_string(port);
}

std::string ZOT_NetPinStore::GetDefaultPath() {
    char dir[4096];
    if (!ZOT_GetUserAppConfDir(dir, sizeof(dir)) || !*dir) return {};
    return std::string(dir) + "/trovix/known-servers";
}

int ZOT_NetPinStore::Check(const std::string& path, const char* host, uint16_t port,
                           const std::string& fingerprint, uint32_t* error, int* pinnedNow) {
    if (pinnedNow) *pinnedNow = 0;
    uint32_t localError = 0;
    if (!error) error = &localError;
    *error = 0;
    if (path.empty() || fingerprint.empty()) {
        *error = ZOT_NET_ERR_PIN_STORE;
        return 0;
    }
    const std::string key = KeyOf(host, port);
    std::lock_guard<std::mutex> guard(g_pinLock);
    std::vector<PinLine> lines;
    {
        // The directory may not exist before the first pin.
        char dir[4096];
        // Comes before the lock, because the lock file lies beside the pin file.
        if (ZOT_GetDirName(path.c_str(), dir, sizeof(dir)) && !ZOT_IsPathExists(dir))
            ZOT_CreateDirectory(dir, 0700, nullptr);
    }
    // Cleared so that a failure that sets no errno is reported as EIO, not as a stale error.
    errno = 0;
    ZOT_FileLock lock(path);
    if (!lock.Held() || !ReadPins(path, &lines)) {
        const int code = errno;
        ZOT_REPORT(5, "ZOT_NetPinStore::Check: cannot read the server pin file %s (%s)", path.c_str(),
                   strerror(code ? code : EIO));
        return PinStoreFailed(path, code, error);
    }
    // The first line with this key decides; a mismatch returns without touching the file, so the
    // old pin stays until its line is removed.
    for (const PinLine& line : lines) {
        if (line.key != key) continue;
        if (line.fingerprint == fingerprint) return 1;
        ZOT_REPORT(5,
                   "ZOT_NetPinStore::Check: the certificate of server %s has changed (pinned SHA-256 %s, "
                   "offered %s); the connection is refused. If the server's certificate was renewed on "
                   "purpose, remove the line for %s from %s and connect again.",
                   key.c_str(), line.fingerprint.c_str(), fingerprint.c_str(), key.c_str(), path.c_str());
        *error = ZOT_NET_ERR_PIN_CHANGED;
        return 0;
    }
    lines.push_back(PinLine{key + " " + fingerprint, key, fingerprint});
    if (const int code = WritePins(path, lines)) {
        ZOT_REPORT(5, "ZOT_NetPinStore::Check: cannot write the server pin file %s (%s)", path.c_str(),
                   strerror(code));
        return PinStoreFailed(path, code, error);
    }
    g_failures.erase(path);
    ZOT_REPORT(3, "ZOT_NetPinStore::Check: pinned the certificate of server %s (SHA-256 %s)", key.c_str(),
               fingerprint.c_str());
    if (pinnedNow) *pinnedNow = 1;
    return 1;
}

int ZOT_NetPinStore::Forget(const std::string& path, const char* host, uint16_t port) {
    const std::string key = KeyOf(host, port);
    std::lock_guard<std::mutex> guard(g_pinLock);
    ZOT_FileLock lock(path);
    std::vector<PinLine> lines;
    if (!lock.Held() || !ReadPins(path, &lines)) return 0;
    std::vector<PinLine> kept;
    // Drops every line with the key, so that a duplicate cannot become the pin Check finds next.
    for (PinLine& line : lines)
        if (line.key != key) kept.push_back(std::move(line));
    // Nothing was dropped, so the file is not rewritten, nor created if it was missing.
    if (kept.size() == lines.size()) return 1;
    return WritePins(path, kept) == 0 ? 1 : 0;
}

std::string ZOT_NetPinStore::GetLastFailure(const std::string& path) {
    std::lock_guard<std::mutex> guard(g_pinLock);
    const auto found = g_failures.find(path);
    return found == g_failures.end() ? std::string() : found->second;
}
