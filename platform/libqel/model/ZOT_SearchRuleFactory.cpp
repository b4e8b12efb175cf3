/*
 * Maps rule type numbers and XML element names to one constant table that holds each type's
 * caption, operators, needed file information and creation function. The static lookups read that
 * table directly and need no factory object. A factory instance adds the user options passed to
 * new rules and a validity state: built with an unknown selector, it lists, supports and creates
 * nothing. CreateRule finds the row, calls its creation function and hands the rule over only if
 * the object came up valid.
 */
#include "libqel/model/ZOT_SearchRuleFactory.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/engine/ZOT_FileInfoFlags.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/ZOT_SearchRule.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleDir.h"
#include "libqel/model/ZOT_SearchRuleDirName.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFullName.h"
#include "libqel/model/ZOT_SearchRuleGroup.h"
#include "libqel/model/ZOT_SearchRuleHash.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/model/ZOT_SearchRuleNameLength.h"
#include "libqel/model/ZOT_SearchRulePath.h"
#include "libqel/model/ZOT_SearchRuleReserved.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleString.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/model/ZOT_SearchRuleUser.h"

#include <cinttypes>
#include <cstring>
#include <new>

namespace {

// Gives every rule class the same function signature, so the table can hold a plain pointer. The
// type is passed on because one class can serve several types, as ZOT_SearchRuleTime does for
// access, creation and modification time.
template <class R> ZOT_SearchRule* Create(uint32_t ruleType, QEL_ConfigUser* userOptions) {
    return new (std::nothrow) R(ruleType, userOptions);
}

// The list rule's constructor takes no type, so the number is dropped here to fit the table's
// signature.
ZOT_SearchRule* CreateList(uint32_t, QEL_ConfigUser* userOptions) {
    return new (std::nothrow) ZOT_SearchRuleList(userOptions);
}

// Folds a list of operators into a mask with one bit for each; listing an operator twice does no
// harm. Being constexpr, it lets the table be built at compile time, so lookups work even during
// static initialisation.
constexpr uint32_t Ops(std::initializer_list<uint32_t> ops) {
    uint32_t bits = 0;
    for (uint32_t op : ops)
        bits |= ZOT_OpBit(op);
    return bits;
}

// Operator sets.
constexpr uint32_t TEXT_OPS =
    Ops({ZOT_OP_EQ, ZOT_OP_NE, ZOT_OP_BW, ZOT_OP_NB, ZOT_OP_CS, ZOT_OP_NC, ZOT_OP_EW, ZOT_OP_NS, ZOT_OP_REGEX,
         ZOT_OP_WILDCARD, ZOT_OP_EMPTY, ZOT_OP_NOTEMPTY});
// Adds the regex-file operator for names and paths; rows with plain TEXT_OPS, such as extensions
// and user names, do not offer it.
constexpr uint32_t NAME_OPS = TEXT_OPS | ZOT_OpBit(ZOT_OP_REGEX_FILE);
// Comparisons and ranges, shared by sizes, dates and name lengths.
constexpr uint32_t NUMBER_OPS =
    Ops({ZOT_OP_EQ, ZOT_OP_NE, ZOT_OP_LT, ZOT_OP_GT, ZOT_OP_LE, ZOT_OP_GE, ZOT_OP_IN, ZOT_OP_NI});
// Extends the number set with operators relative to the calendar; the date rules use NUMBER_OPS
// and so lack them.
constexpr uint32_t TIME_OPS =
    NUMBER_OPS | Ops({ZOT_OP_TODAY, ZOT_OP_WEEK, ZOT_OP_MONTH, ZOT_OP_YEAR, ZOT_OP_FUTURE});
constexpr uint32_t MASK_OPS = Ops({ZOT_OP_EQ, ZOT_OP_NE, ZOT_OP_CS, ZOT_OP_NC});
// Text content can be searched but not compared as a whole, so equality is absent.
constexpr uint32_t CONTENT_OPS = Ops({ZOT_OP_CS, ZOT_OP_NC, ZOT_OP_REGEX});
constexpr uint32_t EQUAL_OPS = Ops({ZOT_OP_EQ, ZOT_OP_NE});
// Tag values can be compared as text or as numbers, so the ordering operators join the text ones,
// without the IN and NI ranges.
constexpr uint32_t EXIF_OPS = TEXT_OPS | Ops({ZOT_OP_LT, ZOT_OP_GT, ZOT_OP_LE, ZOT_OP_GE});
// IN and NI are added for the test of lying inside a directory tree.
constexpr uint32_t DIR_OPS = NAME_OPS | Ops({ZOT_OP_IN, ZOT_OP_NI});
// Sets the low ZOT_OP_COUNT bits, as a count of 5 would give 31. The count must stay below 32,
// since shifting a 32-bit value by its full width is undefined.
constexpr uint32_t ALL_OPS = (1u << ZOT_OP_COUNT) - 1;

// Short names to keep the rows readable. A row may combine information flags: the hash rule asks
// for the size along with the hash.
constexpr uint32_t NAME = ZOT_FILE_INFO_NAME;
constexpr uint32_t DIR_ONLY = ZOT_RULE_TYPE_DIR_ONLY;
constexpr uint32_t RESERVED = ZOT_RULE_TYPE_RESERVED;

// The catalogue: every rule type once. Captions are the rule value labels users see; element names are
// those of XML command files (the file name, size, time, date, extension and category elements as the
// product's test command files write them; the others in the same style).
constexpr tagZOT_SEARCH_RULE_FACTORY RULE_TYPES[] = {
    {ZOT_RULE_LIST, ZOT_RULE_LIST, "Nested Rules", QEL_XML_RULES, 0, ZOT_OP_EQ, 0, 0, CreateList},
    {ZOT_RULE_NAME, ZOT_RULE_NAME, "File Name", QEL_XML_RULE_NAME, NAME_OPS, ZOT_OP_EQ, NAME, 0,
     Create<ZOT_SearchRuleName>},
    {ZOT_RULE_PATH, ZOT_RULE_PATH, "File Path", QEL_XML_RULE_PATH, NAME_OPS, ZOT_OP_EQ, NAME, DIR_ONLY,
     Create<ZOT_SearchRulePath>},
    {ZOT_RULE_FULL_NAME, ZOT_RULE_FULL_NAME, "Full File Name", QEL_XML_RULE_FULL_NAME, NAME_OPS, ZOT_OP_EQ,
     NAME, 0, Create<ZOT_SearchRuleFullName>},
    {ZOT_RULE_DIR_NAME, ZOT_RULE_DIR_NAME, "Directory Name", QEL_XML_RULE_DIR_NAME, NAME_OPS, ZOT_OP_EQ, NAME,
     DIR_ONLY, Create<ZOT_SearchRuleDirName>},
    {ZOT_RULE_NAME2, ZOT_RULE_NAME, "File Name", QEL_XML_RULE_NAME, NAME_OPS, ZOT_OP_EQ, NAME, 0,
     Create<ZOT_SearchRuleName>},
    {ZOT_RULE_EXT, ZOT_RULE_EXT, "Extensions", QEL_XML_RULE_EXTENSION, TEXT_OPS, ZOT_OP_EQ, NAME, 0,
     Create<ZOT_SearchRuleExt>},
    {ZOT_RULE_SIZE, ZOT_RULE_SIZE, "File Size", QEL_XML_RULE_SIZE, NUMBER_OPS, ZOT_OP_EQ, ZOT_FILE_INFO_SIZE,
     0, Create<ZOT_SearchRuleSize>},
    {ZOT_RULE_ATIME, ZOT_RULE_ATIME, "Last Access Time", QEL_XML_RULE_ATIME, TIME_OPS, ZOT_OP_LE,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleTime>},
    {ZOT_RULE_CTIME, ZOT_RULE_CTIME, "Creation Time", QEL_XML_RULE_CTIME, TIME_OPS, ZOT_OP_LE,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleTime>},
    {ZOT_RULE_MTIME, ZOT_RULE_MTIME, "Modification Time", QEL_XML_RULE_MTIME, TIME_OPS, ZOT_OP_LE,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleTime>},
    {ZOT_RULE_ATTR, ZOT_RULE_ATTR, "File Attributes", QEL_XML_RULE_ATTRIBUTES, MASK_OPS, ZOT_OP_EQ,
     NAME | ZOT_FILE_INFO_ATTRIBUTES, 0, Create<ZOT_SearchRuleAttr>},
    {ZOT_RULE_BINARY, ZOT_RULE_BINARY, "Binary Pattern", QEL_XML_RULE_BINARY, MASK_OPS, ZOT_OP_CS,
     ZOT_FILE_INFO_CONTENT, 0, Create<ZOT_SearchRuleBinary>},
    {ZOT_RULE_STRING, ZOT_RULE_STRING, "Text String", QEL_XML_RULE_TEXT, CONTENT_OPS, ZOT_OP_CS,
     ZOT_FILE_INFO_CONTENT, 0, Create<ZOT_SearchRuleString>},
    {ZOT_RULE_CATEGORY, ZOT_RULE_CATEGORY, "File Category", QEL_XML_RULE_CATEGORY, EQUAL_OPS, ZOT_OP_EQ,
     NAME | ZOT_FILE_INFO_CATEGORY, 0, Create<ZOT_SearchRuleCategory>},
    {ZOT_RULE_ADATE, ZOT_RULE_ADATE, "Last Access Date", QEL_XML_RULE_ADATE, NUMBER_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleDate>},
    {ZOT_RULE_CDATE, ZOT_RULE_CDATE, "Creation Date", QEL_XML_RULE_CDATE, NUMBER_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleDate>},
    {ZOT_RULE_MDATE, ZOT_RULE_MDATE, "Modification Date", QEL_XML_RULE_MDATE, NUMBER_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_TIMES, 0, Create<ZOT_SearchRuleDate>},
    {ZOT_RULE_EXIF, ZOT_RULE_EXIF, "Tag Value", QEL_XML_RULE_EXIF, EXIF_OPS, ZOT_OP_EQ,
     NAME | ZOT_FILE_INFO_EXIF, 0, Create<ZOT_SearchRuleExif>},
    {ZOT_RULE_USER, ZOT_RULE_USER, "User Name", QEL_XML_RULE_USER_NAME, TEXT_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_OWNER, 0, Create<ZOT_SearchRuleUser>},
    {ZOT_RULE_DIR, ZOT_RULE_DIR, "Directory", QEL_XML_RULE_DIRECTORY, DIR_OPS, ZOT_OP_IN, NAME, DIR_ONLY,
     Create<ZOT_SearchRuleDir>},
    {ZOT_RULE_DIR_NAME2, ZOT_RULE_DIR_NAME, "Directory Name", QEL_XML_RULE_DIR_NAME, NAME_OPS, ZOT_OP_EQ,
     NAME, DIR_ONLY, Create<ZOT_SearchRuleDirName>},
    {ZOT_RULE_NAME_LENGTH, ZOT_RULE_NAME_LENGTH, "File Name Length", QEL_XML_RULE_NAME_LENGTH, NUMBER_OPS,
     ZOT_OP_EQ, NAME, 0, Create<ZOT_SearchRuleNameLength>},
    {ZOT_RULE_GROUP, ZOT_RULE_GROUP, "User Group", QEL_XML_RULE_USER_GROUP, TEXT_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_GROUP, 0, Create<ZOT_SearchRuleGroup>},
    {ZOT_RULE_RESERVED33, ZOT_RULE_RESERVED33, "Rule Value", QEL_XML_RULE_OTHER, ALL_OPS, ZOT_OP_EQ, 0,
     RESERVED, Create<ZOT_SearchRuleReserved>},
    {ZOT_RULE_RESERVED34, ZOT_RULE_RESERVED34, "Rule Value", QEL_XML_RULE_OTHER, ALL_OPS, ZOT_OP_EQ, 0,
     RESERVED, Create<ZOT_SearchRuleReserved>},
    {ZOT_RULE_RESERVED35, ZOT_RULE_RESERVED35, "Rule Value", QEL_XML_RULE_OTHER, ALL_OPS, ZOT_OP_EQ, 0,
     RESERVED, Create<ZOT_SearchRuleReserved>},
    {ZOT_RULE_HASH, ZOT_RULE_HASH, "File Hash", QEL_XML_RULE_HASH, EQUAL_OPS, ZOT_OP_EQ,
     ZOT_FILE_INFO_SIZE | ZOT_FILE_INFO_HASH, 0, Create<ZOT_SearchRuleHash>},
};

// Derived from the table, so a new row is counted without further edits.
constexpr uint32_t RULE_TYPE_COUNT = sizeof(RULE_TYPES) / sizeof(RULE_TYPES[0]);

} // namespace

