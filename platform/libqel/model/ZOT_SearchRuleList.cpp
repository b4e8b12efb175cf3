/*
 * Holds an ordered set of rules that it owns, joined by one rule logic; a rule may itself be a
 * list, so a search is a tree. Rules enter through InsertRule, which settles the id and the parent
 * link. Loading from a config object or from XML first builds a separate list and moves its rules
 * over with TakeContent when the whole input was good. Init on the top list compiles the tree into
 * m_program, and DoProcess and Evaluate hand their work to that program.
 */
#include "libqel/model/ZOT_SearchRuleList.h"

#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/gui/QEL_AnalysisFilters.h"
#include "libqel/model/QEL_AnalysisFilterRules.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Destroys a rule that is not (or no longer) in a list.
struct RuleDeleter {
    // Rules end through Destroy, not delete, so unique_ptr needs this deleter.
    void operator()(ZOT_SearchRule* rule) const {
        if (rule) rule->Destroy();
    }
};
using RulePtr = std::unique_ptr<ZOT_SearchRule, RuleDeleter>;

// The reason of this thread's last failed import, for the caller to show its user.
thread_local std::string t_importError;

int ImportError(const ZOT_XmlElement* element, const std::string& why) {
    const std::string text = "line " + std::to_string(element ? element->GetLine() : 0) + ": <" +
                             (element && element->GetName() ? element->GetName() : "") + ">: " + why;
    ZOT_REPORT(5, "ZOT_SearchRuleList::ImportXml: %s", text.c_str());
    if (t_importError.empty()) t_importError = text;
    return 0;
}

// A decimal attribute; 1 and *value when absent (value untouched) or well-formed.
int ReadNumberAttribute(const ZOT_XmlElement* element, const char* name, uint32_t* value, int* present) {
    const char* text = element->GetProperty(name);
    *present = text != nullptr;
    if (!text) return 1;
    uint64_t number = 0;
    // The limit makes the cast below lossless: 4294967295 is accepted, 4294967296 is an error.
    if (!QEL_ParseDecimal(text, UINT32_MAX, &number))
        return ImportError(element, std::string("invalid ") + name + " '" + text + "'");
    *value = static_cast<uint32_t>(number);
    return 1;
}

} // namespace

ZOT_SearchRuleList::ZOT_SearchRuleList(QEL_ConfigUser* userOptions)
    : ZOT_SearchRule(ZOT_RULE_LIST, userOptions) {}

ZOT_SearchRuleList::~ZOT_SearchRuleList() {
    ClearAll();
}

// A logic's code is its index in ZOT_RULE_LOGICS. The keyword must match exactly, case included;
// 0xFFFFFFFF means not found.
uint32_t ZOT_SearchRuleList::FindRuleLogic(const char* keyword) {
    if (!keyword) return 0xFFFFFFFF;
    for (uint32_t logic = 0; logic < ZOT_LOGIC_COUNT; ++logic)
        if (strcmp(ZOT_RULE_LOGICS[logic].keyword, keyword) == 0) return logic;
    return 0xFFFFFFFF;
}

// ---- Descriptions and lookups ---------------------------------------------------------------------------

int ZOT_SearchRuleList::BuildDescription(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    // The range test comes before the table access, so a list with an invalid logic can still be
    // described.
    std::string description =
        m_ruleLogic < ZOT_LOGIC_COUNT ? ZOT_RULE_LOGICS[m_ruleLogic].caption : "Invalid Rule Logic";
    description += std::string(" (") + GetRuleLogicDescr() + "), " + std::to_string(m_rules.Count()) +
                   (m_rules.Count() == 1 ? " rule" : " rules");
    return QEL_CopyText(text, capacity, description.c_str());
}

int ZOT_SearchRuleList::BuildRuleDescriptor(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    std::string descriptor =
        std::string("rules ") + GetRuleLogicDescr() + " " + std::to_string(m_rules.Count());
    return QEL_CopyText(text, capacity, descriptor.c_str());
}

