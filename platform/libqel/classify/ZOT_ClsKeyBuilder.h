// ZOT_ClsKeyBuilder: turns the facts of one result into the category label of a classification mode.
#pragma once

#include <cstdint>

// Labels are written into a caller's buffer and also yield a natural order key, so that a category
// list can be shown in the mode's own order (size bands, dates, hours) whatever their counts.
// Times are file times: 100-ns units since 1601-01-01 UTC, 0 meaning "not known"; calendar labels
// use the local time zone. One builder serves one classification run; it is not thread-safe.
class ZOT_ClsKeyBuilder {
public:
    // now: the reference time of age and history labels (file-time units); 0 takes the clock.
    explicit ZOT_ClsKeyBuilder(uint64_t now = 0);

    // Size bands of mode 102, smallest first; the labels are the ones the category filters parse.
    static constexpr uint32_t kSizeBandCount = 7;
    static const char* GetSizeBandLabel(uint32_t band);
    static uint32_t GetSizeBand(uint64_t size);

    // Upper-cased (a-z only) extension of a file name, "NOEXT" when it has none. A leading dot
    // (".profile") does not start an extension. Returns the label length; the label is cut to fit.
    static uint32_t BuildExtensionLabel(const char* fileName, char* out, uint32_t capacity);

    // File attribute names and bits as the attribute rules know them.
    struct AttributeName {
        uint32_t bit;
        const char* name;
    };
    static const AttributeName* GetAttributeNames(uint32_t* count);
    // Name of a bit, or null.
    static const char* GetAttributeName(uint32_t bit);
    // Bit of a name, or 0xFFFFFFFF.
    static uint32_t GetAttributeBit(const char* name);
    // Label when none of the named attributes is set.
    static const char* GetNormalAttributeLabel() { return "Normal"; }

    // Domain part of an account name ("DOMAIN\user" or "user@domain"); empty for plain names.
    static uint32_t BuildDomainLabel(const char* account, char* out, uint32_t capacity);

    // Labels of the time modes 104-112, 117-119 and 121-123 for the given file time. History modes
    // (110-112) answer 0 for a time outside the last historyDays days (today is day 0); every other
    // supported mode answers 1; unsupported modes answer 0.
    int BuildTimeLabel(uint32_t mode, uint64_t fileTime, uint32_t historyDays, char* out, uint32_t capacity,
                       uint64_t* order);

    // Label of day number `daysAgo` of a history mode (0 today), for pre-built history lists.
    int BuildHistoryLabel(uint32_t daysAgo, char* out, uint32_t capacity, uint64_t* order);

    // Band labels of the age modes 104-106, in their order; for pre-building.
    static constexpr uint32_t kAgeBandCount = 11;
    int BuildAgeBandLabel(uint32_t mode, uint32_t band, char* out, uint32_t capacity);

    // Which of the three file times a time mode reads: 0 creation, 1 modification, 2 last access;
    // 0xFFFFFFFF for a mode that reads none.
    static uint32_t GetTimeIndex(uint32_t mode);

    // Calendar day number (days since 1970-01-01) of a local date.
    static int64_t DaysFromCivil(int64_t year, uint32_t month, uint32_t day);

    [[nodiscard]] uint64_t GetNow() const { return m_now; }

private:
    struct LocalTime {
        int32_t year;
        uint32_t month; // 1-12
        uint32_t day;   // 1-31
        uint32_t hour;
        int64_t dayNumber;
    };
    // Local calendar facts of a file time; cached per local day.
    bool ToLocal(uint64_t fileTime, LocalTime* out);
    static const char* Prefix(uint32_t mode);
    static uint32_t AgeBand(int64_t daysAgo);

    uint64_t m_now;
    LocalTime m_today{};
    bool m_todayValid = false;
    // The local day last converted, as [start, end) in seconds since 1970, with its facts.
    int64_t m_cacheStart = 1;
    int64_t m_cacheEnd = 0;
    LocalTime m_cache{};
};
