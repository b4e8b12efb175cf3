/*
 * Saves and loads a user record through the one field list in VisitFields, visited by a writer or
 * by a reader, so both directions agree on the names and order of the fields.
 */
#include "libqel/report/ZOT_UserInfo.h"

#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"

ZOT_UserInfo::ZOT_UserInfo(const char* userName) {
    SetUserName(userName);
}

void ZOT_UserInfo::SetUserName(const char* name) {
    ZOT_StrnCpy(m_userName, name, NAME_SIZE);
}

int ZOT_UserInfo::Serialize(ZOT_ConfigObj* object) const {
    QEL_FieldWriter writer(object);
    VisitFields(writer, *this);
    return writer.IsOk();
}

int ZOT_UserInfo::Deserialize(const ZOT_ConfigObj* object) {
    QEL_FieldReader reader(object, "ZOT_UserInfo::Deserialize");
    VisitFields(reader, *this);
    return reader.IsOk();
}
