// ZOT_SearchActionList: a command's post-search actions, in order; item id = action id.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/command/ZOT_SearchAction.h"

#include <cstdint>
#include <string>

class ZOT_ConfigObj;

// The list owns its actions and deletes them with itself. Copies are deep (SetContent); copy
// construction and assignment are deleted.
class ZOT_SearchActionList : public QEL_OwnedList<ZOT_SearchAction> {
public:
    ZOT_SearchActionList() = default;
    ZOT_SearchActionList(const ZOT_SearchActionList&) = delete;
    ZOT_SearchActionList& operator=(const ZOT_SearchActionList&) = delete;

    // Creates an action, appends it with the list's next id (also its action id) and hands it out
    // through *action (optional), still owned by the list. 0 when memory runs out.
    int AddAction(ZOT_SearchAction** action);
    // Appends a copy of action with its own id (ZOT_NO_ID takes the next id); 0 for a duplicate id.
    int AddActionCopy(const ZOT_SearchAction* action, uint32_t id);
    // Deletes the action with the id; 0 when none.
    int DeleteAction(uint32_t id);

    // The first action with the id, stored in *action; 0 when none.
    int GetAction(uint32_t id, ZOT_SearchAction** action) const {
        ZOT_SearchAction* found = nullptr;
        if (!GetItem(id, &found)) return 0;
        if (action) *action = found;
        return 1;
    }
    [[nodiscard]] uint32_t GetActionCount() const { return Count(); }

    // Counts, from the head, the enabled actions whose trigger value is not below value.
    [[nodiscard]] uint32_t GetTriggeredActionCount(uint32_t value) const {
        uint32_t count = 0;
        for (Item* item = GetHead(); item; item = item->GetNext())
            if (item->GetData() && item->GetData()->GetEnable() &&
                item->GetData()->GetActionTrigger() >= value)
                ++count;
        return count;
    }

    // Why a custom command of the list could not run as written (an unpaired quote), naming the
    // action; "" when every one can. Checked where actions are saved and again before a run.
    [[nodiscard]] std::string FindUnrunnableCommand() const;

    [[nodiscard]] uint32_t GetListWord1() const { return m_word1; }
    void SetListWord1(uint32_t word) { m_word1 = word; }
    [[nodiscard]] uint32_t GetListWord2() const { return m_word2; }
    void SetListWord2(uint32_t word) { m_word2 = word; }

    // Makes this list an independent copy of source (actions, ids, next id, both words); on failure the
    // list is left as it was.
    int SetContent(const ZOT_SearchActionList* source);
    int Serialize(ZOT_ConfigObj* obj) const;
    // Replaces the actions by those of obj; on failure the list is left as it was.
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    void TakeContent(ZOT_SearchActionList* source);

    uint32_t m_word1 = 0;
    uint32_t m_word2 = 0;
};
