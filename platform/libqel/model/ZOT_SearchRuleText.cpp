/*
 * Stores one text in a fixed buffer and moves it between the rule, its configuration object and
 * its text form. Loading and text input both end in the virtual SetValue, so an override takes
 * part in both.
 */
#include "libqel/model/ZOT_SearchRuleText.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"

#include <cstring>

ZOT_SearchRuleText::ZOT_SearchRuleText(uint32_t ruleType, QEL_ConfigUser* userOptions)
    : ZOT_SearchRuleOp(ruleType, userOptions) {}

int ZOT_SearchRuleText::SetValue(const char* text) {
    return QEL_CopyText(m_value, sizeof(m_value), text);
}

int ZOT_SearchRuleText::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Value", m_value);
}

int ZOT_SearchRuleText::Deserialize(ZOT_ConfigObj* obj) {
    char value[VALUE_CAPACITY];
    // The buffer starts with the present value, and the member changes only once both reads have
    // succeeded.
    QEL_CopyText(value, sizeof(value), m_value);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Value", value, sizeof(value))) return 0;
    return SetValue(value);
}

int ZOT_SearchRuleText::SetValueText(const char* text, std::string* why) {
    // SetValue would cut a long text; here it is refused instead, with 4095 bytes as the limit.
    if (!QEL_TextFits(text, sizeof(m_value))) {
        *why = "value longer than " + std::to_string(sizeof(m_value) - 1) + " bytes";
        return 0;
    }
    return SetValue(text);
}

int ZOT_SearchRuleText::ValidateValue(std::string* why) const {
    // This test comes first because such operators are valid with an empty value.
    if (IsValuelessOperator(m_operator)) return 1;
    if (!m_value[0]) {
        *why = std::string(GetRuleTypeCaption()) + " rule needs a value";
        return 0;
    }
    if (m_operator == ZOT_OP_REGEX && !CheckRegexSyntax(m_value, why)) return 0;
    return 1;
}
