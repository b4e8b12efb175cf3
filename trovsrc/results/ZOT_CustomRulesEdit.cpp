/*
 * Keeps a serialized copy of the rules as the server gave them and compares against it at the end,
 * so that Store contacts the server only for a real change. Read must therefore come before Store
 * on the same object.
 */
#include "trovsrc/results/ZOT_CustomRulesEdit.h"

#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

int ZOT_CustomRulesEdit::Read(ZOT_SearchInterface* searchInterface, ZOT_SearchRuleSet* rules) {
    // Cleared before the checks, so a failed read leaves no copy from an earlier one.
    m_read.Clear();
    if (!searchInterface || !rules || !searchInterface->GetCustomRules(rules)) return 0;
    return rules->Serialize(&m_read);
}

int ZOT_CustomRulesEdit::Store(QWidget* parent, ZOT_SearchInterface* searchInterface,
                               ZOT_SearchRuleSet* rules) {
    if (!searchInterface || !rules) return 0;
    // If serializing fails there is nothing to compare, and the set is sent.
    ZOT_ConfigObj now("RuleSetObj");
    // A window that only showed results stores nothing, so it cannot be refused for another's store.
    if (rules->Serialize(&now) && now.IsEqual(&m_read)) return 1;
    if (searchInterface->SetCustomRules(rules)) return 1;
    if (ZOT_EditRevision::IsChangedMeanwhile(searchInterface->GetLastReason()))
        ZOT_GuiPrompts::Get()->Warning(parent, QString::fromUtf8(searchInterface->GetLastReason()));
    return 0;
}
