// ZOT_SearchRuleDirName: the directory name rule (types 4 and 25): compares the name of the file's directory.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleDirName : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleDirName(uint32_t ruleType = ZOT_RULE_DIR_NAME,
                                   QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRuleDirName(const ZOT_SearchRuleDirName& other) = default;
};
