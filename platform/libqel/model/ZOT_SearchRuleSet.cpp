/*
 * Keeps rule lists under unique names and owns them: a list enters through Append and leaves by
 * being destroyed. Deserialize and SetContent fill a temporary set first and swap it in only after
 * every list succeeded, so a failure leaves this set untouched. The temporary's destructor then
 * disposes of the old lists. The revision travels outside the swap and is set by those two
 * methods.
 */
#include "libqel/model/ZOT_SearchRuleSet.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <new>
#include <string>

ZOT_SearchRuleSet::ZOT_SearchRuleSet(QEL_ConfigUser* userOptions) : m_userOptions(userOptions) {}

ZOT_SearchRuleSet::~ZOT_SearchRuleSet() {
    ClearAll();
}

int ZOT_SearchRuleSet::ClearAll() {
    // The items hold bare pointers, so the lists are destroyed while the items can still be
    // walked; Clear then removes the items. m_revision keeps its value.
    for (Item* item = GetHead(); item; item = item->GetNext())
        if (item->GetData()) item->GetData()->Destroy();
    Clear();
    return 1;
}

// Ownership passes to the set only on success. After a 0 the caller still holds list and has to
// destroy it, as the three callers do.
int ZOT_SearchRuleSet::Append(const char* name, ZOT_SearchRuleList* list) {
    if (!name || !*name) {
        ZOT_REPORT(5, "ZOT_SearchRuleSet::AddRuleList: a rule list needs a name");
        return 0;
    }
    if (IsRuleListExists(name)) {
        ZOT_REPORT(5, "ZOT_SearchRuleSet::AddRuleList: duplicate rule list name - %s", name);
        return 0;
    }
    list->SetRuleName(name);
    return AddItemToTail(list, name);
}

int ZOT_SearchRuleSet::AddRuleList(const char* name, ZOT_SearchRuleFactory* factory, ZOT_SearchRule** rule) {
    if (!factory) return 0;
    ZOT_SearchRule* created = nullptr;
    if (!factory->CreateRule(0, &created)) return 0;
    // The cast relies on the factory making a ZOT_SearchRuleList for type 0.
    auto* list = static_cast<ZOT_SearchRuleList*>(created);
    if (!Append(name, list)) {
        list->Destroy();
        return 0;
    }
    if (rule) *rule = list;
    return 1;
}

int ZOT_SearchRuleSet::AddRuleList(const char* name, const ZOT_SearchRuleList* list) {
    if (!list) return 0;
    ZOT_SearchRule* copy = list->Clone();
    if (!copy) return 0;
    if (!Append(name, static_cast<ZOT_SearchRuleList*>(copy))) {
        copy->Destroy();
        return 0;
    }
    return 1;
}

int ZOT_SearchRuleSet::GetRuleList(const char* name, ZOT_SearchRuleList** list) const {
    ZOT_SearchRuleList* found = nullptr;
    if (!GetItem(name, &found)) return 0;
    if (list) *list = found;
    return 1;
}

int ZOT_SearchRuleSet::DeleteRuleList(const char* name) {
    Item* item = GetListItem(name);
    if (!item) return 0;
    // The pointer is taken out first because DeleteListItem ends the item that holds it.
    ZOT_SearchRuleList* list = item->GetData();
    DeleteListItem(item);
    if (list) list->Destroy();
    return 1;
}

// Trades contents through a third set: {A, B} and {C} become {C} and {A, B}, order kept. Each list
// is added to its new holder before the old item goes, since the name is read from that item. At
// the end mine is empty, so its destructor destroys no list. The revisions are not exchanged.
void ZOT_SearchRuleSet::Swap(ZOT_SearchRuleSet* other) {
    // Items are moved by value: names are copied, the lists change owner.
    ZOT_SearchRuleSet mine(m_userOptions);
    while (Item* item = GetHead()) {
        mine.AddItemToTail(item->GetData(), item->GetName());
        DeleteListItem(item);
    }
    while (Item* item = other->GetHead()) {
        AddItemToTail(item->GetData(), item->GetName());
        other->DeleteListItem(item);
    }
    while (Item* item = mine.GetHead()) {
        other->AddItemToTail(item->GetData(), item->GetName());
        mine.DeleteListItem(item);
    }
}

int ZOT_SearchRuleSet::Serialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Revision 0 means not known and is left out.
    if (m_revision && !obj->AddField("Revision", m_revision)) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* listObj = obj->AddConfigObj("RuleList");
        if (!listObj || !listObj->AddField("Name", item->GetName() ? item->GetName() : "") ||
            !item->GetData()->Serialize(listObj))
            return 0;
    }
    return 1;
}

int ZOT_SearchRuleSet::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    ZOT_SearchRuleSet built(m_userOptions);
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj() || !field->IsNamed("RuleList")) continue;
        auto* listObj = static_cast<ZOT_ConfigObj*>(field);
        std::string name;
        if (!listObj->GetField("Name", &name) || name.empty()) {
            ZOT_REPORT(5, "ZOT_SearchRuleSet::Deserialize: rule list without a name");
            return 0;
        }
        auto* list = new (std::nothrow) ZOT_SearchRuleList(m_userOptions);
        if (!list) return 0;
        // A repeated name makes Append fail, which rejects the whole object rather than dropping
        // one list.
        if (!list->Deserialize(listObj) || !built.Append(name.c_str(), list)) {
            list->Destroy();
            return 0;
        }
    }
    Swap(&built);
    // Reset first, so an object without the field does not inherit the revision of the replaced
    // content.
    m_revision = 0;
    obj->GetField("Revision", &m_revision);
    return 1;
}

int ZOT_SearchRuleSet::SetContent(const ZOT_SearchRuleSet* source) {
    if (!source) return 0;
    if (source == this) return 1;
    ZOT_SearchRuleSet built(m_userOptions);
    // AddRuleList clones each list, so later edits to source don't reach this set.
    for (Item* item = source->GetHead(); item; item = item->GetNext())
        if (!built.AddRuleList(item->GetName(), item->GetData())) return 0;
    Swap(&built);
    m_revision = source->m_revision;
    return 1;
}
