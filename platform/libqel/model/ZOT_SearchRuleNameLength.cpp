/*
 * Keeps a name length rule's one or two numbers and moves them between the serialized, text and
 * description forms. The base class handles the operator; this code adds the value, which
 * Deserialize and SetValueText change only after both numbers have been read. Neither compares the
 * numbers with the operator: ValidateValue does that later, when the base's IsValid calls it.
 */
#include "libqel/model/ZOT_SearchRuleNameLength.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <new>

ZOT_SearchRule* ZOT_SearchRuleNameLength::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleNameLength(*this);
}

int ZOT_SearchRuleNameLength::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("FirstValue", m_firstValue) &&
           obj->AddField("SecondValue", m_secondValue);
}

int ZOT_SearchRuleNameLength::Deserialize(ZOT_ConfigObj* obj) {
    uint32_t first = m_firstValue, second = m_secondValue;
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "FirstValue", &first) ||
        !QEL_ReadField(obj, "SecondValue", &second))
        return 0;
    m_firstValue = first;
    m_secondValue = second;
    return 1;
}

void ZOT_SearchRuleNameLength::BuildValueText(std::string* text) const {
    *text = std::to_string(m_firstValue);
    // A nonzero second value is written for other operators too, so it survives export and import:
    // 5 and 20 under EQ still give "5...20".
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI || m_secondValue != 0)
        *text += "..." + std::to_string(m_secondValue);
}

void ZOT_SearchRuleNameLength::BuildValueDescription(std::string* text) const {
    *text = std::to_string(m_firstValue);
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) *text += " - " + std::to_string(m_secondValue);
    *text += " characters";
}

int ZOT_SearchRuleNameLength::SetValueText(const char* text, std::string* why) {
    std::string first, second;
    int range = 0;
    QEL_SplitRangeText(text, &first, &second, &range);
    uint64_t a = 0, b = 0;
    // Without a range b stays 0, so "12" stores 12 and 0; under IN that pair is then refused by
    // ValidateValue, as 12 is above 0.
    if (!QEL_ParseDecimal(first, UINT32_MAX, &a) || (range && !QEL_ParseDecimal(second, UINT32_MAX, &b))) {
        *why = std::string("name length must be a number or a range n...m, not '") + (text ? text : "") + "'";
        return 0;
    }
    m_firstValue = static_cast<uint32_t>(a);
    m_secondValue = static_cast<uint32_t>(b);
    return 1;
}

int ZOT_SearchRuleNameLength::ValidateValue(std::string* why) const {
    // Equal ends pass, so 8...8 is a range of one length.
    if ((m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) && m_firstValue > m_secondValue) {
        *why = "The name length range starts above its end";
        return 0;
    }
    return 1;
}
