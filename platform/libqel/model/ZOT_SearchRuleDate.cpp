/*
 * Keeps one or two dates as text and converts them between the stored slash form, the XML colon
 * form and a "first...second" range. Text from users or XML is parsed by ParseDate and rewritten
 * by FormatDate, so it is stored zero-padded, while SetDate with a text and Deserialize store what
 * they are given and leave checking to ValidateValue. The operator inherited from the base decides
 * whether the second date matters, so it has to be set before SetValueText runs.
 */
#include "libqel/model/ZOT_SearchRuleDate.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <cstdio>
#include <new>

namespace {

// The XML form of a stored date: '/' becomes ':'.
std::string XmlDate(const char* date) {
    // Works on a copy, so the stored date keeps its slashes.
    std::string text(date);
    for (char& c : text)
        if (c == '/') c = ':';
    return text;
}

void FormatDate(char* out, uint32_t capacity, uint32_t year, uint32_t month, uint32_t day) {
    // Pads to fixed widths: 2016, 3, 0 becomes "2016/03/00". Parsed parts need 10 characters plus
    // the NUL, well within the 64-byte members.
    snprintf(out, capacity, "%.4u/%.2u/%.2u", year, month, day);
}

} // namespace

ZOT_SearchRule* ZOT_SearchRuleDate::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleDate(*this);
}

int ZOT_SearchRuleDate::SetDate(const char* date) {
    return QEL_CopyText(m_firstDate, sizeof(m_firstDate), date);
}
int ZOT_SearchRuleDate::SetSecondDate(const char* date) {
    return QEL_CopyText(m_secondDate, sizeof(m_secondDate), date);
}
void ZOT_SearchRuleDate::SetDate(uint32_t year, uint32_t month, uint32_t day) {
    FormatDate(m_firstDate, sizeof(m_firstDate), year, month, day);
}

// The outputs are written only on success, so callers must not read them after a 0.
int ZOT_SearchRuleDate::ParseDate(const char* text, uint32_t* year, uint32_t* month, uint32_t* day) {
    if (!text) return 0;
    uint32_t parts[3] = {};
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        const char* start = p;
        uint32_t value = 0;
        // At most four digits are taken for each part. With "20165/01/01" the loop stops at the 5,
        // which is no separator, so the text is refused; the limit also keeps value from
        // overflowing.
        while (*p >= '0' && *p <= '9' && p - start < 4)
            value = value * 10 + static_cast<uint32_t>(*p++ - '0');
        // No digit at all, as in "2016//01", is malformed and not a 0 part.
        if (p == start) return 0;
        parts[i] = value;
        if (i < 2) {
            // Each separator is tested alone, so "2016/03:01" passes as well.
            if (*p != '/' && *p != ':') return 0;
            ++p;
        }
    }
    // Trailing characters are refused. Zero passes because it stands for any month or day, and a
    // month written with extra zeros, such as "0003", still counts as 3.
    if (*p || parts[1] > 12 || parts[2] > 31) return 0;
    *year = parts[0];
    *month = parts[1];
    *day = parts[2];
    return 1;
}

int ZOT_SearchRuleDate::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("FirstDate", m_firstDate) &&
           obj->AddField("SecondDate", m_secondDate);
}

int ZOT_SearchRuleDate::Deserialize(ZOT_ConfigObj* obj) {
    // Seeded with the current dates and committed only after all reads succeed, so a failed load
    // changes neither date.
    char first[64], second[64];
    QEL_CopyText(first, sizeof(first), m_firstDate);
    QEL_CopyText(second, sizeof(second), m_secondDate);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "FirstDate", first, sizeof(first)) ||
        !QEL_ReadField(obj, "SecondDate", second, sizeof(second)))
        return 0;
    // No format check here: a malformed text is stored as it is and found later by ValidateValue.
    SetDate(first);
    SetSecondDate(second);
    return 1;
}

void ZOT_SearchRuleDate::BuildValueText(std::string* text) const {
    // A range without its end is written as its single date, which SetValueText reads back as a one-day
    // range; "first..." would be refused on import.
    *text = XmlDate(m_firstDate);
    if (m_secondDate[0]) *text += "..." + XmlDate(m_secondDate);
}

void ZOT_SearchRuleDate::BuildValueDescription(std::string* text) const {
    *text = m_firstDate;
    // The second date is shown only for the range operators, even if one is still stored under
    // another operator.
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) *text += std::string(" - ") + m_secondDate;
}

int ZOT_SearchRuleDate::SetValueText(const char* text, std::string* why) {
    std::string first, second;
    int range = 0;
    QEL_SplitRangeText(text, &first, &second, &range);
    uint32_t y1, m1, d1, y2 = 0, m2 = 0, d2 = 0;
    // Both dates are parsed before either member is written, so a bad second half leaves the whole
    // old value in place. The second is parsed only when the text holds a range.
    if (!ParseDate(first.c_str(), &y1, &m1, &d1) || (range && !ParseDate(second.c_str(), &y2, &m2, &d2))) {
        // Named as the forms show dates, then as rule files write them, with the partial forms.
        *why =
            std::string("date must be written as YYYY/MM/DD or YYYY:MM:DD, a month or day of 00 meaning any "
                        "(YYYY:MM:00 a whole month, YYYY:00:00 a whole year; a range: DATE...DATE), not '") +
            (text ? text : "") + "'";
        return 0;
    }
    // Writing from the numbers normalises the input: "2016:3:0" is stored as "2016/03/00".
    FormatDate(m_firstDate, sizeof(m_firstDate), y1, m1, d1);
    // Without a range under IN or NI, both members receive the same date; under other operators
    // the old second date is cleared so that BuildValueText does not export it as a range.
    if (range)
        FormatDate(m_secondDate, sizeof(m_secondDate), y2, m2, d2);
    else if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI)
        FormatDate(m_secondDate, sizeof(m_secondDate), y1, m1, d1); // one date under IN/NI: that one day
    else
        m_secondDate[0] = 0;
    return 1;
}

int ZOT_SearchRuleDate::ValidateValue(std::string* why) const {
    uint32_t y1, m1, d1, y2, m2, d2;
    if (!ParseDate(m_firstDate, &y1, &m1, &d1)) {
        *why = std::string("Invalid date - '") + m_firstDate + "'";
        return 0;
    }
    // Only these operators need an end date; under the others its text is not examined.
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) {
        if (!ParseDate(m_secondDate, &y2, &m2, &d2)) {
            *why = std::string("Invalid end date of the range - '") + m_secondDate + "'";
            return 0;
        }
    }
    return 1;
}
