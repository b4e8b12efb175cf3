/*
 * Copies a batch task, moves it to and from a ZOT_ConfigObj and bounds its error text. Serialize
 * and Deserialize use the same field names, so a field added to one belongs in the other and in
 * CopyFields, which the copy constructor and the assignment share. Error text passes through
 * SetErrorText whether set locally or read from a record, so the size limit holds for both.
 */
#include "libqel/admin/ZOT_BatchTask.h"

#include "libqel/base/QEL_Fields.h"

ZOT_BatchTask::ZOT_BatchTask(const ZOT_BatchTask& other) : ZOT_Object(other) {
    CopyFields(other);
}

ZOT_BatchTask& ZOT_BatchTask::operator=(const ZOT_BatchTask& other) {
    if (this != &other) {
        // The base goes first, so an invalid state set by CopyFields comes last and stands.
        ZOT_Object::operator=(other);
        CopyFields(other);
    }
    return *this;
}

void ZOT_BatchTask::CopyFields(const ZOT_BatchTask& other) {
    m_batchTaskId = other.m_batchTaskId;
    m_processTaskId = other.m_processTaskId;
    m_processStatus = other.m_processStatus;
    m_batchCommandId = other.m_batchCommandId;
    m_processCommandId = other.m_processCommandId;
    m_reportId = other.m_reportId;
    m_parentCommandId = other.m_parentCommandId;
    memcpy(m_parentCommandName, other.m_parentCommandName, sizeof(m_parentCommandName));
    m_hostId = other.m_hostId;
    memcpy(m_hostName, other.m_hostName, sizeof(m_hostName));
    // A constructor returns no status, so a failed share copy shows only as an invalid task;
    // ZOT_BatchTaskList::SetContent checks for it.
    if (!QEL_CopyValueList(&m_shares, other.m_shares)) SetValid(0);
    m_shareCount = other.m_shareCount;
    m_errorText = other.m_errorText;
}

int ZOT_BatchTask::Serialize(ZOT_ConfigObj* obj) const {
    return obj && obj->AddField("BatchTaskId", m_batchTaskId) &&
           obj->AddField("ProcessTaskId", m_processTaskId) &&
           obj->AddField("ProcessStatus", m_processStatus) &&
           obj->AddField("BatchCommandId", m_batchCommandId) &&
           obj->AddField("ProcessCommandId", m_processCommandId) && obj->AddField("ReportId", m_reportId) &&
           obj->AddField("ParentCommandId", m_parentCommandId) &&
           obj->AddField("ParentCommandName", m_parentCommandName) && obj->AddField("HostId", m_hostId) &&
           obj->AddField("HostName", m_hostName) && QEL_SerializeValueList(obj, "Shares", m_shares) &&
           obj->AddField("ShareCount", m_shareCount) && obj->AddField("ErrorText", m_errorText.c_str());
}

int ZOT_BatchTask::Deserialize(const ZOT_ConfigObj* obj) {
    // Stops at the first field that fails; fields read before it keep their new values.
    return obj && QEL_ReadField(obj, "BatchTaskId", &m_batchTaskId) &&
           QEL_ReadField(obj, "ProcessTaskId", &m_processTaskId) &&
           QEL_ReadField(obj, "ProcessStatus", &m_processStatus) &&
           QEL_ReadField(obj, "BatchCommandId", &m_batchCommandId) &&
           QEL_ReadField(obj, "ProcessCommandId", &m_processCommandId) &&
           QEL_ReadField(obj, "ReportId", &m_reportId) &&
           QEL_ReadField(obj, "ParentCommandId", &m_parentCommandId) &&
           QEL_ReadField(obj, "ParentCommandName", m_parentCommandName) &&
           QEL_ReadField(obj, "HostId", &m_hostId) && QEL_ReadField(obj, "HostName", m_hostName) &&
           QEL_DeserializeValueList(obj, "Shares", &m_shares) &&
           QEL_ReadField(obj, "ShareCount", &m_shareCount) && ReadErrorText(obj);
}

void ZOT_BatchTask::SetErrorText(const char* text) {
    m_errorText = text ? text : "";
    if (m_errorText.size() <= ERROR_TEXT_SIZE) return;
    // The search starts at the limit itself, so a break there leaves exactly ERROR_TEXT_SIZE
    // bytes. With breaks at 9000 and 17000, 9000 bytes stay and the break is dropped.
    size_t end = m_errorText.rfind('\n', ERROR_TEXT_SIZE);
    if (end == std::string::npos) {
        // One long line: cut before a character, not inside one.
        end = ERROR_TEXT_SIZE;
        // UTF-8 continuation bytes are 10xxxxxx. For a three-byte character starting at 16383, end
        // steps from 16384 back to 16383 and the whole character goes.
        while (end > 0 && (static_cast<unsigned char>(m_errorText[end]) & 0xC0) == 0x80)
            --end;
    }
    m_errorText.resize(end);
}

int ZOT_BatchTask::ReadErrorText(const ZOT_ConfigObj* obj) {
    std::string text;
    // The result is ignored so that a record without the field still loads.
    obj->GetField("ErrorText", &text);
    SetErrorText(text.c_str());
    return 1;
}
