/*
 * Tests a search command from its plain setters up to the ways its content moves: through a config
 * object on disk, through Clone and SetContent, and through XML export and import. The larger
 * tests fill a source command, carry it across one of these routes and compare both ends with
 * ExpectSameDefinition for what the user set up and ExpectSameRunFields for totals and last-run
 * data. Refusal tests start from a filled command, feed it damaged input and expect a return of 0
 * with nothing changed. The remaining tests pin down exact texts, limits and path forms through
 * small tables of cases.
 */
#include "libkor/text/ZOT_Escape.h"
#include "qel/SearchModelTestUtil.h"

#include "common/RunTool.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/command/ZOT_ExcludeDirs.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace search_test;

// Turns each entry into "data:name", so that one vector comparison covers the order, the number
// stored with the entry and the exact bytes of its name. A null name becomes "(null)", because
// appending a null pointer to a std::string is undefined.
std::vector<std::string> InputNames(const ZOT_List<uint32_t>& inputs) {
    std::vector<std::string> names;
    for (auto* item = inputs.GetHead(); item; item = item->GetNext())
        names.push_back(std::to_string(item->GetData()) + ":" +
                        (item->GetName() ? item->GetName() : "(null)"));
    return names;
}

// Run state and totals, which an XML file does not carry.
void FillRunFields(ZOT_SearchCommand* command) {
    command->SetId(17);
    command->SetTotalDirs(11);
    command->SetTotalFiles(12);
    // Needs more than 32 bits, as does the result space below, so a route that cuts sizes down to
    // 32 bits fails the comparison.
    command->SetTotalSpace(0x1234567890ull);
    command->SetResultDirs(13);
    command->SetResultFiles(14);
    command->SetResultCount(15);
    command->SetResultSpace(0xFFFFFFFFFFull);
    command->SetLastSearchDate("2024-02-29");
    command->SetLastSearchTime("23:59:59");
    command->SetLastTaskId(5);
    // One below 0xFFFFFFFF, the value a new command reports for this id, so a field that was never
    // carried over cannot pass for a copied one.
    command->SetLastReportId(0xFFFFFFFE);
    // At least one value is required here: ExpectSameRunFields insists on a last value that is not
    // null.
    command->GetSpaceTrend()->AddValue(100, 1000);
    command->GetSpaceTrend()->AddValue(200, 1500);
    // Running, session id and user data are not compared by ExpectSameRunFields, since Serialize
    // drops them while SetContent copies them. Each test checks them for its own route.
    command->SetRunning(1);
    command->SetSessionId(99);
    // Static, so the address is still valid after this function returns. Only the pointer is
    // compared, never what it points to.
    static int marker;
    command->SetUserData(&marker);
}

// Compares what FillRunFields sets, apart from the running flag, session id and user data. The
// order of the arguments matters at the end: b is the copy, and its trend is checked for pointing
// into its own list.
void ExpectSameRunFields(ZOT_SearchCommand* a, ZOT_SearchCommand* b) {
    EXPECT_EQ(a->GetId(), b->GetId());
    EXPECT_EQ(a->GetTotalDirs(), b->GetTotalDirs());
    EXPECT_EQ(a->GetTotalFiles(), b->GetTotalFiles());
    EXPECT_EQ(a->GetTotalSpace(), b->GetTotalSpace());
    EXPECT_EQ(a->GetResultDirs(), b->GetResultDirs());
    EXPECT_EQ(a->GetResultFiles(), b->GetResultFiles());
    EXPECT_EQ(a->GetResultCount(), b->GetResultCount());
    EXPECT_EQ(a->GetResultSpace(), b->GetResultSpace());
    EXPECT_STREQ(a->GetLastSearchDate(), b->GetLastSearchDate());
    EXPECT_STREQ(a->GetLastSearchTime(), b->GetLastSearchTime());
    EXPECT_EQ(a->GetLastTaskId(), b->GetLastTaskId());
    EXPECT_EQ(a->GetLastReportId(), b->GetLastReportId());
    const QEL_ValueTrend* ta = a->GetSpaceTrend();
    const QEL_ValueTrend* tb = b->GetSpaceTrend();
    EXPECT_EQ(ta->GetStatusCode(), tb->GetStatusCode());
    EXPECT_EQ(ta->GetStatusTrend(), tb->GetStatusTrend());
    EXPECT_STREQ(ta->GetTrendString(), tb->GetTrendString());
    // With equal counts the paired walk below reaches the end of both lists together. A failed
    // ASSERT leaves only this helper, so the calling test carries on.
    ASSERT_EQ(ta->GetValues()->Count(), tb->GetValues()->Count());
    for (auto *ia = ta->GetValues()->GetHead(), *ib = tb->GetValues()->GetHead(); ia && ib;
         ia = ia->GetNext(), ib = ib->GetNext()) {
        EXPECT_EQ(ia->GetData()->time, ib->GetData()->time);
        EXPECT_EQ(ia->GetData()->value, ib->GetData()->value);
    }
    ASSERT_NE(nullptr, tb->GetLastValue());
    // Compares addresses, not numbers: the last value has to be the very object in b's own tail. A
    // copy that kept a's pointer would hold equal numbers at first and dangle once a is destroyed.
    EXPECT_EQ(tb->GetValues()->GetTail()->GetData(), tb->GetLastValue());
}

