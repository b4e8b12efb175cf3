// ZOT_SearchRuleReserved: rule types the product names without a meaning (33-35): kept and carried, refused
// by IsValid.
#pragma once

#include "libqel/model/ZOT_SearchRuleText.h"

class ZOT_SearchRuleReserved : public ZOT_SearchRuleText {
public:
    explicit ZOT_SearchRuleReserved(uint32_t ruleType = ZOT_RULE_RESERVED33,
                                    QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleText(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

protected:
    ZOT_SearchRuleReserved(const ZOT_SearchRuleReserved& other) = default;
};
