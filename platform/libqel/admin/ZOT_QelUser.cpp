/*
 * Turns one login user into named fields and back. The password goes through the shared secret
 * helpers, which get the caller's secret form and key text, instead of being added as a plain
 * field.
 */
#include "libqel/admin/ZOT_QelUser.h"

#include "libqel/base/QEL_Fields.h"

int ZOT_QelUser::Serialize(ZOT_ConfigObj* obj, uint32_t secretForm, const char* keyText) const {
    const QEL_SecretText secrets[] = {{"Password", m_password}};
    return obj && obj->AddField("UserId", m_userId) && obj->AddField("UserName", m_userName) &&
           obj->AddField("Permissions", m_permissions) &&
           (!m_revision || obj->AddField("Revision", m_revision)) &&
           QEL_WriteSecrets(obj, secrets, 1, secretForm, keyText);
}

// Fields are read straight into the members, so a 0 can leave the user partly changed.
int ZOT_QelUser::Deserialize(const ZOT_ConfigObj* obj, const char* keyText) {
    QEL_SecretField secrets[] = {{"Password", m_password, sizeof(m_password)}};
    // An edit count that does not read (a hand-edited file) is not known: the user stays.
    if (obj && !QEL_ReadField(obj, "Revision", &m_revision)) m_revision = 0;
    return obj && QEL_ReadField(obj, "UserId", &m_userId) && QEL_ReadField(obj, "UserName", m_userName) &&
           QEL_ReadField(obj, "Permissions", &m_permissions) && QEL_ReadSecrets(obj, secrets, 1, keyText);
}