TEST(ZOT_SearchCommand, PerformanceModes) {
    struct Case {
        uint32_t mode;
        const char* name;
        uint32_t fileDelay, blockDelay;
    };
    // A mode outside 0 to 2 is not refused: it is stored as given, is named "INV" and runs without
    // delays. With mode 3, delays of 50 and 20 left over from the reset to LOW would show up here
    // as a failure.
    const Case cases[] = {{0, "FULL", 0, 0},
                          {1, "MEDIUM", 5, 1},
                          {2, "LOW", 50, 20},
                          {3, "INV", 0, 0},
                          {0xFFFFFFFF, "INV", 0, 0}};
    ZOT_SearchCommand command(nullptr);
    for (const Case& c : cases) {
        command.SetPerfMode(2); // the previous mode's delays must not linger
        // Set and read through the base type, so the result also holds for callers that only know
        // a QEL_Command.
        QEL_Command* base = &command;
        base->SetPerfMode(c.mode);
        EXPECT_EQ(c.mode, base->GetPerfMode());
        EXPECT_EQ(c.fileDelay, base->GetFileDelay()) << c.mode;
        EXPECT_EQ(c.blockDelay, base->GetBlockDelay()) << c.mode;
        EXPECT_STREQ(c.name, QEL_Command::GetPerfModeName(c.mode));
    }
}

TEST(ZOT_SearchCommand, ReportFormatNames) {
    // The position in this array is the format number, so an entry may not be moved or inserted
    // without changing the numbers too.
    const char* const names[] = {"HTML", "TEXT", "CSV", "QVR", "SQL", "XML", "PDF"};
    for (uint32_t format = 0; format < 7; ++format)
        EXPECT_STREQ(names[format], QEL_Command::GetReportFormatName(format));
    // 7 is the first number past the table. The larger ones make sure that the lookup checks its
    // range instead of reading beyond its names.
    for (uint32_t format : {7u, 8u, 9u, 14u, 0xFFFFFFFFu})
        EXPECT_STREQ("INV", QEL_Command::GetReportFormatName(format)) << format;
}

TEST(ZOT_SearchCommand, FlagsAndReadiness) {
    ZOT_SearchCommand command(nullptr);
    command.SetSearchFlags(0x8);
    // The getters return the masked bit itself, not 0 or 1, so callers may test for non-zero but
    // not compare with 1.
    EXPECT_EQ(8u, command.GetShowMatchingData());
    EXPECT_EQ(0u, command.GetShowUserNames());
    // Adding keeps the bits already set: 0x8 with 0x2 and 0x4 gives 0xE. SetSearchFlags is the
    // call that sets the starting value.
    command.AddSearchFlags(0x2 | 0x4);
    EXPECT_EQ(2u, command.GetShowUserNames());
    EXPECT_EQ(4u, command.GetShowMatchingRule());
    EXPECT_EQ(0xEu, command.GetSearchFlags());

    // A command is ready only while it has at least one input and at least one rule; the steps
    // below take each of the two away in turn.
    EXPECT_EQ(0, command.IsReadyForStart());
    command.AddInputDir("/data");
    EXPECT_EQ(0, command.IsReadyForStart()); // inputs, no rules
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ASSERT_EQ(1, command.GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));
    EXPECT_EQ(1, command.IsReadyForStart());
    command.GetInputs()->Clear();
    EXPECT_EQ(0, command.IsReadyForStart()); // rules, no inputs
    // 0xFFFFFFFF stands for "no task yet" and "no report yet"; 0 would be an ordinary id.
    EXPECT_EQ(0xFFFFFFFFu, command.GetLastTaskId());
    EXPECT_EQ(0xFFFFFFFFu, command.GetLastReportId());
    // Each call raises the session id by one, from 0 in a new command to 2 here.
    command.UpdateSessionId();
    command.UpdateSessionId();
    EXPECT_EQ(2u, command.GetSessionId());
}

TEST(QEL_Command, InputListHelpers) {
    ZOT_List<uint32_t> inputs;
    // Blanks before a path go; every byte of a name stays, trailing blanks and '\' too; ";;" is a ';'.
    EXPECT_EQ(1, QEL_Command::AddInputs(&inputs, " /a;/b c; /a/;\t/x/../d;  ;", 0));
    // The third piece "/a/" is reduced to "/a" and dropped as a duplicate, "/x/../d" becomes "/d",
    // and the pieces that are blank or empty add nothing. None of these makes the call fail.
    EXPECT_EQ((std::vector<std::string>{"0:/a", "0:/b c", "0:/d"}), InputNames(inputs));
    ZOT_List<uint32_t> names;
    // In the second list a backslash inside a name is kept, as it is a legal byte there, while a
    // name that starts with two backslashes is taken as a share and rewritten with forward
    // slashes.
    EXPECT_EQ(1, QEL_Command::AddInputs(&names, "/t/semi;;dir;/t/back\\slash;/t/sp ;/t/tab\t;\\\\host\\share", 0));
    EXPECT_EQ((std::vector<std::string>{"0:/t/semi;dir", "0:/t/back\\slash", "0:/t/sp ", "0:/t/tab\t",
                                        "0://host/share"}),
              InputNames(names));
    // A path of 4097 characters is refused, and the list keeps its three entries, as the
    // comparison after CopyInputs shows.
    EXPECT_EQ(0, QEL_Command::AddInputs(&inputs, ("/" + std::string(4096, 'x')).c_str(), 0));
    EXPECT_EQ(1, QEL_Command::IsInputExists(&inputs, "/b c"));
    // Names are compared with case, and a null name simply counts as not found.
    EXPECT_EQ(0, QEL_Command::IsInputExists(&inputs, "/B C"));
    EXPECT_EQ(0, QEL_Command::IsInputExists(&inputs, nullptr));

    ZOT_List<uint32_t> more;
    more.AddItemToTail(1u, "/file.txt");
    more.AddItemToTail(0u, "/a");
    // Merges the first list into the second: "/a" is already there and is skipped, "/file.txt" is
    // appended with its number 1, and the call still reports success.
    EXPECT_EQ(1, QEL_Command::CopyInputs(&more, &inputs));
    EXPECT_EQ((std::vector<std::string>{"0:/a", "0:/b c", "0:/d", "1:/file.txt"}), InputNames(inputs));
    EXPECT_EQ(0, QEL_Command::CopyInputs(nullptr, &inputs));

    char text[260];
    // The second argument limits how many names are listed, with 0 for no limit. With a limit of 2
    // the other two of the four inputs are only counted, as "(+2 more)".
    EXPECT_EQ(1, QEL_Command::BuildInputDescription(&inputs, 0, text, sizeof(text)));
    EXPECT_STREQ("/a; /b c; /d; /file.txt", text);
    EXPECT_EQ(1, QEL_Command::BuildInputDescription(&inputs, 2, text, sizeof(text)));
    EXPECT_STREQ("/a; /b c (+2 more)", text);
    ZOT_List<uint32_t> none;
    // An empty list is a success with an empty text, so the caller can print the buffer without
    // checking the list first.
    EXPECT_EQ(1, QEL_Command::BuildInputDescription(&none, 20, text, sizeof(text)));
    EXPECT_STREQ("", text);
}

