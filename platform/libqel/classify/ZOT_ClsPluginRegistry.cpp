/*
 * Finds plug-ins by the name written inside their files and keeps one shared module for each name
 * and configured directory. A directory is read once, by loading its "*.xml" files, and yields two
 * results: a table from plug-in name to path, and a list of files that failed with their reasons.
 * Look-ups walk the search directories in order and stop at the first one that holds the name, so
 * later directories may stay unread. Listings and modules are kept until Clear, so changes on disk
 * go unseen before then.
 */
#include "libqel/classify/ZOT_ClsPluginRegistry.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsPluginFile.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <mutex>
#include <vector>

namespace {

// Guards the three maps below. It is not recursive, so the helpers in this namespace expect it to
// be held already and must not lock it; a public method that uses the maps locks it once.
std::mutex g_lock;
// Directory -> (plug-in name -> file), read once per directory.
std::map<std::string, std::map<std::string, std::string>> g_listings;
// Directory -> the "*.xml" files of it that did not load, each with the reason ("<file>: <why>").
std::map<std::string, std::vector<std::string>> g_unloadable;
// (name, first directory searched) -> module.
std::map<std::pair<std::string, std::string>, std::shared_ptr<const ZOT_ClsModule>> g_modules;

// Needs g_lock held. The returned reference stays valid while other directories are added, because
// std::map does not move its nodes; only Clear ends it. A directory that cannot be opened is
// stored as an empty listing and is not tried again before Clear.
const std::map<std::string, std::string>& Listing(const std::string& dir) {
    auto found = g_listings.find(dir);
    if (found != g_listings.end()) return found->second;
    std::map<std::string, std::string> names;
    std::vector<std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* entry = readdir(d)) {
            std::string name = entry->d_name;
            // The size test wants at least one character before the suffix: "a.xml" (5) passes, a
            // bare ".xml" (4) does not. The match is case-sensitive, so "a.XML" is skipped.
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0)
                files.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    std::sort(files.begin(), files.end()); // the first file of a name wins, whatever the directory order
    // Creates the entry even when every file loads. The early return above lets this run once per
    // directory, so no reason is recorded twice.
    std::vector<std::string>& unloadable = g_unloadable[dir];
    for (const std::string& path : files) {
        ZOT_ClsPluginFile file;
        // Only the name and path are kept here; GetModule loads the file again when the plug-in is
        // wanted. The error code is not asked for, since GetFailure gives the reason in words.
        if (file.Load(path.c_str(), nullptr))
            names.emplace(file.GetInfo().GetModuleName(), path);
        else
            unloadable.push_back(path + ": " + file.GetFailure());
    }
    return g_listings.emplace(dir, std::move(names)).first->second;
}

// Needs g_lock held and non-null name and path. *path is written only when the result is 1.
int FindLocked(const char* name, const char* configuredDir, std::string* path) {
    for (const std::string& dir : ZOT_ClsPluginRegistry::GetSearchDirs(configuredDir)) {
        const auto& names = Listing(dir);
        auto found = names.find(name);
        if (found != names.end()) {
            *path = found->second;
            return 1;
        }
    }
    return 0;
}

std::string DescribeLocked(const char* configuredDir) {
    std::string text;
    for (const std::string& dir : ZOT_ClsPluginRegistry::GetSearchDirs(configuredDir)) {
        // Called for its side effect: it fills g_unloadable for the directory, which the loop
        // below reads.
        Listing(dir);
        for (const std::string& file : g_unloadable[dir])
            text += (text.empty() ? "" : "; ") + file;
    }
    return text;
}

} // namespace

std::string ZOT_ClsPluginRegistry::DescribeUnloadable(const char* configuredDir) {
    std::lock_guard<std::mutex> lock(g_lock);
    return DescribeLocked(configuredDir);
}

