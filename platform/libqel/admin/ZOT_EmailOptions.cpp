/*
 * Stores and reloads the e-mail options as named fields, replacing the object only when every
 * field reads.
 */
#include "libqel/admin/ZOT_EmailOptions.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"

int ZOT_EmailOptions::SetSubject(const char* subject) {
    return QEL_CopyText(m_subject, sizeof(m_subject), subject);
}

int ZOT_EmailOptions::Serialize(ZOT_ConfigObj* obj) const {
    // A null obj or the first field that fails ends the chain with 0.
    return obj && obj->AddField("Subject", m_subject) && obj->AddField("Format", m_format) &&
           obj->AddField("Flags", m_flags) && obj->AddField("SupportedFlags", m_supportedFlags) &&
           obj->AddField("SupportedFormats", m_supportedFormats);
}

int ZOT_EmailOptions::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Reading goes into a copy, so a missing or bad field leaves this object as it was; the
    // assignment below takes over all five values together.
    ZOT_EmailOptions read(*this);
    if (!QEL_ReadField(obj, "Subject", read.m_subject, sizeof(read.m_subject)) ||
        !QEL_ReadField(obj, "Format", &read.m_format) || !QEL_ReadField(obj, "Flags", &read.m_flags) ||
        !QEL_ReadField(obj, "SupportedFlags", &read.m_supportedFlags) ||
        !QEL_ReadField(obj, "SupportedFormats", &read.m_supportedFormats))
        return 0;
    *this = read;
    return 1;
}
