// ZOT_SearchRuleString: the text string rule (type 13): a text searched for in the file's content.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleString : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleString(uint32_t ruleType = ZOT_RULE_STRING, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRuleString(const ZOT_SearchRuleString& other) = default;
};
