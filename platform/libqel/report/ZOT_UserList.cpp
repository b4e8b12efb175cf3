/*
 * Keeps owner records in a list whose items carry the name and id used for lookups, while each
 * record holds its own copy of both. AddUser takes the list's next id; SetContent and Deserialize
 * go through AppendUser, which keeps the ids the records bring. Both empty the list before filling
 * it, so a failure part way does not bring the earlier owners back.
 */
#include "libqel/report/ZOT_UserList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"

#include <cinttypes>
#include <cstdio>
#include <memory>
#include <new>

int ZOT_UserList::GetUserInfo(uint32_t id, ZOT_UserInfo** out) const {
    const Item* item = GetListItem(id);
    if (!item) return 0;
    if (out) *out = item->GetData();
    return 1;
}

int ZOT_UserList::GetUserInfo(const char* name, ZOT_UserInfo** out) const {
    if (!name) return 0;
    const Item* item = GetListItem(name);
    if (!item) return 0;
    if (out) *out = item->GetData();
    return 1;
}

int ZOT_UserList::IsUserExists(const char* name) const {
    return name && GetListItem(name) ? 1 : 0;
}

int ZOT_UserList::AddUser(const char* name, ZOT_UserInfo** out) {
    if (!name) return 0;
    // A listed name also returns 1, so the result does not tell whether an owner was added.
    if (Item* item = GetListItem(name)) {
        if (out) *out = item->GetData();
        return 1;
    }
    // The pointer holds the record until the list has taken it, so each failure path frees it.
    std::unique_ptr<ZOT_UserInfo> info(new (std::nothrow) ZOT_UserInfo(name));
    uint32_t id = 0;
    // 0xFFFFFFFF is "no id"; an owner under it could not be told from a missing one.
    if (!info || GetNextItemId() == ZOT_NO_ID || !AddItemToTail(info.get(), name, &id)) {
        ZOT_REPORT(5, "ZOT_UserList::AddUser: cannot add user - %s", name);
        return 0;
    }
    // The id is known only after the append. The record needs it as well, because Serialize and
    // AppendUser read the id from the record, not from the item.
    info->SetUserId(id);
    if (out) *out = info.get();
    info.release();
    return 1;
}

int ZOT_UserList::DeleteUser(uint32_t id) {
    return DeleteRecord(id);
}

void ZOT_UserList::DeleteUsers() {
    ClearAll();
}

int ZOT_UserList::Clear() {
    DeleteUsers();
    m_reportId = ZOT_NO_ID;
    return 1;
}

// Appends under the record's own id and keeps the next id above it.
int ZOT_UserList::AppendUser(ZOT_UserInfo* info) {
    // The record is taken over in either case: one that the list refuses is deleted here, so
    // callers must not touch it after a 0.
    if (!AddItemToTail(info, info->GetUserName(), info->GetUserId())) {
        delete info;
        return 0;
    }
    // With a next id of 5, a record with id 7 moves it to 8 and one with id 2 leaves it, so
    // AddUser does not hand out an id already loaded.
    if (info->GetUserId() >= GetNextItemId()) SetNextItemId(info->GetUserId() + 1);
    return 1;
}

int ZOT_UserList::SetContent(const ZOT_UserList& other) {
    // Without this test DeleteUsers would empty the very list that is to be copied.
    if (&other == this) return 1;
    DeleteUsers();
    for (const Item* item = other.GetHead(); item; item = item->GetNext()) {
        ZOT_UserInfo* copy = new (std::nothrow) ZOT_UserInfo(*item->GetData());
        if (!copy || !AppendUser(copy)) {
            ZOT_REPORT(5, "ZOT_UserList::SetContent: cannot copy the user list");
            DeleteUsers();
            return 0;
        }
    }
    // The other list's next id may lie well above its highest owner, for instance after a
    // deletion, so it replaces the value AppendUser arrived at.
    SetNextItemId(other.GetNextItemId());
    m_reportId = other.m_reportId;
    return 1;
}

int ZOT_UserList::Serialize(ZOT_ConfigObj* object) const {
    if (!object || !object->AddField("ReportId", m_reportId)) return 0;
    uint32_t index = 0;
    for (const Item* item = GetHead(); item; item = item->GetNext(), ++index) {
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, index);
        ZOT_ConfigObj* child = object->AddConfigObj(name);
        if (!child || !item->GetData()->Serialize(child)) return 0;
    }
    return 1;
}

int ZOT_UserList::Deserialize(const ZOT_ConfigObj* object) {
    if (!object) return 0;
    DeleteUsers();
    uint32_t reportId = 0xFFFFFFFF;
    ZOT_Field* field = nullptr;
    // A missing field is accepted and leaves the report id unset; only a field that is there but
    // cannot be read is an error.
    if (object->GetFieldByName("ReportId", &field) && !object->GetField("ReportId", &reportId)) {
        ZOT_REPORT(5, "ZOT_UserList::Deserialize: invalid value of field ReportId");
        return 0;
    }
    m_reportId = reportId;
    for (field = object->GetHead(); field; field = field->GetNext()) {
        // Plain fields such as ReportId are passed over. The children's names are not checked;
        // their order in the object becomes the list order.
        if (!field->IsConfigObj()) continue;
        std::unique_ptr<ZOT_UserInfo> info(new (std::nothrow) ZOT_UserInfo());
        if (!info || !info->Deserialize(static_cast<const ZOT_ConfigObj*>(field))) return 0;
        uint32_t id = info->GetUserId();
        // Besides meaning "no id", 0xFFFFFFFF would wrap the next id to 0 in AppendUser. Owners
        // read before a refused one stay in the list.
        if (id == ZOT_NO_ID || GetListItem(id)) {
            ZOT_REPORT(5, "ZOT_UserList::Deserialize: invalid user id - %" PRIu32, id);
            return 0;
        }
        if (!AppendUser(info.release())) return 0;
    }
    return 1;
}
