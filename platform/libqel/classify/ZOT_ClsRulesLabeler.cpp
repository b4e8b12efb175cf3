/*
 * Labels a result with the name of the first rule list that accepts it. Prepare must succeed
 * first: it copies the caller's set and initialises the lists in order, giving up at the first
 * that fails. GetLabel then fills the task from the record and walks the lists from the head, so
 * reordering the set changes both the labels and the order keys.
 */
#include "libqel/classify/ZOT_ClsRulesLabeler.h"

#include "libqel/classify/ZOT_ClsRecordTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <cstring>

ZOT_ClsRulesLabeler::ZOT_ClsRulesLabeler(ZOT_ClsRecordTask* task) : m_task(task) {}

int ZOT_ClsRulesLabeler::Prepare(const ZOT_SearchRuleSet* rules, QEL_Config* config,
                                 QEL_ConfigUser* userOptions, ZOT_ConfigObj* params, std::string* why) {
    if (!rules || !rules->Count()) {
        *why = "no custom rule sets";
        return 0;
    }
    if (!m_rules.SetContent(rules)) {
        *why = "cannot copy the custom rule sets";
        return 0;
    }
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext()) {
        char message[260] = {};
        if (!item->GetData()->InitEx(config, userOptions, params, 0, message, sizeof(message))) {
            *why = std::string("rule set '") + (item->GetName() ? item->GetName() : "") +
                   "' cannot be used: " + message;
            return 0;
        }
    }
    return 1;
}

int ZOT_ClsRulesLabeler::GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out,
                                  uint32_t capacity, uint64_t* order) {
    if (!out || !capacity || !m_task) return 0;
    const char* owner = m_view && record.ownerId ? m_view->GetOwnerName(record.ownerId) : nullptr;
    ZOT_FileTask* task = m_task->Fill(record, directory, owner);
    const char* label = GetOtherLabel();
    uint64_t position = 0;
    uint64_t found = 0xFFFFFFFF;
    for (auto* item = m_rules.GetHead(); item; item = item->GetNext(), ++position) {
        uint32_t error = 0;
        // An unnamed list is passed over without being evaluated, yet it still uses up a position:
        // with lists A, unnamed, B, a match on B gives order 2.
        if (item->GetName() && item->GetData()->Evaluate(task, m_stop, 0, &error)) {
            label = item->GetName();
            found = position;
            break;
        }
    }
    // A long name is cut to leave room for the terminator: with capacity 6, "Other Files" becomes
    // "Other".
    size_t length = strnlen(label, capacity - 1);
    memcpy(out, label, length);
    out[length] = 0;
    if (order) *order = found;
    return 1;
}