// Follows a path of ids down the tree, where level is the place in the path that this list must
// match. For the ids 0, 2, 5 the list with id 0 accepts level 0, finds its child 2 and lets it go
// on at level 1. With a null rule the call just tells whether the path exists.
int ZOT_SearchRuleList::GetRuleById(const char* idText, uint32_t level, ZOT_SearchRule** rule) {
    std::vector<uint32_t> ids;
    if (!QEL_SplitFullId(idText, &ids) || level >= ids.size() || ids[level] != m_ruleId) return 0;
    if (level + 1 == ids.size()) {
        if (rule) *rule = this;
        return 1;
    }
    ZOT_SearchRule* child = nullptr;
    if (!m_rules.GetItem(ids[level + 1], &child) || !child) return 0;
    return child->GetRuleById(idText, level + 1, rule);
}

// A list without nested lists has depth 0; a list holding a list that holds another has depth 2.
// The longest branch counts.
uint32_t ZOT_SearchRuleList::GetNestingDepth() const {
    uint32_t depth = 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext())
        if (item->GetData()->GetRuleType() == ZOT_RULE_LIST)
            depth = std::max(depth,
                             1 + static_cast<const ZOT_SearchRuleList*>(item->GetData())->GetNestingDepth());
    return depth;
}

// Tells whether a rule's id must be written to XML, by replaying the numbering that InsertRule
// does on import, starting at 0. With the ids 0, 1, 5, 6 the expected number is 2 when 5 comes, so
// 5 is explicit; 6 then follows by itself and is not. A rule that is not in this list gives 0.
int ZOT_SearchRuleList::IsXmlIdExplicit(const ZOT_SearchRule* rule) const {
    uint32_t next = 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext()) {
        uint32_t id = item->GetId();
        bool explicitId = id != next;
        if (explicitId)
            next = std::max(next, id + 1);
        else
            ++next;
        if (item->GetData() == rule) return explicitId ? 1 : 0;
    }
    return 0;
}

// ---- Rules --------------------------------------------------------------------------------------------

int ZOT_SearchRuleList::InsertRule(ZOT_SearchRule* rule, uint32_t position, uint32_t id) {
    // A rule belongs to one list at a time, so one that still has a parent must be taken out with
    // RemoveRule first. When InsertRule fails, the caller still owns the rule.
    if (!rule || rule == this || rule->GetParent()) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::InsertRule: invalid rule");
        return 0;
    }
    // Holding an ancestor would close a loop in the tree, and the recursive methods, such as
    // GetNestingDepth, would never end.
    for (const ZOT_SearchRule* ancestor = m_parent; ancestor; ancestor = ancestor->GetParent())
        if (ancestor == rule) {
            ZOT_REPORT(5, "ZOT_SearchRuleList::InsertRule: a list cannot hold its own ancestor");
            return 0;
        }
    uint32_t next = m_rules.GetNextItemId();
    if (id == ZOT_NO_ID) {
        // Skips numbers already taken. ZOT_NO_ID marks "no id" and is never handed out, so
        // reaching it means the numbers have run out.
        while (next != ZOT_NO_ID && m_rules.GetListItem(next))
            ++next;
        if (next == ZOT_NO_ID) {
            ZOT_REPORT(5, "ZOT_SearchRuleList::InsertRule: no rule id left");
            return 0;
        }
        id = next;
    } else if (m_rules.GetListItem(id)) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::InsertRule: duplicate rule id - %" PRIu32, id);
        return 0;
    }
    // A position equal to the count is allowed and means behind the last rule.
    if (position != ZOT_NO_ID && position > m_rules.Count()) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::InsertRule: invalid position - %" PRIu32, position);
        return 0;
    }
    int added =
        position == ZOT_NO_ID ? m_rules.AddItemToTail(rule, id) : m_rules.AddItemByPos(rule, position, id);
    if (!added) return 0;
    if (m_rules.Count() >= INDEXED_FROM) m_rules.IndexItems();
    // The next id stays above every id in the list, so ids handed out later never collide.
    if (id >= m_rules.GetNextItemId()) m_rules.SetNextItemId(id + 1);
    // Id and parent are set after the list has taken the rule, so a refused rule stays without a
    // parent and can be inserted elsewhere.
    rule->SetRuleId(id);
    rule->SetParent(this);
    return 1;
}

