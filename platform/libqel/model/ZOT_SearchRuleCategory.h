// ZOT_SearchRuleCategory: the file category rule (type 14) — a category of a classification plug-in.
#pragma once

#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

// The plug-in's name, the category group, the class inside it (empty for a whole group) and the
// display name. XML form: child elements <plugin>, <group>, <class> (when set) and <display>.
class ZOT_SearchRuleCategory : public ZOT_SearchRuleOp {
public:
    explicit ZOT_SearchRuleCategory(uint32_t ruleType = ZOT_RULE_CATEGORY,
                                    QEL_ConfigUser* userOptions = nullptr)
        : ZOT_SearchRuleOp(ruleType, userOptions) {}

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    [[nodiscard]] const char* GetPluginName() const { return m_plugin; }
    [[nodiscard]] const char* GetGroupName() const { return m_group; }
    [[nodiscard]] const char* GetClassName() const { return m_class; }
    [[nodiscard]] const char* GetDisplayName() const { return m_display; }
    // Bounded copies; 0 when a text was cut to 259 bytes.
    int SetPluginName(const char* text);
    int SetGroupName(const char* text);
    int SetClassName(const char* text);
    int SetDisplayName(const char* text);

    // The name, and whatever the plug-in's rule-decided classes read (a size, a time, ...).
    int GetFileInfoFlags(uint32_t* flags) override;
    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    // The value text is the display name.
    void BuildValueText(std::string* text) const override { *text = m_display; }
    int SetValueText(const char* text, std::string* why) override;
    void BuildValueDescription(std::string* text) const override;
    int ValidateValue(std::string* why) const override;

protected:
    ZOT_SearchRuleCategory(const ZOT_SearchRuleCategory& other) = default;
    int HasXmlChildren() const override { return 1; }
    int ImportChild(ZOT_XmlElement* child, std::string* why) override;
    int ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const override;

private:
    struct Part;
    static const Part PARTS[4];

    char m_plugin[260] = {};
    char m_group[260] = {};
    char m_class[260] = {};
    char m_display[260] = {};
};
