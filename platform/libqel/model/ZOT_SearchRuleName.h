// ZOT_SearchRuleName: the file name rule (types 1 and 5): a name, wildcard pattern or regular expression.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleName : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleName(uint32_t ruleType = ZOT_RULE_NAME, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;
    [[nodiscard]] const char* GetPattern() const { return m_value; }
    int SetPattern(const char* pattern) { return SetValue(pattern); }

protected:
    ZOT_SearchRuleName(const ZOT_SearchRuleName& other) = default;
};