int ZOT_SearchRuleList::AddRule(ZOT_SearchRuleFactory* factory, uint32_t ruleType, ZOT_SearchRule** rule,
                                uint32_t position, uint32_t id) {
    if (!factory) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::AddRule: no rule factory");
        return 0;
    }
    ZOT_SearchRule* created = nullptr;
    // The new rule belongs to this list once inserted; the pointer given back through rule is for
    // use, not for destroying. On failure the caller's pointer is left untouched.
    if (!factory->CreateRule(ruleType, &created)) return 0;
    if (!InsertRule(created, position, id)) {
        created->Destroy();
        return 0;
    }
    if (rule) *rule = created;
    return 1;
}

ZOT_SearchRule* ZOT_SearchRuleList::RemoveRule(uint32_t id) {
    ZOT_SearchRule* rule = nullptr;
    if (!m_rules.DeleteItem(id, &rule) || !rule) return nullptr;
    // Ownership passes to the caller. Without clearing the parent, InsertRule would refuse the
    // rule in any list.
    rule->SetParent(nullptr);
    return rule;
}

int ZOT_SearchRuleList::DeleteRule(uint32_t id) {
    ZOT_SearchRule* rule = RemoveRule(id);
    if (!rule) return 0;
    rule->Destroy();
    return 1;
}

int ZOT_SearchRuleList::ReplaceRule(ZOT_SearchRuleFactory* factory, uint32_t id, uint32_t newType,
                                    ZOT_SearchRule** rule) {
    // The position is looked up while the old rule is still in the list, because the new one takes
    // over both its place and its id.
    uint32_t position = m_rules.GetItemPos(id);
    if (position == ZOT_NO_ID || !factory) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::ReplaceRule: invalid rule id - %" PRIu32, id);
        return 0;
    }
    ZOT_SearchRule* created = nullptr;
    // Creation comes before the removal, so a type the factory refuses leaves the list unchanged.
    if (!factory->CreateRule(newType, &created)) return 0;
    // The old rule has to leave first, since InsertRule refuses an id that is in use. It is kept
    // alive until the new rule is in, so that it can go back to its place if that fails.
    ZOT_SearchRule* old = RemoveRule(id);
    if (!InsertRule(created, position, id)) {
        created->Destroy();
        InsertRule(old, position, id);
        return 0;
    }
    old->Destroy();
    if (rule) *rule = created;
    return 1;
}

int ZOT_SearchRuleList::ClearAll() {
    // The walk destroys the rules but leaves the list items standing, so GetNext stays usable;
    // Clear then drops the items with their dangling pointers.
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext())
        if (ZOT_SearchRule* rule = item->GetData()) {
            rule->SetParent(nullptr);
            rule->Destroy();
        }
    m_rules.Clear();
    return 1;
}

// Moves the rules of source here with their ids and order and leaves source empty. The source must
// be neither this list nor nested in it, because ClearAll would destroy what is to be moved.
void ZOT_SearchRuleList::TakeContent(ZOT_SearchRuleList* source) {
    ClearAll();
    while (auto* item = source->m_rules.GetHead()) {
        // Rule and id are read out before DeleteListItem, which ends the item.
        ZOT_SearchRule* rule = item->GetData();
        uint32_t id = item->GetId();
        source->m_rules.DeleteListItem(item);
        rule->SetParent(nullptr);
        // At this point the rule is in neither list, so one that cannot be inserted has to be
        // destroyed here.
        if (!InsertRule(rule, ZOT_NO_ID, id)) rule->Destroy();
    }
    // Carries the numbering over too. Rules 0 and 1 with a next id of 5 keep 5, not 2, so the ids
    // of rules deleted earlier are not given out again.
    m_rules.SetNextItemId(std::max(m_rules.GetNextItemId(), source->m_rules.GetNextItemId()));
}

