// ZOT_SearchRuleSet: named rule lists — result filters and custom categories kept in the user options.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <cstdint>

class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchRule;
class ZOT_SearchRuleFactory;
class ZOT_SearchRuleList;

// Each item is one rule list named by the item's name (unique in the set; lookups are exact and
// case-sensitive). The set owns its lists and deletes them with itself. Copies are deep (SetContent);
// copy construction and assignment are deleted.
class ZOT_SearchRuleSet : public ZOT_List<ZOT_SearchRuleList*> {
public:
    explicit ZOT_SearchRuleSet(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_SearchRuleSet() override;
    ZOT_SearchRuleSet(const ZOT_SearchRuleSet&) = delete;
    ZOT_SearchRuleSet& operator=(const ZOT_SearchRuleSet&) = delete;

    // Appends a new empty rule list made by the factory; *rule (optional) receives it, owned by the set.
    // 0 (logged) for a null or empty name, a name already in the set, or a failed creation.
    int AddRuleList(const char* name, ZOT_SearchRuleFactory* factory, ZOT_SearchRule** rule);
    // Appends an independent copy of list under the name (the caller keeps list).
    int AddRuleList(const char* name, const ZOT_SearchRuleList* list);
    // The list with the name; 0 when none.
    int GetRuleList(const char* name, ZOT_SearchRuleList** list) const;
    // Deletes the list with the name; 0 when none.
    int DeleteRuleList(const char* name);
    // Deletes every list.
    int ClearAll();

    // 1 when a list has exactly this name (byte for byte); 0 for null.
    [[nodiscard]] int IsRuleListExists(const char* name) const {
        return name && GetListItem(name) != nullptr;
    }

    // Saved edits of the stored set (ZOT_EditRevision); a copy carries the one it was read at, 0 when not
    // known.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    // One child object "RuleList" per list, in order, with the field "Name" and the list's own fields;
    // the field "Revision" when it is known.
    int Serialize(ZOT_ConfigObj* obj);
    // Replaces the set and its revision by those of obj; on failure the set is left as it was.
    int Deserialize(ZOT_ConfigObj* obj);
    // Makes this set an independent copy of source, its revision too; on failure the set is left as it was.
    int SetContent(const ZOT_SearchRuleSet* source);

    [[nodiscard]] QEL_ConfigUser* GetUserOptions() const { return m_userOptions; }

private:
    int Append(const char* name, ZOT_SearchRuleList* list);
    void Swap(ZOT_SearchRuleSet* other);

    QEL_ConfigUser* m_userOptions;
    uint32_t m_revision = 0;
};
