// ZOT_UserInfo: one owner of result files, with the number and total size of the files owned.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_ConfigObj;

class ZOT_UserInfo : public ZOT_Object {
public:
    static constexpr uint32_t NAME_SIZE = 260;

    // A null name gives "".
    explicit ZOT_UserInfo(const char* userName = nullptr);

    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    // Bounded copy (at most 259 bytes); null gives "".
    void SetUserName(const char* name);
    [[nodiscard]] uint32_t GetUserId() const { return m_userId; }
    void SetUserId(uint32_t id) { m_userId = id; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t files) { m_totalFiles = files; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t space) { m_totalSpace = space; }

    // One more file of size bytes.
    void AddFile(uint64_t size) {
        ++m_totalFiles;
        m_totalSpace += size;
    }

    // Fields "UserName", "UserId", "TotalFiles", "TotalSpace".
    int Serialize(ZOT_ConfigObj* object) const;
    int Deserialize(const ZOT_ConfigObj* object);

    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("UserName", self.m_userName);
        v.Field("UserId", self.m_userId);
        v.Field("TotalFiles", self.m_totalFiles);
        v.Field("TotalSpace", self.m_totalSpace);
    }

private:
    char m_userName[NAME_SIZE] = {};
    uint32_t m_userId = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
};