int ZOT_SearchRuleList::SetContent(const ZOT_SearchRuleList* source) {
    if (!source) return 0;
    if (source == this) return 1;
    // Everything is read from the source before this list changes: the source may be nested in it.
    ZOT_SearchRuleList copy(m_userOptions);
    // The clones gather in a local list. If one fails, its destructor clears those already made
    // and this list has not changed.
    for (auto* item = source->m_rules.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchRule* duplicate = item->GetData()->Clone();
        if (!duplicate || !copy.InsertRule(duplicate, ZOT_NO_ID, item->GetId())) {
            if (duplicate) duplicate->Destroy();
            ZOT_REPORT(5, "ZOT_SearchRuleList::SetContent: out of memory");
            return 0;
        }
    }
    copy.m_rules.SetNextItemId(std::max(copy.m_rules.GetNextItemId(), source->m_rules.GetNextItemId()));
    // These fields must be copied before TakeContent, which destroys a source nested in this list.
    // The list's own rule id is not part of the content and stays as it is.
    m_matchRequired = source->m_matchRequired;
    m_ruleLogic = source->m_ruleLogic;
    m_listWord = source->m_listWord;
    SetRuleName(source->m_ruleName);
    TakeContent(&copy);
    return 1;
}

// A deep copy, since SetContent clones rule by rule and nested lists come back here. The compiled
// program is not copied, so a clone needs its own Init before a search.
ZOT_SearchRule* ZOT_SearchRuleList::Clone() const {
    auto* copy = new (std::nothrow) ZOT_SearchRuleList(m_userOptions);
    if (!copy) return nullptr;
    if (!copy->SetContent(this)) {
        copy->Destroy();
        return nullptr;
    }
    copy->SetRuleId(m_ruleId);
    // The base class is named because this class's own IsValid, which checks the rules, hides the
    // plain flag.
    copy->SetValid(ZOT_Object::IsValid());
    return copy;
}

// ---- Checks -------------------------------------------------------------------------------------------

int ZOT_SearchRuleList::Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) {
    ZOT_SearchRule::Init(config, userOptions, params);
    // Drops the program of an earlier Init at once, so that a failure below does not leave one
    // built from old rules.
    m_program.Reset();
    if (m_ruleLogic >= ZOT_LOGIC_COUNT) {
        ZOT_REPORT(5, "ZOT_SearchRuleList::Init: invalid rule logic - %" PRIu32, m_ruleLogic);
        return 0;
    }
    // A failing rule does not end the loop: the rules behind it are initialised as well, and the
    // result is 0 at the end.
    int ok = 1;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext())
        if (!item->GetData()->Init(config, userOptions, params)) ok = 0;
    // The top list prepares the whole tree for evaluation, once per search.
    if (ok && !m_parent && !m_program.Compile(this, m_userOptions, nullptr, nullptr)) ok = 0;
    return ok;
}

int ZOT_SearchRuleList::InitEx(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params,
                               uint32_t flags, char* message, uint32_t capacity) {
    // A value in the analysis filter range fills this list with that filter's rules, and message
    // then returns the filter's description instead of an error. Other values take the normal way:
    // check the rules, then Init.
    if (flags >= QEL_ANALYSIS_FILTER_FIRST && flags <= QEL_ANALYSIS_FILTER_LAST) {
        if (!QEL_FillAnalysisFilterRules(flags, this)) {
            if (message && capacity) message[0] = 0;
            return 0;
        }
        if (message && capacity) QEL_CopyText(message, capacity, QEL_GetFilterDescription(flags));
        return Init(config, userOptions, params);
    }
    if (!IsValid(message, capacity)) return 0;
    return Init(config, userOptions, params);
}

