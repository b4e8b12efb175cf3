/*
 * Writes and reads the four fields of one sound under the same names; both directions stop at the
 * first field that fails and return 0, as for null.
 */
#include "libqel/admin/ZOT_Sound.h"

#include "libqel/base/QEL_Fields.h"

int ZOT_Sound::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("Type", m_type) && obj->AddField("Enabled", int32_t(m_enabled)) &&
           obj->AddField("FileName", m_fileName) && obj->AddField("Description", m_description);
}

int ZOT_Sound::Deserialize(const ZOT_ConfigObj* obj) {
    return obj && QEL_ReadField(obj, "Type", &m_type) && QEL_ReadField(obj, "Enabled", &m_enabled) &&
           QEL_ReadField(obj, "FileName", m_fileName) && QEL_ReadField(obj, "Description", m_description);
}
