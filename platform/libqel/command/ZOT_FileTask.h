// ZOT_FileTask: one file or directory under examination by the scanner and by rule evaluation.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/files/ZOT_FileInfo.h"

#include <cstdint>

// File information record, held twice by a task (the file and a reference file to compare with).
struct tagQEL_FILE_INFO {
    char fullName[4096];          // full path
    char fileName[1024];          // name part
    char dirName[4096];           // directory part
    char fileExt[64];             // extension without the dot ("gz" for "a.tar.gz")
    unsigned char signature[260]; // digest bytes
    uint32_t sigLength;           // valid digest bytes
    uint32_t infoWord;            // platform value, cleared with the record
    uint64_t size;                // bytes
    tagZOT_FILE_DATE fileDate;    // creation, modification, last access
};

// Task types and the keywords GetTaskDescr gives them.
inline constexpr uint32_t ZOT_FILE_TASK_CANCEL = 0;
inline constexpr uint32_t ZOT_FILE_TASK_SCAN = 1;
inline constexpr uint32_t ZOT_FILE_TASK_CRC = 2;
inline constexpr uint32_t ZOT_FILE_TASK_SIG = 3;
inline constexpr uint32_t ZOT_FILE_TASK_DIR = 6;

// A plain record: copies are complete and independent (the user data pointer is the caller's and is
// copied as a pointer). Every text setter is bounded by its array and answers 1 when the whole text
// fitted, 0 when it had to be cut (the stored text is then a NUL-terminated prefix). Not thread-safe;
// a task is handed from thread to thread through queues.
class ZOT_FileTask : public ZOT_Object {
public:
    static constexpr uint32_t PATH_SIZE = 4096;
    static constexpr uint32_t NAME_SIZE = 1024;
    static constexpr uint32_t EXT_SIZE = 64;
    static constexpr uint32_t SIGNATURE_SIZE = 260;
    static constexpr uint32_t TEXT_SIZE = 260;
    static constexpr uint32_t NO_ACTION = 0xFFFFFFFF;

    // The evaluation tasks of the system are of type 1 (scan).
    explicit ZOT_FileTask(uint32_t type = ZOT_FILE_TASK_SCAN);

    // The keyword of the task type: "CANCEL", "SCAN", "CRC", "SIG", "DIR", or "ERR" for any other.
    [[nodiscard]] const char* GetTaskDescr() const { return GetTaskDescr(m_taskType); }
    [[nodiscard]] static const char* GetTaskDescr(uint32_t type);

    // Prepares the task for reuse: the type becomes type, status 10, status code 1, hard links 1, no
    // action; every flag, counter, time, both file records, the directory facts and the owner and error
    // texts are emptied. The id, worker id, worker task id and session id are kept.
    void Reset(uint32_t type);
    // Empties the texts and digest and zeroes digest length, info word, size and times of a record.
    static void ResetFileInfo(tagQEL_FILE_INFO* info);

    // The extension of the file name (of the last part of the full name when the file name is empty):
    // the text after the last '.', none for a name that starts with its only dot (".profile"), ends in
    // a dot or has an extension too long for the array. Stored without the dot.
    void ExtractFileExtension();

    // ---- The file ----------------------------------------------------------------------------------
    [[nodiscard]] tagQEL_FILE_INFO* GetFileInfo() { return &m_fileInfo; }
    [[nodiscard]] const tagQEL_FILE_INFO* GetFileInfo() const { return &m_fileInfo; }
    [[nodiscard]] const char* GetFullName() const { return m_fileInfo.fullName; }
    int SetFullName(const char* name);
    [[nodiscard]] const char* GetFileName() const { return m_fileInfo.fileName; }
    int SetFileName(const char* name);
    [[nodiscard]] const char* GetDirName() const { return m_fileInfo.dirName; }
    int SetDirName(const char* name);
    [[nodiscard]] const char* GetFileExt() const { return m_fileInfo.fileExt; }
    int SetFileExt(const char* ext);
    [[nodiscard]] const unsigned char* GetSignature() const { return m_fileInfo.signature; }
    // Copies length digest bytes; more than 260 bytes (or null bytes with a length) are refused (0,
    // nothing changed).
    int SetSignature(const void* bytes, uint32_t length) { return SetDigest(&m_fileInfo, bytes, length); }
    [[nodiscard]] uint32_t GetSigLength() const { return m_fileInfo.sigLength; }
    [[nodiscard]] uint64_t GetSize() const { return m_fileInfo.size; }
    void SetSize(uint64_t size) { m_fileInfo.size = size; }
    [[nodiscard]] const tagZOT_FILE_DATE* GetFileDate() const { return &m_fileInfo.fileDate; }
    void SetFileDate(const tagZOT_FILE_DATE* date) {
        if (date) m_fileInfo.fileDate = *date;
    }
    // Creation, modification and last access time, in this order.
    void SetFileDate(uint64_t creation, uint64_t modification, uint64_t access) {
        m_fileInfo.fileDate = tagZOT_FILE_DATE{creation, modification, access};
    }
    void SetModificationDate(uint64_t modification) { m_fileInfo.fileDate.lastWriteTime = modification; }

    // ---- The reference file ------------------------------------------------------------------------
    [[nodiscard]] tagQEL_FILE_INFO* GetRefFileInfo() { return &m_refFileInfo; }
    [[nodiscard]] const tagQEL_FILE_INFO* GetRefFileInfo() const { return &m_refFileInfo; }
    [[nodiscard]] const unsigned char* GetRefSignature() const { return m_refFileInfo.signature; }
    int SetRefSignature(const void* bytes, uint32_t length) {
        return SetDigest(&m_refFileInfo, bytes, length);
    }
    [[nodiscard]] uint32_t GetRefSigLength() const { return m_refFileInfo.sigLength; }

