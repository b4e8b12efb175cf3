// ZOT_RuleContext: the facts of one file during one evaluation, fetched when a rule first asks for them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class ZOT_Event;
class ZOT_FileTask;
struct _ExifData;

// Lives on the evaluating thread's stack for one file. Names come from the task (derived from the full
// name where the task leaves them empty); the owner comes from the task, or from the file when the task
// has none; group, digests and EXIF tags are read from the file once, whatever number of rules ask.
class ZOT_RuleContext {
public:
    ZOT_RuleContext(ZOT_FileTask* task, ZOT_Event* stop, uint32_t digestKinds, bool wantData)
        : m_task(task), m_stop(stop), m_digestKinds(digestKinds), m_wantData(wantData) {
        m_matchData[0] = 0;
    }
    ~ZOT_RuleContext() {
        if (m_exif) FreeExif();
    }
    ZOT_RuleContext(const ZOT_RuleContext&) = delete;
    ZOT_RuleContext& operator=(const ZOT_RuleContext&) = delete;

    [[nodiscard]] ZOT_FileTask* GetTask() const { return m_task; }
    [[nodiscard]] ZOT_Event* GetStop() const { return m_stop; }

    // The file's name, full path, directory path (without a trailing '/', "/" for the root), the
    // directory's own name and the extension (without the dot; empty when the name has none).
    std::string_view GetFileName();
    std::string_view GetFullName();
    std::string_view GetDirPath();
    std::string_view GetDirName();
    std::string_view GetExtension();

    // The current absolute time (the platform clock, which tests may freeze), read once per file.
    uint64_t GetNow();

    // 1 and the name; 0 with the error set when the file cannot be examined. An id without a name gives
    // its decimal text.
    int GetOwnerName(std::string_view* name);
    int GetGroupName(std::string_view* name);
    // 1 and the digest of the hash kind (0 SHA-256, 1 SHA-1, 2 MD5); *length 0 when the entry is not a
    // regular file. Every kind the search needs is computed in the same read. 0 with the error set.
    int GetDigest(uint32_t kind, const unsigned char** digest, uint32_t* length);
    // 1 and the EXIF data (null when the file carries none or is not a regular file); 0 with the error.
    int GetExif(_ExifData** data);

    // Error of the last FAILED answer.
    int Fail(uint32_t error) {
        m_error = error;
        return -1;
    }
    [[nodiscard]] uint32_t GetError() const { return m_error; }

    [[nodiscard]] bool WantsData() const { return m_wantData; }
    void SetMatchData(std::string_view data);
    [[nodiscard]] const char* GetMatchData() const { return m_matchData; }

private:
    enum : uint32_t {
        FULL_NAME = 0x1,
        FILE_NAME = 0x2,
        DIR_PATH = 0x4,
        EXTENSION = 0x8,
    };
    // Records the error of a fact that cannot be had; returns 0.
    int SetError(uint32_t error) {
        m_error = error;
        return 0;
    }
    int StatFile();
    void FreeExif();

    ZOT_FileTask* m_task;
    ZOT_Event* m_stop;
    uint32_t m_digestKinds;
    uint32_t m_error = 0;
    bool m_wantData;
    uint32_t m_done = 0; // names taken from the task
    bool m_statDone = false;
    bool m_ownerDone = false;
    bool m_groupDone = false;
    bool m_digestsDone = false;
    bool m_exifDone = false;
    uint64_t m_now = UINT64_MAX;
    std::string_view m_fileName, m_fullName, m_dirPath, m_extension;
    std::string m_builtFullName; // when the task has no full name
    uint32_t m_uid = 0, m_gid = 0;
    uint32_t m_statError = 0;
    // Arrays are filled when first asked for; nothing is zeroed per file.
    char m_owner[260];
    char m_group[260];
    unsigned char m_digests[3][64];
    uint32_t m_digestLength[3] = {};
    uint32_t m_digestError = 0;
    _ExifData* m_exif = nullptr;
    uint32_t m_exifError = 0;
    char m_matchData[260];
};
