// ZOT_SearchRuleDate: the date rules (types 15, 16, 17: last access, creation, modification date).
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// Dates are held as "YYYY/MM/DD" texts; a 0 part means "any" (2016/03/00 is any day of March 2016).
// XML form: "YYYY:MM:DD", two of them joined by "..." for IN / NI; both separators are read. A single
// date under IN / NI is the range of that one day.
class ZOT_SearchRuleDate : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleDate(uint32_t ruleType = ZOT_RULE_MDATE, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] const char* GetDate() const { return m_firstDate; }
    [[nodiscard]] const char* GetSecondDate() const { return m_secondDate; }
    // Bounded copies of the texts as given; IsValid checks them.
    int SetDate(const char* date);
    int SetSecondDate(const char* date);
    // Sets a date from its parts ("%.4u/%.2u/%.2u").
    void SetDate(uint32_t year, uint32_t month, uint32_t day);

    // Reads "YYYY/MM/DD" or "YYYY:MM:DD" (year up to 9999, month 0-12, day 0-31); 0 when malformed.
    static int ParseDate(const char* text, uint32_t* year, uint32_t* month, uint32_t* day);

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override;
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleDate(const ZOT_SearchRuleDate& other) = default;

private:
    char m_firstDate[64] = {};
    char m_secondDate[64] = {};
};
