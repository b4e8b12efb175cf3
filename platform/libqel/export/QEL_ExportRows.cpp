// QEL_ExportRows: column sets, the date-time text cache and the row cursor.
#include "libqel/export/QEL_ExportRows.h"

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/gui/QEL_FileAttributesText.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Turns search records into rows ready to print: column tables pick what a report mode shows, a
// clock makes local date texts, and a cursor walks the records and fills in names and owners. Both
// text forms of the clock go through Split, which takes the UTC offset from a table filled by
// DayOf and uses the platform's conversion where that offset is not constant. The cursor keeps its
// position, the owner map and the last directory between calls. Texts it hands out are views into
// reused buffers, so copy them before asking for more.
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

// Generated from the same list as the enum, so entry i is column i; that is also why captions and
// keys can be indexed by column id.
constexpr uint32_t kFullColumns[] = {
#define QEL_COLUMN_ALL(id, caption, key) QEL_COLUMN_##id,
    QEL_EXPORT_COLUMNS(QEL_COLUMN_ALL)
#undef QEL_COLUMN_ALL
};
constexpr uint32_t kCompactColumns[] = {QEL_COLUMN_NAME, QEL_COLUMN_SIZE, QEL_COLUMN_MODIFIED};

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
        // The count of 0 makes the summary empty. The pointer is still a real array, so a caller
        // looping up to the count needs no null check.
        return kCompactColumns;
    }
    *count = QEL_COLUMN_COUNT;
    // Any mode other than compact and summary ends here, unknown values included.
    return kFullColumns;
}

// ---- QEL_ExportClock ------------------------------------------------------------------------------

namespace {

constexpr int64_t kUnixEpochSeconds = 11644473600; // seconds from 1601-01-01 to 1970-01-01

// Division that rounds down instead of toward zero, so times before 1970 land in the right day:
// second -1 gives day -1, where plain division would give 0. b must not be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, uint32_t m, uint32_t d) {
    // The year is counted from March, which puts the leap day at its end; January and February
    // therefore belong to the year before.
    y -= m <= 2;
    const int64_t era = FloorDiv(y, 400);
    const auto yoe = static_cast<uint32_t>(y - era * 400);
    // Day of the March-based year, from 0. The factor 153/5 spreads the 30 and 31 day months: 1
    // January gives (153 * 10 + 2) / 5 + 1 - 1 = 306.
    const uint32_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const uint32_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and 719468 moves day 0 to 1970-01-01. For that date era
    // is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Exact inverse of DaysFromCivil, sharing its eras and March-based years. It sets year, month and
// day but not dayOfWeek, which Split adds.
void CivilFromDays(int64_t z, tagZOT_DATE* date) {
    z += 719468;
    const int64_t era = FloorDiv(z, 146097);
    const auto doe = static_cast<uint32_t>(z - era * 146097);
    // Takes out the leap days before dividing by 365, so the last day of a leap year does not
    // spill into the next one.
    const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const uint32_t mp = (5 * doy + 2) / 153;
    const uint32_t d = doy - (153 * mp + 2) / 5 + 1;
    const uint32_t m = mp < 10 ? mp + 3 : mp - 9;
    date->year = static_cast<uint32_t>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
    date->month = m;
    date->day = d;
}

// Local minus UTC in seconds at a Unix second; 0 when the platform cannot convert it.
int OffsetAt(int64_t unixSecond, int64_t* offset) {
    // A time before 1601 would turn into a huge value in the unsigned conversion below, so it is
    // refused first.
    if (unixSecond + kUnixEpochSeconds < 0) return 0;
    const auto absTime = static_cast<uint64_t>(unixSecond + kUnixEpochSeconds) * ZOT_ABS_TIME_PER_SECOND;
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!ZOT_ConvertAbsTime(absTime, &date, &time)) return 0;
    // Reads the local clock as if it were UTC; the difference from the true second is then the
    // offset, for example 3600 for a zone one hour ahead.
    const int64_t local = DaysFromCivil(date.year, date.month, date.day) * 86400 + time.hour * 3600 +
                          time.minute * 60 + time.second;
    *offset = local - unixSecond;
    return 1;
}

} // namespace