const tagZOT_SEARCH_RULE_FACTORY* ZOT_SearchRuleFactory::GetCatalog(uint32_t* count) {
    // The count is optional; a null pointer just skips it. The returned rows are static and must
    // not be freed.
    if (count) *count = RULE_TYPE_COUNT;
    return RULE_TYPES;
}

// A linear search by the row's own number, so the alias types NAME2 and DIR_NAME2 find their own
// rows and not those of the types they stand for.
const tagZOT_SEARCH_RULE_FACTORY* ZOT_SearchRuleFactory::FindRuleType(uint32_t ruleType) {
    for (const tagZOT_SEARCH_RULE_FACTORY& entry : RULE_TYPES)
        if (entry.ruleType == ruleType) return &entry;
    return nullptr;
}

const tagZOT_SEARCH_RULE_FACTORY* ZOT_SearchRuleFactory::FindXmlName(const char* xmlName) {
    if (!xmlName) return nullptr;
    // The first match wins, which makes row order matter: NAME and NAME2 share an element name,
    // and NAME is returned because it stands earlier. In the same way DIR_NAME comes before
    // DIR_NAME2, and the reserved types resolve to RESERVED33. Moving an alias above its main type
    // would change what an import creates.
    for (const tagZOT_SEARCH_RULE_FACTORY& entry : RULE_TYPES)
        if (strcmp(entry.xmlName, xmlName) == 0) return &entry;
    return nullptr;
}