// A description that does not fit its buffer says so: whole folders and how many more, or a folder cut
// with an ellipsis; never a list that silently ends early.
TEST(ZOT_SearchCommand, InputDescriptionMarksWhatDoesNotFit) {
    const std::string eleven = "/t/folder-of-eleven-with-a-long-name-";
    const std::string longName = "/" + std::string(300, 'x');
    struct Case {
        std::vector<std::string> folders;
        size_t capacity;
        // The expected return value: 1 when the complete list is in the text, 0 when something was
        // shortened or left out.
        int whole;
        std::string expected;
    };
    std::vector<std::string> many;
    // Built beside the list so that the expected text follows the names. Six names of 38
    // characters and five separators make 238; " (+5 more)" brings that to 248, while a seventh
    // name would need 278 and the buffer holds 259 and the terminator.
    std::string firstSix;
    for (int k = 1; k <= 11; ++k) {
        many.push_back(eleven + std::to_string(k));
        if (k <= 6) firstSix += (k > 1 ? "; " : "") + many.back();
    }
    // The capacities sit on the edge. The first list has 23 characters and fits 24 bytes with its
    // terminator; with 23 bytes the last folder gives way to " (+1 more)", which fills 22. A cut
    // name keeps 256 bytes, since the ellipsis takes three in UTF-8 and the terminator one; " (+2
    // more)" costs ten more. In 8 bytes there is room for "/a; " and the ellipsis, but not for a
    // count.
    const Case cases[] = {
        {{"/a", "/b c", "/d", "/file.txt"}, 24, 1, "/a; /b c; /d; /file.txt"},
        {{"/a", "/b c", "/d", "/file.txt"}, 23, 0, "/a; /b c; /d (+1 more)"},
        {many, 260, 0, firstSix + " (+5 more)"},
        {{longName}, 260, 0, longName.substr(0, 256) + "\xe2\x80\xa6"},
        {{longName, "/b", "/c"}, 260, 0, longName.substr(0, 256 - 10) + "\xe2\x80\xa6 (+2 more)"},
        {{"/a", "/b c", "/d", "/file.txt"}, 8, 0, "/a; \xe2\x80\xa6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ZOT_List<uint32_t> inputs;
        for (const std::string& folder : c.folders)
            ASSERT_TRUE(inputs.AddItemToTail(0u, folder.c_str()));
        // Allocated at exactly the tested capacity, so that writing even one byte too many leaves
        // the buffer and can be caught by a memory checker.
        std::vector<char> text(c.capacity);
        EXPECT_EQ(c.whole, QEL_Command::BuildInputDescription(&inputs, 0, text.data(), c.capacity));
        EXPECT_EQ(c.expected, std::string(text.data()));
    }
}

TEST(ZOT_SearchCommand, ExcludedDirectories) {
    ZOT_SearchCommand command(nullptr);
    EXPECT_EQ(1, command.AddExcludeDir("/proc"));
    // Adding a directory twice reports success without a second entry. Case makes a different
    // directory, which is why the count below is 2, and an empty or null path is refused.
    EXPECT_EQ(1, command.AddExcludeDir("/proc")); // already there
    EXPECT_EQ(1, command.AddExcludeDir("/Proc"));
    EXPECT_EQ(0, command.AddExcludeDir(""));
    EXPECT_EQ(0, command.AddExcludeDir(nullptr));
    EXPECT_EQ(2u, command.GetExcludeDirs()->GetFieldCount());
    EXPECT_EQ(1, command.IsExcludeDirExists("/Proc"));
}

TEST(ZOT_SearchCommand, NamesLocationsAndInputDirs) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchCommand command(nullptr);
    char name[260];
    // Without rules and inputs there is nothing to build a name from, so a fixed text is used.
    EXPECT_EQ(1, command.GuessCommandName(name, sizeof(name)));
    EXPECT_STREQ("File Search", name);
    command.AddInputDir("/home/ann");
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(1, command.GetSearchRules()->AddRule(&factory, ZOT_RULE_NAME, &rule, 0xFFFFFFFF, 0xFFFFFFFF));
    rule->SetRuleOperator(ZOT_OP_WILDCARD);
    rule->Init("*.log");
    // The guessed name joins the rule's operator and value with the first input. Further inputs
    // are only counted: three inputs give "/home/ann and 2 more".
    EXPECT_EQ(1, command.GuessCommandName(name, sizeof(name)));
    EXPECT_STREQ("File Name Wildcard *.log - /home/ann", name);
    command.AddInputDir("//server/share");
    command.AddInputDir("/mnt");
    EXPECT_EQ(1, command.GuessCommandName(name, sizeof(name)));
    EXPECT_STREQ("File Name Wildcard *.log - /home/ann and 2 more", name);

    struct Case {
        const char* path;
        int network;
    };
    const Case cases[] = {{"/home/ann", 0},      {"//server/share", 1}, {"\\\\server\\share", 1},
                          {"smb://server/s", 1}, {"/server//share", 0}, {"\\local", 0}};
    for (const Case& c : cases) {
        ZOT_SearchCommand one(nullptr);
        // A local folder comes first, so the answer is right only if the inputs after the first
        // are looked at as well.
        one.AddInputDir("/first");
        one.AddInputDir(c.path);
        EXPECT_EQ(c.network, one.IncludesNetworkLocations()) << c.path;
    }

    ZOT_List<uint32_t> shares;
    // An empty or null list is refused before anything is replaced: the three inputs added above
    // are still there.
    EXPECT_EQ(0, command.SetInputDirs(&shares));
    EXPECT_EQ(0, command.SetInputDirs(nullptr));
    EXPECT_EQ(3u, command.GetInputs()->Count());
    // The first two entries name the same share in two spellings and end up as one. SetInputDirs
    // also replaces the number 5 by 0, so everything it stores is marked as a directory.
    shares.AddItemToTail(5u, "//host/docs");
    shares.AddItemToTail(5u, "\\\\host\\docs\\");
    shares.AddItemToTail(5u, "//host/pub");
    EXPECT_EQ(1, command.SetInputDirs(&shares));
    EXPECT_EQ((std::vector<std::string>{"0://host/docs", "0://host/pub"}), InputNames(*command.GetInputs()));
}

