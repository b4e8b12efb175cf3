/*
 * Holds an age condition as one or two numbers in a shared unit, or as a time window that is
 * itself the operator. SetValueText tries the window words first and then the unit form, so one
 * text may change either the operator or the values. BuildValueText makes the same split in
 * reverse. Range and overflow limits are left to ValidateValue, since the setters and Deserialize
 * store values unchecked.
 */
#include "libqel/model/ZOT_SearchRuleTime.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/xml/ZOT_XmlElement.h"

#include <cstring>
#include <new>

namespace {

// The window operator a text names (TODAY ... FUTURE, blanks around ignored), or 0xFFFFFFFF.
uint32_t WindowOperator(const char* text) {
    std::string first, second;
    int range = 0;
    QEL_SplitRangeText(text, &first, &second, &range);
    uint32_t op = ZOT_SearchRule::FindOperator(first.c_str());
    // Relies on TODAY to FUTURE being consecutive operator numbers. A range such as TODAY...WEEK
    // is no window, and an operator outside that span is refused too.
    return !range && op >= ZOT_OP_TODAY && op <= ZOT_OP_FUTURE ? op : 0xFFFFFFFF;
}

} // namespace

ZOT_SearchRule* ZOT_SearchRuleTime::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleTime(*this);
}

int ZOT_SearchRuleTime::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("FirstValue", m_firstValue) &&
           obj->AddField("SecondValue", m_secondValue) && obj->AddField("Unit", m_unit);
}

int ZOT_SearchRuleTime::Deserialize(ZOT_ConfigObj* obj) {
    // The locals protect the three members from a partly successful read.
    uint32_t first = m_firstValue, second = m_secondValue, unit = m_unit;
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "FirstValue", &first) ||
        !QEL_ReadField(obj, "SecondValue", &second) || !QEL_ReadField(obj, "Unit", &unit))
        return 0;
    m_firstValue = first;
    m_secondValue = second;
    m_unit = unit;
    return 1;
}

int ZOT_SearchRuleTime::ImportXml(ZOT_XmlElement* element) {
    // The content alone would set the operator here, so an op attribute beside it would give the
    // rule two operators. Other contents go on to the base import.
    if (element && element->GetProperty(QEL_XML_ATTR_OP) && WindowOperator(element->GetText()) != 0xFFFFFFFF)
        return ImportFailed(element,
                            "a time window (TODAY, WEEK, MONTH, YEAR, FUTURE) takes no op attribute");
    return ZOT_SearchRuleOp::ImportXml(element);
}

void ZOT_SearchRuleTime::BuildValueText(std::string* text) const {
    // A window has no numbers to show, so its operator name is the whole text and SetValueText can
    // read it back.
    if (m_operator >= ZOT_OP_TODAY && m_operator <= ZOT_OP_FUTURE) {
        *text = GetOpDescriptorEx(m_operator);
        return;
    }
    // An unknown unit yields no word; its number is written instead, so the text can still be
    // built for an invalid rule.
    const char* unit = QEL_GetWord(QEL_TIME_UNITS, m_unit);
    *text = unit ? unit : std::to_string(m_unit);
    *text += '(' + std::to_string(m_firstValue);
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI || m_secondValue != 0)
        *text += "..." + std::to_string(m_secondValue);
    *text += ')';
}

void ZOT_SearchRuleTime::BuildValueDescription(std::string* text) const {
    const char* unit = QEL_GetWord(QEL_TIME_UNITS, m_unit);
    *text = std::to_string(m_firstValue);
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) *text += " - " + std::to_string(m_secondValue);
    *text += ' ';
    *text += unit ? unit : "?";
}

int ZOT_SearchRuleTime::SetValueText(const char* text, std::string* why) {
    uint32_t window = WindowOperator(text);
    if (window != 0xFFFFFFFF) {
        // Values and unit keep their old contents; BuildValueText and ValidateValue ignore them
        // while a window operator is set.
        m_operator = window;
        return 1;
    }
    std::string word, first, second;
    int range = 0;
    uint32_t unit = 0;
    if (!QEL_SplitUnitText(text, &word, &first, &second, &range) ||
        !QEL_FindWord(QEL_TIME_UNITS, word.c_str(), &unit)) {
        *why = std::string("time must be TODAY, WEEK, MONTH, YEAR, FUTURE or Days(n), Weeks(n), Months(n), "
                           "Years(n), not '") +
               (text ? text : "") + "'";
        return 0;
    }
    uint64_t a = 0, b = 0;
    // The limit makes the casts below lossless. Without a range b stays 0 and clears any earlier
    // second value.
    if (!QEL_ParseDecimal(first, UINT32_MAX, &a) || (range && !QEL_ParseDecimal(second, UINT32_MAX, &b))) {
        *why = std::string("invalid number in '") + text + "'";
        return 0;
    }
    m_firstValue = static_cast<uint32_t>(a);
    m_secondValue = static_cast<uint32_t>(b);
    m_unit = unit;
    return 1;
}

int ZOT_SearchRuleTime::ValidateValue(std::string* why) const {
    if (m_operator >= ZOT_OP_TODAY && m_operator <= ZOT_OP_FUTURE) return 1;
    // Must precede the lookups below, where the unit is used as an index.
    if (m_unit > 3) {
        *why = "Invalid time unit - " + std::to_string(m_unit);
        return 0;
    }
    // Multiplied in 64 bits so that an overflow can be seen. With 365 days a year, 11767033 years
    // still fit 32 bits, but 11767034 give 4294967410 and are refused.
    uint64_t days = uint64_t{m_firstValue} * QEL_DAYS_PER_TIME_UNIT[m_unit];
    uint64_t days2 = uint64_t{m_secondValue} * QEL_DAYS_PER_TIME_UNIT[m_unit];
    if (days > UINT32_MAX || days2 > UINT32_MAX) {
        *why = "The time value is too large";
        return 0;
    }
    // Both ends share one unit, so the plain numbers compare correctly without converting to days.
    if ((m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) && m_firstValue > m_secondValue) {
        *why = "The time range starts above its end";
        return 0;
    }
    return 1;
}
