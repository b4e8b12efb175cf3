// ZOT_ClsClass: one class of a classification module: a name and the rule list that selects its files.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <cstdint>

class QEL_ConfigUser;
class ZOT_ClsClassGroup;

// Copies are deep: the name is duplicated and the rules copied (SetContent); the group a class sits
// in is not copied (a copy belongs to no group until a module links it).
class ZOT_ClsClass : public ZOT_Object {
public:
    explicit ZOT_ClsClass(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_ClsClass() override;
    ZOT_ClsClass(const ZOT_ClsClass& other);
    ZOT_ClsClass& operator=(const ZOT_ClsClass& other);

    void Destroy() override { delete this; }

    // Null while unnamed.
    [[nodiscard]] const char* GetClassName() const { return m_className; }
    // Frees the old name; a null or empty text leaves the class unnamed. When memory runs out the
    // class stays unnamed and the failure is logged.
    void SetClassName(const char* text);
    [[nodiscard]] uint32_t GetClassId() const { return m_classId; }
    void SetClassId(uint32_t id) { m_classId = id; }
    [[nodiscard]] uint32_t GetClassType() const { return m_classType; }
    void SetClassType(uint32_t type) { m_classType = type; }
    [[nodiscard]] ZOT_SearchRuleList* GetRuleList() { return &m_rules; }
    [[nodiscard]] const ZOT_SearchRuleList* GetRuleList() const { return &m_rules; }
    [[nodiscard]] int IsHashed() const { return m_hashed; }
    void SetHashed(int hashed) { m_hashed = hashed; }

    // The group that holds the class in its module (not owned), or null.
    [[nodiscard]] ZOT_ClsClassGroup* GetGroup() const { return m_group; }
    void SetGroup(ZOT_ClsClassGroup* group) { m_group = group; }

private:
    char* m_className = nullptr;
    uint32_t m_classId = 0;
    uint32_t m_classType = 0;
    ZOT_SearchRuleList m_rules;
    int m_hashed = 0;
    ZOT_ClsClassGroup* m_group = nullptr;
};
