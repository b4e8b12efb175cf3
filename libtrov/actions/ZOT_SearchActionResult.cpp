/*
 * Holds the record of one post-search action: its ids, status and fixed-size texts, and for a time
 * its own clone of the report. Copies go through CopyFields, and Serialize and Deserialize carry
 * the same record to and from a ZOT_ConfigObj; the clone takes part in neither. SetReport makes
 * the clone, and ClearAll, a new SetReport or an assignment to the object releases it. The status
 * goes through load and store wherever it is used, and the texts for display are worked out from
 * the fields at each call.
 */
#include "libtrov/actions/ZOT_SearchActionResult.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// What follows the caption of a description.
enum class DescriptionValue { None, Email, File };

// Description texts by action type; null where a type has none (the custom command among them). The
// caption is followed by the e-mail address, or by the file-name part of the report file.
struct DescriptionEntry {
    const char* caption;
    DescriptionValue value;
};
// Indexed by the number of the action type, so the rows must stay in the order of the types, or an
// action gets the caption of another. Rows missing at the end would still compile and have a null
// caption, which counts as unsupported.
constexpr DescriptionEntry kDescriptions[ZOT_ACTION_TYPE_COUNT] = {
    {"Send HTML Notification To - ", DescriptionValue::Email},
    {"Send Text Notification To - ", DescriptionValue::Email},
    {"Save HTML Report To - ", DescriptionValue::File},
    {"Save Text Report To - ", DescriptionValue::File},
    {"Save CSV Report To - ", DescriptionValue::File},
    {"Save XML Report To - ", DescriptionValue::File},
    {"Save Search Report To - ", DescriptionValue::File},
    {"Export Search Results To SQL Database", DescriptionValue::None},
    {nullptr, DescriptionValue::None},
    {"Save PDF Report To - ", DescriptionValue::File},
    {"Send PDF Notification To - ", DescriptionValue::Email},
    {"Save Excel Report To - ", DescriptionValue::File},
    {"Send Excel Notification To - ", DescriptionValue::Email},
    {"Save JSON Report To - ", DescriptionValue::File},
    {"Send JSON Report To - ", DescriptionValue::Email},
};

} // namespace

ZOT_SearchActionResult::ZOT_SearchActionResult() = default;

ZOT_SearchActionResult::~ZOT_SearchActionResult() = default;

ZOT_SearchActionResult::ZOT_SearchActionResult(const ZOT_SearchActionResult& other) : ZOT_Object(other) {
    CopyFields(other);
}

ZOT_SearchActionResult& ZOT_SearchActionResult::operator=(const ZOT_SearchActionResult& other) {
    // Without this test an assignment to itself would drop the report and have memcpy copy buffers
    // onto themselves, which it does not allow.
    if (this != &other) {
        ZOT_Object::operator=(other);
        CopyFields(other);
        // The old clone belongs to the action this object described before, so it goes with the
        // old fields.
        m_report.reset();
    }
    return *this;
}

// Both copy operations depend on this function: a member that is added to the class but not here
// is missing from every copy, without an error.
void ZOT_SearchActionResult::CopyFields(const ZOT_SearchActionResult& other) {
    // The clone stays with its result: a copy is a record of the action, not a second owner of work.
    m_actionId = other.m_actionId;
    m_actionType = other.m_actionType;
    m_processStatus.store(other.m_processStatus.load());
    m_maxResult = other.m_maxResult;
    m_reportFormat = other.m_reportFormat;
    m_reportId = other.m_reportId;
    m_reportStatus = other.m_reportStatus;
    m_taskId = other.m_taskId;
    m_reportFileNew = other.m_reportFileNew;
// Copies the full capacity of each text, whatever its length. Deserialize goes through the same
// list of texts, but Serialize names its fields one by one, so a new text needs a line there too.
#define ZOT_ACTION_RESULT_COPY(member, name, field, size) memcpy(member, other.member, size);
    ZOT_ACTION_RESULT_TEXTS(ZOT_ACTION_RESULT_COPY)
#undef ZOT_ACTION_RESULT_COPY
}

// Returns 1 when the whole text fits and 0 when it was cut; the field ends in 0 both ways. With a
// capacity of 4, "abc" is kept whole, while "abcd" becomes "abc" and gives 0. A null text empties
// the field. The capacity must be at least 1, to leave room for the ending 0.
int ZOT_SearchActionResult::SetText(char* field, uint32_t capacity, const char* text) {
    if (!text) text = "";
    const size_t length = strnlen(text, capacity);
    const size_t kept = length < capacity ? length : capacity - 1;
    // memmove, so that text may be a part of the field itself.
    memmove(field, text, kept);
    field[kept] = 0;
    return kept == length ? 1 : 0;
}

int ZOT_SearchActionResult::SetReport(const ZOT_SearchReport* report) {
    // The old clone goes first, so after a 0 there is no report at all, and report must not be the
    // clone held here.
    m_report.reset();
    if (!report) return 0;
    m_report.reset(report->Clone());
    return m_report ? 1 : 0;
}

