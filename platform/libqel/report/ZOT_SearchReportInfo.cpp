/*
 * Copies, stores, compares and describes the header record of a search report. One field visitor,
 * VisitFields, drives both writing to and reading from a field tree, so the two directions cover
 * the same fields. The comparisons build on each other: a key of five texts identifies a report,
 * and the fuller check adds totals and times to it. The date and time are kept as text, so the
 * absolute time is worked out on request, with the numeric start time helping to settle an
 * ambiguous day and month order.
 */
#include "libqel/report/ZOT_SearchReportInfo.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Reads 1 to maxDigits decimal digits.
bool ReadNumber(const char*& p, uint32_t maxDigits, uint32_t* value, uint32_t* digits) {
    uint32_t n = 0, count = 0;
    while (count < maxDigits && *p >= '0' && *p <= '9') {
        n = n * 10 + static_cast<uint32_t>(*p++ - '0');
        ++count;
    }
    *value = n;
    *digits = count;
    // Zero digits is a failure. Reading stops at maxDigits, so the caller must look at the next
    // character to notice a longer number.
    return count > 0;
}

// A range test only: the day is held against 31 whatever the month.
bool IsValidDate(uint32_t year, uint32_t month, uint32_t day) {
    return year >= 1601 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

tagZOT_DATE MakeDate(uint32_t year, uint32_t month, uint32_t day) {
    tagZOT_DATE date{};
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

} // namespace

ZOT_SearchReportInfo* ZOT_SearchReportInfo::Clone() const {
    return new (std::nothrow) ZOT_SearchReportInfo(*this);
}

int ZOT_SearchReportInfo::Serialize(ZOT_ConfigObj* object) const {
    QEL_FieldWriter writer(object);
    VisitFields(writer, *this);
    return writer.IsOk();
}

int ZOT_SearchReportInfo::Deserialize(const ZOT_ConfigObj* object) {
    QEL_FieldReader reader(object, "ZOT_SearchReportInfo::Deserialize");
    VisitFields(reader, *this);
    return reader.IsOk();
}

int ZOT_SearchReportInfo::SetReportData(const ZOT_SearchReport* report) {
    if (!report) return 0;
    // The assignment below replaces the whole header, so the two ids and the file name that belong
    // to this record are set aside first and put back afterwards.
    const uint32_t reportId = m_reportId;
    const uint32_t commandId = m_commandId;
    char fileName[TEXT_SIZE];
    memcpy(fileName, m_fileName, sizeof(fileName));
    *this = *static_cast<const ZOT_SearchReportInfo*>(report);
    m_reportId = reportId;
    m_commandId = commandId;
    memcpy(m_fileName, fileName, sizeof(fileName));
    return 1;
}

int ZOT_SearchReportInfo::IsSameDataProcessed(const ZOT_SearchReportInfo* other) const {
    // An empty signature matches nothing, not even another empty one.
    if (!other || !m_inputSignature[0]) return 0;
    return strcmp(m_inputSignature, other->m_inputSignature) == 0 &&
                   strcmp(m_hostName, other->m_hostName) == 0 &&
                   strcmp(m_commandName, other->m_commandName) == 0
               ? 1
               : 0;
}

int ZOT_SearchReportInfo::HasReportKey(const char* date, const char* time, const char* hostName,
                                       const char* label, const char* signature) const {
    // A null argument counts as an empty text, so it matches only an empty field.
    auto same = [](const char* a, const char* b) { return strcmp(a, b ? b : "") == 0; };
    return same(m_date, date) && same(m_time, time) && same(m_hostName, hostName) && same(m_label, label) &&
                   same(m_inputSignature, signature)
               ? 1
               : 0;
}

int ZOT_SearchReportInfo::IsSameReport(const ZOT_SearchReportInfo* other) const {
    if (!other || !HasReportKey(other->m_date, other->m_time, other->m_hostName, other->m_label,
                                other->m_inputSignature))
        return 0;
    if (GetResultCount() != other->GetResultCount() || GetResultSpace() != other->GetResultSpace()) return 0;
    // A zero time is treated as unknown and matches any value; two nonzero times must be equal.
    auto sameTime = [](uint64_t a, uint64_t b) { return a == 0 || b == 0 || a == b; };
    return sameTime(m_startTime, other->m_startTime) && sameTime(m_stopTime, other->m_stopTime) ? 1 : 0;
}

int ZOT_SearchReportInfo::BuildStatusString(const char* prefix, char* buffer, uint32_t capacity) const {
    if (!buffer || capacity == 0) return 0;
    if (m_resultCount == 0) {
        int n = snprintf(buffer, capacity, "%sNo Results", prefix ? prefix : "");
        // A cut text is still terminated in the buffer, but the result is then 0.
        return n >= 0 && static_cast<uint32_t>(n) < capacity ? 1 : 0;
    }
    char count[64];
    char size[64];
    ZOT_FormatCount(m_resultCount, count, sizeof(count));
    ZOT_FormatSize(m_resultSpace, size, sizeof(size));
    int n = snprintf(buffer, capacity, "%s%s Result%s, %s", prefix ? prefix : "", count,
                     m_resultCount == 1 ? "" : "s", size);
    return n >= 0 && static_cast<uint32_t>(n) < capacity ? 1 : 0;
}

uint64_t ZOT_SearchReportInfo::CalcAbsTime() const {
    const char* p = m_date;
    uint32_t a = 0, b = 0, c = 0, da = 0, db = 0, dc = 0;
    // Any single non-digit serves as separator. A digit left here means the number was too long,
    // so "20245-01-01" gives 0.
    if (!ReadNumber(p, 4, &a, &da) || !*p || (*p >= '0' && *p <= '9')) return 0;
    ++p;
    if (!ReadNumber(p, 2, &b, &db) || !*p || (*p >= '0' && *p <= '9')) return 0;
    ++p;
    if (!ReadNumber(p, 4, &c, &dc) || *p) return 0;

    tagZOT_DATE date{};
    // The four-digit part tells where the year stands: "2024-03-05" is read as year, month, day.
    if (da == 4) {
        if (!IsValidDate(a, b, c)) return 0;
        date = MakeDate(a, b, c);
    } else if (dc == 4) {
        const bool dayFirst = IsValidDate(c, b, a);
        const bool monthFirst = IsValidDate(c, a, b);
        // With the year last, both orders can be valid. "03/04/2024" becomes 4 March if the start
        // time converts to that date, otherwise 3 April. Equal numbers such as 05/05 need no
        // decision.
        if (dayFirst && monthFirst && a != b && m_startTime != 0) {
            tagZOT_DATE start{};
            if (ZOT_ConvertAbsTime(m_startTime, &start, nullptr) && start.year == c && start.month == a &&
                start.day == b)
                date = MakeDate(c, a, b);
            else
                date = MakeDate(c, b, a);
        } else if (dayFirst) {
            date = MakeDate(c, b, a);
        } else if (monthFirst) {
            date = MakeDate(c, a, b);
        } else {
            return 0;
        }
    } else {
        // Without a four-digit year at either end the date is rejected.
        return 0;
    }
    tagZOT_TIME time{};
    // An unreadable time does not discard the date: the cleared value stands for midnight.
    if (!QEL_ParseTimeString(m_time, &time)) time = tagZOT_TIME{};
    return ZOT_MakeAbsTime(&date, &time);
}
