// ZOT_SearchRuleFactory: the catalogue of rule types (one table) and the creator of rule objects.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>

class QEL_ConfigUser;
class ZOT_SearchRule;

// Rule type codes. 1 and 5 are both the file name rule and 4 and 25 both the directory name rule (the
// web pages and the client number them differently); a rule keeps the number it was created with.
enum : uint32_t {
    ZOT_RULE_LIST = 0,
    ZOT_RULE_NAME = 1,
    ZOT_RULE_PATH = 2,
    ZOT_RULE_FULL_NAME = 3,
    ZOT_RULE_DIR_NAME = 4,
    ZOT_RULE_NAME2 = 5,
    ZOT_RULE_EXT = 6,
    ZOT_RULE_SIZE = 7,
    ZOT_RULE_ATIME = 8,
    ZOT_RULE_CTIME = 9,
    ZOT_RULE_MTIME = 10,
    ZOT_RULE_ATTR = 11,
    ZOT_RULE_BINARY = 12,
    ZOT_RULE_STRING = 13,
    ZOT_RULE_CATEGORY = 14,
    ZOT_RULE_ADATE = 15,
    ZOT_RULE_CDATE = 16,
    ZOT_RULE_MDATE = 17,
    ZOT_RULE_EXIF = 18,
    ZOT_RULE_USER = 21,
    ZOT_RULE_DIR = 24,
    ZOT_RULE_DIR_NAME2 = 25,
    ZOT_RULE_NAME_LENGTH = 26,
    ZOT_RULE_GROUP = 32,
    ZOT_RULE_RESERVED33 = 33,
    ZOT_RULE_RESERVED34 = 34,
    ZOT_RULE_RESERVED35 = 35,
    ZOT_RULE_HASH = 39,
};

// Flags of a catalogue entry.
enum : uint32_t {
    ZOT_RULE_TYPE_RESERVED = 0x1, // named by the product but without a meaning: refused by IsValid
    ZOT_RULE_TYPE_DIR_ONLY = 0x2, // decided by the file's directory alone (IsForDirsOnly)
};

// One rule type of the catalogue.
struct tagZOT_SEARCH_RULE_FACTORY {
    uint32_t ruleType;
    uint32_t baseType;        // the type whose meaning it shares (5 -> 1, 25 -> 4), else ruleType
    const char* caption;      // shown to users ("File Size")
    const char* xmlName;      // element name in XML command files ("size")
    uint32_t operators;       // accepted operators, ZOT_OpBit set (0 for the rule list)
    uint32_t defaultOperator; // operator of a new rule
    uint32_t fileInfo;        // ZOT_FILE_INFO_* facts a rule of the type needs
    uint32_t flags;           // ZOT_RULE_TYPE_*
    ZOT_SearchRule* (*create)(uint32_t ruleType, QEL_ConfigUser* userOptions);
};

// Short-lived: built around a series of AddRule / ReplaceRule / AddRuleList / ImportXml calls. The
// catalogue list's items point into a static table (item id = rule type, name = caption); the factory
// owns the items, not the entries.
class ZOT_SearchRuleFactory : public ZOT_Object {
public:
    // selector 1 is the file search catalogue; any other selector gives an empty catalogue and a valid
    // flag of 0.
    ZOT_SearchRuleFactory(QEL_ConfigUser* userOptions, uint32_t selector);
    ~ZOT_SearchRuleFactory() override;
    ZOT_SearchRuleFactory(const ZOT_SearchRuleFactory&) = delete;
    ZOT_SearchRuleFactory& operator=(const ZOT_SearchRuleFactory&) = delete;

    // The catalogue as a list (captions by rule type), made at the first call: a factory made to read one
    // command's rules never needs it.
    [[nodiscard]] ZOT_List<const tagZOT_SEARCH_RULE_FACTORY*>* GetRuleList();
    [[nodiscard]] QEL_ConfigUser* GetUserOptions() const { return m_userOptions; }

    // A new rule of the type (its operator the type's default), owned by the caller. 0 (logged) for a
    // type outside this factory's catalogue or when memory runs out.
    int CreateRule(uint32_t ruleType, ZOT_SearchRule** rule);
    [[nodiscard]] int IsRuleTypeSupported(uint32_t ruleType) const;

    // ---- The static catalogue ------------------------------------------------------------------------
    static const tagZOT_SEARCH_RULE_FACTORY* GetCatalog(uint32_t* count);
    // The entry of a type, or null.
    static const tagZOT_SEARCH_RULE_FACTORY* FindRuleType(uint32_t ruleType);
    // The first entry (lowest type) whose element name is xmlName, or null.
    static const tagZOT_SEARCH_RULE_FACTORY* FindXmlName(const char* xmlName);

private:
    QEL_ConfigUser* m_userOptions;
    ZOT_List<const tagZOT_SEARCH_RULE_FACTORY*> m_ruleTypes;
};