int ZOT_SearchRuleList::IsValid(char* message, uint32_t capacity) {
    std::string why;
    if (m_ruleLogic >= ZOT_LOGIC_COUNT) {
        why = "Invalid rule logic - " + std::to_string(m_ruleLogic);
    } else if (m_rules.Count() == 0) {
        why = "No file matching rules configured.";
    } else {
        // Stops at the first rule that fails, so message names one problem even if there are more.
        for (auto* item = m_rules.GetHead(); item && why.empty(); item = item->GetNext()) {
            // As long as a caller may take: a plug-in that does not load names each file and why.
            char inner[2048];
            if (item->GetData()->IsValid(inner, sizeof(inner))) continue;
            // An empty nested list reports "No file matching rules configured." without naming
            // itself, so the id is put in front here; a message that starts with "Rule " passes
            // through unchanged.
            char fullId[260];
            if (!item->GetData()->BuildFullId(fullId, sizeof(fullId), nullptr)) fullId[0] = 0;
            // A nested list's message already names the rule it is about.
            why = item->GetData()->GetRuleType() == ZOT_RULE_LIST && strncmp(inner, "Rule ", 5) == 0
                      ? std::string(inner)
                      : "Rule " + std::string(fullId) + ": " + inner;
        }
    }
    if (why.empty()) {
        if (message && capacity) message[0] = 0;
        return 1;
    }
    if (message && capacity) QEL_CopyText(message, capacity, why.c_str());
    return 0;
}

// Searches depth first and returns the first refusal, or an empty string when no attribute rule
// refuses. Rules of other types are not asked.
std::string ZOT_SearchRuleList::FindStoreRefusal() {
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext()) {
        ZOT_SearchRule* rule = item->GetData();
        if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) {
            std::string why = list->FindStoreRefusal(); // names its rule already
            if (!why.empty()) return why;
            continue;
        }
        const auto* attributes = dynamic_cast<const ZOT_SearchRuleAttr*>(rule);
        const std::string why = attributes ? attributes->GetStoreRefusal() : std::string();
        if (why.empty()) continue;
        char fullId[260];
        if (!rule->BuildFullId(fullId, sizeof(fullId), nullptr)) fullId[0] = 0;
        return "Rule " + std::string(fullId) + ": " + why;
    }
    return {};
}

int ZOT_SearchRuleList::IsForDirsOnly() {
    // Without this test an empty list would pass the loop and answer 1.
    if (m_rules.Count() == 0) return 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext())
        if (!item->GetData()->IsForDirsOnly()) return 0;
    return 1;
}

// Joins the facts needed by the whole tree, as nested lists answer through the same call: rules
// needing 0x1 and 0x4 give 0x5. An empty list gives 0.
int ZOT_SearchRuleList::GetFileInfoFlags(uint32_t* flags) {
    if (!flags) return 0;
    uint32_t all = 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext()) {
        uint32_t one = 0;
        item->GetData()->GetFileInfoFlags(&one);
        all |= one;
    }
    *flags = all;
    return 1;
}

int ZOT_SearchRuleList::DoProcess(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags,
                                  tagZOT_SEARCH_RESULT* result, uint32_t* error) {
    // Init compiles a program just for the list without a parent, so a search is started on the
    // top list, not on a nested one.
    return m_program.Process(this, task, stop, flags, result, error);
}

int ZOT_SearchRuleList::Evaluate(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags, uint32_t* error) {
    return m_program.Evaluate(this, task, stop, flags, error);
}

// ---- Serialization ------------------------------------------------------------------------------------

