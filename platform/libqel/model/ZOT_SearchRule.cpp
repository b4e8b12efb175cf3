/*
 * Holds what a rule has whatever its kind: id, type, name, parent link and user options, with
 * their storage. The parent links form a tree: BuildFullId climbs it to write an id path, and
 * GetRuleById matches such a path from the top down. Captions and XML names are looked up by type
 * in the rule factory. Evaluating, exporting and cloning are left to the derived rules.
 */
#include "libqel/model/ZOT_SearchRule.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/xml/ZOT_XmlElement.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

ZOT_SearchRule::ZOT_SearchRule(uint32_t ruleType, QEL_ConfigUser* userOptions)
    : m_ruleType(ruleType), m_userOptions(userOptions) {}

// The copy starts without a parent, since a rule belongs to the list that holds it, and with a
// fresh m_program, which is not carried over from other.
ZOT_SearchRule::ZOT_SearchRule(const ZOT_SearchRule& other)
    : ZOT_Object(other), m_ruleId(other.m_ruleId), m_ruleType(other.m_ruleType), m_parent(nullptr),
      m_userOptions(other.m_userOptions) {
    memcpy(m_ruleName, other.m_ruleName, sizeof(m_ruleName));
}

ZOT_SearchRule::~ZOT_SearchRule() = default;

uint32_t ZOT_SearchRule::FindOperator(const char* keyword) {
    if (!keyword) return 0xFFFFFFFF;
    // The index is the operator code returned, so the table must stay in code order: "GE" sits at
    // 4, which is ZOT_OP_GE.
    for (uint32_t op = 0; op < ZOT_OP_COUNT; ++op)
        if (strcmp(ZOT_RULE_OPERATORS[op].keyword, keyword) == 0) return op;
    return 0xFFFFFFFF;
}

int ZOT_SearchRule::SetRuleName(const char* name) {
    return QEL_CopyText(m_ruleName, sizeof(m_ruleName), name);
}

const char* ZOT_SearchRule::GetRuleTypeCaption() const {
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(m_ruleType);
    return entry ? entry->caption : "Rule";
}

int ZOT_SearchRule::BuildDescription(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    return QEL_CopyText(text, capacity, GetRuleTypeCaption());
}

int ZOT_SearchRule::BuildRuleDescriptor(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(m_ruleType);
    return QEL_CopyText(text, capacity, entry ? entry->xmlName : QEL_XML_RULE_OTHER);
}

int ZOT_SearchRule::BuildFullId(char* text, uint32_t capacity, uint32_t* error) {
    if (!text || capacity == 0) {
        if (error) *error = EINVAL;
        return 0;
    }
    // The walk goes from this rule up to the top, so the ids are written in reverse: 5, 2, 0
    // become "0.2.5".
    std::vector<uint32_t> ids;
    for (const ZOT_SearchRule* rule = this; rule; rule = rule->m_parent)
        ids.push_back(rule->m_ruleId);
    std::string full;
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (!full.empty()) full += '.';
        full += std::to_string(*it);
    }
    // The terminator needs a byte too: "0.2.5" takes a capacity of at least 6.
    if (full.size() >= capacity) {
        text[0] = 0;
        if (error) *error = ERANGE;
        return 0;
    }
    memcpy(text, full.c_str(), full.size() + 1);
    return 1;
}

int ZOT_SearchRule::GetRuleById(const char* idText, uint32_t level, ZOT_SearchRule** rule) {
    std::vector<uint32_t> ids;
    if (!QEL_SplitFullId(idText, &ids) || level >= ids.size()) return 0;
    // This version is for a rule that holds no others, so its id must be the last component: for
    // "0.2.5", id 5 matches at level 2, but id 2 at level 1 does not.
    if (level + 1 != ids.size() || ids[level] != m_ruleId) return 0;
    if (rule) *rule = this;
    return 1;
}

int ZOT_SearchRule::Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) {
    (void)config;
    (void)params;
    if (userOptions) m_userOptions = userOptions;
    return 1;
}

int ZOT_SearchRule::Init(const char* valueText) {
    (void)valueText;
    // The base has no value to set, so it refuses; a rule with a value text has to override this.
    return 0;
}

int ZOT_SearchRule::Serialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    return obj->AddField("RuleId", m_ruleId) && obj->AddField("RuleType", m_ruleType) &&
           obj->AddField("RuleName", m_ruleName);
}

int ZOT_SearchRule::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    uint32_t type = m_ruleType;
    if (!QEL_ReadField(obj, "RuleType", &type) || type != m_ruleType) {
        ZOT_REPORT(5, "ZOT_SearchRule::Deserialize: rule type mismatch (%" PRIu32 ")", m_ruleType);
        return 0;
    }
    // Read into locals first, so a failed field leaves the id and name as they were.
    uint32_t id = m_ruleId;
    char name[64];
    QEL_CopyText(name, sizeof(name), m_ruleName);
    if (!QEL_ReadField(obj, "RuleId", &id) || !QEL_ReadField(obj, "RuleName", name, sizeof(name))) return 0;
    m_ruleId = id;
    memcpy(m_ruleName, name, sizeof(m_ruleName));
    return 1;
}

int ZOT_SearchRule::ImportXml(ZOT_XmlElement* element) {
    if (!element) return 0;
    // A missing name attribute is no error and leaves the current name.
    const char* name = element->GetProperty(QEL_XML_ATTR_NAME);
    if (name && !SetRuleName(name)) {
        ZOT_REPORT(5, "ZOT_SearchRule::ImportXml: line %" PRIu32 ": rule name longer than 63 bytes",
                   element->GetLine());
        return 0;
    }
    return 1;
}
