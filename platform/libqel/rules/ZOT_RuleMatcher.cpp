/*
 * Turns a rule of the search model into the matcher that evaluates it. The base type from the
 * rule's type info selects a case, a checked cast reaches the model class, and its values go to
 * the matcher's constructor or to a Create that may refuse them. A refusal yields null with a text
 * and a code, which ZOT_RuleProgram prefixes with the rule's id. Besides choosing matchers, the
 * code holds the number comparison that derived matchers share and the check that a category rule
 * can be resolved.
 */
#include "libqel/rules/ZOT_RuleMatcher.h"

#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleHash.h"
#include "libqel/model/ZOT_SearchRuleNameLength.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleText.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libqel/rules/ZOT_RuleAttrMatcher.h"
#include "libqel/rules/ZOT_RuleCategoryMatcher.h"
#include "libqel/rules/ZOT_RuleContentMatcher.h"
#include "libqel/rules/ZOT_RuleDateMatcher.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleExifMatcher.h"
#include "libqel/rules/ZOT_RuleHashMatcher.h"
#include "libqel/rules/ZOT_RuleNumberMatcher.h"
#include "libqel/rules/ZOT_RuleTextMatcher.h"
#include "libqel/rules/ZOT_RuleTimeMatcher.h"

namespace {

// Sets both outputs and returns null, so a caller can refuse in one return statement; why and
// error must not be null.
std::unique_ptr<ZOT_RuleMatcher> Refuse(std::string* why, uint32_t* error, uint32_t code, const char* text) {
    *why = text;
    *error = code;
    return nullptr;
}

// Null when the object's class does not fit: the type code and the C++ class are separate facts,
// so Create tests the result before using it.
template <class T> T* As(ZOT_SearchRuleOp* rule) {
    return dynamic_cast<T*>(rule);
}

// ORs the codes of the attribute table, so the mask follows the table when words are added; codes
// 1, 4 and 32 would give 37.
uint32_t KnownAttributes() {
    uint32_t known = 0;
    for (uint32_t i = 0; i < QEL_FILE_ATTRIBUTES.count; ++i)
        known |= QEL_FILE_ATTRIBUTES.words[i].code;
    return known;
}

} // namespace

// Only IN and NI use second. For 10 to 20, IN holds for 10 and 20, NI for 9 and 21. With the ends
// reversed IN holds for no value and NI for every one. An operator not listed here never holds.
bool ZOT_RuleMatcher::CompareNumber(uint32_t op, uint64_t value, uint64_t first, uint64_t second) {
    switch (op) {
    case ZOT_OP_EQ:
        return value == first;
    case ZOT_OP_NE:
        return value != first;
    case ZOT_OP_LT:
        return value < first;
    case ZOT_OP_GT:
        return value > first;
    case ZOT_OP_LE:
        return value <= first;
    case ZOT_OP_GE:
        return value >= first;
    case ZOT_OP_IN:
        return value >= first && value <= second;
    case ZOT_OP_NI:
        return value < first || value > second;
    default:
        return false;
    }
}

int ZOT_RuleMatcher::CheckAvailable(const ZOT_SearchRuleOp* rule, std::string* why) {
    const tagZOT_SEARCH_RULE_FACTORY* entry = rule ? rule->GetTypeInfo() : nullptr;
    // A null rule or one without type info also passes here; Create is where those are refused.
    if (!entry || entry->baseType != ZOT_RULE_CATEGORY) return 1;
    const auto* category = dynamic_cast<const ZOT_SearchRuleCategory*>(rule);
    if (!category) {
        *why = "unexpected rule class";
        return 0;
    }
    std::shared_ptr<const ZOT_ClsModule> module;
    std::vector<const ZOT_ClsClass*> classes;
    uint32_t error = 0;
    // Only the answer and the reason are kept: the module and classes found are released on
    // return, and Create resolves the rule anew.
    return ZOT_RuleCategoryMatcher::Resolve(category, rule->GetUserOptions(), &module, &classes, why, &error);
}