TEST(ZOT_SearchCommand, LastSearchDate) {
    // 2024-02-29 23:59:58 UTC seen from UTC+02:00 is the next day.
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1709251198, 0), 120);
    // Without a config user the date is written year first. The time is local: 23:59:58 plus the
    // 120 minutes of the override gives 01:59:58, and the date moves on with it.
    ZOT_SearchCommand command(nullptr);
    command.UpdateLastSearchDate();
    EXPECT_STREQ("2024-03-01", command.GetLastSearchDate());
    EXPECT_STREQ("01:59:58", command.GetLastSearchTime());
    // Declared before the command that is given its address, so it is destroyed after it.
    QEL_MgmConfigUser user(nullptr, nullptr);
    user.SetReportsDateFormat(QEL_DATE_DMY);
    ZOT_SearchCommand withOptions(&user);
    withOptions.UpdateLastSearchDate();
    EXPECT_STREQ("01-03-2024", withOptions.GetLastSearchDate());
}

TEST(ZOT_SearchCommand, SerializeSaveLoadDeserializeKeepsEveryField) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchCommand source(nullptr);
    FillCommand(&source, &factory);
    FillRunFields(&source);
    ZOT_ConfigObj obj("Command");
    ASSERT_EQ(1, source.Serialize(&obj));
    uint32_t error = 0;
    const std::string path = dir.File("command.cfg");
    ASSERT_EQ(1, obj.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error)) << error;
    // A new object and a new command, so whatever they hold after the load can only have come from
    // the saved file.
    ZOT_ConfigObj loaded("Command");
    ASSERT_EQ(1, loaded.Load(path.c_str(), &error)) << error;
    ZOT_SearchCommand read(nullptr);
    ASSERT_EQ(1, read.Deserialize(&loaded));
    ExpectSameDefinition(&source, &read);
    ExpectSameRunFields(&source, &read);
    // The scanner takes the excluded directories from the command read back.
    ZOT_ExcludeDirs exclude;
    ASSERT_EQ(1, exclude.AddDirs(read.GetExcludeDirs()));
    EXPECT_EQ(2u, exclude.GetDirCount());
    // A directory below an excluded one is excluded too, while "/data", the parent, stays in the
    // search.
    EXPECT_EQ(1, exclude.IsExcluded("/data/skip & \"this\"/below"));
    EXPECT_EQ(1, exclude.IsExcluded("/proc"));
    EXPECT_EQ(0, exclude.IsExcluded("/data"));
    // Run-time state does not travel.
    EXPECT_EQ(0, read.IsRunning());
    // The source had session 99 and a user pointer. Both mean something only inside one running
    // process, so the command read back has the values of a new one.
    EXPECT_EQ(0u, read.GetSessionId());
    EXPECT_EQ(nullptr, read.GetUserData());
}

