// ZOT_SearchRuleTime: the age rules (types 8, 9, 10: last access, creation, modification time).
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// An age counted in whole days back from today: values in a unit (0 Days, 1 Weeks, 2 Months = 30 days,
// 3 Years = 365 days). Text form "Days(30)" or "Days(0...365)" (IN / NI, inclusive); the time windows
// TODAY, WEEK, MONTH, YEAR and FUTURE are operators and take no value: in XML they are the element's
// content without an op attribute (<ctime>MONTH</ctime>).
class ZOT_SearchRuleTime : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleTime(uint32_t ruleType = ZOT_RULE_MTIME, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] uint32_t GetFirstValue() const { return m_firstValue; }
    void SetFirstValue(uint32_t value) { m_firstValue = value; }
    [[nodiscard]] uint32_t GetSecondValue() const { return m_secondValue; }
    void SetSecondValue(uint32_t value) { m_secondValue = value; }
    [[nodiscard]] uint32_t GetUnit() const { return m_unit; }
    void SetUnit(uint32_t unit) { m_unit = unit; }

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    int ImportXml(ZOT_XmlElement* element) override;
    void BuildValueText(std::string* text) const override;
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleTime(const ZOT_SearchRuleTime& other) = default;
    int IsOperatorInContent() const override { return 1; }

private:
    uint32_t m_firstValue = 0;
    uint32_t m_secondValue = 0;
    uint32_t m_unit = 0;
};
