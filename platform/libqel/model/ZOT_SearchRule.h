// ZOT_SearchRule: one file-matching rule of a search command, and the rule operator vocabulary.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/rules/ZOT_RuleProgramSlot.h"

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_Event;
class ZOT_FileTask;
class ZOT_SearchRuleList;
class ZOT_XmlElement;
class ZOT_XmlExporter;
struct tagZOT_SEARCH_RESULT;

// Operator codes; the numbering is fixed (stored in configurations and on the wire).
enum : uint32_t {
    ZOT_OP_EQ = 0,
    ZOT_OP_LT = 1,
    ZOT_OP_GT = 2,
    ZOT_OP_LE = 3,
    ZOT_OP_GE = 4,
    ZOT_OP_IN = 5,
    ZOT_OP_NI = 6,
    ZOT_OP_NE = 7,
    ZOT_OP_BW = 8,
    ZOT_OP_NB = 9,
    ZOT_OP_CS = 10,
    ZOT_OP_NC = 11,
    ZOT_OP_EW = 12,
    ZOT_OP_NS = 13,
    ZOT_OP_TODAY = 14,
    ZOT_OP_WEEK = 15,
    ZOT_OP_MONTH = 16,
    ZOT_OP_YEAR = 17,
    ZOT_OP_FUTURE = 18,
    ZOT_OP_REGEX = 19,
    ZOT_OP_WILDCARD = 20,
    ZOT_OP_EMPTY = 21,
    ZOT_OP_NOTEMPTY = 22,
    ZOT_OP_REGEX_FILE = 23,
    ZOT_OP_COUNT = 24,
};

// Keyword and caption of each operator, indexed by its code.
struct tagZOT_RULE_OPERATOR {
    const char* keyword;
    const char* caption;
};
inline constexpr tagZOT_RULE_OPERATOR ZOT_RULE_OPERATORS[ZOT_OP_COUNT] = {
    {"EQ", "Equals"},
    {"LT", "Less Than"},
    {"GT", "Greater Than"},
    {"LE", "Less or Equal"},
    {"GE", "Greater or Equal"},
    {"IN", "In Range"},
    {"NI", "Not In Range"},
    {"NE", "Not Equal"},
    {"BW", "Begins With"},
    {"NB", "Not Begin With"},
    {"CS", "Contains"},
    {"NC", "Not Contain"},
    {"EW", "Ends With"},
    {"NS", "Not End With"},
    {"TODAY", "Today"},
    {"WEEK", "During This Week"},
    {"MONTH", "During This Month"},
    {"YEAR", "During This Year"},
    {"FUTURE", "In Future"},
    {"REGEX", "RegEx"},
    {"WILDCARD", "Wildcard"},
    {"EMPTY", "Empty"},
    {"NOTEMPTY", "Not Empty"},
    {"REGEX_FILE", "RegEx File"},
};

// Bit of an operator in an operator set (the catalogue's per-type sets).
constexpr uint32_t ZOT_OpBit(uint32_t op) {
    return op < ZOT_OP_COUNT ? 1u << op : 0u;
}

// Error code kept for callers written before rule evaluation existed; evaluation errors are in
// ZOT_RuleError.h.
inline constexpr uint32_t ZOT_RULE_ERR_NOT_IMPLEMENTED = 0x52010001;

// Base of every rule. A rule belongs to the rule list that holds it (its parent); a list deletes its
// rules. Rules are duplicated with Clone (deep; the copy has no parent), never by sharing.
class ZOT_SearchRule : public ZOT_Object {
public:
    ZOT_SearchRule(uint32_t ruleType, QEL_ConfigUser* userOptions);
    ~ZOT_SearchRule() override;
    // The valid flag of the root object stays reachable beside the rule's own IsValid(message).
    using ZOT_Object::IsValid;

