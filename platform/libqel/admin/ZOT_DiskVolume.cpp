/*
 * Carries one volume record to and from a ZOT_ConfigObj under fixed field names, which both
 * directions must spell alike.
 */
#include "libqel/admin/ZOT_DiskVolume.h"

#include "libqel/base/QEL_Fields.h"

// The chain stops at the first field that cannot be added and gives 0, as does a null obj; fields
// added before it stay in obj.
int ZOT_DiskVolume::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("Type", m_type) && obj->AddField("Status", m_status) &&
           obj->AddField("ReadOnly", int32_t(m_readOnly)) && obj->AddField("Label", m_label) &&
           obj->AddField("Path", m_path) && obj->AddField("FileSystem", m_fileSystem) &&
           obj->AddField("Description", m_description) && obj->AddField("RemoteName", m_remoteName) &&
           obj->AddField("SerialNumber", m_serialNumber) && obj->AddField("MaxNameLength", m_maxNameLength) &&
           obj->AddField("TotalDiskSpace", m_totalDiskSpace) &&
           obj->AddField("FreeDiskSpace", m_freeDiskSpace);
}

// Reads straight into the members, so after a 0 the fields ahead of the failing one already hold
// new values.
int ZOT_DiskVolume::Deserialize(const ZOT_ConfigObj* obj) {
    return obj && QEL_ReadField(obj, "Type", &m_type) && QEL_ReadField(obj, "Status", &m_status) &&
           QEL_ReadField(obj, "ReadOnly", &m_readOnly) && QEL_ReadField(obj, "Label", m_label) &&
           QEL_ReadField(obj, "Path", m_path) && QEL_ReadField(obj, "FileSystem", m_fileSystem) &&
           QEL_ReadField(obj, "Description", m_description) &&
           QEL_ReadField(obj, "RemoteName", m_remoteName) &&
           QEL_ReadField(obj, "SerialNumber", &m_serialNumber) &&
           QEL_ReadField(obj, "MaxNameLength", &m_maxNameLength) &&
           QEL_ReadField(obj, "TotalDiskSpace", &m_totalDiskSpace) &&
           QEL_ReadField(obj, "FreeDiskSpace", &m_freeDiskSpace);
}
