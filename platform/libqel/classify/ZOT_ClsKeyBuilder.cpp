/*
 * Computes category labels and sort keys for one classified file from its size, name, attributes,
 * account and times. The size, extension, attribute and domain functions are static table lookups
 * or string scans that hold no state. Time labels depend on the object: the constructor converts
 * the reference time once into m_today, ToLocal converts a file time to local calendar fields, and
 * the distance between the two day numbers picks the age band or history day. Date, year and hour
 * labels print the converted fields directly. ToLocal remembers its last conversion, so building a
 * time label can change the object.
 */
#include "libqel/classify/ZOT_ClsKeyBuilder.h"

#include "libkor/system/ZOT_Clock.h"
#include "libqel/classify/QEL_ClsModes.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kEpochDelta = 11644473600LL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct SizeBand {
    uint64_t low; // first size of the band
    const char* label;
};

// Lows ascend and a band ends where the next one begins. A size equal to a low belongs to that
// band, so 1023 bytes is Tiny and 1024 is Small. GetSizeBand depends on this order.
const SizeBand kSizeBands[ZOT_ClsKeyBuilder::kSizeBandCount] = {
    {0, "Zero-Length Files"},
    {1, "Tiny Files (1 Byte ... 1 KB)"},
    {1024, "Small Files (1 KB ... 100 KB)"},
    {102400, "Medium-Sized Files (100 KB ... 10 MB)"},
    {10485760, "Large Files (10 MB ... 100 MB)"},
    {104857600, "Very Large Files (100 MB ... 1 GB)"},
    {1073741824, "Huge Files (More Than 1 GB)"},
};

const ZOT_ClsKeyBuilder::AttributeName kAttributes[] = {
    {0x1, "Read-Only"},       {0x2, "Hidden"},       {0x4, "System"},      {0x10, "Directory"},
    {0x20, "Archive"},        {0x80, "Normal"},      {0x100, "Temporary"}, {0x200, "Sparse-File"},
    {0x400, "Reparse-Point"}, {0x800, "Compressed"}, {0x1000, "Offline"},  {0x4000, "Encrypted"},
};

// Age bands in days; the last two are "older" and "in the future". Labels are the forms the age
// filters parse: "Today", "Yesterday", "N - M Days", "More Than N Years", "in the Future".
struct AgeBand {
    int64_t first;
    int64_t last;
    const char* text;
};
// The row index doubles as the order key of the age modes, and AgeBand addresses the last two rows
// by position, so they must stay last. Ranges include both ends and adjoin, so a day count matches
// one row.
const AgeBand kAgeBands[ZOT_ClsKeyBuilder::kAgeBandCount] = {
    {0, 0, "Today"},
    {1, 1, "Yesterday"},
    {2, 7, "2 - 7 Days Ago"},
    {8, 30, "8 - 30 Days Ago"},
    {31, 90, "31 - 90 Days Ago"},
    {91, 180, "91 - 180 Days Ago"},
    {181, 365, "181 - 365 Days Ago"},
    {366, 730, "366 - 730 Days Ago"},
    {731, 1095, "731 - 1095 Days Ago"},
    {1096, INT64_MAX, "More Than 3 Years Ago"},
    {INT64_MIN, -1, "in the Future"},
};

uint32_t CopyLabel(const char* text, char* out, uint32_t capacity) {
    if (!out || !capacity) return 0;
    size_t len = strnlen(text, capacity - 1);
    memcpy(out, text, len);
    out[len] = 0;
    return static_cast<uint32_t>(len);
}

// Calendar date of a day number (days since 1970-01-01); Howard Hinnant's civil_from_days.
void CivilFromDays(int64_t z, int64_t* year, uint32_t* month, uint32_t* day) {
    // Counts from 0000-03-01, which puts the leap day at the end of the counted year. Day 0 gives
    // z 719468, era 4, doe 135080, yoe 369, doy 306 and mp 10: January 1, where January and
    // February add one to the year, 1969 + 1 = 1970.
    z += 719468;
    // Integer division truncates toward zero, so a negative z is moved down first to obtain the
    // floor.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *day = static_cast<uint32_t>(doy - (153 * mp + 2) / 5 + 1);
    *month = static_cast<uint32_t>(mp < 10 ? mp + 3 : mp - 9);
    *year = yoe + era * 400 + (*month <= 2);
}

} // namespace

ZOT_ClsKeyBuilder::ZOT_ClsKeyBuilder(uint64_t now) : m_now(now ? now : ZOT_GetAbsTime()) {
    // A failed conversion leaves m_today zeroed. History labels then return 0, and age labels put
    // every time that is not in the future into the oldest band.
    m_todayValid = ToLocal(m_now, &m_today);
}

const char* ZOT_ClsKeyBuilder::GetSizeBandLabel(uint32_t band) {
    return band < kSizeBandCount ? kSizeBands[band].label : nullptr;
}

