// Rules for the editor galleries' commands: one rule of a type with an operator and a value text.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libtrov/config/ZOT_SearchCommandList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace gallery_rules {

inline void AddRule(ZOT_SearchCommand* command, uint32_t type, uint32_t op, const char* value) {
    ZOT_SearchRuleFactory factory(command->GetUserOptions(), 1);
    ZOT_SearchRule* rule = nullptr;
    ASSERT_TRUE(command->GetSearchRules()->AddRule(&factory, type, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(op);
    std::string why;
    if (*value) {
        ASSERT_TRUE(static_cast<ZOT_SearchRuleOp*>(rule)->SetValueText(value, &why)) << why;
    }
}

} // namespace gallery_rules
