// ZOT_SearchRuleExif: the tag value rule (type 18) — the value of one EXIF tag of an image file.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// The tag is named as EXIF names it ("Model", "DateTimeOriginal"); the value is compared as text (or as
// a number by LT, GT, LE, GE). XML form: child elements <tag> and <value>.
class ZOT_SearchRuleExif : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleExif(uint32_t ruleType = ZOT_RULE_EXIF, QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] const char* GetTagName() const { return m_tag; }
    [[nodiscard]] const char* GetTagValue() const { return m_value; }
    int SetTagName(const char* tag);
    int SetTagValue(const char* value);

    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    // The value text is the tag value.
    void BuildValueText(std::string* text) const override { *text = m_value; }
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleExif(const ZOT_SearchRuleExif& other) = default;
    int HasXmlChildren() const override { return 1; }
    int ImportChild(ZOT_XmlElement* child, std::string* why) override;
    int ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const override;

private:
    char m_tag[260] = {};
    char m_value[4096] = {};
};