QEL_ExportClock::QEL_ExportClock(uint32_t dateFormat, const char* separator)
    : m_days(std::make_unique<Day[]>(DAYS)), m_dateFormat(dateFormat) {
    // A separator longer than 15 characters is cut to fit the array, and the length is measured
    // afterwards so that it matches what is stored.
    snprintf(m_separator, sizeof(m_separator), "%s", separator ? separator : "-");
    m_separatorLength = strlen(m_separator);
}

const QEL_ExportClock::Day& QEL_ExportClock::DayOf(int64_t day) {
    // Days 4096 apart share an entry and replace each other. The unsigned cast keeps the index in
    // range for days before 1970 too.
    Day& entry = m_days[static_cast<uint64_t>(day) % DAYS];
    if (entry.day == day) return entry;
    entry.day = day;
    int64_t start = 0;
    int64_t end = 0;
    // The day counts as fixed when its first and last second convert and have the same offset. A
    // failed conversion leaves fixed false, so the callers ignore the stored offset and ask the
    // platform for each time.
    entry.fixed = OffsetAt(day * 86400, &start) && OffsetAt(day * 86400 + 86399, &end) && start == end;
    entry.offset = static_cast<int32_t>(start);
    return entry;
}

int QEL_ExportClock::LocalSeconds(uint64_t absTime, int64_t* seconds) {
    if (absTime == 0) return 0;
    const int64_t second = static_cast<int64_t>(absTime / ZOT_ABS_TIME_PER_SECOND) - kUnixEpochSeconds;
    const Day& day = DayOf(FloorDiv(second, 86400));
    if (day.fixed) {
        *seconds = second + day.offset;
        return 1;
    }
    // The offset changes during this UTC day or could not be found, so this one time is converted
    // by the platform.
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!ZOT_ConvertAbsTime(absTime, &date, &time)) return 0;
    *seconds = DaysFromCivil(date.year, date.month, date.day) * 86400 + time.hour * 3600 + time.minute * 60 +
               time.second;
    return 1;
}

