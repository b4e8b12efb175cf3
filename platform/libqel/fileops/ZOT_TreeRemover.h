// ZOT_TreeRemover: deletes one checked input (a file, a link or a whole folder) relative to open
// folders, never following a link and never crossing into another mount.
#pragma once

#include <cstdint>

class ZOT_FileOpFacts;
class ZOT_FileOpSink;

class ZOT_TreeRemover {
public:
    // wipe: regular files are overwritten with zeros and synced before they are unlinked; a file with
    // other names (hard links) is only unlinked, and the sink is told it was not wiped.
    ZOT_TreeRemover(ZOT_FileOpSink* sink, int wipe) : m_sink(sink), m_wipe(wipe) {}

    // Removes the input at path (checked with ZOT_FileOpPath) when its type still matches reportType
    // and (facts given) it is still the entry the report found; a link is removed itself. The folders
    // on its path are opened without following a link below the searched folder (facts' root; from "/"
    // without one). 1 when it is gone entirely (also when it was gone before); 0 when it was skipped,
    // partly removed (an error, a mount point below it) or the job was cancelled: every reason goes to
    // the sink. The sink is called from the calling thread only.
    int Remove(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts = nullptr);

    // Removes the entry name below the open folder dirFd (same rules; expectDir: -1 any type, 0 not a
    // folder, 1 a folder). path names it for messages.
    int RemoveAt(int dirFd, const char* name, const char* path, int expectDir);

private:
    int RemoveDirContents(int fd, uint64_t dev, const char* path);
    int WipeFile(int dirFd, const char* name, const char* path);

    ZOT_FileOpSink* m_sink;
    int m_wipe;
};
