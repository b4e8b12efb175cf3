// ZOT_TreeCopier: copies or moves one checked input (a file, a link or a folder) into a destination
// folder, never following a link of the source and never writing outside the destination.
#pragma once

#include <cstdint>
#include <string>

class ZOT_FileOpSink;

class ZOT_TreeCopier {
public:
    // overwrite: an existing file of the same name is replaced (through a temporary file and a
    // rename); without it the existing entry is kept and the input is logged and left undone.
    ZOT_TreeCopier(ZOT_FileOpSink* sink, int overwrite) : m_sink(sink), m_overwrite(overwrite) {}

    // Copies (move 0) or moves (move 1) the input at path, whose type must still match reportType,
    // to destDir/<its name>. A move within one file system is a rename that never replaces; across
    // file systems it is a copy, synced and size-checked, then the source is removed. Set-user-id and
    // set-group-id bits are never copied. 1 when the input was handled completely.
    int Transfer(const char* path, uint32_t reportType, const char* destDir, int move);

private:
    int CopyEntry(int srcDir, const char* name, const std::string& srcPath, int dstDir,
                  const std::string& dstPath, int sync);
    int CopyFile(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                 int dstDir, const std::string& dstPath, int sync);
    int CopyLink(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                 int dstDir, const std::string& dstPath);
    int CopyDir(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                int dstDir, const std::string& dstPath, int sync);

    ZOT_FileOpSink* m_sink;
    int m_overwrite;
};
