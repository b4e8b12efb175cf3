// ZOT_SearchRuleGroup: the user group rule (type 32): compares the name of the file's group.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleGroup : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleGroup(uint32_t ruleType = ZOT_RULE_GROUP, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;
    [[nodiscard]] const char* GetGroupName() const { return m_value; }
    int SetGroupName(const char* name) { return SetValue(name); }

protected:
    ZOT_SearchRuleGroup(const ZOT_SearchRuleGroup& other) = default;
};
