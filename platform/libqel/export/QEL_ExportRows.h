// QEL_ExportRows: the results of a report as an export writes them — the columns of each report mode
// and a cursor that yields one row at a time with its full name, owner and date texts ready.
#pragma once

#include "libkor/system/ZOT_Clock.h"
#include "libqel/report/ZOT_FileFindResult.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class ZOT_SearchReport;

// The columns of a result row: id, caption (headers of text, CSV, HTML, PDF and Excel), key (JSON
// keys and XML element names). One list drives every writer.
#define QEL_EXPORT_COLUMNS(X)                                                                                \
    X(NAME, "Name", "name")                                                                                  \
    X(SIZE, "Size", "size")                                                                                  \
    X(TYPE, "Type", "type")                                                                                  \
    X(MODIFIED, "Modified", "modified")                                                                      \
    X(CREATED, "Created", "created")                                                                         \
    X(ACCESSED, "Accessed", "accessed")                                                                      \
    X(OWNER, "Owner", "owner")                                                                               \
    X(ATTRIBUTES, "Attributes", "attributes")                                                                \
    X(RULE, "Rule", "rule")                                                                                  \
    X(RULE_DATA, "Rule Data", "rule-data")

enum QEL_ExportColumn : uint32_t {
#define QEL_COLUMN_ID(id, caption, key) QEL_COLUMN_##id,
    QEL_EXPORT_COLUMNS(QEL_COLUMN_ID)
#undef QEL_COLUMN_ID
        QEL_COLUMN_COUNT
};

// Appends the decimal digits of value (the writers' number form; no printf per row).
inline void QEL_AppendNumber(std::string& out, uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    out.append(digits, static_cast<size_t>(result.ptr - digits));
}

const char* QEL_GetExportColumnCaption(uint32_t column);
const char* QEL_GetExportColumnKey(uint32_t column);

// The columns a mode writes, in order: every column for the full report, name, size and
// modification time for the compact one, none for the summary. *count receives their number.
const uint32_t* QEL_GetExportColumns(uint32_t mode, uint32_t* count);

// Local date-time texts of absolute times, fast enough for millions of rows: the offset of local
// time from UTC is looked up once per UTC day (a day in which it does not change is worked out by
// arithmetic; a day with a change of offset goes through ZOT_ConvertAbsTime for every time), and each
// slot keeps the text of the last second it made. The day table holds some eleven years, so a report
// whose times are spread over years does not look every day up again and again.
class QEL_ExportClock {
public:
    static constexpr uint32_t SLOTS = 3;
    // dateFormat and separator as QEL_BuildDateString takes them.
    QEL_ExportClock(uint32_t dateFormat, const char* separator);
    // "<date> HH:MM:SS" in the user's date order; "" for the time 0 (not known). slot < SLOTS.
    std::string_view Text(uint32_t slot, uint64_t absTime);
    // "YYYY-MM-DDTHH:MM:SS+hh:mm" (local time and its offset from UTC) for machine formats; "" for the
    // time 0.
    std::string_view IsoText(uint32_t slot, uint64_t absTime);
    // The local date and time, as ZOT_ConvertAbsTime gives them; 0 for the time 0 or a time that
    // cannot be shown.
    int Split(uint64_t absTime, tagZOT_DATE* date, tagZOT_TIME* time);
    // The local date and time as whole seconds since 1970-01-01 00:00 local (the seconds of the
    // time's civil date and clock time counted as if they were UTC); 0 as Split.
    int LocalSeconds(uint64_t absTime, int64_t* seconds);

private:
    struct Day {
        int64_t day = INT64_MIN; // UTC day number since 1970-01-01 (INT64_MIN: empty entry)
        int32_t offset = 0;      // local minus UTC, seconds
        bool fixed = false;      // the offset is the same all day long
    };
    struct Slot {
        char text[64] = {};
        char iso[32] = {};
        uint64_t textSecond = 0; // absolute second the texts were made for
        bool isoValid = false;
        bool textValid = false;
    };
    static constexpr uint32_t DAYS = 4096;
    const Day& DayOf(int64_t day);

    std::unique_ptr<Day[]> m_days;
    Slot m_slots[SLOTS];
    uint32_t m_dateFormat;
    char m_separator[16] = {};
    size_t m_separatorLength = 0;
};

// One result as the writers see it; the views stay valid until the next Next().
struct QEL_ExportRow {
    const tagZOT_FILE_FIND_RESULT* record = nullptr;
    uint32_t index = 0;          // index of the record in the report
    uint32_t number = 0;         // 1-based number among the rows written
    std::string_view fullName;   // "<directory>/<name>"
    // fullName as the formats that cannot hold any byte show it (ZOT_AppendName): a name that is not
    // UTF-8 reads "caf\xe9.txt", told apart from "caf\xe8.txt" and a real U+FFFD.
    std::string_view shownName;
    std::string_view owner;      // "" when none
    std::string_view ruleName;   // "" when none
    std::string_view ruleData;   // "" when none
    std::string_view typeText;   // "File" or "Directory"
    std::string_view attributes; // letters R H S D A L for the attributes set
};

// Walks the report's visible records (optionally only those that passed the active result filter),
// at most maxResults of them. The report must not change while the cursor lives.
class QEL_ExportRows {
public:
    QEL_ExportRows(const ZOT_SearchReport* report, int filterActive, uint32_t maxResults);
    // The next row: 1 and *row filled, 0 at the end.
    int Next(QEL_ExportRow* row);
    // Number of rows the walk will give at most (for progress), counted without reading names.
    [[nodiscard]] uint32_t GetExpectedRows() const { return m_expected; }
    // Number of rows the report holds for the walk, before maxResults (a pass over the records).
    [[nodiscard]] static uint32_t CountRows(const ZOT_SearchReport* report, int filterActive);
    // What a report cut to listed of all rows says of itself: "the first <listed> of <all> results".
    [[nodiscard]] static std::string DescribeLimit(uint32_t listed, uint32_t all);
    // Share of the walk done, 0-100.
    [[nodiscard]] uint32_t GetProgress() const;

private:
    const ZOT_SearchReport* m_report;
    int m_filterActive;
    uint32_t m_maxResults;
    uint32_t m_total;
    uint32_t m_expected;
    uint32_t m_nextIndex = 0;
    uint32_t m_written = 0;
    std::string m_fullName;
    std::string m_shownName;
    size_t m_prefixLength = 0;   // bytes of m_fullName that are the directory and its '/'
    uint32_t m_prefixPathId = 0; // directory those bytes belong to
    bool m_prefixValid = false;
    std::unordered_map<uint32_t, std::string_view> m_owners;
    char m_attributes[8] = {};
};
