// ZOT_SearchAgent's rule for file transfers: which report files a connection may download and where it
// may upload one.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libkor/text/ZOT_Escape.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// 1 when a component of path is "..".
int ClimbsUp(const char* path) {
    for (const char* p = path; *p;) {
        const char* end = strchr(p, '/');
        const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
        if (length == 2 && p[0] == '.' && p[1] == '.') return 1;
        if (!end) break;
        p = end + 1;
    }
    return 0;
}

} // namespace

int ZOT_SearchAgent::CheckFileAccess(const char* path, int forWrite, char* root, char* realPath,
                                     uint32_t capacity) {
    if (!path || !*path || !root || !realPath || capacity == 0) return 0;
    root[0] = '\0';
    realPath[0] = '\0';
    // A download is a view of a report; only storing one needs the report files' right.
    if (!CheckLogin() || !CheckPermission(forWrite ? ZOT_PERM_REPORT_FILES : ZOT_PERM_READ_REPORTS)) return 0;

    // The reports directory is the folder of the store's report file names.
    char sample[4096] = "", folder[4096] = "";
    if (!m_controller->GetReportManager()->BuildReportFileName(0, sample, sizeof(sample)) ||
        !ZOT_GetDirName(sample, folder, sizeof(folder)) || !*folder) {
        ZOT_REPORT(5, "ZOT_SearchAgent::CheckFileAccess: the reports directory is not known");
        return 0;
    }
    const size_t folderLength = strlen(folder);
    const char* name = path;
    if (path[0] == '/') {
        if (strncmp(path, folder, folderLength) != 0 || path[folderLength] != '/')
            name = nullptr;
        else
            name = path + folderLength + 1;
    }
    if (!name || !*name || name[0] == '/' || ClimbsUp(name)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::CheckFileAccess: %s@%s asked for %s, outside the reports directory",
                   ZOT_EscapeLogName(m_userName).c_str(), ZOT_EscapeLogName(m_hostName).c_str(),
                   ZOT_EscapeLogName(path, 4096).c_str());
        return 0;
    }
    // An upload lands only under a name this connection was given for it.
    if (forWrite && !m_connection->IsIssuedName(path)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::CheckFileAccess: %s@%s may not write %s (not issued to it)",
                   ZOT_EscapeLogName(m_userName).c_str(), ZOT_EscapeLogName(m_hostName).c_str(),
                   ZOT_EscapeLogName(path, 4096).c_str());
        return 0;
    }
    // A download hands out a report the store holds, never another file of its folder (the folder may
    // have been set to one that holds other files).
    if (!forWrite &&
        !m_controller->GetReportManager()->IsIndexedReportFile((std::string(folder) + "/" + name).c_str())) {
        ZOT_REPORT(5, "ZOT_SearchAgent::CheckFileAccess: %s@%s asked for %s, which is no stored report's file",
                   ZOT_EscapeLogName(m_userName).c_str(), ZOT_EscapeLogName(m_hostName).c_str(),
                   ZOT_EscapeLogName(path, 4096).c_str());
        return 0;
    }
    if (folderLength >= capacity || strlen(name) >= capacity) return 0;
    memcpy(root, folder, folderLength + 1);
    snprintf(realPath, capacity, "%s", name);
    return 1;
}