// Unlike DescribeLocked, the walk ends at the directory that holds the name. With directories A, B
// and C and the name in B, the failed files of A and B are told and C is left alone. B counts
// because its failed files are added before the name is looked up.
std::string ZOT_ClsPluginRegistry::DescribeShadowing(const char* name, const char* configuredDir,
                                                     std::string* usedPath) {
    std::lock_guard<std::mutex> lock(g_lock);
    if (usedPath) usedPath->clear();
    std::string text;
    for (const std::string& dir : GetSearchDirs(configuredDir)) {
        const auto& names = Listing(dir);
        for (const std::string& file : g_unloadable[dir])
            text += (text.empty() ? "" : "; ") + file;
        // A null name matches nothing, so all directories are walked and *usedPath stays empty.
        const auto found = name ? names.find(name) : names.end();
        if (found == names.end()) continue;
        if (usedPath) *usedPath = found->second;
        break;
    }
    return text;
}

std::vector<std::string> ZOT_ClsPluginRegistry::GetSearchDirs(const char* configuredDir) {
    std::vector<std::string> dirs;
    auto add = [&dirs](const char* dir) {
        // Null and empty entries are dropped, and a repeated directory keeps its earliest place,
        // so its failed files are not told twice. The comparison is on the text alone: "/p" and
        // "/p/" count as two directories.
        if (dir && *dir && std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.emplace_back(dir);
    };
    add(configuredDir);
    add(getenv("TROVIX_PLUGINS_DIR"));
    // Beside the program (<prefix>/bin/../share/trovix/plugins): an install under another prefix than the
    // configured one finds its own plug-ins.
    const std::string prefix = ZOT_GetExePrefix();
    if (!prefix.empty()) add((prefix + "/share/trovix/plugins").c_str());
    add(kInstallDir);
    add(kSourceDir);
    return dirs;
}

int ZOT_ClsPluginRegistry::FindPluginFile(const char* name, const char* configuredDir, std::string* path) {
    if (!name || !*name || !path) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    return FindLocked(name, configuredDir, path);
}

std::shared_ptr<const ZOT_ClsModule> ZOT_ClsPluginRegistry::GetModule(const char* name,
                                                                      const char* configuredDir) {
    if (!name || !*name) return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    // A null and an empty configured directory share one key. The other search directories are not
    // part of it, so a cached module is returned even if the environment variable has changed
    // since.
    auto key = std::make_pair(std::string(name), std::string(configuredDir ? configuredDir : ""));
    auto found = g_modules.find(key);
    if (found != g_modules.end()) return found->second;
    std::string path;
    if (!FindLocked(name, configuredDir, &path)) {
        // A plug-in file that does not load may be the one asked for: each is named with its reason.
        const std::string unloadable = DescribeLocked(configuredDir);
        if (unloadable.empty())
            ZOT_REPORT(5, "ZOT_ClsPluginRegistry::GetModule: cannot find plug-in - %s", name);
        else
            ZOT_REPORT(5, "ZOT_ClsPluginRegistry::GetModule: cannot find plug-in - %s (plug-in files that do not "
                          "load: %s)",
                       name, unloadable.c_str());
        return nullptr;
    }
    // Loading happens under the lock, so threads asking for the same plug-in at once get one
    // module, the later ones waiting for the first. It enters the cache only after a successful
    // load; a failed one is tried again at the next call.
    auto module = std::make_shared<ZOT_ClsModule>();
    uint32_t error = 0;
    if (!module->Load(path.c_str(), &error)) {
        ZOT_REPORT(5, "ZOT_ClsPluginRegistry::GetModule: cannot load plug-in - %s", name);
        return nullptr;
    }
    g_modules.emplace(key, module);
    return module;
}

// Modules already handed out live on through their shared pointers. Listings and failure lists
// must go together: with a listing left behind, Listing would return early and never refill the
// failures.
void ZOT_ClsPluginRegistry::Clear() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_listings.clear();
    g_unloadable.clear();
    g_modules.clear();
}
