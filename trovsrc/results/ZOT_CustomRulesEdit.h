// ZOT_CustomRulesEdit: one edit of the server's custom rules (result filters and categories) around a
// results window: the set as read, and its store once the window closes.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"

class QWidget;
class ZOT_SearchInterface;
class ZOT_SearchRuleSet;

// The store sends the set only when it differs from what was read, with the revision it was read at: a
// set another client stored meanwhile is not overwritten, and the server's refusal is shown.
class ZOT_CustomRulesEdit {
public:
    // Reads the server's set into rules; 0 when it cannot.
    int Read(ZOT_SearchInterface* searchInterface, ZOT_SearchRuleSet* rules);
    // Stores rules when they changed since Read: 1 when stored or unchanged; 0 when the server refused
    // (said over parent when another client stored the set meanwhile) or is gone.
    int Store(QWidget* parent, ZOT_SearchInterface* searchInterface, ZOT_SearchRuleSet* rules);

private:
    ZOT_ConfigObj m_read{"RuleSetObj"};
};
