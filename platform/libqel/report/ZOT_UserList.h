// ZOT_UserList: the owners of a report's result files; each item named with the owner, id = owner id.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/report/ZOT_UserInfo.h"

#include <cstdint>

class ZOT_ConfigObj;

// The list owns its ZOT_UserInfo records. Owner ids start at 1: a result record's owner id 0 means
// "no owner". Lookups walk from the head (exact, case-sensitive names). Not thread-safe.
class ZOT_UserList : public QEL_OwnedList<ZOT_UserInfo> {
public:
    static constexpr uint32_t FIRST_USER_ID = 1;

    ZOT_UserList() : QEL_OwnedList<ZOT_UserInfo>(FIRST_USER_ID) {}
    ZOT_UserList(const ZOT_UserList&) = delete;
    ZOT_UserList& operator=(const ZOT_UserList&) = delete;

    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }

    // The owner of the first item whose id is id: 1 and *out, or 0.
    int GetUserInfo(uint32_t id, ZOT_UserInfo** out) const;
    // The owner of the first item named exactly name; 0 when none or name is null.
    int GetUserInfo(const char* name, ZOT_UserInfo** out) const;
    // 1 when an item is named exactly name (0 for null).
    [[nodiscard]] int IsUserExists(const char* name) const;

    // The owner named name, added under the next id when it is not listed yet: 1 and *out (optional).
    // 0 for a null name or when memory runs out.
    int AddUser(const char* name, ZOT_UserInfo** out);

    // Deletes the owner with the id, record included; 0 when none has it.
    int DeleteUser(uint32_t id);
    // Deletes every owner (records included); ids start again at 1 and the report id is unset. Hides
    // ZOT_List::Clear, which would leave the records behind.
    int Clear();
    // Replaces the owners by copies of another list's (ids, names, counts, next id, report id).
    int SetContent(const ZOT_UserList& other);

    // Field "ReportId", then one child object per owner ("0", "1", ...) holding its fields.
    int Serialize(ZOT_ConfigObj* object) const;
    // Replaces the owners by those of the object. An owner id listed twice or 0xFFFFFFFF is refused;
    // the next id ends above the highest id read.
    int Deserialize(const ZOT_ConfigObj* object);

private:
    void DeleteUsers();
    int AppendUser(ZOT_UserInfo* info);

    uint32_t m_reportId = ZOT_NO_ID;
};