TEST(ZOT_SearchCommand, DeserializeRefusalLeavesTheCommandAsItWas) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchCommand source(nullptr);
    FillCommand(&source, &factory);
    FillRunFields(&source);
    ZOT_ConfigObj good("Command");
    ASSERT_EQ(1, source.Serialize(&good));
    // One field is damaged per round: numbers, a text and the three nested lists. The loop tells
    // them apart by asking whether the field holds a child object.
    const char* const spoilers[] = {"MaxSearchResult", "TotalSpace",  "ReportTitle",
                                    "Actions",         "SearchRules", "Inputs"};
    for (const char* field : spoilers) {
        SCOPED_TRACE(field);
        ZOT_ConfigObj spoiled("Command");
        // Spoils a fresh copy each time, so the damage of one field does not reach the next round
        // and every refusal has a single cause.
        ASSERT_EQ(1, spoiled.SetContent(&good));
        ZOT_ConfigObj* child = nullptr;
        if (spoiled.GetField(field, &child)) {
            // A child object with a malformed entry.
            ZOT_ConfigObj* entry = child->AddConfigObj(strcmp(field, "Actions") == 0  ? "Action"
                                                       : strcmp(field, "Inputs") == 0 ? "Input"
                                                                                      : "Rules");
            // All three bad fields go into the entry whichever list it belongs to, so one block of
            // code can spoil inputs, actions and rules alike.
            entry->AddField("Kind", "x");
            entry->AddField("Enable", "x");
            entry->AddField("RuleType", "x");
            if (strcmp(field, "SearchRules") == 0) {
                // Deleted before it is added again, so that the object holds only the malformed
                // value and not the good one beside it.
                child->DeleteField("RuleLogic");
                child->AddField("RuleLogic", "-");
            }
        } else {
            // Replaces the value by one that cannot be read into the field: "1e3" is not a plain
            // decimal number, and the title is 260 characters long.
            spoiled.DeleteField(field);
            spoiled.AddField(field,
                             strcmp(field, "ReportTitle") == 0 ? std::string(260, 't') : std::string("1e3"));
        }
        ZOT_SearchCommand target(nullptr);
        // The target starts out filled, so a read that empties a list or resets a field before it
        // notices the damage is found out by the comparisons below.
        ASSERT_EQ(1, target.SetContent(&source));
        ZOT_CaptureLogSink log;
        EXPECT_EQ(0, target.Deserialize(&spoiled));
        ExpectSameDefinition(&source, &target);
        ExpectSameRunFields(&source, &target);
        // The running flag is not part of the config object, so it also shows a target that was
        // reset and then filled again.
        EXPECT_EQ(1, target.IsRunning());
    }
}

TEST(ZOT_SearchCommand, CloneAndSetContentAreIndependent) {
    ZOT_SearchRuleFactory factory(nullptr, 1);
    // Held by pointer so that it can be destroyed in the middle of the test, while both copies are
    // still in use.
    auto source = std::make_unique<ZOT_SearchCommand>(nullptr);
    FillCommand(source.get(), &factory);
    FillRunFields(source.get());
    // The clone is given back through its own Destroy() rather than by delete, and the deleter
    // makes sure this happens on an early return as well.
    std::unique_ptr<ZOT_SearchCommand, void (*)(ZOT_SearchCommand*)> clone(
        source->Clone(), [](ZOT_SearchCommand* c) { c->Destroy(); });
    ASSERT_NE(nullptr, clone);
    ZOT_SearchCommand copy(nullptr);
    ASSERT_EQ(1, copy.SetContent(source.get()));
    // A snapshot of the source taken while it exists; after the reset it is the only thing left to
    // compare the copies with.
    ZOT_ConfigObj reference("Command");
    ASSERT_EQ(1, source->Serialize(&reference));
    ExpectSameDefinition(source.get(), clone.get());
    ExpectSameRunFields(source.get(), clone.get());
    ExpectSameDefinition(source.get(), &copy);
    // SetContent takes the run state along, unlike Deserialize. The user data is copied as a bare
    // pointer, so both commands refer to the same object.
    EXPECT_EQ(1, copy.IsRunning());
    EXPECT_EQ(99u, copy.GetSessionId());
    EXPECT_EQ(source->GetUserData(), copy.GetUserData());
    // Destroy the source, then use everything the copies hold.
    source.reset();
    for (ZOT_SearchCommand* c : {clone.get(), &copy}) {
        ZOT_ConfigObj after("Command");
        ASSERT_EQ(1, c->Serialize(&after));
        EXPECT_EQ(1, reference.IsEqual(&after));
        ZOT_XmlExporter exporter;
        EXPECT_EQ(1, c->ExportXml(0, &exporter));
        char text[260];
        c->GuessCommandName(text, sizeof(text));
        // Clearing frees what each list owns. Elements shared with the destroyed source, or
        // between the two copies, would be freed twice here instead of passing unnoticed.
        c->GetSearchRules()->ClearAll();
        c->GetActionList()->ClearAll();
        c->GetInputs()->Clear();
        c->GetSpaceTrend()->ClearAll();
    }
}

