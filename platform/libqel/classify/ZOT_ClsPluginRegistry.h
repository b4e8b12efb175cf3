// ZOT_ClsPluginRegistry: finds classification plug-ins by name and shares loaded modules.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ZOT_ClsModule;

// Plug-ins are data files (*.xml) in a plug-ins directory. Directories are searched in this order:
// the directory the caller names (the product configuration's plug-ins directory), the directory in
// $TROVIX_PLUGINS_DIR, share/trovix/plugins beside the program's folder (an install under any prefix),
// the configured prefix's plug-ins directory, and the source tree's dist/plugins (so that
// programs and tests run from the build tree find the default plug-in). A plug-in is known by the
// name inside its file, not by its file name. Thread-safe.
class ZOT_ClsPluginRegistry {
public:
    static std::vector<std::string> GetSearchDirs(const char* configuredDir);
    // The file of the plug-in called `name`; 0 when no directory holds one.
    static int FindPluginFile(const char* name, const char* configuredDir, std::string* path);
    // The loaded module of the plug-in, shared and read-only; loaded on first use. Null (logged) when
    // it cannot be found or loaded.
    static std::shared_ptr<const ZOT_ClsModule> GetModule(const char* name, const char* configuredDir);
    // Forgets every loaded module and directory listing (after plug-ins changed, and in tests).
    static void Clear();
    // The "*.xml" files of the search folders that did not load, each with its reason ("<file>: <why>",
    // joined by "; "), as a failed look-up names them; empty when every file loaded.
    static std::string DescribeUnloadable(const char* configuredDir);
    // The same for the files that may have been meant to be the plug-in called `name` (those of the
    // folders searched up to the one that holds it); *usedPath (optional) gets the file that is used
    // instead ("" when none is). Empty when every such file loaded.
    static std::string DescribeShadowing(const char* name, const char* configuredDir, std::string* usedPath);

private:
    // Where the product installs its plug-ins and where the source tree keeps them; written by the
    // build into a generated source of their own, so no other object carries the build's folders.
    static const char* const kInstallDir;
    static const char* const kSourceDir;
};
