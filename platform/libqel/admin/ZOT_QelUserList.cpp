/*
 * Keeps login users under unique names and saves and loads them as child objects. A load first
 * moves the present users into a local list, then builds each new user from its child, starting
 * from a copy of the old user of that name, so that a password the child does not carry stays. The
 * local list goes away when the load returns.
 */
#include "libqel/admin/ZOT_QelUserList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"

#include <memory>
#include <new>
#include <string>
#include <unordered_set>

int ZOT_QelUserList::AddUser(ZOT_QelUser* user) {
    if (!user || !user->GetUserName()[0] || IsUserExists(user->GetUserName())) return 0;
    uint32_t id = 0;
    if (!AddItemToTail(user, user->GetUserName(), &id)) return 0;
    // Set only after the list took the user: on 0 the caller still owns it, with its id unchanged.
    user->SetUserId(id);
    return 1;
}

int ZOT_QelUserList::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    return SerializeRecords(obj, [&](const ZOT_QelUser& user, ZOT_ConfigObj* child) {
        return user.Serialize(child, secretForm, keyText);
    });
}

int ZOT_QelUserList::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    if (!obj) return 0;
    ZOT_QelUserList previous;
    if (!MoveRecordsTo(previous)) return 0;
    // A login picks a user by name: a list never holds one name twice.
    std::unordered_set<std::string> names;
    return LoadRecords(
        obj,
        [&](const ZOT_ConfigObj* child, RecordKey& key) -> std::unique_ptr<ZOT_QelUser> {
            // A secret follows its user's name: ids are positions, and another list's id names another user.
            std::string name;
            child->GetField("UserName", &name);
            // If the old list had anna as 0 and the new one has bob as 0 and anna as 1, anna's
            // password follows her to id 1 and bob gets none of it.
            ZOT_QelUser* old = nullptr;
            auto user = std::unique_ptr<ZOT_QelUser>(!name.empty() && previous.GetUser(name.c_str(), &old)
                                                         ? new (std::nothrow) ZOT_QelUser(*old)
                                                         : new (std::nothrow) ZOT_QelUser());
            if (!user || !user->Deserialize(child, keyText) || !ZOT_IsValidId(user->GetUserId()) ||
                GetListItem(user->GetUserId()))
                return nullptr;
            if (user->GetUserName()[0] && !names.insert(user->GetUserName()).second) {
                // The reason a client is told: the list does not read for this name.
                ZOT_REPORT(5, "The user list names the user \"%s\" twice; a name is listed once.",
                           ZOT_EscapeLogName(user->GetUserName()).c_str());
                return nullptr;
            }
            // The name points into the user object itself, which does not move when the unique_ptr
            // is returned.
            key = {user->GetUserName()[0] ? user->GetUserName() : nullptr, user->GetUserId()};
            return user;
        },
        [](const ZOT_ConfigObj* child) {
            ZOT_REPORT(5, "ZOT_QelUserList::Deserialize: invalid user - %s", child->GetName());
        });
}
