// ZOT_SearchRuleOp: base of the concrete rules — an operator, a value, and their text and XML forms.
#pragma once

#include "libqel/model/ZOT_SearchRule.h"

#include <string>

struct tagZOT_SEARCH_RULE_FACTORY;

// Every concrete rule holds one operator and a value whose text form ("Bytes(0...1024)", "Days(30)",
// "*.txt") is the content of its XML element and the value part of its descriptor. The catalogue entry of
// the rule type decides which operators are accepted, which facts the rule needs and whether it is
// decided per directory. Subclasses give the value: its text form both ways, its description and its
// check; rules whose XML form has child elements (category, binary pattern, EXIF tag) also override the
// child element hooks.
class ZOT_SearchRuleOp : public ZOT_SearchRule {
public:
    ZOT_SearchRuleOp(uint32_t ruleType, QEL_ConfigUser* userOptions);

    [[nodiscard]] uint32_t GetRuleOperator() const override { return m_operator; }
    int SetRuleOperator(uint32_t op) override {
        m_operator = op;
        return 1;
    }

    int BuildDescription(char* text, uint32_t capacity) override;
    int BuildRuleDescriptor(char* text, uint32_t capacity) override;
    // Checks the rule (IsValid) and logs the reason when it cannot be used.
    int Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) override;
    // Sets the value from its text form; 0 (logged, value unchanged) when the text is malformed.
    int Init(const char* valueText) override;
    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;
    int ImportXml(ZOT_XmlElement* element) override;
    int ExportXml(uint32_t level, ZOT_XmlExporter* exporter) override;
    int DoProcess(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, tagZOT_SEARCH_RESULT* result,
                  uint32_t* error) override;
    int GetFileInfoFlags(uint32_t* flags) override;
    int IsValid(char* message, uint32_t capacity) override;
    int IsForDirsOnly() override;

    // The catalogue entry of the rule's type (null for a type outside the catalogue).
    [[nodiscard]] const tagZOT_SEARCH_RULE_FACTORY* GetTypeInfo() const;
    // 1 for the operators that compare no value: EMPTY, NOTEMPTY and the time windows TODAY-FUTURE.
    static int IsValuelessOperator(uint32_t op);

    // ---- Value hooks ---------------------------------------------------------------------------------
    // The value's text form (the element content); the empty text for values carried by child elements.
    virtual void BuildValueText(std::string* text) const = 0;
    // Parses the text form; 0 with the reason in *why when it is malformed (the value is then unchanged).
    virtual int SetValueText(const char* text, std::string* why) = 0;
    // How the value reads in a description; the text form unless a subclass says better.
    virtual void BuildValueDescription(std::string* text) const { BuildValueText(text); }
    // Checks the value for the current operator; 0 with the reason in *why.
    virtual int ValidateValue(std::string* why) const = 0;

protected:
    ZOT_SearchRuleOp(const ZOT_SearchRuleOp& other) = default;

    // Child elements of the XML form: names accepted by ImportChild and written by ExportChildren.
    // The default has none (the value is the element's content).
    virtual int HasXmlChildren() const { return 0; }
    virtual int ImportChild(ZOT_XmlElement* child, std::string* why) {
        (void)child;
        *why = "unexpected child element";
        return 0;
    }
    virtual int ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const {
        (void)level;
        (void)exporter;
        return 1;
    }
    // 1 when the operator is written as the element content instead of the op attribute (the time
    // windows of time rules: <ctime>MONTH</ctime>).
    virtual int IsOperatorInContent() const { return 0; }
    // Attribute names the element may carry besides op, name, id and type.
    virtual int IsExtraAttribute(const char* name) const {
        (void)name;
        return 0;
    }

    // 1 when pattern compiles as a regular expression (UTF-8, invalid UTF-8 in subjects tolerated);
    // otherwise 0 and the compiler's reason in *why.
    static int CheckRegexSyntax(const char* pattern, std::string* why);

    // Logs a refused element: "<Class>::ImportXml: line N: <element>: reason".
    static int ImportFailed(const ZOT_XmlElement* element, const std::string& why);

    uint32_t m_operator;
};