ZOT_SearchRuleFactory::ZOT_SearchRuleFactory(QEL_ConfigUser* userOptions, uint32_t selector)
    : m_userOptions(userOptions) {
    // Only catalogue 1 exists. A constructor has no return value, so the failure is kept in the
    // object's validity, which the instance methods test.
    if (selector != 1) {
        ZOT_REPORT(5, "ZOT_SearchRuleFactory::ZOT_SearchRuleFactory: unknown rule catalogue - %" PRIu32,
                   selector);
        SetValid(0);
        return;
    }
}

// Filled on the first call and reused afterwards. The items point at the static rows, and the list
// itself belongs to the factory, so the returned pointer must not outlive it.
ZOT_List<const tagZOT_SEARCH_RULE_FACTORY*>* ZOT_SearchRuleFactory::GetRuleList() {
    // A factory of an unknown catalogue knows no rule types.
    if (m_ruleTypes.Count() == 0 && ZOT_Object::IsValid())
        for (const tagZOT_SEARCH_RULE_FACTORY& entry : RULE_TYPES)
            if (!m_ruleTypes.AddItemToTail(&entry, entry.caption, entry.ruleType)) {
                // A partly filled list would look complete to the next call, which tests only for
                // an empty one; clearing it makes that call try again.
                m_ruleTypes.Clear();
                break;
            }
    return &m_ruleTypes;
}