TEST(ZOT_SearchCommand, XmlExportImportKeepsTheDefinition) {
    TempDir dir;
    ZOT_SearchRuleFactory factory(nullptr, 1);
    ZOT_SearchCommand source(nullptr);
    FillCommand(&source, &factory);
    FillRunFields(&source);
    const std::string path = dir.File("command.xml");
    uint32_t error = 0;
    ASSERT_EQ(1, source.ExportXml(nullptr, path.c_str(), &error)) << error;
    // The rule values and inputs hold 0x01 and bytes that are not UTF-8: the file is still XML 1.0.
    int status = -1;
    // Needs xmllint on the machine that runs the tests. The status starts at -1, so a tool that
    // never ran is not taken for one that found no errors.
    test_tool::RunTool({"xmllint", "--noout", path}, &status);
    EXPECT_EQ(0, status) << "xmllint (package libxml2-utils) refused " << path;

    // Import into a command that has its own id, totals and rules: the definition is replaced, the rest
    // stays.
    ZOT_SearchCommand read(nullptr);
    read.SetId(3);
    read.SetTotalFiles(1234);
    // The old folder and the size rule below must be gone after the import; ExpectSameDefinition
    // would see them if the lists were merged instead of replaced.
    read.AddInputDir("/old");
    ASSERT_EQ(1, read.GetSearchRules()->AddRule(&factory, ZOT_RULE_SIZE, nullptr, 0xFFFFFFFF, 0xFFFFFFFF));
    ASSERT_EQ(1, read.ImportXml(nullptr, path.c_str(), &error)) << error;
    ExpectSameDefinition(&source, &read);
    EXPECT_EQ(3u, read.GetId());
    // The source had 12 files in total, so 1234 shows that the import did not touch the count.
    EXPECT_EQ(1234u, read.GetTotalFiles());
    // Writing the imported command gives the same file.
    ZOT_XmlExporter first, second;
    ASSERT_EQ(1, source.ExportXml(0, &first));
    ASSERT_EQ(1, read.ExportXml(0, &second));
    // Comparing the written text also covers element order and escaping, which a comparison field
    // by field would not show.
    EXPECT_EQ(first.GetText(), second.GetText());
}

TEST(ZOT_SearchCommand, TestCommandFileImportsExactly) {
    ZOT_SearchCommand command(nullptr);
    uint32_t error = 0;
    const std::string file = std::string(TROV_TEST_DATA_DIR) + "/test_command.xml";
    ASSERT_EQ(1, command.ImportXml(nullptr, file.c_str(), &error)) << std::hex << error;
    EXPECT_STREQ("Trovix Test Command", command.GetName());
    EXPECT_EQ((std::vector<std::string>{"0:/tmp/trovix test/Tom & Jerry's",
                                        "0:/tmp/trovix test/Caf\xC3\xA9 \xE2\x98\x95 <1> \"q\""}),
              InputNames(*command.GetInputs()));
    EXPECT_EQ(1000u, command.GetMaxSearchResult());
    EXPECT_EQ(2u, command.GetSearchMode());

    // The rule tree, rule by rule, through each rule's descriptor (XML name, operator, value text).
    ZOT_SearchRuleList* rules = command.GetSearchRules();
    EXPECT_EQ(ZOT_LOGIC_AND, rules->GetRuleLogic());
    // A nested block takes one entry with its logic and rule count, so the position in this list
    // is also the index used by the GetRule calls below. A rule added to the XML file shifts both.
    const std::vector<std::string> expected = {
        "rules OR 2",
        "size GE Bytes(0)",
        "name EQ Tom & Jerry's Caf\xC3\xA9.txt",
        "name REGEX Tom & Jerry's|Caf\xC3\xA9",
        "name WILDCARD *.DOC",
        "extension EQ DOC TXT",
        "size IN Bytes(0...1024)",
        "size NI KBytes(0...1)",
        "size GT GBytes(1)",
        "ctime MONTH",
        "mtime YEAR",
        "mtime LE Months(6)",
        "ctime GT Years(3)",
        "ctime IN Days(0...365)",
        "cdate IN 2016:03:01...2016:03:30",
        "mdate NI 2016:03:01...2016:03:30",
    };
    // Collected first and compared as a whole, so a failure prints both lists and not just the
    // first rule that differs.
    std::vector<std::string> got;
    char text[4096];
    for (auto* item = rules->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        item->GetData()->BuildRuleDescriptor(text, sizeof(text));
        got.push_back(text);
    }
    EXPECT_EQ(expected, got);
    // Every rule can be used, the category rules through the default classification plug-in.
    char message[260];
    EXPECT_EQ(1, rules->IsValid(message, sizeof(message))) << message;

    // Sizes in bytes with 1024-based units, the category block's three texts.
    ZOT_SearchRule* rule = nullptr;
    // Rule 8 is "GBytes(1)", which is 1024 * 1024 * 1024 = 1073741824 bytes. Rule 7 ends at
    // "KBytes(1)", stored as 1024. The casts here rely on the rule at each index having the named
    // type.
    ASSERT_EQ(1, rules->GetRule(8, &rule));
    EXPECT_EQ(1073741824ull, static_cast<ZOT_SearchRuleSize*>(rule)->GetFirstValue());
    ASSERT_EQ(1, rules->GetRule(7, &rule));
    EXPECT_EQ(1024ull, static_cast<ZOT_SearchRuleSize*>(rule)->GetSecondValue());
    // The dotted id leads into the nested block, whose rules the list above shows only as "rules
    // OR 2".
    ASSERT_EQ(1, rules->GetRuleById("0.0.1", 0, &rule));
    auto* category = static_cast<ZOT_SearchRuleCategory*>(rule);
    EXPECT_EQ(ZOT_OP_NE, category->GetRuleOperator());
    EXPECT_STREQ("Default File Classification Plugin", category->GetPluginName());
    EXPECT_STREQ("Programs, Extensions and Script Files", category->GetGroupName());
    EXPECT_STREQ("Programs, Extensions and Script Files", category->GetDisplayName());
    EXPECT_STREQ("", category->GetClassName());
    ASSERT_EQ(1, rules->GetRule(13, &rule));
    EXPECT_EQ(0u, static_cast<ZOT_SearchRuleTime*>(rule)->GetFirstValue());
    EXPECT_EQ(365u, static_cast<ZOT_SearchRuleTime*>(rule)->GetSecondValue());
    ASSERT_EQ(1, rules->GetRule(14, &rule));
    // The getter gives the date with slashes, while the descriptor of the same rule prints it with
    // colons.
    EXPECT_STREQ("2016/03/01", static_cast<ZOT_SearchRuleDate*>(rule)->GetDate());
    EXPECT_STREQ("2016/03/30", static_cast<ZOT_SearchRuleDate*>(rule)->GetSecondDate());

    ZOT_SearchActionList* actions = command.GetActionList();
    ASSERT_EQ(2u, actions->Count());
    ZOT_SearchAction* action = nullptr;
    ASSERT_EQ(1, actions->GetAction(0, &action));
    EXPECT_EQ(ZOT_ACTION_REPORT_HTML, action->GetActionType());
    EXPECT_EQ(1, action->GetEnable());
    EXPECT_EQ(0u, action->GetActionTrigger());
    EXPECT_EQ(ZOT_TRIGGER_GREATER, action->GetActionOperator());
    EXPECT_EQ(ZOT_TRIGGER_RESULT_COUNT, action->GetTriggerMode());
    EXPECT_STREQ("/tmp/out/Tom & Jerry's.html", action->GetActionValue());
    ASSERT_EQ(1, actions->GetAction(1, &action));
    EXPECT_EQ(ZOT_ACTION_REPORT_SQL, action->GetActionType());
    EXPECT_EQ(5u, action->GetActionTrigger());
    // An action without a value gives an empty string and not null; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ("", action->GetActionValue());
}

