// ZOT_SearchRuleFullName: the full file name rule (type 3): compares directory path and name together.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleFullName : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleFullName(uint32_t ruleType = ZOT_RULE_FULL_NAME,
                                    QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRuleFullName(const ZOT_SearchRuleFullName& other) = default;
};
