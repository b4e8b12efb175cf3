// ZOT_SearchRuleNameLength: the file name length rule (type 26) — the name's length in bytes.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// Text form: "12", or "5...20" for IN / NI (inclusive).
class ZOT_SearchRuleNameLength : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleNameLength(uint32_t ruleType = ZOT_RULE_NAME_LENGTH,
                                      QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] uint32_t GetFirstValue() const { return m_firstValue; }
    // Stores the number unchecked; a range set up in the wrong order is noticed only by
    // ValidateValue.
    void SetFirstValue(uint32_t value) { m_firstValue = value; }
    [[nodiscard]] uint32_t GetSecondValue() const { return m_secondValue; }
    void SetSecondValue(uint32_t value) { m_secondValue = value; }

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override;
    // Accepts a range whatever the operator is, and leaves both numbers alone when either part
    // fails to parse.
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    // Protected, so outside code copies a rule through Clone, which keeps the concrete type.
    ZOT_SearchRuleNameLength(const ZOT_SearchRuleNameLength& other) = default;

private:
    // The single length, or the lower end of the range for IN and NI.
    uint32_t m_firstValue = 0;
    // The upper end for IN and NI; 0 when the text form held one number.
    uint32_t m_secondValue = 0;
};
