// ZOT_SearchRuleList: an ordered list of rules combined by a rule logic; itself a rule (type 0), so
// lists nest to any depth.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/model/ZOT_SearchRule.h"

#include <cstdint>
#include <string>

class ZOT_SearchRuleFactory;

// Rule logic codes.
enum : uint32_t {
    ZOT_LOGIC_OR = 0,  // match any rule
    ZOT_LOGIC_AND = 1, // match all rules
    ZOT_LOGIC_XOR = 2, // match one rule only
    ZOT_LOGIC_NOR = 3, // exclude files that match any rule
    ZOT_LOGIC_NOT = 4, // exclude files that match all rules
    ZOT_LOGIC_COUNT = 5,
};

// Keyword and meaning shown to users of each rule logic, indexed by its code.
struct tagZOT_RULE_LOGIC {
    const char* keyword;
    const char* caption;
};
inline constexpr tagZOT_RULE_LOGIC ZOT_RULE_LOGICS[ZOT_LOGIC_COUNT] = {
    {"OR", "Match Any Rule"},
    {"AND", "Match All Rules"},
    {"XOR", "Match One Rule Only"},
    {"NOR", "Exclude Files That Match Any Rule"},
    {"NOT", "Exclude Files That Match All Rules"},
};

// Ownership: the list owns its rules (each item's data; item id = the rule's id) and deletes them with
// itself; DeleteRule, ReplaceRule and ClearAll delete the rules they take out. A rule's parent is the
// list that holds it. Rule ids are unique within a list. Copies are deep (SetContent, Clone); copy
// construction and assignment are deleted. Not thread-safe: the owner of a shared list guards it.
class ZOT_SearchRuleList : public ZOT_SearchRule {
public:
    explicit ZOT_SearchRuleList(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_SearchRuleList() override;
    ZOT_SearchRuleList(const ZOT_SearchRuleList&) = delete;
    ZOT_SearchRuleList& operator=(const ZOT_SearchRuleList&) = delete;

    // "Match All Rules (AND), 3 rules".
    int BuildDescription(char* text, uint32_t capacity) override;
    // "rules AND 3".
    int BuildRuleDescriptor(char* text, uint32_t capacity) override;
    // Searches the nesting: component `level` of idText must be this list's id; further components name
    // rules of this list and of its nested lists. "0" on the top list (id 0) finds the list itself.
    int GetRuleById(const char* idText, uint32_t level, ZOT_SearchRule** rule) override;
    using ZOT_SearchRule::Init; // the value-text form stays visible beside the override below
    // Prepares every rule; 0 (logged) when a rule cannot be used.
    int Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) override;
    int Serialize(ZOT_ConfigObj* obj) override;
    // Replaces the list's content by the rules described in obj (nested lists included); on failure the
    // list is left as it was.
    int Deserialize(ZOT_ConfigObj* obj) override;
    // Replaces the list's content by the rules of a <rules> element (a factory on the list's user options
    // is made for the call).
    int ImportXml(ZOT_XmlElement* element) override;
    int ExportXml(uint32_t level, ZOT_XmlExporter* exporter) override;
    // Evaluates the list (see ZOT_SearchRule::DoProcess and ZOT_RuleProgram for the rule logic).
    int DoProcess(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, tagZOT_SEARCH_RESULT* result,
                  uint32_t* error) override;
    // The union of the member rules' flags.
    int GetFileInfoFlags(uint32_t* flags) override;
    // A valid logic, at least one rule, and every member valid (the message of the first invalid member,
    // preceded by its full id).
    int IsValid(char* message, uint32_t capacity) override;
    // Why a command holding this list is not stored: the first attribute rule of the nesting that names an
    // attribute no file can have ("Rule 0.1: No file found here has the attribute Archive: ..."). Empty
    // when none does. Unlike IsValid it lets a list being built stay empty or unfinished.
    [[nodiscard]] std::string FindStoreRefusal();
    // 1 when the list holds rules and every one is decided by the directory alone.
    int IsForDirsOnly() override;
    // Replaces the list's content by the rules of a <rules> element, made through factory. On failure
    // (logged with the element's line) the list is left as it was.
    int ImportXml(ZOT_XmlElement* element, ZOT_SearchRuleFactory* factory);
    // Why this thread's last ImportXml of a list failed ("line 3: <rules>: unknown rule logic 'XOR'");
    // empty when it did not fail or a rule of it said why in the log only.
    [[nodiscard]] static std::string GetLastImportError();
    // Nonzero when the file matches the list; 0 when it does not or cannot be decided (*error then says
    // why, else 0). flags as DoProcess takes them.
    int Evaluate(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, uint32_t* error);
    // Init followed by IsValid with its message (flags 0). flags 1-22 first replace the content by that
    // analysis filter's rules (QEL_AnalysisFilterRules) and give the filter's label in message.
    int InitEx(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params, uint32_t flags,
               char* message, uint32_t capacity);

