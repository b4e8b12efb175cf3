// ZOT_SearchRuleSize: the file size rule (type 7) — sizes in bytes, shown in a 1024-based unit.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// Values are byte counts; the unit (0 Bytes, 1 KBytes, 2 MBytes, 3 GBytes) is how users wrote them and
// how they are written back. Text form: "KBytes(1)", or "Bytes(0...1024)" for IN / NI (inclusive).
class ZOT_SearchRuleSize : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleSize(uint32_t ruleType = ZOT_RULE_SIZE, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] uint64_t GetFirstValue() const { return m_firstValue; }
    void SetFirstValue(uint64_t bytes) { m_firstValue = bytes; }
    [[nodiscard]] uint64_t GetSecondValue() const { return m_secondValue; }
    void SetSecondValue(uint64_t bytes) { m_secondValue = bytes; }
    [[nodiscard]] uint32_t GetUnit() const { return m_unit; }
    void SetUnit(uint32_t unit) { m_unit = unit; }

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override;
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleSize(const ZOT_SearchRuleSize& other) = default;

private:
    uint64_t m_firstValue = 0;
    uint64_t m_secondValue = 0;
    uint32_t m_unit = 0;
};
