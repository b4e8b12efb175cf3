// ZOT_SearchAction: one post-search action of a command, its trigger, and the action type vocabulary.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>

class ZOT_ConfigObj;

// Action type codes.
enum : uint32_t {
    ZOT_ACTION_EMAIL_HTML = 0,
    ZOT_ACTION_EMAIL_TEXT = 1,
    ZOT_ACTION_REPORT_HTML = 2,
    ZOT_ACTION_REPORT_TEXT = 3,
    ZOT_ACTION_REPORT_CSV = 4,
    ZOT_ACTION_REPORT_XML = 5,
    ZOT_ACTION_REPORT_QVR = 6,
    ZOT_ACTION_REPORT_SQL = 7,
    ZOT_ACTION_COMMAND = 8,
    ZOT_ACTION_REPORT_PDF = 9,
    ZOT_ACTION_EMAIL_PDF = 10,
    ZOT_ACTION_REPORT_XLS = 11,
    ZOT_ACTION_EMAIL_XLS = 12,
    ZOT_ACTION_REPORT_JSON = 13,
    ZOT_ACTION_EMAIL_JSON = 14,
    ZOT_ACTION_TYPE_COUNT = 15,
};

// Keyword and what runs after the search, indexed by the action type.
struct tagZOT_ACTION_TYPE {
    const char* keyword;
    const char* caption;
};
inline constexpr tagZOT_ACTION_TYPE ZOT_ACTION_TYPES[ZOT_ACTION_TYPE_COUNT] = {
    {"EMAIL-HTML", "E-mail an HTML report to"},
    {"EMAIL-TEXT", "E-mail a text report to"},
    {"REPORT-HTML", "Save an HTML report to"},
    {"REPORT-TEXT", "Save a text report to"},
    {"REPORT-CSV", "Save a CSV report to"},
    {"REPORT-XML", "Save an XML report to"},
    {"REPORT-QVR", "Save a native report file to"},
    {"REPORT-SQL", "Export the results to the database"},
    {"COMMAND", "Run the command"},
    {"REPORT-PDF", "Save a PDF report to"},
    {"EMAIL-PDF", "E-mail a PDF report to"},
    {"REPORT-XLS", "Save an Excel report to"},
    {"EMAIL-XLS", "E-mail an Excel report to"},
    {"REPORT-JSON", "Save a JSON report to"},
    {"EMAIL-JSON", "E-mail a JSON report to"},
};

// Trigger comparisons and what the trigger measures.
enum : uint32_t {
    ZOT_TRIGGER_GREATER = 0,
    ZOT_TRIGGER_LESS = 1,
    ZOT_TRIGGER_EQUAL = 2,
    ZOT_TRIGGER_RESULT_COUNT = 0,
    ZOT_TRIGGER_SPACE_BYTES = 1,
    ZOT_TRIGGER_SPACE_KB = 2,
    ZOT_TRIGGER_SPACE_MB = 3,
    ZOT_TRIGGER_SPACE_GB = 4,
};

// A plain record (copyable: fixed fields only).
class ZOT_SearchAction : public ZOT_Object {
public:
    ZOT_SearchAction() = default;

    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t id) { m_actionId = id; }
    [[nodiscard]] uint32_t GetActionOperator() const { return m_operator; }
    void SetActionOperator(uint32_t op) { m_operator = op; }
    [[nodiscard]] uint32_t GetActionTrigger() const { return m_trigger; }
    void SetActionTrigger(uint32_t trigger) { m_trigger = trigger; }
    [[nodiscard]] uint32_t GetTriggerMode() const { return m_triggerMode; }
    void SetTriggerMode(uint32_t mode) { m_triggerMode = mode; }
    [[nodiscard]] uint32_t GetActionType() const { return m_actionType; }
    void SetActionType(uint32_t type) { m_actionType = type; }
    [[nodiscard]] const char* GetActionValue() const { return m_actionValue; }
    // Bounded copy; 0 when the value was cut to 4095 bytes.
    int SetActionValue(const char* value);
    [[nodiscard]] int GetEnable() const { return m_enable; }
    void SetEnable(int enable) { m_enable = enable; }

    // Keyword of the action type; "INV" above 14.
    [[nodiscard]] const char* GetActionTypeName() const {
        return m_actionType < ZOT_ACTION_TYPE_COUNT ? ZOT_ACTION_TYPES[m_actionType].keyword : "INV";
    }
    // Code of a type keyword (exact), or 0xFFFFFFFF.
    static uint32_t FindActionType(const char* keyword);

    // The measured value of a run for a trigger mode: 0 (and any mode above 4) the result count, 1 the
    // result space in bytes, 2-4 the space in whole KB, MB, GB (shifted right by 10, 20, 30 bits).
    static uint64_t GetTriggerValue(uint32_t triggerMode, uint32_t resultCount, uint64_t resultSpace);
    // 1 when the trigger condition holds for a run (enabled or not): the measured value compared with the
    // trigger value as unsigned 64-bit numbers by the operator. 0 otherwise; an operator other than 0-2
    // never holds and sets *validOperator (optional) to 0.
    int IsTriggered(uint32_t resultCount, uint64_t resultSpace, int* validOperator = nullptr) const;

    // "Save an HTML report to /srv/r.html when the result count is greater than 10" (" (disabled)" added
    // for a disabled action); 0 when it did not fit.
    int BuildDescription(char* text, uint32_t capacity) const;
    // "Trovix Search Report - <command name>": control characters of the name become blanks, since an
    // e-mail header line cannot hold them; 0 when it did not fit.
    int BuildEmailSubject(const char* commandName, char* text, uint32_t capacity) const;

    int Serialize(ZOT_ConfigObj* obj) const;
    // 0 (action unchanged) when a field is malformed.
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    uint32_t m_actionId = 0;
    uint32_t m_operator = ZOT_TRIGGER_GREATER;
    uint32_t m_trigger = 0;
    uint32_t m_triggerMode = ZOT_TRIGGER_RESULT_COUNT;
    uint32_t m_actionType = ZOT_ACTION_REPORT_HTML;
    char m_actionValue[4096] = {};
    int m_enable = 1;
};