    // ---- Directory, state and scheduling -----------------------------------------------------------
    [[nodiscard]] uint32_t GetDirAttributes() const { return m_dirAttributes; }
    void SetDirAttributes(uint32_t attributes) { m_dirAttributes = attributes; }
    [[nodiscard]] const tagZOT_FILE_DATE* GetDirDate() const { return &m_dirDate; }
    void SetDirDate(const tagZOT_FILE_DATE* date) {
        if (date) m_dirDate = *date;
    }
    [[nodiscard]] uint32_t GetStatus() const { return m_status; }
    void SetStatus(uint32_t status) { m_status = status; }
    [[nodiscard]] uint32_t GetStatusCode() const { return m_statusCode; }
    void SetStatusCode(uint32_t code) { m_statusCode = code; }
    [[nodiscard]] uint32_t GetTaskType() const { return m_taskType; }
    void SetTaskType(uint32_t type) { m_taskType = type; }
    [[nodiscard]] uint32_t GetScanMode() const { return m_scanMode; }
    void SetScanMode(uint32_t mode) { m_scanMode = mode; }
    [[nodiscard]] uint32_t GetCrc() const { return m_crc; }
    void SetCrc(uint32_t crc) { m_crc = crc; }
    [[nodiscard]] uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    [[nodiscard]] uint32_t GetWorkerId() const { return m_workerId; }
    void SetWorkerId(uint32_t id) { m_workerId = id; }
    [[nodiscard]] uint32_t GetWorkerTaskId() const { return m_workerTaskId; }
    void SetWorkerTaskId(uint32_t id) { m_workerTaskId = id; }
    [[nodiscard]] uint32_t GetSessionId() const { return m_sessionId; }
    void SetSessionId(uint32_t id) { m_sessionId = id; }
    [[nodiscard]] uint32_t GetAttributes() const { return m_attributes; }
    void SetAttributes(uint32_t attributes) { m_attributes = attributes; }
    [[nodiscard]] uint32_t GetHardLinks() const { return m_hardLinks; }
    void SetHardLinks(uint32_t links) { m_hardLinks = links; }
    [[nodiscard]] int IsLastFileInDirectory() const { return m_lastFileInDirectory; }
    void SetLastFileInDirectory(int last) { m_lastFileInDirectory = last; }
    [[nodiscard]] int IsLinkFile() const { return m_linkFile; }
    void SetLinkFile(int link) { m_linkFile = link; }
    [[nodiscard]] int IsCompressedFile() const { return m_compressedFile; }
    void SetCompressedFile(int compressed) { m_compressedFile = compressed; }
    [[nodiscard]] uint32_t GetMatchCount() const { return m_matchCount; }
    void SetMatchCount(uint32_t count) { m_matchCount = count; }
    void AddMatch() { ++m_matchCount; }
    [[nodiscard]] uint64_t GetSizeOnDisk() const { return m_sizeOnDisk; }
    void SetSizeOnDisk(uint64_t size) { m_sizeOnDisk = size; }
    [[nodiscard]] void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    [[nodiscard]] const char* GetScanRoot() const { return m_scanRoot; }
    int SetScanRoot(const char* root);
    [[nodiscard]] int IsDirectScan() const { return m_directScan; }
    void SetDirectScan(int direct) { m_directScan = direct; }
    [[nodiscard]] const char* GetDestFileName() const { return m_destFileName; }
    int SetDestFileName(const char* name);
    [[nodiscard]] const char* GetSourceSignature() const { return m_sourceSignature; }
    int SetSourceSignature(const char* signature);
    [[nodiscard]] int IsDestError() const { return m_destError; }
    void SetDestError(int error) { m_destError = error; }
    [[nodiscard]] const char* GetErrorObjectName() const { return m_errorObjectName; }
    int SetErrorObjectName(const char* name);
    [[nodiscard]] const char* GetErrorDescription() const { return m_errorDescription; }
    int SetErrorDescription(const char* text);
    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    int SetUserName(const char* name);
    [[nodiscard]] const char* GetDirUserName() const { return m_dirUserName; }
    int SetDirUserName(const char* name);
    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t id) { m_actionId = id; }

private:
    static int SetDigest(tagQEL_FILE_INFO* info, const void* bytes, uint32_t length);

    tagQEL_FILE_INFO m_fileInfo;
    tagQEL_FILE_INFO m_refFileInfo;
    uint32_t m_dirAttributes = 0;
    tagZOT_FILE_DATE m_dirDate{};
    uint32_t m_status = 10;
    uint32_t m_statusCode = 1;
    uint32_t m_taskType = ZOT_FILE_TASK_SCAN;
    uint32_t m_scanMode = 0;
    uint32_t m_crc = 0;
    uint32_t m_id = 0;
    uint32_t m_workerId = 0;
    uint32_t m_workerTaskId = 0;
    uint32_t m_sessionId = 0;
    uint32_t m_attributes = 0;
    uint32_t m_hardLinks = 1;
    int m_lastFileInDirectory = 0;
    int m_linkFile = 0;
    int m_compressedFile = 0;
    uint32_t m_matchCount = 0;
    uint64_t m_sizeOnDisk = 0;
    void* m_userData = nullptr;
    char m_scanRoot[PATH_SIZE];
    int m_directScan = 0;
    char m_destFileName[PATH_SIZE];
    char m_sourceSignature[TEXT_SIZE];
    int m_destError = 0;
    char m_errorObjectName[PATH_SIZE];
    char m_errorDescription[TEXT_SIZE];
    char m_userName[TEXT_SIZE];
    char m_dirUserName[TEXT_SIZE];
    uint32_t m_actionId = NO_ACTION;
};
