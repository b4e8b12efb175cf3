/*
 * Implements the life cycle of a task record: construction, reset for reuse, and bounded filling
 * of its texts and digests. The constructor and every reuse go through Reset, which clears both
 * file records with ResetFileInfo. The text setters share CopyText, so they all report truncation
 * in the same way, while digests are refused outright when too long.
 */
#include "libqel/command/ZOT_FileTask.h"

#include "libkor/text/ZOT_Text.h"

#include <cstring>

namespace {

struct TaskKeyword {
    uint32_t type;
    const char* keyword;
};

// Searched by value, not indexed, because the type numbers have a gap: DIR is 6.
constexpr TaskKeyword TASK_KEYWORDS[] = {{ZOT_FILE_TASK_CANCEL, "CANCEL"},
                                         {ZOT_FILE_TASK_SCAN, "SCAN"},
                                         {ZOT_FILE_TASK_CRC, "CRC"},
                                         {ZOT_FILE_TASK_SIG, "SIG"},
                                         {ZOT_FILE_TASK_DIR, "DIR"}};

// Bounded copy; 1 when the whole text fitted.
int CopyText(char* dest, const char* src, uint32_t capacity) {
    uint32_t copied = ZOT_StrnCpy(dest, src, capacity);
    // The returned count serves as the index of the first character not copied; if that is the
    // terminator, nothing was lost. A null source counts as fitting.
    return !src || src[copied] == 0 ? 1 : 0;
}

} // namespace

ZOT_FileTask::ZOT_FileTask(uint32_t type) {
    // The large text arrays are emptied here rather than zero-filled: a task is 36 KB.
    m_scanRoot[0] = 0;
    // Reset does not touch the scan root, destination name or source signature, so they get their
    // first value here.
    m_destFileName[0] = 0;
    m_sourceSignature[0] = 0;
    Reset(type);
}

const char* ZOT_FileTask::GetTaskDescr(uint32_t type) {
    for (const TaskKeyword& k : TASK_KEYWORDS)
        if (k.type == type) return k.keyword;
    return "ERR";
}

void ZOT_FileTask::ResetFileInfo(tagQEL_FILE_INFO* info) {
    if (!info) return;
    info->fullName[0] = 0;
    info->fileName[0] = 0;
    info->dirName[0] = 0;
    info->fileExt[0] = 0;
    // The digest is binary and has no terminator, so it is cleared whole, whereas a text is
    // emptied by its first byte.
    memset(info->signature, 0, sizeof(info->signature));
    info->sigLength = 0;
    info->infoWord = 0;
    info->size = 0;
    info->fileDate = tagZOT_FILE_DATE{};
}

void ZOT_FileTask::Reset(uint32_t type) {
    m_taskType = type;
    m_status = 10;
    m_statusCode = 1;
    m_hardLinks = 1;
    m_actionId = NO_ACTION;
    m_scanMode = 0;
    m_matchCount = 0;
    m_crc = 0;
    m_attributes = 0;
    m_sizeOnDisk = 0;
    // Only the pointer is dropped; whatever it refers to remains the caller's to release.
    m_userData = nullptr;
    m_lastFileInDirectory = 0;
    m_linkFile = 0;
    m_compressedFile = 0;
    m_directScan = 0;
    m_destError = 0;
    ResetFileInfo(&m_fileInfo);
    ResetFileInfo(&m_refFileInfo);
    m_dirAttributes = 0;
    m_dirDate = tagZOT_FILE_DATE{};
    // A reused task must not carry the previous file's owner or error.
    m_userName[0] = 0;
    m_dirUserName[0] = 0;
    m_errorObjectName[0] = 0;
    m_errorDescription[0] = 0;
}

void ZOT_FileTask::ExtractFileExtension() {
    const char* name = m_fileInfo.fileName;
    if (!*name) {
        // Only the last path part is searched, so the dot in "/a.d/file" yields no extension.
        const char* slash = strrchr(m_fileInfo.fullName, '/');
        name = slash ? slash + 1 : m_fileInfo.fullName;
    }
    // Cleared up front so that each early return below leaves no extension behind.
    m_fileInfo.fileExt[0] = 0;
    const char* dot = strrchr(name, '.');
    if (!dot || dot == name || !dot[1]) return;
    size_t length = strlen(dot + 1);
    // A cut extension could match a rule it does not belong to: leave it empty instead.
    if (length >= EXT_SIZE) return;
    memcpy(m_fileInfo.fileExt, dot + 1, length + 1);
}

// Bytes beyond length keep their earlier content, so readers must go by sigLength. Length 0 with
// null bytes is valid and empties the digest.
int ZOT_FileTask::SetDigest(tagQEL_FILE_INFO* info, const void* bytes, uint32_t length) {
    if (length > SIGNATURE_SIZE || (!bytes && length)) return 0;
    if (length) memcpy(info->signature, bytes, length);
    info->sigLength = length;
    return 1;
}

// The capacities passed here repeat the array sizes written as literals in tagQEL_FILE_INFO;
// change both together.
int ZOT_FileTask::SetFullName(const char* name) {
    return CopyText(m_fileInfo.fullName, name, PATH_SIZE);
}
int ZOT_FileTask::SetFileName(const char* name) {
    return CopyText(m_fileInfo.fileName, name, NAME_SIZE);
}
int ZOT_FileTask::SetDirName(const char* name) {
    return CopyText(m_fileInfo.dirName, name, PATH_SIZE);
}
// Unlike ExtractFileExtension, this stores a cut extension when the text is too long, so check the
// result.
int ZOT_FileTask::SetFileExt(const char* ext) {
    return CopyText(m_fileInfo.fileExt, ext, EXT_SIZE);
}
int ZOT_FileTask::SetScanRoot(const char* root) {
    return CopyText(m_scanRoot, root, PATH_SIZE);
}
int ZOT_FileTask::SetDestFileName(const char* name) {
    return CopyText(m_destFileName, name, PATH_SIZE);
}
// Stored as text of at most 259 characters, separate from the binary digests.
int ZOT_FileTask::SetSourceSignature(const char* signature) {
    return CopyText(m_sourceSignature, signature, TEXT_SIZE);
}
int ZOT_FileTask::SetErrorObjectName(const char* name) {
    return CopyText(m_errorObjectName, name, PATH_SIZE);
}
int ZOT_FileTask::SetErrorDescription(const char* text) {
    return CopyText(m_errorDescription, text, TEXT_SIZE);
}
int ZOT_FileTask::SetUserName(const char* name) {
    return CopyText(m_userName, name, TEXT_SIZE);
}
int ZOT_FileTask::SetDirUserName(const char* name) {
    return CopyText(m_dirUserName, name, TEXT_SIZE);
}
