// ZOT_SearchAgent's login users: GetUserListObj, IsUserExists, AddUser, GetUserObj, SetUserObj,
// MoveUserUp, MoveUserDown, DeleteUser, DeleteAllUsers. The list is guarded by the user configuration's
// owner lock, which the login and every permission check take as well. Every change is saved before it
// is answered; one whose save fails is taken back.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_QelUser.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr const char* kControlInName =
    "the user name holds control characters (a line break, an escape), which no login types";
constexpr const char* kNameTaken = "a user of that name is listed already";

// Bytes below 0x20 and DEL: a name holding one would be printed raw into lists and logs.
bool HasControl(const char* text) {
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 0x20 || *p == 0x7F) return true;
    return false;
}

} // namespace

int ZOT_SearchAgent::GetUserListObj(ZOT_ConfigObj** outUserListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetUserListObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outUserListObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("UserList"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetUserListObj: cannot create user list config object");
        return 0;
    }
    int done = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        done = m_userConfig->GetUserList()->Serialize(out.get(), QEL_SECRETS_OMIT);
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetUserListObj: cannot serialize user list");
        return 0;
    }
    *outUserListObj = out.release();
    return 1;
}

int ZOT_SearchAgent::IsUserExists(const char* inUserName, uint32_t* outStatus) {
    if (!Gate(ZOT_SEARCH_OP_IsUserExists)) return 0;
    if (!outStatus) return 0;
    // As saved, as logins see it: a user whose add is still being saved (and may be refused) is not there yet.
    *outStatus = inUserName && m_userConfig->GetSavedLogins()->FindUser(inUserName) ? 1 : 0;
    return 1;
}

int ZOT_SearchAgent::AddUser(const char* inUserName, const char* inPassword, uint32_t inPermissions,
                             uint32_t* outUserId) {
    if (!Gate(ZOT_SEARCH_OP_AddUser)) return 0;
    if (!inUserName || !inPassword || !outUserId) return 0;
    // Refused by name rather than cut short or stored without a way to log in.
    const char* refusal = !inUserName[0]              ? "the user name is empty"
                          : strlen(inUserName) >= 260 ? "the user name is longer than 259 bytes"
                          : HasControl(inUserName)    ? kControlInName
                          : !inPassword[0]            ? "the password is empty"
                          : strlen(inPassword) >= 260 ? "the password is longer than 259 bytes"
                                                      : nullptr;
    if (refusal) {
        ZOT_REPORT(5, "Cannot add user %s: %s.", ZOT_EscapeLogName(inUserName).c_str(), refusal);
        return 0;
    }
    std::unique_ptr<ZOT_QelUser> user(new (std::nothrow) ZOT_QelUser());
    int done = user != nullptr;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    if (done) {
        user->SetUserName(inUserName);
        user->SetPassword(inPassword);
        user->SetPermissions(inPermissions);
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // A login of that name is the server account's: a user of it would take the account's place.
        if (m_userConfig->IsServerAccountName(inUserName)) {
            ZOT_REPORT(5, "Cannot add user %s: the name is the server account's.",
                       ZOT_EscapeLogName(inUserName).c_str());
            return 0;
        }
        if (m_userConfig->GetUserList()->IsUserExists(inUserName)) {
            ZOT_REPORT(5, "Cannot add user %s: %s.", ZOT_EscapeLogName(inUserName).c_str(), kNameTaken);
            return 0;
        }
        done = m_userConfig->GetUserList()->AddUser(user.get());
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::AddUser: cannot add user - %s", inUserName);
        return 0;
    }
    const uint32_t userId = user.release()->GetUserId();
    if (!SaveChange(&change)) return 0;
    *outUserId = userId;
    return 1;
}

int ZOT_SearchAgent::GetUserObj(const char* inUserName, ZOT_ConfigObj** outUserObj) {
    if (!Gate(ZOT_SEARCH_OP_GetUserObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!inUserName || !outUserObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_QelUser* user = nullptr;
        if (!m_userConfig->GetUserList()->GetUser(inUserName, &user)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetUserObj: invalid user name - %s", inUserName);
            return 0;
        }
        out.reset(new (std::nothrow) ZOT_ConfigObj("User"));
        if (!out || !out->IsValid()) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetUserObj: cannot create user config object");
            return 0;
        }
        // A copy read before any saved edit still carries a count, so that its save is checked.
        if (!user->GetRevision()) user->SetRevision(1);
        if (!user->Serialize(out.get(), QEL_SECRETS_OMIT)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetUserObj: cannot serialize user - %s", inUserName);
            return 0;
        }
    }
    *outUserObj = out.release();
    return 1;
}

