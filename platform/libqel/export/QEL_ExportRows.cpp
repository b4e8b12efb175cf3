// QEL_ExportRows: column sets, the date-time text cache and the row cursor.
#include "libqel/export/QEL_ExportRows.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kCaptions[] = {
#define QEL_COLUMN_CAPTION(id, caption, key) caption,
    QEL_EXPORT_COLUMNS(QEL_COLUMN_CAPTION)
#undef QEL_COLUMN_CAPTION
};
constexpr const char* kKeys[] = {
#define QEL_COLUMN_KEY(id, caption, key) key,
    QEL_EXPORT_COLUMNS(QEL_COLUMN_KEY)
#undef QEL_COLUMN_KEY
};

constexpr uint32_t kFullColumns[] = {
#define QEL_COLUMN_ALL(id, caption, key) QEL_COLUMN_##id,
    QEL_EXPORT_COLUMNS(QEL_COLUMN_ALL)
#undef QEL_COLUMN_ALL
};
constexpr uint32_t kCompactColumns[] = {QEL_COLUMN_NAME, QEL_COLUMN_SIZE, QEL_COLUMN_MODIFIED};

constexpr uint64_t kQuarterHour = 15 * 60 * ZOT_ABS_TIME_PER_SECOND;

} // namespace

const char* QEL_GetExportColumnCaption(uint32_t column) {
    return column < QEL_COLUMN_COUNT ? kCaptions[column] : "";
}

const char* QEL_GetExportColumnKey(uint32_t column) {
    return column < QEL_COLUMN_COUNT ? kKeys[column] : "";
}

const uint32_t* QEL_GetExportColumns(uint32_t mode, uint32_t* count) {
    if (mode == QEL_REPORT_COMPACT) {
        *count = sizeof(kCompactColumns) / sizeof(kCompactColumns[0]);
        return kCompactColumns;
    }
    if (mode == QEL_REPORT_SUMMARY) {
        *count = 0;
        return kCompactColumns;
    }
    *count = QEL_COLUMN_COUNT;
    return kFullColumns;
}

// ---- QEL_ExportClock ------------------------------------------------------------------------------

QEL_ExportClock::QEL_ExportClock(uint32_t dateFormat, const char* separator) : m_dateFormat(dateFormat) {
    snprintf(m_separator, sizeof(m_separator), "%s", separator ? separator : "-");
}

int QEL_ExportClock::Split(uint32_t slotIndex, uint64_t absTime, tagZOT_DATE* date, tagZOT_TIME* time) {
    if (absTime == 0 || slotIndex >= SLOTS) return 0;
    Slot& slot = m_slots[slotIndex];
    const uint64_t quarter = absTime - absTime % kQuarterHour;
    if (slot.quarterStart != quarter || quarter == 0) {
        if (!ZOT_ConvertAbsTime(quarter, &slot.date, &slot.time)) {
            slot.quarterStart = 0;
            return ZOT_ConvertAbsTime(absTime, date, time);
        }
        slot.quarterStart = quarter;
    }
    const uint32_t seconds = static_cast<uint32_t>((absTime - quarter) / ZOT_ABS_TIME_PER_SECOND) +
                             slot.time.hour * 3600 + slot.time.minute * 60 + slot.time.second;
    // A quarter that starts late in a local day may run into the next one: the slow way then.
    if (seconds >= 86400) return ZOT_ConvertAbsTime(absTime, date, time);
    *date = slot.date;
    time->hour = seconds / 3600;
    time->minute = seconds / 60 % 60;
    time->second = seconds % 60;
    time->millisecond = static_cast<uint32_t>(absTime / 10000 % 1000);
    return 1;
}

std::string_view QEL_ExportClock::Text(uint32_t slotIndex, uint64_t absTime) {
    if (absTime == 0 || slotIndex >= SLOTS) return {};
    Slot& slot = m_slots[slotIndex];
    const uint64_t second = absTime / ZOT_ABS_TIME_PER_SECOND;
    if (slot.textValid && slot.textSecond == second) return slot.text;
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!Split(slotIndex, absTime, &date, &time)) return {};
    char day[32];
    QEL_BuildDateString(&date, m_dateFormat, m_separator, day, sizeof(day));
    snprintf(slot.text, sizeof(slot.text), "%s %02u:%02u:%02u", day, time.hour, time.minute, time.second);
    slot.textSecond = second;
    slot.textValid = true;
    slot.isoValid = false;
    return slot.text;
}

