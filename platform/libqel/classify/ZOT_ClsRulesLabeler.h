// ZOT_ClsRulesLabeler: custom categories — the first of the user's named rule lists a result matches.
#pragma once

#include "libqel/classify/ZOT_ClsModeEngine.h"
#include "libqel/model/ZOT_SearchRuleSet.h"

#include <cstdint>
#include <string>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_ClsRecordTask;
class ZOT_ConfigObj;
class ZOT_Event;

// Works on its own copy of the rule set (preparing rules changes them; the user's set stays as it
// is). A result goes into the category named after the first list, in set order, that matches it;
// results that match none are "Other Files". The order key is the list's position. Not thread-safe.
class ZOT_ClsRulesLabeler : public ZOT_ClsLabeler {
public:
    explicit ZOT_ClsRulesLabeler(ZOT_ClsRecordTask* task);

    static const char* GetOtherLabel() { return "Other Files"; }

    // Copies and prepares the lists; 0 (why set) for an empty or missing set or a list that cannot be
    // prepared.
    int Prepare(const ZOT_SearchRuleSet* rules, QEL_Config* config, QEL_ConfigUser* userOptions,
                ZOT_ConfigObj* params, std::string* why);

    void SetReportView(ZOT_ClsReportView* view) { m_view = view; }
    // Evaluation of long rules (content, digests) stops when this event is signalled.
    void SetStopEvent(ZOT_Event* stop) { m_stop = stop; }

    int GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out, uint32_t capacity,
                 uint64_t* order) override;

private:
    ZOT_ClsRecordTask* m_task;
    ZOT_ClsReportView* m_view = nullptr;
    ZOT_Event* m_stop = nullptr;
    ZOT_SearchRuleSet m_rules;
};