int ZOT_SearchRuleList::Serialize(ZOT_ConfigObj* obj) {
    // NextRuleId is stored besides the rules because it can be higher than the ids still present;
    // without it a reloaded list could reuse the id of a deleted rule.
    if (!ZOT_SearchRule::Serialize(obj) ||
        !obj->AddField("MatchRequired", static_cast<int32_t>(m_matchRequired)) ||
        !obj->AddField("RuleLogic", m_ruleLogic) || !obj->AddField("ListWord", m_listWord) ||
        !obj->AddField("NextRuleId", m_rules.GetNextItemId()))
        return 0;
    ZOT_ConfigObj* rules = obj->AddConfigObj("Rules");
    if (!rules) return 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* ruleObj = rules->AddConfigObj("Rule");
        if (!ruleObj || !item->GetData()->Serialize(ruleObj)) return 0;
    }
    return 1;
}

int ZOT_SearchRuleList::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    ZOT_SearchRuleFactory factory(m_userOptions, 1);
    // Everything is read into a separate list, so bad input leaves this one as it was.
    ZOT_SearchRuleList built(m_userOptions);
    // Naming the base class reads the common fields alone; the plain call would come back into
    // this method without end.
    if (!built.ZOT_SearchRule::Deserialize(obj) || !built.DeserializeRules(obj, &factory, 0)) return 0;
    m_ruleId = built.m_ruleId;
    memcpy(m_ruleName, built.m_ruleName, sizeof(m_ruleName));
    m_matchRequired = built.m_matchRequired;
    m_ruleLogic = built.m_ruleLogic;
    m_listWord = built.m_listWord;
    TakeContent(&built);
    return 1;
}

// Fills this list from obj and recurses into nested lists; depth is the nesting level of this
// list, 0 at the top. A failure part way leaves it partly filled, which is why Deserialize runs it
// on a temporary list.
int ZOT_SearchRuleList::DeserializeRules(ZOT_ConfigObj* obj, ZOT_SearchRuleFactory* factory, uint32_t depth) {
    int32_t matchRequired = m_matchRequired;
    uint32_t nextId = 0;
    if (!QEL_ReadField(obj, "MatchRequired", &matchRequired) ||
        !QEL_ReadField(obj, "RuleLogic", &m_ruleLogic) || !QEL_ReadField(obj, "ListWord", &m_listWord) ||
        !QEL_ReadField(obj, "NextRuleId", &nextId))
        return 0;
    m_matchRequired = matchRequired;
    ZOT_ConfigObj* rules = nullptr;
    // A missing "Rules" object is not an error: the list is empty.
    if (!obj->GetField("Rules", &rules)) return 1;
    for (ZOT_Field* field = rules->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto* ruleObj = static_cast<ZOT_ConfigObj*>(field);
        uint32_t type = 0xFFFFFFFF, id = ZOT_NO_ID;
        if (!QEL_ReadField(ruleObj, "RuleType", &type) || type == 0xFFFFFFFF ||
            !QEL_ReadField(ruleObj, "RuleId", &id)) {
            ZOT_REPORT(5, "ZOT_SearchRuleList::Deserialize: rule without a valid type");
            return 0;
        }
        ZOT_SearchRule* created = nullptr;
        if (!factory->CreateRule(type, &created)) return 0;
        // Destroys the rule on the early returns below; release() gives it up once InsertRule has
        // made this list the owner.
        RulePtr rule(created);
        if (type == ZOT_RULE_LIST) {
            // Bounds the recursion whatever the input holds: a list at level MAX_NESTING may
            // contain plain rules but no further list.
            if (depth + 1 > MAX_NESTING) {
                ZOT_REPORT(5, "ZOT_SearchRuleList::Deserialize: rules nested deeper than %" PRIu32 " levels",
                           MAX_NESTING);
                return 0;
            }
            auto* list = static_cast<ZOT_SearchRuleList*>(created);
            // A nested list is read in these two steps instead of through its own Deserialize,
            // which would begin again at depth 0 and defeat the limit.
            if (!list->ZOT_SearchRule::Deserialize(ruleObj) ||
                !list->DeserializeRules(ruleObj, factory, depth + 1))
                return 0;
        } else if (!created->Deserialize(ruleObj)) {
            return 0;
        }
        if (!InsertRule(created, ZOT_NO_ID, id)) return 0;
        rule.release();
    }
    // A stored value can raise the next id but not lower it below the ids just inserted.
    if (nextId > m_rules.GetNextItemId()) m_rules.SetNextItemId(nextId);
    return 1;
}

