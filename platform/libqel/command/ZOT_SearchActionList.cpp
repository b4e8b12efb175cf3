/*
 * Keeps the actions of a command in order, each under an id that the list item and the action
 * share. SetContent and Deserialize first build a complete second list through AddActionCopy, and
 * TakeContent then moves its items over, so a failure while building leaves the current actions in
 * place. The next id travels along with the actions.
 */
#include "libqel/command/ZOT_SearchActionList.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libqel/model/QEL_SearchSerial.h"

#include <algorithm>
#include <cinttypes>
#include <memory>
#include <new>

int ZOT_SearchActionList::AddAction(ZOT_SearchAction** action) {
    auto created = std::unique_ptr<ZOT_SearchAction>(new (std::nothrow) ZOT_SearchAction());
    uint32_t id = 0;
    // The unique_ptr keeps ownership until the item is in the list; a failed append therefore
    // frees the action on return, and release() comes last.
    if (!created || !AddItemToTail(created.get(), &id)) return 0;
    created->SetActionId(id);
    if (action) *action = created.get();
    created.release();
    return 1;
}

int ZOT_SearchActionList::AddActionCopy(const ZOT_SearchAction* action, uint32_t id) {
    if (!action) return 0;
    if (id == ZOT_NO_ID) id = GetNextItemId();
    // ZOT_NO_ID can still be here if the list has no next id to give; it is refused like an id
    // already in use.
    if (id == ZOT_NO_ID || GetListItem(id)) {
        ZOT_REPORT(5, "ZOT_SearchActionList::AddActionCopy: duplicate action id - %" PRIu32, id);
        return 0;
    }
    auto copy = std::unique_ptr<ZOT_SearchAction>(new (std::nothrow) ZOT_SearchAction(*action));
    if (!copy || !AddItemToTail(copy.get(), id)) return 0;
    copy->SetActionId(id);
    // Keeps the next id above each id taken over: adding id 7 while the next id is 3 moves it to
    // 8, so a later AddAction cannot collide.
    if (id >= GetNextItemId()) SetNextItemId(id + 1);
    copy.release();
    return 1;
}

int ZOT_SearchActionList::DeleteAction(uint32_t id) {
    return DeleteRecord(id);
}

void ZOT_SearchActionList::TakeContent(ZOT_SearchActionList* source) {
    ClearAll();
    while (Item* item = source->GetHead()) {
        ZOT_SearchAction* action = item->GetData();
        uint32_t id = item->GetId();
        // The item must let go of the action before it is deleted, since the list deletes the data
        // of its items.
        item->SetData(nullptr);
        source->DeleteListItem(item);
        if (!AddItemToTail(action, id)) delete action;
    }
    SetNextItemId(source->GetNextItemId());
    m_word1 = source->m_word1;
    m_word2 = source->m_word2;
}

int ZOT_SearchActionList::SetContent(const ZOT_SearchActionList* source) {
    if (!source) return 0;
    if (source == this) return 1;
    ZOT_SearchActionList copy;
    for (Item* item = source->GetHead(); item; item = item->GetNext())
        if (!copy.AddActionCopy(item->GetData(), item->GetId())) return 0;
    // The source may have deleted its highest ids. With a highest remaining id of 4 and a next id
    // of 9, the copy also continues at 9 instead of reusing 5.
    copy.SetNextItemId(std::max(copy.GetNextItemId(), source->GetNextItemId()));
    copy.m_word1 = source->m_word1;
    copy.m_word2 = source->m_word2;
    TakeContent(&copy);
    return 1;
}

int ZOT_SearchActionList::Serialize(ZOT_ConfigObj* obj) const {
    if (!obj || !obj->AddField("NextActionId", GetNextItemId()) || !obj->AddField("ListWord1", m_word1) ||
        !obj->AddField("ListWord2", m_word2))
        return 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* actionObj = obj->AddConfigObj("Action");
        if (!actionObj || !item->GetData()->Serialize(actionObj)) return 0;
    }
    return 1;
}

int ZOT_SearchActionList::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    ZOT_SearchActionList read;
    uint32_t nextId = 0;
    if (!QEL_ReadField(obj, "NextActionId", &nextId) || !QEL_ReadField(obj, "ListWord1", &read.m_word1) ||
        !QEL_ReadField(obj, "ListWord2", &read.m_word2))
        return 0;
    for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        // Other fields, such as the three read above, share this object and are passed over.
        if (!field->IsConfigObj() || !field->IsNamed("Action")) continue;
        ZOT_SearchAction action;
        if (!action.Deserialize(static_cast<ZOT_ConfigObj*>(field)) ||
            !read.AddActionCopy(&action, action.GetActionId()))
            return 0;
    }
    read.SetNextItemId(std::max(read.GetNextItemId(), nextId));
    TakeContent(&read);
    return 1;
}

std::string ZOT_SearchActionList::FindUnrunnableCommand() const {
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchAction* action = item->GetData();
        // Disabled actions are checked as well, and the search ends at the first faulty command.
        if (!action || action->GetActionType() != ZOT_ACTION_COMMAND) continue;
        const std::string fault = ZOT_FindUnpairedQuote(action->GetActionValue());
        if (!fault.empty())
            return "custom command of action " + std::to_string(item->GetId()) + ": " + fault + " - " +
                   action->GetActionValue();
    }
    return std::string();
}
