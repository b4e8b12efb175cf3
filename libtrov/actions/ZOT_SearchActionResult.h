// ZOT_SearchActionResult: one submitted post-search action — what to do, a private copy of the report it
// works on, and how it went.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <atomic>
#include <cstdint>
#include <memory>

class ZOT_ConfigObj;
class ZOT_SearchReport;

// Process status of an action result.
enum : uint32_t {
    ZOT_ACTION_STATUS_ERROR = 0,
    ZOT_ACTION_STATUS_COMPLETED = 1,
    ZOT_ACTION_STATUS_PENDING = 10,
    ZOT_ACTION_STATUS_RUNNING = 11,
};

// The text fields: member, accessor name, configuration field name, capacity (terminator included).
#define ZOT_ACTION_RESULT_TEXTS(TEXT)                                                                        \
    TEXT(m_commandName, CommandName, "CommandName", 260)                                                     \
    TEXT(m_date, DateString, "Date", 260)                                                                    \
    TEXT(m_time, TimeString, "Time", 260)                                                                    \
    TEXT(m_reportFile, ReportFile, "ReportFile", 4096)                                                       \
    TEXT(m_reportTitle, ReportTitle, "ReportTitle", 260)                                                     \
    TEXT(m_emailAddress, EmailAddress, "EmailAddress", 260)                                                  \
    TEXT(m_emailSubject, EmailSubject, "EmailSubject", 260)                                                  \
    TEXT(m_customCommand, CustomCommand, "CustomCommand", 4096)                                              \
    TEXT(m_serverHostName, ServerHostName, "ServerHostName", 260)                                            \
    TEXT(m_reportStatusDescription, ReportStatusDescription, "ReportStatusDescription", 260)

// The fields are written by whoever fills the result before it is queued; afterwards the actions
// worker writes only the process status (atomic, so pollers read it from any thread). The report clone
// belongs to the worker from the queueing until ClearAll. Copies carry every field but the clone.
class ZOT_SearchActionResult : public ZOT_Object {
public:
    ZOT_SearchActionResult();
    ~ZOT_SearchActionResult() override;
    ZOT_SearchActionResult(const ZOT_SearchActionResult& other);
    ZOT_SearchActionResult& operator=(const ZOT_SearchActionResult& other);

    void Destroy() override { delete this; }

    // Releases the present clone and keeps a new clone of report; 1 when the clone exists.
    int SetReport(const ZOT_SearchReport* report);
    [[nodiscard]] ZOT_SearchReport* GetReport() const { return m_report.get(); }
    // Releases the report clone. 1.
    int ClearAll();
    // Date and time fields = the current local date and time. 1.
    int UpdateDateTime();

    // "Save HTML Report To - <file name>" and the like (bounded by capacity); 0 for a type without a
    // description (custom commands included), which writes "Unsupported action type - <type>".
    int BuildActionDescription(char* text, uint32_t capacity) const;
    [[nodiscard]] const char* GetStatusString() const;
    [[nodiscard]] const char* GetIconName() const;

    // The 17 named fields as fields of obj. 1, or 0 when obj is null or a field cannot be added.
    int Serialize(ZOT_ConfigObj* obj) const;
    // Reads the 17 fields; a missing one leaves its member as it is. Texts are read whole up to their
    // field's capacity. 1, or 0 for a null object.
    int Deserialize(const ZOT_ConfigObj* obj);

    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t id) { m_actionId = id; }
    [[nodiscard]] int32_t GetActionType() const { return m_actionType; }
    void SetActionType(int32_t type) { m_actionType = type; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    void SetProcessStatus(uint32_t status) { m_processStatus.store(status); }
    [[nodiscard]] uint32_t GetMaxResult() const { return m_maxResult; }
    void SetMaxResult(uint32_t count) { m_maxResult = count; }
    [[nodiscard]] uint32_t GetReportFormat() const { return m_reportFormat; }
    void SetReportFormat(uint32_t format) { m_reportFormat = format; }
    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    [[nodiscard]] uint32_t GetReportStatus() const { return m_reportStatus; }
    void SetReportStatus(uint32_t status) { m_reportStatus = status; }
    // The server task whose report a mailed "send report" carries (0xFFFFFFFF: none); not serialized.
    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId; }
    void SetTaskId(uint32_t id) { m_taskId = id; }
    // 1 when the report file's name was made here (a folder was given): the file is new, and a name
    // taken meanwhile gets the next number; 0 for a file the user named, which is replaced. Not
    // serialized.
    [[nodiscard]] int IsReportFileNew() const { return m_reportFileNew ? 1 : 0; }
    void SetReportFileNew(int isNew) { m_reportFileNew = isNew != 0; }

    // Text accessors; each Set copies at most capacity - 1 bytes and answers 0 when the text was cut.
#define ZOT_ACTION_RESULT_ACCESSORS(member, name, field, size)                                               \
    [[nodiscard]] const char* Get##name() const {                                                            \
        return member;                                                                                       \
    }                                                                                                        \
    int Set##name(const char* text) {                                                                        \
        return SetText(member, size, text);                                                                  \
    }
    ZOT_ACTION_RESULT_TEXTS(ZOT_ACTION_RESULT_ACCESSORS)
#undef ZOT_ACTION_RESULT_ACCESSORS

private:
    static int SetText(char* field, uint32_t capacity, const char* text);
    void CopyFields(const ZOT_SearchActionResult& other);

    std::unique_ptr<ZOT_SearchReport> m_report;
    uint32_t m_actionId = 0;
    int32_t m_actionType = -1;
    std::atomic<uint32_t> m_processStatus{ZOT_ACTION_STATUS_PENDING};
    uint32_t m_maxResult = 0xFFFFFFFF;
    uint32_t m_reportFormat = 0xFFFFFFFF;
    uint32_t m_reportId = 0;
    uint32_t m_reportStatus = 1;
    uint32_t m_taskId = 0xFFFFFFFF;
    bool m_reportFileNew = false;
#define ZOT_ACTION_RESULT_MEMBER(member, name, field, size) char member[size] = {};
    ZOT_ACTION_RESULT_TEXTS(ZOT_ACTION_RESULT_MEMBER)
#undef ZOT_ACTION_RESULT_MEMBER
};