// A break out of the switch means that the rule's class or a value did not fit and leads to the
// shared refusal at the end; matchers that check their own values report their own reason.
std::unique_ptr<ZOT_RuleMatcher> ZOT_RuleMatcher::Create(ZOT_SearchRuleOp* rule, tagZOT_RULE_BUILD* build,
                                                         std::string* why, uint32_t* error) {
    const tagZOT_SEARCH_RULE_FACTORY* entry = rule ? rule->GetTypeInfo() : nullptr;
    if (!entry) return Refuse(why, error, ZOT_RULE_ERR_INVALID_RULE, "unknown rule type");
    const uint32_t op = rule->GetRuleOperator();
    const uint32_t type = entry->baseType;

    using Text = ZOT_RuleTextMatcher;
    // Shared by the rule types that differ only in which text of the file they look at. It refuses
    // by itself, because a lambda cannot break out of the switch.
    auto text = [&](Text::Subject subject) -> std::unique_ptr<ZOT_RuleMatcher> {
        auto* r = As<ZOT_SearchRuleText>(rule);
        if (!r) return Refuse(why, error, ZOT_RULE_ERR_INVALID_RULE, "unexpected rule class");
        return Text::Create(subject, op, r->GetValue(), why, error);
    };
    switch (type) {
    case ZOT_RULE_NAME:
        return text(Text::FILE_NAME);
    case ZOT_RULE_PATH:
    case ZOT_RULE_DIR:
        return text(Text::DIR_PATH);
    case ZOT_RULE_FULL_NAME:
        return text(Text::FULL_NAME);
    case ZOT_RULE_DIR_NAME:
        return text(Text::DIR_NAME);
    case ZOT_RULE_EXT:
        return text(Text::EXTENSION);
    case ZOT_RULE_USER:
        return text(Text::OWNER);
    case ZOT_RULE_GROUP:
        return text(Text::GROUP);
    case ZOT_RULE_SIZE: {
        auto* r = As<ZOT_SearchRuleSize>(rule);
        if (!r) break;
        return std::make_unique<ZOT_RuleNumberMatcher>(ZOT_RuleNumberMatcher::SIZE, op, r->GetFirstValue(),
                                                       r->GetSecondValue());
    }
    case ZOT_RULE_NAME_LENGTH: {
        auto* r = As<ZOT_SearchRuleNameLength>(rule);
        if (!r) break;
        return std::make_unique<ZOT_RuleNumberMatcher>(ZOT_RuleNumberMatcher::NAME_LENGTH, op,
                                                       r->GetFirstValue(), r->GetSecondValue());
    }
    case ZOT_RULE_ATIME:
    case ZOT_RULE_CTIME:
    case ZOT_RULE_MTIME: {
        auto* r = As<ZOT_SearchRuleTime>(rule);
        // The unit indexes the table on the next line, so a value above 3 must be turned away
        // first.
        if (!r || r->GetUnit() > 3) break;
        const uint64_t days = QEL_DAYS_PER_TIME_UNIT[r->GetUnit()];
        const auto which = type == ZOT_RULE_CTIME   ? ZOT_RuleTimeMatcher::CREATION
                           : type == ZOT_RULE_MTIME ? ZOT_RuleTimeMatcher::MODIFICATION
                                                    : ZOT_RuleTimeMatcher::ACCESS;
        // Both ends are converted to days: with a unit of 7 days, a range of 2 to 3 becomes 14 to
        // 21.
        return std::make_unique<ZOT_RuleTimeMatcher>(which, op, r->GetFirstValue() * days,
                                                     r->GetSecondValue() * days);
    }
    case ZOT_RULE_ADATE:
    case ZOT_RULE_CDATE:
    case ZOT_RULE_MDATE: {
        auto* r = As<ZOT_SearchRuleDate>(rule);
        if (!r) break;
        const auto which = type == ZOT_RULE_CDATE   ? ZOT_RuleDateMatcher::CREATION
                           : type == ZOT_RULE_MDATE ? ZOT_RuleDateMatcher::MODIFICATION
                                                    : ZOT_RuleDateMatcher::ACCESS;
        return ZOT_RuleDateMatcher::Create(which, op, r->GetDate(), r->GetSecondDate(), why, error);
    }
    case ZOT_RULE_ATTR: {
        auto* r = As<ZOT_SearchRuleAttr>(rule);
        if (!r) break;
        // The matcher also gets the mask of attributes that the vocabulary has words for.
        return std::make_unique<ZOT_RuleAttrMatcher>(op, r->GetAttributes(), KnownAttributes());
    }
    case ZOT_RULE_BINARY: {
        auto* r = As<ZOT_SearchRuleBinary>(rule);
        std::string bytes;
        if (!r || !r->GetPatternBytes(&bytes))
            return Refuse(why, error, ZOT_RULE_ERR_INVALID_RULE, "invalid binary pattern");
        // The model and the matcher each define their own marker for "anywhere", so it is
        // translated; passed on unchanged, it could be taken for a real offset.
        const uint64_t position = r->GetPosition() == ZOT_SearchRuleBinary::ANY_POSITION
                                      ? ZOT_RuleContentMatcher::ANY_POSITION
                                      : r->GetPosition();
        return ZOT_RuleContentMatcher::Create(ZOT_RuleContentMatcher::BINARY, op, bytes, position, why,
                                              error);
    }
    case ZOT_RULE_STRING: {
        auto* r = As<ZOT_SearchRuleText>(rule);
        if (!r) break;
        // The operator also decides how the text is read: as a regular expression for REGEX, as
        // plain text for any other.
        return ZOT_RuleContentMatcher::Create(
            op == ZOT_OP_REGEX ? ZOT_RuleContentMatcher::REGEX : ZOT_RuleContentMatcher::TEXT, op,
            r->GetValue(), ZOT_RuleContentMatcher::ANY_POSITION, why, error);
    }
    case ZOT_RULE_HASH: {
        auto* r = As<ZOT_SearchRuleHash>(rule);
        if (!r) break;
        // Kinds 0 and 2 set bits 1 and 4. ZOT_RuleProgram merges the bits of its rules and hands
        // them to each file's context, so a new kind must be added here too. The test keeps the
        // shift in range; the matcher refuses higher kinds itself.
        if (r->GetHashKind() <= 2) build->digestKinds |= 1u << r->GetHashKind();
        return ZOT_RuleHashMatcher::Create(op, r->GetHashKind(), r->GetHashValue(), why, error);
    }
    case ZOT_RULE_EXIF: {
        auto* r = As<ZOT_SearchRuleExif>(rule);
        if (!r) break;
        return ZOT_RuleExifMatcher::Create(op, r->GetTagName(), r->GetTagValue(), why, error);
    }
    case ZOT_RULE_CATEGORY: {
        auto* r = As<ZOT_SearchRuleCategory>(rule);
        if (!r) break;
        // Options given for the search win over the rule's own, whereas CheckAvailable looks only
        // at the rule's own.
        return ZOT_RuleCategoryMatcher::Create(
            r, op, build->userOptions ? build->userOptions : r->GetUserOptions(), why, error);
    }
    default:
        return Refuse(why, error, ZOT_RULE_ERR_INVALID_RULE, "the rule type has no meaning");
    }
    return Refuse(why, error, ZOT_RULE_ERR_INVALID_RULE, "unexpected rule class");
}
