// Test helpers of the search model: a command holding every rule type, and field-by-field comparisons.
#pragma once

#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleExt.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleHash.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleNameLength.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleText.h"
#include "libqel/model/ZOT_SearchRuleTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace search_test {

using ::TempDir;

// Texts that exercise escaping and byte-exact round trips.
inline const char* const kAwkward = "Tom & Jerry's <\"best\"> caf\xC3\xA9 \xE2\x98\x95";
// Byte 0x01 is not allowed in XML 1.0, and 0xFF and 0xFE never occur in UTF-8, so this text
// survives an XML round trip only if it is encoded in some way. The space before "bad" ends the
// hex escape; without it the letters b, a and d would be read as further hex digits.
inline const char* const kControl = "tab\there\nline\x01one \xFF\xFE bad";

// Gives a rule of any type values that differ from its defaults.
inline void FillRule(ZOT_SearchRule* rule, uint32_t seed) {
    // The casts are unchecked and rely on the type number matching the object's class. Types
    // without a case of their own reach the default branch and are treated as ZOT_SearchRuleText,
    // so a new type of another class needs its own case here.
    switch (rule->GetRuleType()) {
    case ZOT_RULE_SIZE: {
        auto* r = static_cast<ZOT_SearchRuleSize*>(rule);
        r->SetRuleOperator(ZOT_OP_IN);
        r->SetUnit(1);
        // Seed 0 gives the range 1024 to 51200. The upper bound stays 49 * 1024 above the lower
        // one, so the range is in order for small seeds.
        r->SetFirstValue(1024ull * (seed + 1));
        r->SetSecondValue(1024ull * (seed + 50));
        break;
    }
    case ZOT_RULE_ATIME:
    case ZOT_RULE_CTIME:
    case ZOT_RULE_MTIME: {
        auto* r = static_cast<ZOT_SearchRuleTime*>(rule);
        r->SetRuleOperator(ZOT_OP_NI);
        r->SetUnit(2);
        r->SetFirstValue(seed);
        r->SetSecondValue(seed + 6);
        break;
    }
    case ZOT_RULE_ATTR:
        rule->SetRuleOperator(ZOT_OP_CS);
        // Three separate bits, 1027 together; a mask cut to its low byte would lose the 1024.
        static_cast<ZOT_SearchRuleAttr*>(rule)->SetAttributes(1 | 2 | 1024);
        break;
    case ZOT_RULE_BINARY: {
        auto* r = static_cast<ZOT_SearchRuleBinary*>(rule);
        r->SetRuleOperator(ZOT_OP_EQ);
        r->SetPattern("4D5A9000");
        r->SetPosition(seed);
        break;
    }
    case ZOT_RULE_CATEGORY: {
        auto* r = static_cast<ZOT_SearchRuleCategory*>(rule);
        r->SetRuleOperator(ZOT_OP_NE);
        r->SetPluginName("Default File Classification Plugin");
        r->SetGroupName("Images, Pictures and Graphic Files");
        r->SetClassName("JPEG & <PNG>");
        r->SetDisplayName(kAwkward);
        break;
    }
    case ZOT_RULE_ADATE:
    case ZOT_RULE_CDATE:
    case ZOT_RULE_MDATE: {
        auto* r = static_cast<ZOT_SearchRuleDate*>(rule);
        r->SetRuleOperator(ZOT_OP_IN);
        r->SetDate("2016/03/01");
        r->SetSecondDate("2016/03/30");
        break;
    }
    case ZOT_RULE_EXIF: {
        auto* r = static_cast<ZOT_SearchRuleExif*>(rule);
        r->SetRuleOperator(ZOT_OP_CS);
        r->SetTagName("Model");
        r->SetTagValue(kAwkward);
        break;
    }
    case ZOT_RULE_NAME_LENGTH: {
        auto* r = static_cast<ZOT_SearchRuleNameLength*>(rule);
        r->SetRuleOperator(ZOT_OP_IN);
        r->SetFirstValue(seed);
        r->SetSecondValue(seed + 20);
        break;
    }
    case ZOT_RULE_HASH: {
        // The operator is not set here, so a hash rule keeps the one it was created with.
        auto* r = static_cast<ZOT_SearchRuleHash*>(rule);
        r->SetHashKind(2);
        r->SetHashValue("d41d8cd98f00b204e9800998ecf8427e");
        break;
    }
    case ZOT_RULE_EXT:
        rule->SetRuleOperator(ZOT_OP_NE);
        static_cast<ZOT_SearchRuleText*>(rule)->SetValue("doc TXT");
        break;
    // Children are added by FillEveryRuleType. Without this case a list would fall to the default
    // branch and be cast to a text rule.
    case ZOT_RULE_LIST:
        break;
    default:
        // Odd seeds give the text with markup characters, even ones the text with control bytes.
        // The name rules that FillEveryRuleType adds by hand use seeds 3 and 5, so they get the
        // former.
        rule->SetRuleOperator(seed % 2 ? ZOT_OP_CS : ZOT_OP_WILDCARD);
        static_cast<ZOT_SearchRuleText*>(rule)->SetValue(seed % 2 ? kAwkward : kControl);
        break;
    }
}