TEST(ZOT_SearchCommand, HarnessStyleFileWithAwkwardDirectoryNames) {
    // Written line by line as the self-test writer does, each inserted text escaped.
    TempDir dir;
    // Markup characters, both kinds of quotes and multi-byte names. None of these directories is
    // created, so the import must not depend on their being on disk.
    const std::vector<std::string> directories = {dir.Path() + "/a&b<c>", dir.Path() + "/it's \"quoted\"",
                                                  dir.Path() + "/\xE6\x97\xA5\xE6\x9C\xAC", kControl};
    ZOT_XmlExporter writer;
    writer.AddString(0, "<search name='%s'>", "Trovix Test Command");
    writer.AddString(1, "<directories>");
    for (const std::string& d : directories)
        writer.AddString(2, "<directory>%s</directory>", ZOT_EscapeXml(d, ZOT_XML_EXACT).c_str());
    writer.AddString(1, "</directories>");
    writer.AddString(1, "<max-result>%u</max-result>", 1000u);
    writer.AddString(1, "<search-mode>%u</search-mode>", 2u);
    writer.AddString(1, "<rules>");
    writer.AddString(2, "<name op='EQ'>%s</name>", ZOT_EscapeXml(kAwkward, ZOT_XML_EXACT).c_str());
    writer.AddString(1, "</rules>");
    writer.AddString(0, "</search>");
    const std::string path = dir.File("trovix_test_command.xml");
    uint32_t error = 0;
    ASSERT_EQ(1, writer.SaveFile(path.c_str(), &error));
    ZOT_SearchCommand command(nullptr);
    ASSERT_EQ(1, command.ImportXml(nullptr, path.c_str(), &error)) << std::hex << error;
    // Every name has to come back byte for byte after being escaped, written and parsed, in the
    // order of the file and with the number of a directory.
    std::vector<std::string> expected;
    for (const std::string& d : directories)
        expected.push_back("0:" + d);
    EXPECT_EQ(expected, InputNames(*command.GetInputs()));
    ZOT_SearchRule* rule = nullptr;
    ASSERT_EQ(1, command.GetSearchRules()->GetRule(0, &rule));
    EXPECT_STREQ(kAwkward, static_cast<ZOT_SearchRuleName*>(rule)->GetPattern());
}

TEST(ZOT_SearchCommand, XmlRefusalsLeaveTheCommandAsItWas) {
    struct Case {
        const char* xml;
        // A part of the message that must be in the log, so a file refused for some other reason
        // does not pass as this case.
        const char* logged;
        uint32_t error;
    };
    // 4294967296 is one more than a 32-bit number can hold and must be refused, not wrapped to 0.
    // In "prog don't 'a b'" the quote at character 9 is closed by the one at 12, so the quote at
    // 16 is the one left open. The last case breaks the XML itself, which gives the syntax error
    // code instead of the content one.
    const Case cases[] = {
        {"<search><colour>1</colour></search>", "<colour>: unknown element", ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><max-result>1</max-result><max-result>2</max-result></search>", "repeated element",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><max-result>lots</max-result></search>", "invalid number 'lots'",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><max-result>4294967296</max-result></search>", "invalid number",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search title='x'></search>", "unknown attribute 'title'", ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><directories><folder>/x</folder></directories></search>", "<folder>: unexpected element",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><directories><directory></directory></directories></search>", "empty path",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><exclude-directories><file>/x</file></exclude-directories></search>", "unexpected element",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><perf-mode>FAST</perf-mode></search>", "invalid performance mode 'FAST'",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><save-report format='DOCX'>/x</save-report></search>", "invalid format 'DOCX'",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><actions><action type='REPORT-WORD'>/x</action></actions></search>",
         "unknown action type 'REPORT-WORD'", ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><actions><action id='1'/><action id='1'/></actions></search>", "duplicate action id",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><actions><action type='COMMAND'>prog don't 'a b'</action></actions></search>",
         "custom command: the ' at character 16 has no closing '", ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><rules><size op='GE'>Bytes</size></rules></search>", "the rules are refused",
         ZOT_SEARCH_XML_ERR_CONTENT},
        {"<command/>", "a search command file holds one <search> element", ZOT_SEARCH_XML_ERR_CONTENT},
        {"<search><max-result>1</max-result>", "line 1", ZOT_XML_ERR_SYNTAX},
    };
    ZOT_SearchRuleFactory factory(nullptr, 1);
    // Serves as the starting content and as the yardstick of every round, so nothing in the loop
    // may change it.
    ZOT_SearchCommand original(nullptr);
    FillCommand(&original, &factory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        ZOT_SearchCommand command(nullptr);
        // Several cases are valid up to the faulty element, for example a first max-result of 1.
        // The comparison at the end shows that such a part was not applied either.
        ASSERT_EQ(1, command.SetContent(&original));
        ZOT_CaptureLogSink log;
        uint32_t error = 0;
        EXPECT_EQ(0, command.ImportXmlText(c.xml, strlen(c.xml), &error));
        EXPECT_EQ(c.error, error);
        EXPECT_TRUE(log.Contains(c.logged, 5)) << c.logged;
        ExpectSameDefinition(&original, &command);
    }
}