// ---- XML ----------------------------------------------------------------------------------------------

int ZOT_SearchRuleList::ImportXml(ZOT_XmlElement* element) {
    ZOT_SearchRuleFactory factory(m_userOptions, 1);
    return ImportXml(element, &factory);
}

std::string ZOT_SearchRuleList::GetLastImportError() {
    return t_importError;
}

int ZOT_SearchRuleList::ImportXml(ZOT_XmlElement* element, ZOT_SearchRuleFactory* factory) {
    // Clears the text of an earlier import, so that GetLastImportError speaks of this one.
    t_importError.clear();
    if (!element || !factory) return 0;
    if (!element->GetName() || strcmp(element->GetName(), QEL_XML_RULES) != 0)
        return ImportError(element, "a rule list is a <rules> element");
    // As in Deserialize, a temporary list takes the input and this list changes after full
    // success. The rule id and the list word are not taken over.
    ZOT_SearchRuleList built(m_userOptions);
    if (!built.ImportRules(element, factory, 0)) return 0;
    memcpy(m_ruleName, built.m_ruleName, sizeof(m_ruleName));
    m_matchRequired = built.m_matchRequired;
    m_ruleLogic = built.m_ruleLogic;
    TakeContent(&built);
    return 1;
}

int ZOT_SearchRuleList::ImportRules(ZOT_XmlElement* element, ZOT_SearchRuleFactory* factory, uint32_t depth) {
    // Unknown attributes are errors, so a misspelt name does not silently change what a search
    // matches. The id is accepted but not used here: for a nested list the parent's loop reads it.
    for (ZOT_Field* attr = element->GetProperties()->GetHead(); attr; attr = attr->GetNext()) {
        const char* name = attr->GetName();
        if (strcmp(name, QEL_XML_ATTR_LOGIC) != 0 && strcmp(name, QEL_XML_ATTR_NAME) != 0 &&
            strcmp(name, QEL_XML_ATTR_ID) != 0 && strcmp(name, QEL_XML_ATTR_MATCH_REQUIRED) != 0)
            return ImportError(element, std::string("unknown attribute '") + name + "'");
    }
    // Without the attribute the logic keeps the value the list was constructed with.
    if (const char* logic = element->GetProperty(QEL_XML_ATTR_LOGIC)) {
        uint32_t code = FindRuleLogic(logic);
        if (code == 0xFFFFFFFF)
            return ImportError(element, std::string("unknown rule logic '") + logic + "'");
        m_ruleLogic = code;
    }
    if (const char* name = element->GetProperty(QEL_XML_ATTR_NAME))
        if (!SetRuleName(name)) return ImportError(element, "rule list name longer than 63 bytes");
    uint32_t matchRequired = 0;
    int present = 0;
    if (!ReadNumberAttribute(element, QEL_XML_ATTR_MATCH_REQUIRED, &matchRequired, &present)) return 0;
    m_matchRequired = static_cast<int>(matchRequired);
    const char* text = element->GetText();
    // The text may hold white space, such as the indentation between elements; the first other
    // character is an error.
    if (text[strspn(text, " \t\r\n")] != 0) return ImportError(element, "unexpected text in a rule list");

    for (ZOT_XmlElement::Item* item = element->GetHead(); item; item = item->GetNext()) {
        ZOT_XmlElement* child = item->GetData();
        const char* elementName = child->GetName() ? child->GetName() : "";
        // Several types can share one element name. The lowest of them is the default, and a type
        // attribute can choose another.
        const tagZOT_SEARCH_RULE_FACTORY* primary = ZOT_SearchRuleFactory::FindXmlName(elementName);
        if (!primary) return ImportError(child, "unknown rule element");
        uint32_t type = primary->ruleType;
        int typeGiven = 0;
        if (!ReadNumberAttribute(child, QEL_XML_ATTR_TYPE, &type, &typeGiven)) return 0;
        const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(type);
        // Ensures that the type attribute picks among the types written with this element name and
        // cannot turn the element into a different kind of rule.
        if (!entry || strcmp(entry->xmlName, elementName) != 0)
            return ImportError(child, "rule type " + std::to_string(type) + " is not written as <" +
                                          elementName + ">");
        if ((entry->flags & ZOT_RULE_TYPE_RESERVED) && !typeGiven)
            return ImportError(child, "a <rule> element needs a type attribute");
        uint32_t id = ZOT_NO_ID;
        int idGiven = 0;
        if (!ReadNumberAttribute(child, QEL_XML_ATTR_ID, &id, &idGiven)) return 0;
        // ZOT_NO_ID asks InsertRule to choose an id, so it cannot be given as an explicit one.
        if (idGiven && id == ZOT_NO_ID) return ImportError(child, "invalid id");

        ZOT_SearchRule* created = nullptr;
        if (!factory->CreateRule(type, &created)) return ImportError(child, "cannot create the rule");
        RulePtr rule(created);
        if (type == ZOT_RULE_LIST) {
            if (depth + 1 > MAX_NESTING)
                return ImportError(child,
                                   "rules nested deeper than " + std::to_string(MAX_NESTING) + " levels");
            // Calls ImportRules directly to pass the depth on. The public ImportXml would restart
            // at 0 and also clear the stored error.
            if (!static_cast<ZOT_SearchRuleList*>(created)->ImportRules(child, factory, depth + 1)) return 0;
        } else if (!created->ImportXml(child)) {
            return 0;
        }
        // InsertRule would refuse the duplicate too; testing here gives the user the exact reason.
        if (idGiven && m_rules.GetListItem(id))
            return ImportError(child, "duplicate rule id " + std::to_string(id));
        if (!InsertRule(created, ZOT_NO_ID, id)) return ImportError(child, "cannot add the rule");
        rule.release();
    }
    return 1;
}

