// ZOT_SearchRulePath: the file path rule (type 2): compares the path of the file's directory.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRulePath : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRulePath(uint32_t ruleType = ZOT_RULE_PATH, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRulePath(const ZOT_SearchRulePath& other) = default;
};