// Releases only the report; ids, status and texts stay, so the record can still be shown and
// stored.
int ZOT_SearchActionResult::ClearAll() {
    m_report.reset();
    return 1;
}

int ZOT_SearchActionResult::UpdateDateTime() {
    ZOT_GetDateString(m_date, sizeof(m_date));
    ZOT_GetTimeString(m_time, sizeof(m_time));
    return 1;
}

int ZOT_SearchActionResult::BuildActionDescription(char* text, uint32_t capacity) const {
    if (!text || capacity == 0) return 0;
    // As an unsigned number one upper bound is enough before the table is indexed: a value below
    // zero would turn into a very large one.
    const uint32_t type = static_cast<uint32_t>(m_actionType);
    if (type >= ZOT_ACTION_TYPE_COUNT || !kDescriptions[type].caption) {
        // The text is filled in on failure too, so a caller has something to show either way.
        snprintf(text, capacity, "Unsupported action type - %" PRIu32, type);
        return 0;
    }
    const DescriptionEntry& entry = kDescriptions[type];
    const char* value = entry.value == DescriptionValue::Email  ? m_emailAddress
                        : entry.value == DescriptionValue::File ? ZOT_GetFileName(m_reportFile)
                                                                : "";
    // A report file "/out/a.html" in the third row gives "Save HTML Report To - a.html". A text
    // too long for the buffer is cut and still returns 1.
    snprintf(text, capacity, "%s%s", entry.caption, value);
    return 1;
}

const char* ZOT_SearchActionResult::GetStatusString() const {
    switch (m_processStatus.load()) {
    case ZOT_ACTION_STATUS_ERROR:
        return "Error";
    case ZOT_ACTION_STATUS_COMPLETED:
        return "Completed";
    case ZOT_ACTION_STATUS_PENDING:
        return "Pending";
    case ZOT_ACTION_STATUS_RUNNING:
        return "Running";
    // Deserialize takes over any number as the status, so a value outside the four can get here.
    default:
        return "INV";
    }
}

const char* ZOT_SearchActionResult::GetIconName() const {
    switch (m_processStatus.load()) {
    case ZOT_ACTION_STATUS_ERROR:
        return ":/images/error_16px.png";
    case ZOT_ACTION_STATUS_COMPLETED:
        return ":/images/ready_16px.png";
    case ZOT_ACTION_STATUS_PENDING:
        return ":/images/idle_16px.png";
    case ZOT_ACTION_STATUS_RUNNING:
        return ":/images/gar_16px.png";
    default:
        // Not the picture of the Error status: the name differs by one letter, so an unknown
        // status can be told from a failed action.
        return ":/images/errors_16px.png";
    }
}

int ZOT_SearchActionResult::Serialize(ZOT_ConfigObj* obj) const {
    // The chain below stops at the first field that cannot be added, so after a 0 obj may hold
    // just the fields before it.
    if (!obj) return 0;
    // Field order is part of the stored form.
    return obj->AddField("ActionId", m_actionId) && obj->AddField("ActionType", m_actionType) &&
           obj->AddField("Date", m_date) && obj->AddField("Time", m_time) &&
           obj->AddField("CommandName", m_commandName) &&
           obj->AddField("ProcessStatus", m_processStatus.load()) &&
           obj->AddField("ReportTitle", m_reportTitle) && obj->AddField("ReportFormat", m_reportFormat) &&
           obj->AddField("ReportFile", m_reportFile) && obj->AddField("EmailAddress", m_emailAddress) &&
           obj->AddField("EmailSubject", m_emailSubject) && obj->AddField("CustomCommand", m_customCommand) &&
           obj->AddField("ServerHostName", m_serverHostName) && obj->AddField("MaxResult", m_maxResult) &&
           obj->AddField("ReportId", m_reportId) && obj->AddField("ReportStatus", m_reportStatus) &&
           obj->AddField("ReportStatusDescription", m_reportStatusDescription);
}

int ZOT_SearchActionResult::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // The results are not tested, so an object that lacks fields, such as an older one, still
    // gives 1; only a null obj gives 0.
    obj->GetField("ActionId", &m_actionId);
    obj->GetField("ActionType", &m_actionType);
    uint32_t status = 0;
    // Read into a local first, so that the status keeps its value when the field is absent.
    if (obj->GetField("ProcessStatus", &status)) m_processStatus.store(status);
    obj->GetField("MaxResult", &m_maxResult);
    obj->GetField("ReportFormat", &m_reportFormat);
    obj->GetField("ReportId", &m_reportId);
    obj->GetField("ReportStatus", &m_reportStatus);
    // Each text up to its own capacity, so a 4096-byte report file or command line comes back whole.
#define ZOT_ACTION_RESULT_READ(member, name, field, size) obj->GetField(field, member, size);
    ZOT_ACTION_RESULT_TEXTS(ZOT_ACTION_RESULT_READ)
#undef ZOT_ACTION_RESULT_READ
    return 1;
}
