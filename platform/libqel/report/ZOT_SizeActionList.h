// ZOT_SizeActionList: the conditions and actions of a disk space analysis command.
#pragma once

#include "libqel/base/QEL_OwnedList.h"
#include "libqel/report/ZOT_SizeAction.h"

#include <cstdint>

// Owns its actions; item id = the action's place given when it was added.
class ZOT_SizeActionList : public QEL_OwnedList<ZOT_SizeAction> {
public:
    ZOT_SizeActionList() = default;

    // 1 and the action of the first item whose item id is id; else 0.
    int GetAction(uint32_t id, ZOT_SizeAction** action) const {
        for (auto* item = GetHead(); item; item = item->GetNext()) {
            if (item->GetId() != id) continue;
            if (action) *action = item->GetData();
            return 1;
        }
        return 0;
    }

    [[nodiscard]] uint32_t GetActionsMode() const { return m_actionsMode; }
    void SetActionsMode(uint32_t mode) { m_actionsMode = mode; }

private:
    uint32_t m_actionsMode = 0;
    [[maybe_unused]] uint32_t m_reserved = 0;
};
