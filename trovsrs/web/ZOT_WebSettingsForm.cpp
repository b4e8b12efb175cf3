/*
 * Static helpers without shared state that check what a settings page takes in and build pieces of
 * its HTML. FolderFault returns a phrase to follow the folder's name, and an empty string means
 * the folder passed.
 */
#include "trovsrs/web/ZOT_WebSettingsForm.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpPage.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

bool ZOT_WebSettingsForm::ParseNumber(std::string_view text, uint64_t* value) {
    // Ten digits cannot overflow 64 bits, but 9999999999 is beyond 32 bits, so a caller that
    // narrows the value must check its range. On false *value is left untouched.
    if (text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = number;
    return true;
}

std::string ZOT_WebSettingsForm::FolderFault(const std::string& path) {
    if (path.empty() || path[0] != '/') return "must be an absolute path (beginning with /)";
    // Compares whole components between slashes: "/a/.." is refused, while "/a/..b" passes. The
    // last component has no slash after it and ends at the path's size.
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return "must not contain \"..\"";
        start = end + 1;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "does not exist";
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    // The server itself writes the files: its effective ids decide.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "cannot be written to by the server";
    // The bits do not bind root, nor say anything of /proc, /sys or a read-only mount: a file made and
    // removed again does.
    std::string probe = path + (path.back() == '/' ? "" : "/") + ".trovsrs-write-check-XXXXXX";
    // mkstemp replaces the XXXXXX inside probe itself, so probe then holds the real name that
    // unlink needs.
    const int fd = mkstemp(probe.data());
    if (fd < 0) return "cannot be written to by the server";
    close(fd);
    unlink(probe.c_str());
    return {};
}

std::string ZOT_WebSettingsForm::Esc(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

std::string ZOT_WebSettingsForm::Esc(const std::string& text) {
    return ZOT_EscapeHtml(text);
}

void ZOT_WebSettingsForm::AddSaveCancel(ZOT_HttpPage* page, const char* sessionId) {
    page->AddString("<div class='toolbar'><center><input type='submit' value='Save'>"
                    "<input type='button' value='Cancel' data-href='settings?sid=%s'></center></div>",
                    Esc(sessionId).c_str());
}

// With the folder "/srv/plugins", "/opt/x/scan.so" becomes "/srv/plugins/scan.so". A path ending
// in a slash has no base name and is emptied, and a null or empty folder empties every name.
void ZOT_WebSettingsForm::ConfinePlugins(ZOT_SearchConfigUser* config, const char* pluginsDir) {
    const std::string folder = pluginsDir ? pluginsDir : "";
    for (auto* item = config->GetPluginList()->GetHead(); item; item = item->GetNext()) {
        ZOT_ClsModuleInfo* info = item->GetData();
        if (!info || !info->GetFileName()[0]) continue;
        const std::string path = info->GetFileName();
        const size_t slash = path.find_last_of('/');
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        // "." and ".." would name the folder itself or its parent and not a file in it.
        const bool usable = !folder.empty() && !base.empty() && base != "." && base != "..";
        info->SetFileName(usable ? (folder + "/" + base).c_str() : "");
    }
}
