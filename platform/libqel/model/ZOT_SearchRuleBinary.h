// ZOT_SearchRuleBinary: the binary pattern rule (type 12) — bytes in hex, searched in the file content.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// The pattern is hex text ("4D5A", blanks between bytes allowed); the position is the byte offset where
// EQ / NE expect it, ANY_POSITION for anywhere. XML form: child elements <pattern> and, when a
// position is set, <position>.
class ZOT_SearchRuleBinary : public ZOT_SearchRuleOp {
public:
    static constexpr uint32_t ANY_POSITION = 0xFFFFFFFF;
    static constexpr uint32_t MAX_PATTERN_BYTES = 1024;

    explicit ZOT_SearchRuleBinary(uint32_t ruleType = ZOT_RULE_BINARY, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] const char* GetPattern() const { return m_pattern; }
    int SetPattern(const char* hex);
    [[nodiscard]] uint32_t GetPosition() const { return m_position; }
    void SetPosition(uint32_t position) { m_position = position; }
    // The pattern's bytes; 0 when the hex text is malformed.
    int GetPatternBytes(std::string* bytes) const;

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    void BuildValueText(std::string* text) const override { *text = m_pattern; }
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleBinary(const ZOT_SearchRuleBinary& other) = default;
    int HasXmlChildren() const override { return 1; }
    int ImportChild(ZOT_XmlElement* child, std::string* why) override;
    int ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const override;

private:
    char m_pattern[4096] = {};
    uint32_t m_position = ANY_POSITION;
};