uint32_t ZOT_ClsKeyBuilder::GetSizeBand(uint64_t size) {
    uint32_t band = 0;
    // The band + 1 test keeps the look-ahead inside the table, so any size from 1073741824 up ends
    // in band 6.
    while (band + 1 < kSizeBandCount && size >= kSizeBands[band + 1].low)
        ++band;
    return band;
}

uint32_t ZOT_ClsKeyBuilder::BuildExtensionLabel(const char* fileName, char* out, uint32_t capacity) {
    if (!out || !capacity) return 0;
    const char* dot = fileName ? strrchr(fileName, '.') : nullptr;
    // A trailing dot, as in "name.", also counts as no extension. With several dots the last one
    // decides: "a.tar.gz" gives "GZ".
    if (!dot || dot == fileName || dot[1] == 0) return CopyLabel("NOEXT", out, capacity);
    const char* ext = dot + 1;
    uint32_t len = 0;
    while (ext[len] && len + 1 < capacity) {
        char c = ext[len];
        out[len] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        ++len;
    }
    out[len] = 0;
    return len;
}

const ZOT_ClsKeyBuilder::AttributeName* ZOT_ClsKeyBuilder::GetAttributeNames(uint32_t* count) {
    if (count) *count = sizeof(kAttributes) / sizeof(kAttributes[0]);
    return kAttributes;
}

const char* ZOT_ClsKeyBuilder::GetAttributeName(uint32_t bit) {
    // Compares the whole value, not a mask: 0x3 matches no entry and gives null, so combined
    // attributes must be looked up bit by bit.
    for (const auto& a : kAttributes)
        if (a.bit == bit) return a.name;
    return nullptr;
}

uint32_t ZOT_ClsKeyBuilder::GetAttributeBit(const char* name) {
    if (!name) return 0xFFFFFFFF;
    for (const auto& a : kAttributes)
        if (strcmp(a.name, name) == 0) return a.bit;
    return 0xFFFFFFFF;
}

uint32_t ZOT_ClsKeyBuilder::BuildDomainLabel(const char* account, char* out, uint32_t capacity) {
    if (!out || !capacity) return 0;
    out[0] = 0;
    if (!account) return 0;
    if (const char* sep = strchr(account, '\\')) {
        uint32_t len = static_cast<uint32_t>(sep - account);
        if (len >= capacity) len = capacity - 1;
        memcpy(out, account, len);
        out[len] = 0;
        return len;
    }
    if (const char* at = strrchr(account, '@')) return CopyLabel(at + 1, out, capacity);
    return 0;
}

uint32_t ZOT_ClsKeyBuilder::GetTimeIndex(uint32_t mode) {
    switch (mode) {
    case QEL_CLS_CreationTime:
    case QEL_CLS_CreationDate:
    case QEL_CLS_CreationDays:
    case QEL_CLS_CreationYear:
    case QEL_CLS_CreationHour:
        return 0;
    case QEL_CLS_ModificationTime:
    case QEL_CLS_ModificationDate:
    case QEL_CLS_ModificationDays:
    case QEL_CLS_ModificationYear:
    case QEL_CLS_ModificationHour:
        return 1;
    case QEL_CLS_LastAccessTime:
    case QEL_CLS_LastAccessDate:
    case QEL_CLS_LastAccessDays:
    case QEL_CLS_LastAccessYear:
    case QEL_CLS_LastAccessHour:
        return 2;
    default:
        return 0xFFFFFFFF;
    }
}

const char* ZOT_ClsKeyBuilder::Prefix(uint32_t mode) {
    // Any mode without a creation or modification time falls to "Last Accessed", so callers
    // validate the mode first.
    switch (GetTimeIndex(mode)) {
    case 0:
        return "Created";
    case 1:
        return "Last Modified";
    default:
        return "Last Accessed";
    }
}