int QEL_ExportClock::Split(uint64_t absTime, tagZOT_DATE* date, tagZOT_TIME* time) {
    if (absTime == 0) return 0;
    const int64_t second = static_cast<int64_t>(absTime / ZOT_ABS_TIME_PER_SECOND) - kUnixEpochSeconds;
    const Day& day = DayOf(FloorDiv(second, 86400));
    if (!day.fixed) return ZOT_ConvertAbsTime(absTime, date, time);
    // The local day can differ from the UTC day whose offset was used: 23:30 UTC on day 0 with
    // offset 3600 gives 88200, which is local day 1 and 1800 seconds, or 00:30.
    const int64_t local = second + day.offset;
    const int64_t localDay = FloorDiv(local, 86400);
    const auto seconds = static_cast<uint32_t>(local - localDay * 86400);
    CivilFromDays(localDay, date);
    // Counts from Sunday as 0. The second modulo keeps days before 1970 positive: localDay -5
    // gives -1, then 6, a Saturday.
    date->dayOfWeek = static_cast<uint32_t>(((localDay + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    time->hour = seconds / 3600;
    time->minute = seconds / 60 % 60;
    time->second = seconds % 60;
    // The offset is in whole seconds, so the milliseconds come straight from absTime.
    time->millisecond = static_cast<uint32_t>(absTime / 10000 % 1000);
    return 1;
}

std::string_view QEL_ExportClock::Text(uint32_t slotIndex, uint64_t absTime) {
    if (absTime == 0 || slotIndex >= SLOTS) return {};
    Slot& slot = m_slots[slotIndex];
    const uint64_t second = absTime / ZOT_ABS_TIME_PER_SECOND;
    // Compared by whole second, so times that differ only in their fraction share one text. Giving
    // each date column its own slot keeps the columns from displacing one another.
    if (slot.textValid && slot.textSecond == second) return slot.text;
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!Split(absTime, &date, &time)) return {};
    if (date.year > 9999 || m_separatorLength > 4) {
        // Outside what the digit writer below handles: the platform's text.
        char day[48];
        QEL_BuildDateString(&date, m_dateFormat, m_separator, day, sizeof(day));
        snprintf(slot.text, sizeof(slot.text), "%s %02u:%02u:%02u", day, time.hour, time.minute, time.second);
    } else {
        // The same text as QEL_BuildDateString and "%02u:%02u:%02u", without printf (millions of rows).
        char* p = slot.text;
        // Writes two digits and moves p on. With a separator of at most 4 bytes the text takes at
        // most 25 characters, well within the slot.
        auto two = [&p](uint32_t v) {
            p[0] = static_cast<char>('0' + v / 10 % 10);
            p[1] = static_cast<char>('0' + v % 10);
            p += 2;
        };
        auto sep = [&p, this] {
            memcpy(p, m_separator, m_separatorLength);
            p += m_separatorLength;
        };
        // Writes the year as two pairs, 2024 as 20 and 24, which is why years above 9999 take the
        // other branch.
        auto year = [&two](uint32_t v) {
            two(v / 100);
            two(v % 100);
        };
        if (m_dateFormat == QEL_DATE_MDY) {
            two(date.month), sep(), two(date.day), sep(), year(date.year);
        } else if (m_dateFormat == QEL_DATE_DMY) {
            two(date.day), sep(), two(date.month), sep(), year(date.year);
        } else {
            year(date.year), sep(), two(date.month), sep(), two(date.day);
        }
        *p++ = ' ';
        two(time.hour);
        *p++ = ':';
        two(time.minute);
        *p++ = ':';
        two(time.second);
        *p = 0;
    }
    slot.textSecond = second;
    slot.textValid = true;
    // Both texts share textSecond, so making one must invalidate the other; otherwise IsoText
    // could return the text of an earlier second.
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
    int64_t local = 0;
    if (!Split(absTime, &date, &time) || !LocalSeconds(absTime, &local)) return {};
    // The offset from UTC says which local time it is: the same file reads alike in every zone.
    const int64_t offset = local - (static_cast<int64_t>(second) - kUnixEpochSeconds);
    // The size and the sign are written apart: -12600 seconds gives 210 minutes, shown as -03:30.
    // Seconds of an offset that are not a full minute are dropped.
    const auto offsetMinutes = static_cast<uint32_t>((offset < 0 ? -offset : offset) / 60);
    // "YYYY-MM-DDTHH:MM:SS+hh:mm" digit by digit (the year modulo 10000).
    const uint32_t values[] = {date.year % 10000 / 100, date.year % 100, date.month,         date.day,
                               time.hour,               time.minute,     time.second,        offsetMinutes / 60,
                               offsetMinutes % 60};
    // Entry i follows value i, and 0 means nothing follows. The sign of the offset thus stands
    // after the seconds.
    const char separators[] = {0, '-', '-', 'T', ':', ':', offset < 0 ? '-' : '+', ':', 0};
    char* p = slot.iso;
    for (size_t i = 0; i < std::size(values); ++i) {
        p[0] = static_cast<char>('0' + values[i] / 10 % 10);
        p[1] = static_cast<char>('0' + values[i] % 10);
        p += 2;
        if (separators[i]) *p++ = separators[i];
    }
    *p = 0;
    slot.textSecond = second;
    slot.isoValid = true;
    slot.textValid = false;
    return slot.iso;
}

// ---- QEL_ExportRows -------------------------------------------------------------------------------

QEL_ExportRows::QEL_ExportRows(const ZOT_SearchReport* report, int filterActive, uint32_t maxResults)
    : m_report(report), m_filterActive(filterActive), m_maxResults(maxResults == 0 ? 0xFFFFFFFF : maxResults),
      m_total(report ? report->GetFilePool()->GetResultCount() : 0) {
    // Hidden and filtered records are still in m_total, so this is an upper bound and the walk may
    // end sooner.
    m_expected = m_total < m_maxResults ? m_total : m_maxResults;
    if (!report) return;
    // Maps owner ids to names once, so that Next need not search the list for each row. The views
    // point into the report's own strings, and for a repeated id the first name stays.
    for (const ZOT_UserList::Item* item = report->GetUserList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_UserInfo* info = item->GetData();
        const char* name = info && info->GetUserName()[0] ? info->GetUserName() : item->GetName();
        m_owners.emplace(item->GetId(), name ? std::string_view(name) : std::string_view());
    }
    m_fullName.reserve(8192);
    m_shownName.reserve(8192);
}

uint32_t QEL_ExportRows::CountRows(const ZOT_SearchReport* report, int filterActive) {
    if (!report) return 0;
    const ZOT_SearchFilePool* pool = report->GetFilePool();
    const uint32_t total = pool->GetResultCount();
    uint32_t rows = 0;
    for (uint32_t index = 0; index < total; ++index) {
        const tagZOT_FILE_FIND_RESULT* record = pool->GetRecord(index);
        // Must stay the same test as in Next, or the count and the rows written drift apart.
        if (ZOT_IsResultVisible(record) && (!filterActive || record->filterMark == 1)) ++rows;
    }
    return rows;
}

std::string QEL_ExportRows::DescribeLimit(uint32_t listed, uint32_t all) {
    return "the first " + std::to_string(listed) + " of " + std::to_string(all) + " results";
}

uint32_t QEL_ExportRows::GetProgress() const {
    if (m_total == 0 || m_written >= m_maxResults) return 100;
    // Measures records looked at, skipped ones included: 300 of 1200 gives 25. The product is
    // taken in 64 bits because it passes 32 bits from about 43 million records on.
    return static_cast<uint32_t>(static_cast<uint64_t>(m_nextIndex) * 100 / m_total);
}

int QEL_ExportRows::Next(QEL_ExportRow* row) {
    if (!m_report || m_written >= m_maxResults) return 0;
    const ZOT_SearchFilePool* pool = m_report->GetFilePool();
    while (m_nextIndex < m_total) {
        // Advanced before the tests, so a skipped record is not seen again by the next call.
        const uint32_t index = m_nextIndex++;
        const tagZOT_FILE_FIND_RESULT* record = pool->GetRecord(index);
        if (!ZOT_IsResultVisible(record) || (m_filterActive && record->filterMark != 1)) continue;

        // Consecutive results mostly share their directory: its part of the name is kept.
        if (!m_prefixValid || record->pathId != m_prefixPathId) {
            m_fullName.clear();
            // A directory without a path leaves the prefix empty, and the row then shows the bare
            // file name.
            if (const char* dir = m_report->GetPathHash()->GetPath(record->pathId)) {
                const size_t length = strlen(dir);
                m_fullName.append(dir, length);
                // A path that already ends in a slash, such as the root, gets no second one.
                if (length == 0 || dir[length - 1] != '/') m_fullName.push_back('/');
            }
            m_prefixLength = m_fullName.size();
            m_prefixPathId = record->pathId;
            m_prefixValid = true;
        }
        // Cuts off the previous file name and keeps the directory, so the append below starts at
        // the right place.
        m_fullName.resize(m_prefixLength);
        m_fullName.append(record->fileName);

        row->record = record;
        row->index = index;
        // Counts only rows given out, so numbers have no gaps where index does.
        row->number = ++m_written;
        row->fullName = m_fullName;
        m_shownName.clear();
        ZOT_AppendName(m_shownName, m_fullName);
        row->shownName = m_shownName;
        // The caller may pass the same row again, so the owner of the row before is cleared first.
        row->owner = {};
        if (record->ownerId != 0) {
            auto it = m_owners.find(record->ownerId);
            if (it != m_owners.end()) row->owner = it->second;
        }
        // A string_view must not be built from a null pointer, so a missing rule becomes an empty
        // view.
        row->ruleName = record->ruleName ? std::string_view(record->ruleName) : std::string_view();
        row->ruleData = record->ruleData ? std::string_view(record->ruleData) : std::string_view();
        row->typeText = record->type == ZOT_RESULT_TYPE_DIRECTORY ? "Directory" : "File";
        const uint32_t letters =
            QEL_BuildFileAttributesString(record->attributes, m_attributes, sizeof(m_attributes));
        row->attributes = std::string_view(m_attributes, letters);
        return 1;
    }
    return 0;
}