int ZOT_SearchAgent::SetUserObj(const char* inUserName, ZOT_ConfigObj* inUserObj) {
    if (!Gate(ZOT_SEARCH_OP_SetUserObj)) return 0;
    if (!inUserName || !inUserObj) return 0;
    if (!ZOT_EditRevision::IsSentReadable(inUserObj, "The user")) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_QelUserList* users = m_userConfig->GetUserList();
        ZOT_QelUser* user = nullptr;
        if (!users->GetUser(inUserName, &user)) {
            ZOT_REPORT(5, "ZOT_SearchAgent::SetUserObj: invalid user name - %s", inUserName);
            return 0;
        }
        // Applied to a copy first; the user keeps its id (logins refer to it). A new name must be free.
        ZOT_QelUser applied(*user);
        ZOT_QelUser* other = nullptr;
        if (!applied.Deserialize(inUserObj) || !applied.GetUserName()[0]) {
            ZOT_REPORT(5, "ZOT_SearchAgent::SetUserObj: cannot apply the object to user - %s", inUserName);
            return 0;
        }
        const char* refusal = HasControl(applied.GetUserName()) ? kControlInName
                              : users->GetUser(applied.GetUserName(), &other) && other != user ? kNameTaken
                                                                                               : nullptr;
        if (refusal) {
            ZOT_REPORT(5, "Cannot rename user %s to %s: %s.", ZOT_EscapeLogName(inUserName).c_str(),
                       ZOT_EscapeLogName(applied.GetUserName()).c_str(), refusal);
            return 0;
        }
        if (m_userConfig->IsServerAccountName(applied.GetUserName())) {
            ZOT_REPORT(5, "Cannot rename user %s to %s: the name is the server account's.",
                       ZOT_EscapeLogName(inUserName).c_str(),
                       ZOT_EscapeLogName(applied.GetUserName()).c_str());
            return 0;
        }
        // The rights are sent whole: a copy read before another client's save would grant back what it
        // took away.
        if (ZOT_EditRevision::IsStale(applied.GetRevision(), user->GetRevision())) {
            ZOT_REPORT(5,
                       "The user %s %s: these changes were not saved. Open it again to edit what is stored "
                       "now.",
                       ZOT_EscapeLogName(inUserName).c_str(), ZOT_EditRevision::CHANGED_MEANWHILE);
            return 0;
        }
        applied.SetUserId(user->GetUserId());
        applied.SetRevision(ZOT_EditRevision::Next(user->GetRevision()));
        *user = applied;
        users->SetItemName(user->GetUserId(), user->GetUserName());
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::MoveUserUp(const char* inUserName) {
    if (!Gate(ZOT_SEARCH_OP_MoveUserUp)) return 0;
    if (!inUserName) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        if (!m_userConfig->GetUserList()->GetListItem(inUserName)) return 1; // nothing to move
        m_userConfig->GetUserList()->MoveItemUp(inUserName);
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::MoveUserDown(const char* inUserName) {
    if (!Gate(ZOT_SEARCH_OP_MoveUserDown)) return 0;
    if (!inUserName) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        if (!m_userConfig->GetUserList()->GetListItem(inUserName)) return 1; // nothing to move
        m_userConfig->GetUserList()->MoveItemDown(inUserName);
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::DeleteUser(const char* inUserName) {
    if (!Gate(ZOT_SEARCH_OP_DeleteUser)) return 0;
    if (!inUserName) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_QelUserList* users = m_userConfig->GetUserList();
        ZOT_QelUser* user = nullptr;
        // Gone already: still a success (the caller's wish holds), and nothing to save.
        if (!users->GetUser(inUserName, &user)) return 1;
        users->DeleteRecord(user->GetUserId());
    }
    return SaveChange(&change);
}

int ZOT_SearchAgent::DeleteAllUsers() {
    if (!Gate(ZOT_SEARCH_OP_DeleteAllUsers)) return 0;
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_USERS | ZOT_CHANGE_NOTHING_ELSE);
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        m_userConfig->GetUserList()->ClearAll();
    }
    return SaveChange(&change);
}
