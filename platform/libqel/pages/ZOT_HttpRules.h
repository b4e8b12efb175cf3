// ZOT_HttpRules: the rule widgets of the web pages — rule rows, the rule form with its operator and unit
// options, reading the posted values back into a rule, and the category, attribute and tag pickers.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>
#include <utility>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_HttpPage;
class ZOT_HttpServer;
class ZOT_SearchRule;
class ZOT_SearchRuleList;
struct tagZOT_HTTP_WEB_DATA;

// Built for one request and dropped at its end; every pointer is borrowed. The operators a type offers
// come from the rule catalogue (ZOT_SearchRuleFactory), so the form and the engine never disagree.
//
// Value fields: with flag 0 the form posts `rule_value`, `second_value` and `rule_units`; with flag 1
// (several rules on one form) `rule_value_N`, `second_value_N` and `rule_units_N`, N being the rule's id.
// What they hold per type: size and time rules a number, the range's end and the unit; date rules a
// "YYYY/MM/DD" date and the range's end; the binary pattern its hex text and the byte position (empty:
// anywhere); every other type the value's text form (ZOT_SearchRuleOp::BuildValueText), which its own
// parser reads back.
//
// Text that reaches a page is escaped here; the rules, their lists and the command name are the
// caller's, who guards them for the call.
class ZOT_HttpRules : public ZOT_Object {
public:
    ZOT_HttpRules(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                  ZOT_HttpServer* server, uint32_t flag);
    ZOT_HttpRules(const ZOT_HttpRules& other);
    ZOT_HttpRules& operator=(const ZOT_HttpRules&) = delete;
    ~ZOT_HttpRules() override;
    void Destroy() override { delete this; }

    // ---- How the form presents a rule type -----------------------------------------------------------
    static const char* GetRuleValueDescription(uint32_t ruleType);
    static const char* GetRuleIcon(uint32_t ruleType);
    static const char* GetSecondValueDescription(uint32_t ruleType);
    static const char* GetValueEntryStyle(uint32_t ruleType);
    static const char* GetSelectValueStyle(uint32_t ruleType);
    static const char* GetValueRowStyle(uint32_t ruleType, uint32_t op);
    static const char* GetUnitsRowStyle(uint32_t ruleType, uint32_t op);
    static const char* GetSecondValueStyle(uint32_t ruleType, uint32_t op);
    // 1 for the types the rule form offers in its type list (the catalogue without reserved types and
    // without the second numbers of the name and directory name rules).
    static int IsOfferedRuleType(uint32_t ruleType);

    // ---- Pages ---------------------------------------------------------------------------------------
    // One table row per rule of list, with links to edit_command_rule and delete_command_rule (and, for
    // nested lists, edit_command_rules). flag 0: the command's own list; 1: a nested list. 0 when the page
    // refused text.
    int ShowRuleList(ZOT_HttpPage* page, ZOT_SearchRuleList* list, const char* sessionId, uint32_t commandId,
                     uint32_t flag);
    // The rows of the rule form: `rule_type`, `rule_operator`, the value rows, and the picker buttons that
    // set `submit_mode`. typed (optional): fields this form posted (flag 0), whose value, second value and
    // units are shown instead of the rule's (a value that was refused comes back as it was typed). 0 when
    // the page refused text.
    int ShowRule(ZOT_HttpPage* page, ZOT_SearchRule* rule, ZOT_ConfigObj* typed = nullptr);
    // The <option>s of the operators the rule's type accepts, the rule's own selected (an operator the type
    // does not list is offered too, so that saving keeps it).
    int ShowRuleOperator(ZOT_HttpPage* page, ZOT_SearchRule* rule);
    // The <option>s of the units of size and time rules, the rule's own selected; nothing for other types.
    int ShowRuleValueUnits(ZOT_HttpPage* page, ZOT_SearchRule* rule);

    // ---- Values --------------------------------------------------------------------------------------
    // What the value fields show for the rule (the class comment); 1, or 0 for a rule without value.
    static int GetRuleValue(ZOT_SearchRule* rule, std::string* value, std::string* secondValue,
                            uint32_t* units);
    // 1 when the rule took the operator (any code the rule stores; the rule's IsValid judges it).
    int SetRuleOperator(ZOT_SearchRule* rule, uint32_t op);
    // Reads the value fields of the form into the rule. 0 with the refusal written on the page (an error
    // message) when they do not make a value of the rule's type; the rule then keeps its former value.
    int SetRuleValue(ZOT_HttpPage* page, ZOT_SearchRule* rule, ZOT_ConfigObj* fields, uint32_t flag);

    // ---- Pickers: GET writes the selection page, POST (form token checked) stores the choice in the rule
    // and leads back to the rule form. The rule and the command name are those of the command commandId.
    int RuleSelectCategory(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t commandId,
                           const char* commandName);
    int RuleSelectAttributes(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t commandId,
                             const char* commandName);
    int RuleSelectExifTag(tagZOT_HTTP_WEB_DATA* webData, ZOT_SearchRule* rule, uint32_t commandId,
                          const char* commandName);
    // The categories of a classification plug-in as XML for categories.js: without `plugin` the plug-ins
    // (<plugin name=.../>), with `plugin` its top groups, with `plugin` and `group` (a '/'-joined group
    // path) that group's child groups and classes. 1, or 0 when the reply could not be built.
    int PluginGetCategories(tagZOT_HTTP_WEB_DATA* webData);
    // Hidden fields (HTML) that the pickers' forms carry after the token, so that their posts reach the
    // page's own checks.
    void SetFormFields(std::string html) { m_formFields = std::move(html); }

    [[nodiscard]] uint32_t GetFlag() const { return m_flag; }

private:
    // The <option>s of the units of a size or time type, current selected; nothing for other types.
    static int ShowUnitOptions(ZOT_HttpPage* page, uint32_t ruleType, uint32_t current);
    // The URL parameters that lead back to the rule's form: "cid=..&pid=..&rid=..".
    static std::string BuildRuleParams(ZOT_SearchRule* rule, uint32_t commandId);
    // Opens a picker page with the header; 0 when the page could not be opened.
    int OpenPickerPage(tagZOT_HTTP_WEB_DATA* webData, const char* title, const char* commandName);
    // Form token of a POST; 0 with the message on the page.
    int CheckToken(tagZOT_HTTP_WEB_DATA* webData);
    std::string BuildToken(tagZOT_HTTP_WEB_DATA* webData);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    ZOT_HttpServer* m_server;
    uint32_t m_flag;
    std::string m_formFields;
};