TEST(ZOT_SearchCommand, XmlFileLimits) {
    TempDir dir;
    ZOT_SearchCommand command(nullptr);
    uint32_t error = 0;
    ZOT_CaptureLogSink log;
    // Over the size limit: refused before it is parsed.
    const std::string big = dir.File("big.xml");
    {
        // The inner block closes the stream before the import, so that all of the text has reached
        // the file.
        std::ofstream out(big);
        out << "<search><report-title>";
        // The filler alone has DEFAULT_MAX_BYTES characters and the tags push the file past that.
        // The message quotes MAX_XML_BYTES, so this test needs that limit not to be larger than
        // what is written here.
        out << std::string(ZOT_XmlParser::DEFAULT_MAX_BYTES, 'x');
        out << "</report-title></search>";
    }
    EXPECT_EQ(0, command.ImportXml(nullptr, big.c_str(), &error));
    EXPECT_EQ(ZOT_XML_ERR_TOO_LARGE, error);
    EXPECT_TRUE(log.Contains(
        "document larger than " + std::to_string(ZOT_SearchCommand::MAX_XML_BYTES) + " bytes", 5));
    // Nested deeper than the parser allows.
    std::string deep = "<search><rules>";
    // Opens and closes the same number of blocks, so the text is well formed and depth is the only
    // reason to refuse it.
    for (int i = 0; i < 70; ++i)
        deep += "<rules>";
    for (int i = 0; i < 70; ++i)
        deep += "</rules>";
    deep += "</rules></search>";
    EXPECT_EQ(0, command.ImportXmlText(deep.data(), deep.size(), &error));
    EXPECT_EQ(ZOT_XML_ERR_TOO_DEEP, error);
    // A missing file gives its errno.
    EXPECT_EQ(0, command.ImportXml(nullptr, dir.File("none.xml").c_str(), &error));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), error);
    // A path that cannot be written.
    EXPECT_EQ(0, command.ExportXml(nullptr, dir.File("no/such/dir.xml").c_str(), &error));
    EXPECT_EQ(static_cast<uint32_t>(ENOENT), error);
}

} // namespace

namespace {

TEST(ZOT_SearchCommand, XmlPathsAreNormalised) {
    // For directories and files "." and doubled slashes vanish, ".." removes the part before it
    // and a trailing slash is dropped: "/x/../y.txt" becomes "/y.txt". An input of kind 7 is kept
    // as written, since "host:/./share" is not treated as a local path.
    const std::string xml =
        "<search><directories><directory>/data/./a//b/</directory><file>/x/../y.txt</file>"
        "<input kind='7'>host:/./share</input></directories>"
        "<exclude-directories><directory>/data/a/b/tmp/</directory></exclude-directories></search>";
    ZOT_SearchCommand command(nullptr);
    uint32_t error = 0;
    ASSERT_EQ(1, command.ImportXmlText(xml.data(), xml.size(), &error)) << std::hex << error;
    EXPECT_EQ((std::vector<std::string>{"0:/data/a/b", "1:/y.txt", "7:host:/./share"}),
              InputNames(*command.GetInputs()));
    EXPECT_EQ(1, command.IsExcludeDirExists("/data/a/b/tmp"));
}

} // namespace

// The count of saved edits travels with the command; an object without it (an older peer's) leaves it as
// it was, and a field this reader does not know (a newer peer's) is passed over, as an older reader passes
// over this one.
TEST(ZOT_SearchCommand, TheRevisionTravelsAndOtherPeersObjectsStillRead) {
    ZOT_SearchCommand sent(nullptr);
    sent.SetRevision(7);
    sent.SetMaxSearchResult(42);
    ZOT_ConfigObj obj("Command");
    ASSERT_EQ(sent.Serialize(&obj), 1);
    ZOT_SearchCommand read(nullptr);
    ASSERT_EQ(read.Deserialize(&obj), 1);
    EXPECT_EQ(read.GetRevision(), 7u);

    // RemoveField hands the field over to the caller, who has to delete it.
    delete obj.RemoveField("Revision");
    ASSERT_EQ(obj.AddField("FieldOfALaterVersion", "x"), 1);
    ZOT_SearchCommand older(nullptr);
    // 3 is neither the 7 that was sent nor the value of a new command, so it can only be there
    // because it was left alone.
    older.SetRevision(3);
    ASSERT_EQ(older.Deserialize(&obj), 1);
    EXPECT_EQ(older.GetRevision(), 3u);
    // Shows that the fields around the missing and the unknown one were still read.
    EXPECT_EQ(older.GetMaxSearchResult(), 42u);
}