    [[nodiscard]] ZOT_SearchRule* Clone() const override;

    // ---- Rules -------------------------------------------------------------------------------------------
    // Creates a rule of the type through the factory and links it at position (0-based; 0xFFFFFFFF appends)
    // with id (0xFFFFFFFF takes the list's next id). *rule (optional) receives it, still owned by the
    // list. 0 (logged) for an unknown type, a position beyond the end or an id already in the list.
    int AddRule(ZOT_SearchRuleFactory* factory, uint32_t ruleType, ZOT_SearchRule** rule, uint32_t position,
                uint32_t id);
    // Links an existing rule (taken over on success) the same way.
    int InsertRule(ZOT_SearchRule* rule, uint32_t position, uint32_t id);
    // Unlinks and deletes the rule with the id; 0 when none.
    int DeleteRule(uint32_t id);
    // Unlinks the rule with the id and hands it to the caller; null when none.
    [[nodiscard]] ZOT_SearchRule* RemoveRule(uint32_t id);
    // Replaces the rule with the id by a new rule of newType at the same position and with the same id;
    // the old rule is deleted. *rule (optional) receives the new one.
    int ReplaceRule(ZOT_SearchRuleFactory* factory, uint32_t id, uint32_t newType, ZOT_SearchRule** rule);
    // Deletes every rule; the next id returns to 0.
    int ClearAll();
    // Makes this list an independent copy of source: logic, match-required flag, list word, name and deep
    // copies of every rule with their ids (this list's own id and parent stay). 0 when memory runs out,
    // leaving this list empty; copying a list into itself or into one of its own nested lists is refused.
    int SetContent(const ZOT_SearchRuleList* source);

    // The first rule with the id, stored in *rule; 0 (and *rule untouched) when none.
    int GetRule(uint32_t id, ZOT_SearchRule** rule) const {
        ZOT_SearchRule* found = nullptr;
        if (!m_rules.GetItem(id, &found)) return 0;
        if (rule) *rule = found;
        return 1;
    }
    [[nodiscard]] ZOT_List<ZOT_SearchRule*>* GetRuleList() { return &m_rules; }
    [[nodiscard]] const ZOT_List<ZOT_SearchRule*>* GetRuleList() const { return &m_rules; }
    [[nodiscard]] uint32_t GetRuleCount() const { return m_rules.Count(); }

    [[nodiscard]] int GetMatchRequired() const { return m_matchRequired; }
    void SetMatchRequired(int required) { m_matchRequired = required; }
    [[nodiscard]] uint32_t GetRuleLogic() const { return m_ruleLogic; }
    void SetRuleLogic(uint32_t logic) { m_ruleLogic = logic; }
    // Keyword of the rule logic; "OR" for any code outside 0-4.
    [[nodiscard]] const char* GetRuleLogicDescr() const {
        return m_ruleLogic < ZOT_LOGIC_COUNT ? ZOT_RULE_LOGICS[m_ruleLogic].keyword : "OR";
    }
    // Code of a logic keyword (exact), or 0xFFFFFFFF.
    static uint32_t FindRuleLogic(const char* keyword);
    [[nodiscard]] uint32_t GetListWord() const { return m_listWord; }
    void SetListWord(uint32_t word) { m_listWord = word; }

    // Nesting depth below this list: 0 without nested lists.
    [[nodiscard]] uint32_t GetNestingDepth() const;
    // 1 when the XML form must name the rule's id: importing a rule list hands out ids in order, so only
    // ids that differ from what the import would give are written.
    [[nodiscard]] int IsXmlIdExplicit(const ZOT_SearchRule* rule) const;

    // Deepest nesting that Deserialize and ImportXml accept.
    static constexpr uint32_t MAX_NESTING = 32;

private:
    // Builds the rules of obj / element into this (empty) list; depth counts the nesting.
    int DeserializeRules(ZOT_ConfigObj* obj, ZOT_SearchRuleFactory* factory, uint32_t depth);
    int ImportRules(ZOT_XmlElement* element, ZOT_SearchRuleFactory* factory, uint32_t depth);
    void TakeContent(ZOT_SearchRuleList* source);

    // The rules, looked up by id through a hash once the list is long enough for a walk to matter (a
    // filter of one rule per category holds tens of thousands).
    class RuleItems : public ZOT_List<ZOT_SearchRule*> {
    public:
        using ZOT_List<ZOT_SearchRule*>::IndexItems;
    };
    static constexpr uint32_t INDEXED_FROM = 16;

    int m_matchRequired = 0;
    uint32_t m_ruleLogic = ZOT_LOGIC_OR;
    uint32_t m_listWord = 0;
    RuleItems m_rules;
};
