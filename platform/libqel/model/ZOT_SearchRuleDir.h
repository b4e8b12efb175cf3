// ZOT_SearchRuleDir: the directory rule (type 24): a directory path; IN / NI test whether the file lies
// inside its tree.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleDir : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleDir(uint32_t ruleType = ZOT_RULE_DIR, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRuleDir(const ZOT_SearchRuleDir& other) = default;
};
