/*
 * Copies the user list, server account and logon settings out of a live configuration in one pass,
 * then answers lookups by name or id from two hash maps. The maps point into m_users, and the name
 * keys view m_itemNames, so both arrays are allocated at full size before filling and are not
 * resized afterwards. Callers of Of get the result as const.
 */
#include "libtrov/config/ZOT_SavedLogins.h"

#include "libqel/admin/QEL_ConfigUser.h"

#include <new>

std::shared_ptr<const ZOT_SavedLogins> ZOT_SavedLogins::Of(QEL_ConfigUser* config, uint64_t serial) {
    auto logins = std::shared_ptr<ZOT_SavedLogins>(new (std::nothrow) ZOT_SavedLogins());
    if (!logins) return nullptr;
    logins->m_serial = serial;
    ZOT_QelUserList* list = config->GetUserList();
    const size_t count = list->Count();
    logins->m_users.reset(new (std::nothrow) User[count]);
    logins->m_itemNames.reset(new (std::nothrow) std::string[count]);
    if (count && (!logins->m_users || !logins->m_itemNames)) return nullptr;
    logins->m_byName.reserve(count);
    logins->m_byId.reserve(count);
    size_t at = 0;
    for (auto* item = list->GetHead(); item && at < count; item = item->GetNext()) {
        const ZOT_QelUser* record = item->GetData();
        // An item without data does not advance at, so the filled slots stay contiguous and unused
        // ones remain at the end, where no map points.
        if (!record) continue;
        User& user = logins->m_users[at];
        user.id = record->GetUserId();
        user.name = record->GetUserName();
        user.password.value = record->GetPassword();
        user.permissions = record->GetPermissions();
        // Looked up as the list looks up: by the item's name and id, the first of each.
        if (item->GetName()) {
            // The name is stored first because the map key is a view of this string, which lives
            // as long as the copy does.
            logins->m_itemNames[at] = item->GetName();
            logins->m_byName.try_emplace(logins->m_itemNames[at], &user);
        }
        logins->m_byId.try_emplace(item->GetId(), &user);
        ++at;
    }
    logins->m_serverUser = config->GetServerUserName();
    logins->m_serverPassword.value = config->GetServerPassword();
    logins->m_osLogon = config->GetEnableOsLogon();
    logins->m_logonMode = config->GetServerLogonMode();
    return logins;
}

const ZOT_SavedLogins::User* ZOT_SavedLogins::FindUser(std::string_view name) const {
    const auto found = m_byName.find(name);
    return found == m_byName.end() ? nullptr : found->second;
}

const ZOT_SavedLogins::User* ZOT_SavedLogins::FindUser(uint32_t id) const {
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? nullptr : found->second;
}
