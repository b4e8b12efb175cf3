// ZOT_SearchRuleUser: the user name rule (type 21): compares the name of the file's owner.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleUser : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleUser(uint32_t ruleType = ZOT_RULE_USER, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;
    [[nodiscard]] const char* GetUserName() const { return m_value; }
    int SetUserName(const char* name) { return SetValue(name); }

protected:
    ZOT_SearchRuleUser(const ZOT_SearchRuleUser& other) = default;
};