// Inverse of CivilFromDays: 1970-01-01 becomes year 1969, mp 10, doy 306 and doe 135080, and 4 *
// 146097 + 135080 - 719468 = 0.
int64_t ZOT_ClsKeyBuilder::DaysFromCivil(int64_t year, uint32_t month, uint32_t day) {
    // Howard Hinnant's days_from_civil.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t mp = (static_cast<int64_t>(month) + 9) % 12;
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool ZOT_ClsKeyBuilder::ToLocal(uint64_t fileTime, LocalTime* out) {
    int64_t secs = static_cast<int64_t>(fileTime / kTicksPerSecond) - kEpochDelta;
    // The initial range, 1 to 0, is empty, so the first call converts.
    if (secs >= m_cacheStart && secs < m_cacheEnd) {
        *out = m_cache;
        return true;
    }
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    if (!ZOT_ConvertAbsTime(fileTime, &date, &time)) return false;
    LocalTime lt;
    lt.year = static_cast<int32_t>(date.year);
    lt.month = date.month;
    lt.day = date.day;
    lt.hour = time.hour;
    lt.dayNumber = DaysFromCivil(lt.year, lt.month, lt.day);
    // Within one local hour the calendar facts do not change.
    m_cacheStart = secs - static_cast<int64_t>(time.minute) * 60 - time.second;
    // The start comes from the local minute and second, so it also fits zones with half-hour
    // offsets. At 14:25:10 it lies 1510 seconds back.
    m_cacheEnd = m_cacheStart + 3600;
    m_cache = lt;
    *out = lt;
    return true;
}

uint32_t ZOT_ClsKeyBuilder::AgeBand(int64_t daysAgo) {
    if (daysAgo < 0) return kAgeBandCount - 1;
    for (uint32_t i = 0; i + 1 < kAgeBandCount; ++i)
        if (daysAgo >= kAgeBands[i].first && daysAgo <= kAgeBands[i].last) return i;
    return kAgeBandCount - 2;
}

int ZOT_ClsKeyBuilder::BuildAgeBandLabel(uint32_t mode, uint32_t band, char* out, uint32_t capacity) {
    // The range test relies on the three age modes having consecutive values.
    if (band >= kAgeBandCount || mode < QEL_CLS_CreationTime || mode > QEL_CLS_LastAccessTime || !out ||
        !capacity)
        return 0;
    snprintf(out, capacity, "%s %s", Prefix(mode), kAgeBands[band].text);
    return 1;
}

int ZOT_ClsKeyBuilder::BuildHistoryLabel(uint32_t daysAgo, char* out, uint32_t capacity, uint64_t* order) {
    if (!m_todayValid || !out || !capacity) return 0;
    // Subtracting day numbers handles month and year ends: one day before 2015-03-01 is
    // 2015-02-28.
    int64_t dayNumber = m_today.dayNumber - daysAgo;
    int64_t year = 0;
    uint32_t month = 0, day = 0;
    CivilFromDays(dayNumber, &year, &month, &day);
    snprintf(out, capacity, "%04" PRId64 "-%02" PRIu32 "-%02" PRIu32, year, month, day);
    if (order) *order = static_cast<uint64_t>(dayNumber);
    return 1;
}

int ZOT_ClsKeyBuilder::BuildTimeLabel(uint32_t mode, uint64_t fileTime, uint32_t historyDays, char* out,
                                      uint32_t capacity, uint64_t* order) {
    if (!out || !capacity || GetTimeIndex(mode) == 0xFFFFFFFF) return 0;
    uint64_t key = 0;
    LocalTime lt{};
    bool known = fileTime != 0 && ToLocal(fileTime, &lt);
    switch (mode) {
    case QEL_CLS_CreationTime:
    case QEL_CLS_ModificationTime:
    case QEL_CLS_LastAccessTime: {
        uint32_t band;
        // Raw times are compared before days, so a time later today counts as future, not "Today".
        // An unknown time of 0 falls through to the oldest band.
        if (fileTime > m_now)
            band = kAgeBandCount - 1;
        else if (!known || !m_todayValid)
            band = kAgeBandCount - 2;
        else
            band = AgeBand(m_today.dayNumber - lt.dayNumber);
        BuildAgeBandLabel(mode, band, out, capacity);
        key = band;
        break;
    }
    case QEL_CLS_CreationDays:
    case QEL_CLS_ModificationDays:
    case QEL_CLS_LastAccessDays: {
        if (!known || !m_todayValid) return 0;
        int64_t daysAgo = m_today.dayNumber - lt.dayNumber;
        uint32_t days = historyDays ? historyDays : 30;
        // With the default of 30, days 0 to 29 pass. A rejected time leaves out and order
        // untouched.
        if (daysAgo < 0 || daysAgo >= static_cast<int64_t>(days)) return 0;
        return BuildHistoryLabel(static_cast<uint32_t>(daysAgo), out, capacity, order);
    }
    case QEL_CLS_CreationDate:
    case QEL_CLS_ModificationDate:
    case QEL_CLS_LastAccessDate:
        if (!known) {
            snprintf(out, capacity, "%s Unknown", Prefix(mode));
            break;
        }
        snprintf(out, capacity, "%s %s-%04d", Prefix(mode), kMonths[lt.month - 1], lt.year);
        // Consecutive months get consecutive keys across a year end: December 2014 is 24180,
        // January 2015 is 24181. Unknown dates keep key 0.
        key = static_cast<uint64_t>(lt.year) * 12 + lt.month;
        break;
    case QEL_CLS_CreationYear:
    case QEL_CLS_ModificationYear:
    case QEL_CLS_LastAccessYear:
        if (!known) {
            snprintf(out, capacity, "%s Unknown", Prefix(mode));
            break;
        }
        snprintf(out, capacity, "%s %04d", Prefix(mode), lt.year);
        key = static_cast<uint64_t>(lt.year);
        break;
    default: // hours
        if (!known) {
            snprintf(out, capacity, "%s Unknown", Prefix(mode));
            // Hour 0 is a real key, so unknown times take 24 and sort after 23.
            key = 24;
            break;
        }
        snprintf(out, capacity, "%s %02u:00 - %02u:59", Prefix(mode), lt.hour, lt.hour);
        key = lt.hour;
        break;
    }
    if (order) *order = key;
    return 1;
}
