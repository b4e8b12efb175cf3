// ZOT_SavedLogins: who may log in, with which password and rights, as the configuration's file holds it.
#pragma once

#include "libkor/base/ZOT_SecretText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class QEL_ConfigUser;

// An unchanging copy of the login data of the platform part (the users, the server account, the logon
// settings), made when that part is serialised for a save (or read from the file) and put in place only
// once the file holding it is written. Logins and permission checks read it instead of the live objects,
// so a change being saved, which may yet fail and be taken back, never lets anyone in nor gives a right;
// and they take no lock a change holds. Passwords are wiped when the copy goes.
class ZOT_SavedLogins {
public:
    struct User {
        uint32_t id = 0xFFFFFFFF;
        std::string name;
        ZOT_SecretString password;
        uint32_t permissions = 0;
    };

    // The login data of config as it is now (its owner lock held), numbered serial: of two copies, the one
    // with the higher number was made later.
    static std::shared_ptr<const ZOT_SavedLogins> Of(QEL_ConfigUser* config, uint64_t serial);
    // The copy of a configuration never saved nor loaded: no users, no server account.
    ZOT_SavedLogins() = default;
    ZOT_SavedLogins(const ZOT_SavedLogins&) = delete;
    ZOT_SavedLogins& operator=(const ZOT_SavedLogins&) = delete;

    // The user the configuration's list finds under this name or id (the first); null when none.
    [[nodiscard]] const User* FindUser(std::string_view name) const;
    [[nodiscard]] const User* FindUser(uint32_t id) const;
    [[nodiscard]] const std::string& GetServerUserName() const { return m_serverUser; }
    [[nodiscard]] const char* GetServerPassword() const { return m_serverPassword.value.c_str(); }
    [[nodiscard]] int GetEnableOsLogon() const { return m_osLogon; }
    [[nodiscard]] uint32_t GetServerLogonMode() const { return m_logonMode; }
    [[nodiscard]] uint64_t GetSerial() const { return m_serial; }

private:
    uint64_t m_serial = 0;
    std::unique_ptr<User[]> m_users;
    std::unordered_map<std::string_view, const User*> m_byName; // views of the item names below
    std::unique_ptr<std::string[]> m_itemNames;
    std::unordered_map<uint32_t, const User*> m_byId;
    std::string m_serverUser;
    ZOT_SecretString m_serverPassword;
    int m_osLogon = 0;
    uint32_t m_logonMode = 0;
};