// Writes the list as ImportRules reads it. Id, name and match required are left out when the
// import arrives at the same value without them.
int ZOT_SearchRuleList::ExportXml(uint32_t level, ZOT_XmlExporter* exporter) {
    if (!exporter) return 0;
    std::string attrs = std::string(" ") + QEL_XML_ATTR_LOGIC + "='" + GetRuleLogicDescr() + "'";
    if (m_ruleLogic >= ZOT_LOGIC_COUNT)
        ZOT_REPORT(4, "ZOT_SearchRuleList::ExportXml: invalid rule logic %" PRIu32 " written as OR",
                   m_ruleLogic);
    // A list without a parent writes no id, as there are no neighbours to number it against.
    if (m_parent && m_parent->IsXmlIdExplicit(this))
        attrs += std::string(" ") + QEL_XML_ATTR_ID + "='" + std::to_string(m_ruleId) + "'";
    if (m_ruleName[0])
        attrs += std::string(" ") + QEL_XML_ATTR_NAME + "='" + ZOT_EscapeXml(m_ruleName, ZOT_XML_EXACT) + "'";
    // Written as unsigned because the import accepts plain decimals: -1 goes out as 4294967295,
    // fits the limit there and is cast back to -1.
    if (m_matchRequired)
        attrs += std::string(" ") + QEL_XML_ATTR_MATCH_REQUIRED + "='" +
                 std::to_string(static_cast<uint32_t>(m_matchRequired)) + "'";
    // The attributes go in as an argument, not as part of the format, so a percent sign in a rule
    // name stays plain text.
    if (!exporter->AddString(level, "<%s%s>", QEL_XML_RULES, attrs.c_str())) return 0;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext())
        if (!item->GetData()->ExportXml(level + 1, exporter)) return 0;
    return exporter->AddString(level, "</%s>", QEL_XML_RULES);
}