ZOT_SearchRuleFactory::~ZOT_SearchRuleFactory() = default;

int ZOT_SearchRuleFactory::IsRuleTypeSupported(uint32_t ruleType) const {
    // The validity test comes first, so an invalid factory supports no type even though the static
    // lookup would find it.
    return ZOT_Object::IsValid() && FindRuleType(ruleType) != nullptr;
}

int ZOT_SearchRuleFactory::CreateRule(uint32_t ruleType, ZOT_SearchRule** rule) {
    // An invalid factory is treated like an unknown type, so both end in the same report below.
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_Object::IsValid() ? FindRuleType(ruleType) : nullptr;
    // Covers a null output pointer as well, before anything is created that would then have no
    // owner.
    if (!rule || !entry) {
        ZOT_REPORT(5, "ZOT_SearchRuleFactory::CreateRule: unknown rule type - %" PRIu32, ruleType);
        return 0;
    }
    // The requested number is passed on, not the row's main type, so a rule made as NAME2 is
    // constructed with that number.
    ZOT_SearchRule* created = entry->create(ruleType, m_userOptions);
    // The qualified call bypasses any override and asks only for the base object's state. A new
    // rule has no value yet, so a check of its contents would be out of place at this point.
    if (!created || !created->ZOT_Object::IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchRuleFactory::CreateRule: cannot create rule of type %" PRIu32, ruleType);
        // A rule that was built but is invalid is released here, as the caller never sees it;
        // *rule keeps its old value on each failure.
        if (created) created->Destroy();
        return 0;
    }
    *rule = created;
    // From here the caller holds the rule; the factory keeps no pointer to it.
    return 1;
}
