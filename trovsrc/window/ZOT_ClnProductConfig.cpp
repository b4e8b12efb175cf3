/*
 * Resolves a configuration name to a path and loads that file into the caller's object, where the
 * result tells only whether the name was usable, not whether anything was read.
 */
#include "trovsrc/window/ZOT_ClnProductConfig.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_Config.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

int ZOT_ClnLoadProductConfig(QEL_Config* config, const char* name, const ZOT_ConfigObj* options) {
    if (!name || !*name) return 0;
    char folder[4096] = {};
    if (options && options->IsFieldExists("config_dir"))
        options->GetField("config_dir", folder, sizeof(folder));
    // A name with a '/' is the file itself.
    const std::string path = strchr(name, '/') ? std::string(name) : QEL_Config::FindConfigFile(name, folder);
    struct stat st {};
    // No file is a success: config returns untouched, without Init having run on it.
    if (path.empty() || stat(path.c_str(), &st) != 0) return 1;
    uint32_t error = 0;
    if (!config->Init(path.c_str(), &error)) return 0;
    // A failed read is only logged and still returns 1, so callers cannot tell it from a good
    // load.
    if (!config->ReadConfig(&error))
        ZOT_REPORT(4, "The product configuration %s does not load (ERR:%u); the defaults are used.",
                   path.c_str(), error);
    return 1;
}