std::string_view QEL_ExportClock::IsoText(uint32_t slotIndex, uint64_t absTime) {
    if (absTime == 0 || slotIndex >= SLOTS) return {};
    Slot& slot = m_slots[slotIndex];
    const uint64_t second = absTime / ZOT_ABS_TIME_PER_SECOND;
    if (slot.isoValid && slot.textSecond == second) return slot.iso;
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!Split(slotIndex, absTime, &date, &time)) return {};
    snprintf(slot.iso, sizeof(slot.iso), "%04u-%02u-%02uT%02u:%02u:%02u", date.year % 10000, date.month,
             date.day, time.hour, time.minute, time.second);
    slot.textSecond = second;
    slot.isoValid = true;
    slot.textValid = false;
    return slot.iso;
}

// ---- QEL_ExportRows -------------------------------------------------------------------------------

QEL_ExportRows::QEL_ExportRows(const ZOT_SearchReport* report, int filterActive, uint32_t maxResults)
    : m_report(report), m_filterActive(filterActive), m_maxResults(maxResults == 0 ? 0xFFFFFFFF : maxResults),
      m_total(report ? report->GetFilePool()->GetResultCount() : 0) {
    m_expected = m_total < m_maxResults ? m_total : m_maxResults;
    if (!report) return;
    for (const ZOT_UserList::Item* item = report->GetUserList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_UserInfo* info = item->GetData();
        const char* name = info && info->GetUserName()[0] ? info->GetUserName() : item->GetName();
        m_owners.emplace(item->GetId(), name ? std::string_view(name) : std::string_view());
    }
    m_fullName.reserve(8192);
}

uint32_t QEL_ExportRows::GetProgress() const {
    if (m_total == 0 || m_written >= m_maxResults) return 100;
    return static_cast<uint32_t>(static_cast<uint64_t>(m_nextIndex) * 100 / m_total);
}

int QEL_ExportRows::Next(QEL_ExportRow* row) {
    if (!m_report || m_written >= m_maxResults) return 0;
    const ZOT_SearchFilePool* pool = m_report->GetFilePool();
    while (m_nextIndex < m_total) {
        const uint32_t index = m_nextIndex++;
        const tagZOT_FILE_FIND_RESULT* record = pool->GetRecord(index);
        if (!ZOT_IsResultVisible(record) || (m_filterActive && record->filterMark != 1)) continue;

        m_fullName.clear();
        if (const char* dir = m_report->GetPathHash()->GetPath(record->pathId)) {
            const size_t length = strlen(dir);
            m_fullName.append(dir, length);
            if (length == 0 || dir[length - 1] != '/') m_fullName.push_back('/');
        }
        m_fullName.append(record->fileName);

        row->record = record;
        row->index = index;
        row->number = ++m_written;
        row->fullName = m_fullName;
        row->owner = {};
        if (record->ownerId != 0) {
            auto it = m_owners.find(record->ownerId);
            if (it != m_owners.end()) row->owner = it->second;
        }
        row->ruleName = record->ruleName ? std::string_view(record->ruleName) : std::string_view();
        row->ruleData = record->ruleData ? std::string_view(record->ruleData) : std::string_view();
        row->typeText = record->type == ZOT_RESULT_TYPE_DIRECTORY ? "Directory" : "File";
        char* out = m_attributes;
        const uint32_t a = record->attributes;
        if (a & ZOT_FILE_ATTRIBUTE_READONLY) *out++ = 'R';
        if (a & ZOT_FILE_ATTRIBUTE_HIDDEN) *out++ = 'H';
        if (a & ZOT_FILE_ATTRIBUTE_SYSTEM) *out++ = 'S';
        if (a & ZOT_FILE_ATTRIBUTE_DIRECTORY) *out++ = 'D';
        if (a & ZOT_FILE_ATTRIBUTE_ARCHIVE) *out++ = 'A';
        if (a & ZOT_FILE_ATTRIBUTE_REPARSE_POINT) *out++ = 'L';
        row->attributes = std::string_view(m_attributes, static_cast<size_t>(out - m_attributes));
        return 1;
    }
    return 0;
}
