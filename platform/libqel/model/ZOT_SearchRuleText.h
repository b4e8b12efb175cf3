// ZOT_SearchRuleText: base of the rules whose value is one text (names, paths, owners, text strings).
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// The text is kept exactly as given (case folding, when a rule type compares without case, happens when
// the rule is prepared for a search), so it shows and round-trips unchanged. Regular expressions are
// checked for syntax by IsValid.
class ZOT_SearchRuleText : public ZOT_SearchRuleOp {
public:
    static constexpr uint32_t VALUE_CAPACITY = 4096;

    ZOT_SearchRuleText(uint32_t ruleType, QEL_ConfigUser* userOptions);

    [[nodiscard]] const char* GetValue() const { return m_value; }
    // Bounded copy; 0 when the text was cut to 4095 bytes.
    virtual int SetValue(const char* text);

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;

    void BuildValueText(std::string* text) const override { *text = m_value; }
    int SetValueText(const char* text, std::string* why) override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleText(const ZOT_SearchRuleText& other) = default;

    char m_value[VALUE_CAPACITY] = {};
};