// A list holding one rule of every catalogue type (reserved types included), a nested list three levels
// deep, and a gap in the ids so that the XML form has to name some of them.
inline void FillEveryRuleType(ZOT_SearchRuleList* list, ZOT_SearchRuleFactory* factory) {
    list->SetRuleLogic(ZOT_LOGIC_AND);
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    ZOT_SearchRule* rule = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        if (catalog[i].ruleType == ZOT_RULE_LIST) continue;
        // The last argument is the rule's id: 0xFFFFFFFF leaves the choice to the list, whereas 40
        // and 7 below set it. The new rule comes back through rule, which the next call
        // overwrites.
        ASSERT_EQ(1, list->AddRule(factory, catalog[i].ruleType, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
        FillRule(rule, i);
        // Every third rule gets a name: 0 and 6 the plain one, 3 and 9 the awkward one. The others
        // keep the name they were created with.
        if (i % 3 == 0) rule->SetRuleName(i % 2 ? kAwkward : "plain name");
    }
    // An id gap: the next rule gets id 40.
    ASSERT_EQ(1, list->AddRule(factory, ZOT_RULE_LIST, &rule, 0xFFFFFFFF, 40));
    // Kept in its own variable because the next AddRule puts the child into rule.
    auto* nested = static_cast<ZOT_SearchRuleList*>(rule);
    nested->SetRuleLogic(ZOT_LOGIC_XOR);
    nested->SetRuleName("second level");
    nested->SetMatchRequired(1);
    ASSERT_EQ(1, nested->AddRule(factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    FillRule(rule, 3);
    ASSERT_EQ(1, nested->AddRule(factory, ZOT_RULE_LIST, &rule, 0, 7));
    auto* third = static_cast<ZOT_SearchRuleList*>(rule);
    third->SetRuleLogic(ZOT_LOGIC_NOR);
    ASSERT_EQ(1, third->AddRule(factory, ZOT_RULE_SIZE, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    FillRule(rule, 9);
    ASSERT_EQ(1, third->AddRule(factory, ZOT_RULE_MTIME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    // FillRule never sets ZOT_OP_MONTH, so the operator is set directly, and the rule's values
    // stay as they were created.
    rule->SetRuleOperator(ZOT_OP_MONTH);
    ASSERT_EQ(1, list->AddRule(factory, ZOT_RULE_NAME2, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    FillRule(rule, 5);
}

// Rule trees equal rule by rule: type, id, name, operator, value text, description and every
// serialized field.
inline void ExpectSameRules(ZOT_SearchRule* a, ZOT_SearchRule* b, const std::string& where = "top") {
    // On a failure the trace names the place in the tree, such as top.40.7 for the innermost list
    // of FillEveryRuleType.
    SCOPED_TRACE(where);
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(a->GetRuleType(), b->GetRuleType());
    EXPECT_EQ(a->GetRuleId(), b->GetRuleId());
    EXPECT_STREQ(a->GetRuleName(), b->GetRuleName());
    EXPECT_EQ(a->GetRuleOperator(), b->GetRuleOperator());
    char da[4096], db[4096];
    a->BuildRuleDescriptor(da, sizeof(da));
    b->BuildRuleDescriptor(db, sizeof(db));
    EXPECT_STREQ(da, db);
    // The serialized form also covers fields of the derived classes, which the getters above do
    // not reach. IsEqual only tells yes or no, so the separate checks above are what names a
    // difference.
    ZOT_ConfigObj sa("rule"), sb("rule");
    ASSERT_EQ(1, a->Serialize(&sa));
    ASSERT_EQ(1, b->Serialize(&sb));
    EXPECT_EQ(1, sa.IsEqual(&sb));
    // Both types are tested because the EXPECT on the types above does not stop the function, and
    // the casts need two real lists.
    if (a->GetRuleType() == ZOT_RULE_LIST && b->GetRuleType() == ZOT_RULE_LIST) {
        auto* la = static_cast<ZOT_SearchRuleList*>(a);
        auto* lb = static_cast<ZOT_SearchRuleList*>(b);
        EXPECT_EQ(la->GetRuleLogic(), lb->GetRuleLogic());
        EXPECT_EQ(la->GetMatchRequired(), lb->GetMatchRequired());
        ASSERT_EQ(la->GetRuleCount(), lb->GetRuleCount());
        auto* ia = la->GetRuleList()->GetHead();
        auto* ib = lb->GetRuleList()->GetHead();
        for (; ia && ib; ia = ia->GetNext(), ib = ib->GetNext()) {
            EXPECT_EQ(ia->GetId(), ib->GetId());
            // A parent pointer can only be checked within its own tree: each child of b has to
            // point back to b's list, which a comparison of values with a would not reveal.
            EXPECT_EQ(lb, ib->GetData()->GetParent());
            ExpectSameRules(ia->GetData(), ib->GetData(), where + "." + std::to_string(ia->GetId()));
        }
    }
}

inline void FillCommand(ZOT_SearchCommand* command, ZOT_SearchRuleFactory* factory) {
    command->SetName(kAwkward);
    command->SetShortcut("Ctrl+Alt+F");
    command->SetDeleteCommandAfterFinish(1);
    FillEveryRuleType(command->GetSearchRules(), factory);
    command->AddInputDir("/data/Tom & Jerry's");
    command->AddInput(QEL_INPUT_FILE, "/data/list <1>.txt");
    command->AddInput(7, kControl);
    command->AddExcludeDir("/data/skip & \"this\"");
    command->AddExcludeDir("/proc");
    command->SetSearchMode(2);
    command->SetSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES | ZOT_SEARCH_SHOW_MATCHING_DATA);
    command->SetMaxSearchResult(1000);
    command->SetMaxDisplayResult(77);
    command->SetDirScanThreads(3);
    command->SetDirScanMode(1);
    command->SetPerfMode(QEL_PERF_LOW);
    command->SetStreamCount(5);
    command->SetReportTitle("Report of <everything> & more");
    command->SetHostName("host-\xC3\xA9");
    command->SetSaveReport(1);
    // The save and send settings get different numbers, format 14 and mode 2 here against format 9
    // and mode 1 below, so a mix-up of the two groups shows.
    command->SetSaveReportFormat(14);
    command->SetSaveReportMode(2);
    command->SetSaveReportFile("/reports/out 'q'.json");
    command->SetSendReport(1);
    command->SetSendReportFormat(9);
    command->SetSendReportMode(1);
    command->SetSendReportAddress("a@example.org; b@example.org");
    ZOT_EmailOptions* options = command->GetSendReportOptions();
    options->SetSubject("Found: <files> & 'more'");
    options->SetFormat(6);
    options->SetFlags(3);
    options->SetSupportedFlags(7);
    options->SetSupportedFormats(0x4243);
    ZOT_SearchAction* action = nullptr;
    const uint32_t types[] = {ZOT_ACTION_REPORT_HTML, ZOT_ACTION_EMAIL_JSON, ZOT_ACTION_COMMAND};
    // Each action gets its own numbers: pass 1 sets operator 1, trigger mode 3 and trigger 11 and
    // is the only one disabled, while pass 2 gets a command line instead of a report path.
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(1, command->GetActionList()->AddAction(&action));
        action->SetActionType(types[i]);
        action->SetActionOperator(i);
        action->SetTriggerMode(i + 2);
        action->SetActionTrigger(10 * i + 1);
        action->SetEnable(i != 1);
        action->SetActionValue(i == 2 ? "/usr/bin/notify --title 'x & y'" : "/out/report <1>.html");
    }
    // The list that gets compared has been through a deletion and a further add, not only through
    // appends. ExpectSameDefinition checks the ids as well, so a reader that numbers the actions
    // afresh can be caught.
    command->GetActionList()->DeleteAction(1);
    ASSERT_EQ(1, command->GetActionList()->AddAction(&action));
    // Only the type is set, so the other fields keep their initial values and those are compared
    // too.
    action->SetActionType(ZOT_ACTION_REPORT_SQL);
}

// Every field that an XML command file carries.
inline void ExpectSameDefinition(ZOT_SearchCommand* a, ZOT_SearchCommand* b) {
    EXPECT_STREQ(a->GetName(), b->GetName());
    EXPECT_STREQ(a->GetShortcut(), b->GetShortcut());
    EXPECT_EQ(a->GetDeleteCommandAfterFinish(), b->GetDeleteCommandAfterFinish());
    // Walks the whole rule tree. A fatal failure in there ends only that call, and the fields
    // below are still compared.
    ExpectSameRules(a->GetSearchRules(), b->GetSearchRules());
    EXPECT_EQ(1, a->GetExcludeDirs()->IsEqual(b->GetExcludeDirs()));
    // The counts must agree first: the loop ends with the shorter list and would miss extra
    // inputs.
    ASSERT_EQ(a->GetInputs()->Count(), b->GetInputs()->Count());
    for (auto *ia = a->GetInputs()->GetHead(), *ib = b->GetInputs()->GetHead(); ia && ib;
         ia = ia->GetNext(), ib = ib->GetNext()) {
        EXPECT_EQ(ia->GetData(), ib->GetData());
        EXPECT_STREQ(ia->GetName(), ib->GetName());
    }
    EXPECT_EQ(a->GetSearchMode(), b->GetSearchMode());
    EXPECT_EQ(a->GetSearchFlags(), b->GetSearchFlags());
    EXPECT_EQ(a->GetMaxSearchResult(), b->GetMaxSearchResult());
    EXPECT_EQ(a->GetMaxDisplayResult(), b->GetMaxDisplayResult());
    EXPECT_EQ(a->GetDirScanThreads(), b->GetDirScanThreads());
    EXPECT_EQ(a->GetDirScanMode(), b->GetDirScanMode());
    EXPECT_EQ(a->GetPerfMode(), b->GetPerfMode());
    // FillCommand has no setter call for the two delays, so they are compared with whatever values
    // the commands hold.
    EXPECT_EQ(a->GetFileDelay(), b->GetFileDelay());
    EXPECT_EQ(a->GetBlockDelay(), b->GetBlockDelay());
    EXPECT_EQ(a->GetStreamCount(), b->GetStreamCount());
    EXPECT_STREQ(a->GetReportTitle(), b->GetReportTitle());
    EXPECT_STREQ(a->GetHostName(), b->GetHostName());
    EXPECT_EQ(a->GetSaveReport(), b->GetSaveReport());
    EXPECT_EQ(a->GetSaveReportFormat(), b->GetSaveReportFormat());
    EXPECT_EQ(a->GetSaveReportMode(), b->GetSaveReportMode());
    EXPECT_STREQ(a->GetSaveReportFile(), b->GetSaveReportFile());
    EXPECT_EQ(a->GetSendReport(), b->GetSendReport());
    EXPECT_EQ(a->GetSendReportFormat(), b->GetSendReportFormat());
    EXPECT_EQ(a->GetSendReportMode(), b->GetSendReportMode());
    EXPECT_STREQ(a->GetSendReportAddress(), b->GetSendReportAddress());
    const ZOT_EmailOptions* oa = a->GetSendReportOptions();
    const ZOT_EmailOptions* ob = b->GetSendReportOptions();
    EXPECT_STREQ(oa->GetSubject(), ob->GetSubject());
    EXPECT_EQ(oa->GetFormat(), ob->GetFormat());
    EXPECT_EQ(oa->GetFlags(), ob->GetFlags());
    EXPECT_EQ(oa->GetSupportedFlags(), ob->GetSupportedFlags());
    EXPECT_EQ(oa->GetSupportedFormats(), ob->GetSupportedFormats());
    ASSERT_EQ(a->GetActionList()->Count(), b->GetActionList()->Count());
    for (auto *ia = a->GetActionList()->GetHead(), *ib = b->GetActionList()->GetHead(); ia && ib;
         ia = ia->GetNext(), ib = ib->GetNext()) {
        const ZOT_SearchAction* x = ia->GetData();
        const ZOT_SearchAction* y = ib->GetData();
        // Actions are paired by position, so their order counts, and both the list item's id and
        // the action's own id have to agree.
        EXPECT_EQ(ia->GetId(), ib->GetId());
        EXPECT_EQ(x->GetActionId(), y->GetActionId());
        EXPECT_EQ(x->GetActionOperator(), y->GetActionOperator());
        EXPECT_EQ(x->GetActionTrigger(), y->GetActionTrigger());
        EXPECT_EQ(x->GetTriggerMode(), y->GetTriggerMode());
        EXPECT_EQ(x->GetActionType(), y->GetActionType());
        EXPECT_STREQ(x->GetActionValue(), y->GetActionValue());
        EXPECT_EQ(x->GetEnable(), y->GetEnable());
    }
}

} // namespace search_test
