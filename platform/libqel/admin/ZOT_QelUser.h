// ZOT_QelUser: one login user of the server — name, password and permission bits.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class ZOT_ConfigObj;

// Plain record: copies copy every field. The password is a secret (QEL_Secrets.h).
class ZOT_QelUser : public ZOT_Object {
public:
    ZOT_QelUser() = default;
    ZOT_QelUser(const ZOT_QelUser&) = default;
    ZOT_QelUser& operator=(const ZOT_QelUser&) = default;
    // The password does not stay in freed memory.
    ~ZOT_QelUser() override { ZOT_WipeSecret(m_password, sizeof(m_password)); }

    [[nodiscard]] uint32_t GetUserId() const { return m_userId; }
    void SetUserId(uint32_t id) { m_userId = id; }
    [[nodiscard]] const char* GetUserName() const { return m_userName; }
    [[nodiscard]] const char* GetUserNameA() const { return m_userName; }
    void SetUserName(const char* text) { QEL_SetText(m_userName, text); }
    [[nodiscard]] const char* GetPassword() const { return m_password; }
    void SetPassword(const char* text) { QEL_SetText(m_password, text); }
    [[nodiscard]] uint32_t GetPermissions() const { return m_permissions; }
    void SetPermissions(uint32_t bits) { m_permissions = bits; }
    // Saved edits of the stored user (ZOT_EditRevision); a copy carries the one it was read at, 0 when
    // not known. Written as the field "Revision" when known.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    int Serialize(ZOT_ConfigObj* obj, uint32_t secretForm = QEL_SECRETS_OMIT,
                  const char* keyText = nullptr) const;
    // Keeps the stored password when the object carries none.
    int Deserialize(const ZOT_ConfigObj* obj, const char* keyText = nullptr);

private:
    uint32_t m_userId = 0xFFFFFFFF;
    char m_userName[260] = {};
    char m_password[260] = {};
    uint32_t m_permissions = 0;
    uint32_t m_revision = 0;
};
