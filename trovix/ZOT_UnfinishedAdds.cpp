/*
 * Keeps each record as a small text file of two lines, the revision and then the name, whose path
 * is built from the server string and the id. Remember, Find and Forget all take that path from
 * PathOf, and an empty path makes the first two answer 0 and the last do nothing. No record is
 * cached in memory, so a lookup sees what is on disk at that moment.
 */
#include "trovix/ZOT_UnfinishedAdds.h"

#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/system/ZOT_System.h"

#include <cctype>
#include <fstream>
#include <unistd.h>
#include <utility>

namespace {

std::string Folder() {
    char dir[4096];
    if (!ZOT_GetUserAppConfDir(dir, sizeof(dir)) || !*dir) return {};
    return std::string(dir) + "/trovix/unfinished-adds";
}

} // namespace

ZOT_UnfinishedAdds::ZOT_UnfinishedAdds(std::string server) : m_server(std::move(server)) {}

std::string ZOT_UnfinishedAdds::PathOf(uint32_t id) const {
    const std::string folder = Folder();
    // The fingerprint is hex; anything else never names a record.
    if (folder.empty() || m_server.empty()) return {};
    for (char c : m_server)
        if (!isxdigit(static_cast<unsigned char>(c))) return {};
    // Server "ab12" with id 7 gives the file "ab12-7".
    return folder + "/" + m_server + "-" + std::to_string(id);
}

int ZOT_UnfinishedAdds::Remember(uint32_t id, const char* name, uint32_t revision) const {
    const std::string path = PathOf(id);
    if (path.empty() || !name) return 0;
    const std::string folder = Folder();
    if (!ZOT_IsPathExists(folder.c_str())) {
        char parent[4096];
        // The parent is made before the folder inside it.
        if (ZOT_GetDirName(folder.c_str(), parent, sizeof(parent)) && !ZOT_IsPathExists(parent))
            ZOT_CreateDirectory(parent, 0700, nullptr);
        ZOT_CreateDirectory(folder.c_str(), 0700, nullptr);
    }
    const std::string content = std::to_string(revision) + "\n" + name + "\n";
    ZOT_ReplaceFile file; // mode 0600, lands whole by rename
    return file.Open(path.c_str()) && file.Write(content.data(), content.size()) && file.Commit() == 0 ? 1
                                                                                                       : 0;
}

int ZOT_UnfinishedAdds::Find(uint32_t id, const char* name, uint32_t* revision) const {
    const std::string path = PathOf(id);
    if (path.empty() || !name || !revision) return 0;
    std::ifstream in(path);
    std::string count, recorded;
    if (!in || !std::getline(in, count) || !std::getline(in, recorded)) return 0;
    // The name is compared before the number is parsed, so *revision stays untouched when the id
    // was recorded under another name.
    return recorded == name && ZOT_ParseUInt32(count.c_str(), revision) ? 1 : 0;
}

void ZOT_UnfinishedAdds::Forget(uint32_t id) const {
    const std::string path = PathOf(id);
    if (!path.empty()) unlink(path.c_str());
}