    // Human-readable description ("File Size Greater or Equal 0 Bytes"); 0 when it did not fit.
    virtual int BuildDescription(char* text, uint32_t capacity);
    // Compact form: XML element name, operator keyword and value text ("size GE Bytes(0)").
    virtual int BuildRuleDescriptor(char* text, uint32_t capacity);
    // Id path from the top list down to this rule, ids joined by '.' ("0.2.5"). 0 when the buffer is too
    // small (*error ERANGE; the buffer then holds "") or the argument is invalid.
    virtual int BuildFullId(char* text, uint32_t capacity, uint32_t* error);
    // Finds the rule whose full id is idText, component `level` of which names this rule (0 when called
    // on the top list with a full id). 1 and *rule when found; 0 and *rule untouched otherwise.
    virtual int GetRuleById(const char* idText, uint32_t level, ZOT_SearchRule** rule);
    // Prepares the rule for a search with the product configuration, user options and parameters.
    virtual int Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params);
    // Sets the rule's value from its value text: the element content of the XML form.
    virtual int Init(const char* valueText);
    // Writes every field into obj / reads them back (the rule type must match).
    virtual int Serialize(ZOT_ConfigObj* obj);
    virtual int Deserialize(ZOT_ConfigObj* obj);
    virtual int ImportXml(ZOT_XmlElement* element);
    virtual int ExportXml(uint32_t level, ZOT_XmlExporter* exporter) = 0;
    // Evaluates the rule against one file: 1 with result->matchWord 1 (match) or 0 (and, on request in
    // flags, the deciding rule and its data: tagZOT_SEARCH_RESULT); 0 with *error (ZOT_RuleError.h) when
    // the rule cannot be used or the file cannot be decided. The rule is prepared by Init (once per
    // search) or on first use.
    virtual int DoProcess(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, tagZOT_SEARCH_RESULT* result,
                          uint32_t* error) = 0;
    // The facts (ZOT_FILE_INFO_* bits) the rule needs; sets *flags and returns 1.
    virtual int GetFileInfoFlags(uint32_t* flags) = 0;
    // 1 when the rule can be used; otherwise 0 and a message saying why.
    virtual int IsValid(char* message, uint32_t capacity) = 0;
    // 1 when the rule decides on facts of the file's directory alone (path, directory name), so one
    // decision serves every file of a directory.
    virtual int IsForDirsOnly() = 0;

    // A deep copy of the rule (a list with copies of its rules); the copy has no parent. Null when memory
    // runs out.
    [[nodiscard]] virtual ZOT_SearchRule* Clone() const = 0;
    // The rule's operator, or 0xFFFFFFFF for rules without one (rule lists).
    [[nodiscard]] virtual uint32_t GetRuleOperator() const { return 0xFFFFFFFF; }
    // 0 for rules without an operator; any code is stored (IsValid judges it).
    virtual int SetRuleOperator(uint32_t op) {
        (void)op;
        return 0;
    }

    // ---- Vocabulary --------------------------------------------------------------------------------
    // 1 for the negating operators 6, 7, 9, 11 and 13 (not for 22 "NOTEMPTY").
    static int IsNotOperator(uint32_t op) {
        return (op >= ZOT_OP_NI && op <= ZOT_OP_NE) || op == ZOT_OP_NB || op == ZOT_OP_NC || op == ZOT_OP_NS;
    }
    // Caption / keyword of an operator; "" above 23.
    static const char* GetOpDescriptor(uint32_t op) {
        return op < ZOT_OP_COUNT ? ZOT_RULE_OPERATORS[op].caption : "";
    }
    static const char* GetOpDescriptorEx(uint32_t op) {
        return op < ZOT_OP_COUNT ? ZOT_RULE_OPERATORS[op].keyword : "";
    }
    // Code of an operator keyword (exact, case-sensitive), or 0xFFFFFFFF.
    static uint32_t FindOperator(const char* keyword);

    // ---- Fields --------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetRuleId() const { return m_ruleId; }
    void SetRuleId(uint32_t id) { m_ruleId = id; }
    [[nodiscard]] uint32_t GetRuleType() const { return m_ruleType; }
    void SetRuleType(uint32_t type) { m_ruleType = type; }
    [[nodiscard]] const char* GetRuleName() const { return m_ruleName; }
    // Bounded copy; 0 when the name was cut to 63 bytes.
    int SetRuleName(const char* name);
    [[nodiscard]] ZOT_SearchRuleList* GetParent() const { return m_parent; }
    void SetParent(ZOT_SearchRuleList* parent) { m_parent = parent; }
    [[nodiscard]] QEL_ConfigUser* GetUserOptions() const { return m_userOptions; }

    // Caption of the rule type from the catalogue ("File Size"), "Rule" for unknown types.
    [[nodiscard]] const char* GetRuleTypeCaption() const;

protected:
    ZOT_SearchRule(const ZOT_SearchRule& other);
    ZOT_SearchRule& operator=(const ZOT_SearchRule&) = delete;

    // Writes the name attribute (when the rule has a name) for ExportXml: " name='...'" or "".
    void BuildNameAttribute(char* text, uint32_t capacity) const;

    uint32_t m_ruleId = 0;
    uint32_t m_ruleType;
    char m_ruleName[64] = {};
    ZOT_SearchRuleList* m_parent = nullptr;
    QEL_ConfigUser* m_userOptions;
    ZOT_RuleProgramSlot m_program; // the rule prepared for evaluation
};
