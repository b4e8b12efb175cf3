/*
 * Exercises an ordered command list from outside: each test builds its own list, changes it
 * through the public calls, and reads the result back as a name order, ids, log messages and a
 * status count. Ids come from a counter that moves on with each successful add or copy, while the
 * status count moves with successful changes, so many tests check both to tell a refused call from
 * an accepted one. The storage tests feed hand-made config trees to Deserialize or compare
 * Serialize output, and the encoding tests hold EncodeChildren to the bytes that Serialize's tree
 * encodes to. Where threads share a list, changes are made under the list's own mutex and the
 * status is read without it.
 */
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The names of the list in order, as "A,B,C".
std::string Order(const ZOT_SearchCommandList& list) {
    // The comma is decided by node, not by whether the text so far is empty, so empty names stay
    // visible: the names "", "Beta" and "" give ",Beta,". An empty list and a list of one unnamed
    // command both give "".
    std::string names;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        if (item != list.GetHead()) names += ",";
        names += item->GetData()->GetName();
    }
    return names;
}

// A stored command list child as another writer may have left it.
void AddStored(ZOT_ConfigObj* list, const char* name, const char* id) {
    // The child's key and its Name field get the same text, and the tree accepts two children of
    // one name, which the duplicate tests depend on. Ids are passed as text so that a test can
    // store values the list would not hand out, such as "-1".
    ZOT_ConfigObj* child = list->AddConfigObj(name);
    child->AddField("Id", id);
    child->AddField("Name", name);
}

} // namespace

TEST(ZOT_SearchCommandList, NamesAreUniqueExactlyAndCaseSensitively) {
    ZOT_SearchCommandList list(nullptr);
    // Starts at a value the list would not give here, so reading 0 afterwards proves that
    // AddCommand wrote the id.
    uint32_t id = 99;
    ASSERT_TRUE(list.AddCommand("Alpha", &id));
    EXPECT_EQ(id, 0u);
    ZOT_CaptureLogSink log;
    EXPECT_FALSE(list.AddCommand("Alpha", &id));
    EXPECT_TRUE(log.Contains("ZOT_SearchCommandList::AddCommand: duplicate command name - Alpha", 5));
    // The refused second "Alpha" must not use up an id: "alpha" differs only in case, is accepted,
    // and gets 1, the number straight after the first command's 0.
    EXPECT_TRUE(list.AddCommand("alpha", &id));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(Order(list), "Alpha,alpha");
}

TEST(ZOT_SearchCommandList, IdsAreNeverHandedOutTwice) {
    ZOT_SearchCommandList list(nullptr);
    uint32_t ids[3] = {};
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_TRUE(list.AddCommand(("c" + std::to_string(i)).c_str(), &ids[i]));
    EXPECT_EQ(ids[0], 0u);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_EQ(ids[2], 2u);
    // Removes the middle id, leaving 0 and 2. The next add must give 3 and not fill the gap, so an
    // id a client still remembers cannot come to mean another command.
    ASSERT_TRUE(list.DeleteCommand(1u));
    uint32_t next = 0;
    ASSERT_TRUE(list.AddCommand("c3", &next));
    EXPECT_EQ(next, 3u);
    ZOT_SearchCommand* command = nullptr;
    ASSERT_TRUE(list.GetCommand(3u, &command));
    EXPECT_EQ(command->GetId(), 3u);
    EXPECT_STREQ(command->GetName(), "c3");
}

TEST(ZOT_SearchCommandList, AddKeepsTheCallersCommandAndStoresACopy) {
    ZOT_SearchCommandList list(nullptr);
    ZOT_SearchCommand mine(nullptr);
    mine.SetName("Logs");
    mine.SetShortcut("Ctrl+1");
    mine.AddInputDir("/var/log");
    // The id on the caller's object plays no part in the add: the stored copy gets the list's next
    // id, and the caller's object still says 77 afterwards.
    mine.SetId(77);
    uint32_t id = 0;
    ASSERT_TRUE(list.AddCommand(&mine, &id));
    EXPECT_EQ(mine.GetId(), 77u);
    ZOT_SearchCommand* stored = nullptr;
    ASSERT_TRUE(list.GetCommand("Logs", &stored));
    EXPECT_NE(stored, &mine);
    EXPECT_EQ(stored->GetId(), id);
    // Changes the caller's object after the add. The stored command still has one input directory,
    // which shows that the inputs were copied and are not shared between the two.
    mine.AddInputDir("/tmp");
    EXPECT_EQ(stored->GetInputs()->Count(), 1u);

    ZOT_SearchCommand* byKey = nullptr;
    EXPECT_TRUE(list.GetCommandByKey("Ctrl+1", &byKey));
    EXPECT_EQ(byKey, stored);
    // Shortcuts are compared with regard to case, and a null key is answered with "not found"
    // instead of being dereferenced.
    EXPECT_FALSE(list.GetCommandByKey("ctrl+1", &byKey));
    EXPECT_FALSE(list.GetCommandByKey(nullptr, &byKey));
}

TEST(ZOT_SearchCommandList, CopyIsIndependentOfItsSource) {
    ZOT_SearchCommandList list(nullptr);
    uint32_t source = 0, copy = 0;
    ASSERT_TRUE(list.AddCommand("Source", &source));
    ZOT_SearchCommand* original = nullptr;
    ASSERT_TRUE(list.GetCommand(source, &original));
    // GetCommand hands out the list's own object, so this edits the stored command in place. The
    // pointer is used again after CopyCommand, so adding a command must not move the existing
    // ones.
    original->AddInputDir("/srv");
    ASSERT_TRUE(list.CopyCommand(source, "Copy", &copy));
    EXPECT_EQ(copy, 1u);
    ZOT_SearchCommand* copied = nullptr;
    ASSERT_TRUE(list.GetCommand("Copy", &copied));
    EXPECT_EQ(copied->GetId(), 1u);
    ASSERT_EQ(copied->GetInputs()->Count(), 1u);
    copied->AddInputDir("/home");
    EXPECT_EQ(original->GetInputs()->Count(), 1u);
}

TEST(ZOT_SearchCommandList, EveryChangeRaisesTheStatusByOne) {
    ZOT_SearchCommandList list(nullptr);
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(list.AddCommand("A", &a));
    ASSERT_TRUE(list.AddCommand("B", &b));
    // The cases are steps of one sequence on one list, so their order matters. The lambdas capture
    // by reference: "copy" fills c with 2, and "rename" reads that value only when it runs.
    struct Case {
        const char* what;
        std::function<int()> change;
        const char* order;
    } const cases[] = {
        {"copy", [&] { return list.CopyCommand(a, "C", &c); }, "A,B,C"},
        {"rename", [&] { return list.RenameCommand(c, "D"); }, "A,B,D"},
        {"up by name", [&] { return list.MoveCommandUp("D"); }, "A,D,B"},
        {"up at the head", [&] { return list.MoveCommandUp("A"); }, "A,D,B"},
        {"down by id", [&] { return list.MoveCommandDown(a); }, "D,A,B"},
        {"down at the tail", [&] { return list.MoveCommandDown("B"); }, "D,A,B"},
        {"up by id", [&] { return list.MoveCommandUp(b); }, "D,B,A"},
        {"delete by name", [&] { return list.DeleteCommand("D"); }, "B,A"},
        {"add by name", [&] { return list.AddCommand("E", nullptr); }, "B,A,E"},
        {"delete by id", [&] { return list.DeleteCommand(a); }, "B,E"},
    };
    // Each expected order starts from the one before: "A,D,B" with A moved down is "D,A,B", and B
    // moved up then gives "D,B,A". Moving the head up or the tail down leaves the order as it was
    // but still returns 1 and raises the status.
    for (const Case& k : cases) {
        uint32_t before = list.GetCommandsStatus();
        EXPECT_EQ(k.change(), 1) << k.what;
        EXPECT_EQ(list.GetCommandsStatus(), before + 1) << k.what;
        EXPECT_EQ(Order(list), k.order) << k.what;
    }
}

TEST(ZOT_SearchCommandList, RefusedChangesLeaveListAndStatusAlone) {
    ZOT_SearchCommandList list(nullptr);
    uint32_t a = 0, b = 0;
    ASSERT_TRUE(list.AddCommand("Alpha", &a));
    ASSERT_TRUE(list.AddCommand("Beta", &b));
    // One byte over the longest accepted name, which is 259 bytes.
    const std::string tooLong(260, 'x');
    ZOT_SearchCommand unnamed(nullptr);
    // Since no case may change anything, these can be reordered or added to freely, unlike a
    // sequence of accepted changes. Giving a command the name it already has is refused as a
    // duplicate too; it is not treated as a change that does nothing.
    struct Case {
        const char* what;
        std::function<int()> change;
        const char* message; // null: refused without a message
    } const cases[] = {
        {"add empty", [&] { return list.AddCommand("", nullptr); }, "AddCommand: command name is empty."},
        {"add null", [&] { return list.AddCommand(static_cast<const char*>(nullptr), nullptr); },
         "AddCommand: command name is empty."},
        {"add unnamed command", [&] { return list.AddCommand(&unnamed, nullptr); },
         "AddCommand: command name is empty."},
        {"add too long", [&] { return list.AddCommand(tooLong.c_str(), nullptr); },
         "The command name is too long (at most 259 bytes)."},
        // Said in the user's words: the control port hands them to the client as the reason.
        {"add with a line break", [&] { return list.AddCommand("Gamma\r\nDelta", nullptr); },
         "The command name contains one or more special characters."},
        {"copy with a control byte", [&] { return list.CopyCommand(a, "Ga\x01mma", nullptr); },
         "The command name contains one or more special characters."},
        {"rename with a line break", [&] { return list.RenameCommand(a, "Gamma\n"); },
         "The command name contains one or more special characters."},
        {"copy unknown id", [&] { return list.CopyCommand(9u, "New", nullptr); },
         "CopyCommand: Invalid command ID - 9"},
        {"copy to a taken name", [&] { return list.CopyCommand(a, "Beta", nullptr); },
         "CopyCommand: Duplicate command name - Beta"},
        {"copy to null", [&] { return list.CopyCommand(a, nullptr, nullptr); }, "CopyCommand"},
        {"rename to its own name", [&] { return list.RenameCommand(a, "Alpha"); },
         "RenameCommand: Duplicate command name - Alpha"},
        {"rename to a taken name", [&] { return list.RenameCommand(a, "Beta"); },
         "RenameCommand: Duplicate command name - Beta"},
        {"rename unknown id", [&] { return list.RenameCommand(5u, "X"); },
         "RenameCommand: Invalid command ID - 5"},
        {"rename too long", [&] { return list.RenameCommand(a, tooLong.c_str()); },
         "The command name is too long (at most 259 bytes)."},
        {"delete unknown name", [&] { return list.DeleteCommand("Gamma"); },
         "DeleteCommand: Invalid command name - Gamma"},
        {"delete unknown id", [&] { return list.DeleteCommand(7u); },
         "DeleteCommand: Invalid command ID - 7"},
        {"up unknown", [&] { return list.MoveCommandUp("Gamma"); }, nullptr},
        {"down unknown id", [&] { return list.MoveCommandDown(7u); }, nullptr},
    };
    for (const Case& k : cases) {
        // A new sink for each case, so that a message logged by an earlier case cannot satisfy a
        // later one.
        ZOT_CaptureLogSink log;
        uint32_t status = list.GetCommandsStatus();
        EXPECT_EQ(k.change(), 0) << k.what;
        EXPECT_EQ(list.GetCommandsStatus(), status) << k.what;
        EXPECT_EQ(Order(list), "Alpha,Beta") << k.what;
        // Two commands were added, so the next id is 2 and must stay 2: a copy refused for its
        // name may not use up an id on the way.
        EXPECT_EQ(list.GetNextItemId(), 2u) << k.what;
        // A case without a message demands an entirely empty log, so a move of an unknown command
        // has to be refused silently.
        if (k.message)
            EXPECT_TRUE(log.Contains(k.message, 5)) << k.what;
        else
            EXPECT_TRUE(log.GetEntries().empty()) << k.what;
    }
}

TEST(ZOT_SearchCommandList, EmptyNamesAreAcceptedByRenameAndCopyAndNameNoCommand) {
    ZOT_SearchCommandList list(nullptr);
    uint32_t a = 0, b = 0, copy = 0;
    ASSERT_TRUE(list.AddCommand("Alpha", &a));
    ASSERT_TRUE(list.AddCommand("Beta", &b));
    // The copy goes to the tail with an empty name, and the rename below then empties the head's
    // name as well. Two commands share the name "" at that point, so the duplicate check does not
    // apply to empty names.
    ASSERT_TRUE(list.CopyCommand(a, "", &copy));
    ASSERT_TRUE(list.RenameCommand(a, ""));
    EXPECT_EQ(Order(list), ",Beta,");
    // With two unnamed commands present, looking up "" still finds nothing. Such a command can be
    // reached only by its id, which is why the rename further down goes by id.
    EXPECT_FALSE(list.IsCommandExists(""));
    ZOT_SearchCommand* command = nullptr;
    EXPECT_FALSE(list.GetCommand("", &command));
    // The renamed command kept its place and id.
    ASSERT_TRUE(list.GetCommand(a, &command));
    EXPECT_EQ(list.GetItemPos(a), 0u);
    EXPECT_STREQ(command->GetName(), "");
    ASSERT_TRUE(list.RenameCommand(a, "Alpha again"));
    EXPECT_EQ(Order(list), "Alpha again,Beta,");
    EXPECT_TRUE(list.DeleteCommand("Alpha again"));
}

TEST(ZOT_SearchCommandList, ClearAllStartsIdsAgainButTheStatusStillGrows) {
    ZOT_SearchCommandList list(nullptr);
    // Pushes the status well ahead of the number of commands: 12 updates and one add make 13. If
    // ClearAll started the count again, a single later change could not bring it back above 13
    // unnoticed.
    for (int i = 0; i < 12; ++i)
        list.UpdateStatusId();
    ASSERT_TRUE(list.AddCommand("A", nullptr));
    uint32_t status = list.GetCommandsStatus();
    EXPECT_EQ(status, 13u);
    EXPECT_EQ(list.ClearAll(), 1);
    EXPECT_EQ(list.Count(), 0u);
    // Only growth is required here, not a step of exactly one. A poller that compares counts would
    // miss the clearing if the status fell back or stayed the same.
    EXPECT_GT(list.GetCommandsStatus(), status);
    uint32_t id = 9;
    ASSERT_TRUE(list.AddCommand("B", &id));
    EXPECT_EQ(id, 0u);
}

TEST(ZOT_SearchCommandList, RoundTripKeepsOrderIdsAndContent) {
    ZOT_SearchCommandList source(nullptr);
    uint32_t a = 0, b = 0, c = 0;
    ASSERT_TRUE(source.AddCommand("Zeta", &a));
    ASSERT_TRUE(source.AddCommand("Alpha", &b));
    ASSERT_TRUE(source.AddCommand("Mid", &c));
    // Ids are Zeta 0, Alpha 1 and Mid 2. Deleting Alpha and moving Mid up leaves Mid (2) before
    // Zeta (0), so the stored order matches neither the ids nor the alphabet, and a load that
    // sorted by either would be noticed.
    ASSERT_TRUE(source.DeleteCommand(b));
    ASSERT_TRUE(source.MoveCommandUp(c));
    ZOT_SearchCommand* command = nullptr;
    ASSERT_TRUE(source.GetCommand(a, &command));
    // A control byte is refused in a command name but must survive in an input path, both in the
    // tree and after loading.
    command->AddInputDir("/data/\x01odd name");
    command->SetShortcut("Ctrl+Z");

    ZOT_ConfigObj tree("CommandList");
    tree.AddField("Stale", "1"); // emptied first
    ASSERT_TRUE(source.Serialize(&tree));
    EXPECT_FALSE(tree.IsFieldExists("Stale"));
    // The two fields are the two remaining commands; the deleted one leaves nothing behind.
    EXPECT_EQ(tree.GetFieldCount(), 2u);

    ZOT_SearchCommandList target(nullptr);
    // "Old" holds id 0, the same id that Zeta has in the tree. Deserialize must replace the old
    // content before loading, or Zeta would clash with it and lose its id.
    ASSERT_TRUE(target.AddCommand("Old", nullptr));
    uint32_t status = target.GetCommandsStatus();
    ASSERT_TRUE(target.Deserialize(&tree));
    EXPECT_GT(target.GetCommandsStatus(), status);
    EXPECT_EQ(Order(target), "Mid,Zeta");
    ASSERT_TRUE(target.GetCommand("Zeta", &command));
    EXPECT_EQ(command->GetId(), a);
    EXPECT_STREQ(command->GetShortcut(), "Ctrl+Z");
    EXPECT_STREQ(command->GetInputs()->GetItemNameByPos(0), "/data/\x01odd name");
    // Writing the loaded list again and comparing whole trees covers the stored fields that the
    // checks above do not name.
    ZOT_ConfigObj again("CommandList");
    ASSERT_TRUE(target.Serialize(&again));
    EXPECT_TRUE(again.IsEqual(&tree));
}

TEST(ZOT_SearchCommandList, NextIdFollowsTheHighestStoredId) {
    ZOT_ConfigObj tree("CommandList");
    // The numbering continues after the highest stored id, 7, and not from the number of commands
    // or the first gap, so the new command gets 8.
    AddStored(&tree, "Three", "3");
    AddStored(&tree, "Seven", "7");
    ZOT_SearchCommandList list(nullptr);
    ASSERT_TRUE(list.Deserialize(&tree));
    uint32_t id = 0;
    ASSERT_TRUE(list.AddCommand("New", &id));
    EXPECT_EQ(id, 8u);
}

TEST(ZOT_SearchCommandList, StoredDuplicatesAndNoIdAreRenumberedAndRenamed) {
    ZOT_ConfigObj tree("CommandList");
    // The first command with an id keeps it, so A stays 4. B takes the next free number, 5, and C,
    // whose "-1" reads as 0xFFFFFFFF, takes 6. The second A keeps its id 2 and changes only its
    // name.
    AddStored(&tree, "A", "4");
    AddStored(&tree, "B", "4");  // duplicate id
    AddStored(&tree, "C", "-1"); // "no id"
    AddStored(&tree, "A", "2");  // duplicate name
    ZOT_CaptureLogSink log;
    ZOT_SearchCommandList list(nullptr);
    ASSERT_TRUE(list.Deserialize(&tree));
    // The "(2)" marks the second command of that name. That it equals the command's id here is
    // chance.
    EXPECT_EQ(Order(list), "A,B,C,A (2)");
    std::set<uint32_t> ids;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        // The id is held twice, in the list node and in the command, so renumbering has to change
        // both or lookups and stored data would disagree.
        EXPECT_EQ(item->GetId(), item->GetData()->GetId());
        EXPECT_NE(item->GetId(), 0xFFFFFFFFu);
        ids.insert(item->GetId());
    }
    EXPECT_EQ(ids, (std::set<uint32_t>{4, 5, 6, 2}));
    EXPECT_TRUE(log.Contains("renumbered to 5", 4));
    EXPECT_TRUE(log.Contains("renumbered to 6", 4));
    EXPECT_TRUE(log.Contains("duplicate command name - A, renamed to A (2)", 4));
    uint32_t next = 0;
    ASSERT_TRUE(list.AddCommand("D", &next));
    EXPECT_EQ(next, 7u);
    // Names are unique again, so every command can be reached by its name.
    EXPECT_TRUE(list.DeleteCommand("A (2)"));
}

TEST(ZOT_SearchCommandList, NoRenumberingIntoTheNoIdValue) {
    ZOT_ConfigObj tree("CommandList");
    // 4294967294 is 0xFFFFFFFE, the last usable id; the number after it, 0xFFFFFFFF, means "no
    // id". Twin therefore cannot be renumbered and is left out, while the load as a whole still
    // succeeds.
    AddStored(&tree, "Last", "4294967294");
    AddStored(&tree, "Twin", "4294967294");
    ZOT_CaptureLogSink log;
    ZOT_SearchCommandList list(nullptr);
    ASSERT_TRUE(list.Deserialize(&tree));
    EXPECT_EQ(Order(list), "Last");
    EXPECT_TRUE(log.Contains("no id left for command Twin", 5));
    // The exhausted counter holds for later adds as well: they fail instead of wrapping round to
    // 0.
    EXPECT_FALSE(list.AddCommand("New", nullptr));
    EXPECT_EQ(list.Count(), 1u);
}

TEST(ZOT_SearchCommandList, ARenamedDuplicateStaysWithinTheNameSize) {
    // The longest accepted name leaves no room for a suffix, so the renamed one has to be
    // shortened first: 255 bytes of the name and the 4 bytes of " (2)" make 259 again.
    std::string longName(259, 'n');
    ZOT_ConfigObj tree("CommandList");
    AddStored(&tree, longName.c_str(), "0");
    AddStored(&tree, longName.c_str(), "1");
    ZOT_CaptureLogSink log;
    ZOT_SearchCommandList list(nullptr);
    ASSERT_TRUE(list.Deserialize(&tree));
    ZOT_SearchCommand* second = nullptr;
    ASSERT_TRUE(list.GetCommand(1u, &second));
    std::string name = second->GetName();
    EXPECT_EQ(name.size(), 259u);
    // This command's id is 1, so the number in the suffix does not come from the id.
    EXPECT_EQ(name.substr(name.size() - 4), " (2)");
    EXPECT_TRUE(list.IsCommandExists(name.c_str()));
}

TEST(ZOT_SearchCommandList, AnUnreadableCommandFailsTheLoadAndKeepsThoseBefore) {
    ZOT_ConfigObj tree("CommandList");
    AddStored(&tree, "Good", "0");
    ZOT_ConfigObj* bad = tree.AddConfigObj("Bad");
    bad->AddField("Id", "not a number");
    AddStored(&tree, "After", "2");
    ZOT_CaptureLogSink log;
    ZOT_SearchCommandList list(nullptr);
    // The load stops at the first command it cannot read: "Good" stays, and "After" is not reached
    // although it is valid. A caller that gets false is therefore left with a partly filled list,
    // not an empty one.
    EXPECT_FALSE(list.Deserialize(&tree));
    EXPECT_EQ(Order(list), "Good");
    EXPECT_TRUE(log.Contains("ZOT_SearchCommandList::Deserialize", 5));
}

// An edit count that does not read (a hand-edited file) is not known: the command and the commands
// after it load, and its first edit is checked from 1.
TEST(ZOT_SearchCommandList, AnUnreadableEditCountIsReadAsNotKnown) {
    ZOT_ConfigObj tree("CommandList");
    AddStored(&tree, "Edited", "0");
    ZOT_ConfigObj* edited = nullptr;
    // GetField gives the child inside the tree, so the field added next becomes part of what is
    // loaded.
    ASSERT_TRUE(tree.GetField("Edited", &edited));
    edited->AddField("Revision", "seven");
    AddStored(&tree, "After", "1");
    ZOT_SearchCommandList list(nullptr);
    ASSERT_TRUE(list.Deserialize(&tree));
    EXPECT_EQ(Order(list), "Edited,After");
    ZOT_SearchCommand* command = nullptr;
    ASSERT_TRUE(list.GetCommand("Edited", &command));
    EXPECT_EQ(command->GetRevision(), 1u);
}

// Four threads change the list under the owner lock while a poller reads the status without it.
// The children EncodeChildren gives, joined under an object of the target's name, are what Serialize's
// target encodes to, byte for byte, after any change; and only the commands that changed are encoded
// anew, so that a save after a change of one command does not serialise the others again.
TEST(ZOT_SearchCommandList, EncodedChildrenAreWhatSerializeWritesAndOnlyChangedOnesAreEncodedAnew) {
    auto command = [](ZOT_SearchCommandList& list, const char* name) {
        ZOT_SearchCommand* found = nullptr;
        // An ASSERT may be used only where the function returns void, so this lambda, which
        // returns the command, has to use EXPECT.
        EXPECT_TRUE(list.GetCommand(name, &found) && found) << name;
        return found;
    };
    // The cases run in order on one list, and later ones need what earlier ones left, such as
    // "Delta" being added and then deleted. encodedNow counts commands, not setter calls, so five
    // setters on Beta make 1.
    const struct {
        const char* what;
        std::function<void(ZOT_SearchCommandList&)> change;
        uint32_t encodedNow;
    } cases[] = {
        {"nothing", [](ZOT_SearchCommandList&) {}, 0},
        {"a run's figures and links",
         [&](ZOT_SearchCommandList& list) {
             ZOT_SearchCommand* c = command(list, "Beta");
             c->SetTotalFiles(41);
             c->SetResultSpace(1ull << 40);
             c->SetLastSearchDate("2026-12-17");
             c->SetLastTaskId(7);
             c->SetLastReportId(9);
         },
         1},
        {"the perf mode",
         [&](ZOT_SearchCommandList& list) { command(list, "Beta")->SetPerfMode(QEL_PERF_LOW); }, 1},
        {"renamed", [](ZOT_SearchCommandList& list) { ASSERT_TRUE(list.RenameCommand(1u, "Beta renamed")); },
         1},
        {"an edit saved with its revision",
         [&](ZOT_SearchCommandList& list) {
             // The edit is prepared on a separate object with its revision raised by one, then put
             // into the stored command in one step. The run figures above change without a new
             // revision, so a revision comparison alone could not find every changed command.
             ZOT_SearchCommand* c = command(list, "Gamma");
             ZOT_SearchCommand edited(nullptr);
             ASSERT_TRUE(edited.SetContent(c));
             edited.GetInputs()->Clear();
             ASSERT_TRUE(edited.AddInputDir("/srv/elsewhere"));
             edited.SetRevision(c->GetRevision() + 1);
             ASSERT_TRUE(c->SetContent(&edited));
         },
         1},
        {"an edit taken back",
         [&](ZOT_SearchCommandList& list) {
             // Clone gives an object that the caller must free, hence the unique_ptr. It keeps the
             // settings from before the edit for PutSettingsBack.
             std::unique_ptr<ZOT_SearchCommand> before(command(list, "Gamma")->Clone());
             ZOT_SearchCommand* c = command(list, "Gamma");
             c->SetReportTitle("changed");
             c->SetRevision(c->GetRevision() + 1);
             std::vector<std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>> between;
             // Encodes the changed state, so the kept encoding no longer fits once the settings
             // are put back. Taking the edit back must itself count as a change, or the next call
             // would return the bytes with the title "changed".
             ASSERT_TRUE(list.EncodeChildren(&between));
             ASSERT_TRUE(list.PutSettingsBack(before.get()));
         },
         1},
        {"moved", [](ZOT_SearchCommandList& list) { ASSERT_TRUE(list.MoveCommandUp(2u)); }, 0},
        {"one added", [](ZOT_SearchCommandList& list) { ASSERT_TRUE(list.AddCommand("Delta", nullptr)); }, 1},
        {"the last deleted (the next id written)",
         [](ZOT_SearchCommandList& list) { ASSERT_TRUE(list.DeleteCommand("Delta")); }, 0},
        {"one made temporary", [](ZOT_SearchCommandList& list) { ASSERT_TRUE(list.SetTemporary(0u)); }, 0},
        {"read anew (other objects, the same content)",
         [](ZOT_SearchCommandList& list) {
             // Of the three commands left, the one made temporary is not written, so two come
             // back. They are new objects with no kept encoding, which is why both are encoded
             // although their content is the same.
             ZOT_ConfigObj stored("CommandList");
             ASSERT_TRUE(list.Serialize(&stored));
             ASSERT_TRUE(list.Deserialize(&stored));
         },
         2},
    };
    ZOT_SearchCommandList list(nullptr);
    for (const char* name : {"Alpha", "Beta", "Gamma"}) {
        ZOT_SearchCommand c(nullptr);
        c.SetName(name);
        c.AddInputDir((std::string("/srv/") + name).c_str());
        ASSERT_TRUE(list.AddCommand(&c, nullptr));
    }
    std::vector<std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>> children;
    // Encodes all three commands once beforehand, so that each case below counts only its own
    // change.
    ASSERT_TRUE(list.EncodeChildren(&children));
    for (const auto& c : cases) {
        c.change(list);
        uint32_t encodedNow = 99;
        ASSERT_TRUE(list.EncodeChildren(&children, &encodedNow)) << c.what;
        EXPECT_EQ(encodedNow, c.encodedNow) << c.what;
        ZOT_ConfigObj target("CommandList");
        ASSERT_TRUE(list.Serialize(&target)) << c.what;
        std::vector<uint8_t> expected, joined;
        ASSERT_TRUE(ZOT_ConfigCodec::Encode(target, expected));
        // The header carries the name and the number of children, so whatever Serialize writes
        // into the list object must have an entry in children, in the same order, for the bytes to
        // match.
        ZOT_ConfigCodec::EncodeObjectHeader("CommandList", static_cast<uint32_t>(children.size()), joined);
        // Starts at 1 for the list object itself, which the target's total field count includes.
        uint64_t nodes = 1;
        for (const auto& child : children) {
            joined.insert(joined.end(), child->bytes.begin(), child->bytes.end());
            nodes += child->nodes;
        }
        EXPECT_TRUE(joined == expected) << c.what << ": the joined encoding is not the target's";
        EXPECT_EQ(nodes, target.GetTotalFieldCount()) << c.what;
    }
}

// Encodings kept a few commands at a time leave EncodeChildren only what changed after its batch.
TEST(ZOT_SearchCommandList, EncodingsKeptInBatchesLeaveOnlyLaterChangesToEncode) {
    ZOT_SearchCommandList list(nullptr);
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(list.AddCommand(("Command " + std::to_string(i)).c_str(), nullptr));
    uint32_t from = 0, calls = 0;
    for (int done = 0; !done; ++calls) {
        // KeepEncodings moves from on by itself and returns nonzero once the end is reached. Five
        // commands taken two at a time are 2, 2 and 1, so the third call finishes.
        done = list.KeepEncodings(&from, 2);
        // A run's figures written after the first batch looked at the command.
        if (calls == 0) {
            // Command 0 belongs to the batch just kept, so its encoding is now out of date. It is
            // the one command that EncodeChildren has to encode again below.
            ZOT_SearchCommand* first = nullptr;
            ASSERT_TRUE(list.GetCommand(0u, &first) && first);
            first->SetTotalFiles(12);
        }
        // Ends the test if KeepEncodings never reports the end, instead of looping for ever.
        ASSERT_LT(calls, 5u);
    }
    EXPECT_EQ(calls, 3u);
    std::vector<std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>> children;
    uint32_t encodedNow = 99;
    ASSERT_TRUE(list.EncodeChildren(&children, &encodedNow));
    EXPECT_EQ(encodedNow, 1u);
    ZOT_ConfigObj target("CommandList");
    ASSERT_TRUE(list.Serialize(&target));
    std::vector<uint8_t> expected, joined;
    ASSERT_TRUE(ZOT_ConfigCodec::Encode(target, expected));
    ZOT_ConfigCodec::EncodeObjectHeader("CommandList", static_cast<uint32_t>(children.size()), joined);
    for (const auto& child : children)
        joined.insert(joined.end(), child->bytes.begin(), child->bytes.end());
    EXPECT_TRUE(joined == expected);
}

TEST(ZOT_SearchCommandListThreads, ChangesUnderTheOwnerLockStayConsistent) {
    ZOT_SearchCommandList list(nullptr);
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 200;
    std::atomic<uint32_t> changes{0};
    std::atomic<bool> done{false};
    std::atomic<uint32_t> lastSeen{0};
    std::atomic<bool> wentBack{false};
    // Reads the status without the mutex while the workers change the list, and notes any value
    // lower than the one before. This thread alone writes lastSeen.
    std::thread poller([&] {
        while (!done.load()) {
            uint32_t now = list.GetCommandsStatus();
            if (now < lastSeen.load()) wentBack = true;
            lastSeen = now;
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < THREADS; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                // The lock is held for the whole round, so the id from AddCommand still names the
                // same command in the calls after it. A failed ASSERT here returns only from this
                // worker's lambda; the other threads go on.
                ASSERT_EQ(list.GetMutex()->Lock(test_wait::kPatienceMs), 1u);
                uint32_t id = 0;
                uint32_t made = 0;
                if (list.AddCommand(name.c_str(), &id)) ++made;
                if (list.RenameCommand(id, (name + "r").c_str())) ++made;
                if (list.MoveCommandUp(id)) ++made;
                if (i % 2 == 0 && list.CopyCommand(id, (name + "c").c_str(), nullptr)) ++made;
                if (i % 3 == 0 && list.DeleteCommand(id)) ++made;
                list.GetMutex()->Unlock();
                // Added after the unlock, so the total may lag behind the status while workers run
                // and is compared only once they are joined.
                changes += made;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Set only after the workers are joined, so the poller watches until the last change.
    done = true;
    poller.join();

    EXPECT_FALSE(wentBack.load());
    // Each thread makes 200 adds, 200 renames, 200 moves, 100 copies and 67 deletes. That is 767
    // changes, or 3068 for four threads if none is refused.
    EXPECT_EQ(list.GetCommandsStatus(), changes.load());
    std::set<uint32_t> ids;
    std::set<std::string> names;
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        EXPECT_TRUE(ids.insert(item->GetId()).second);
        EXPECT_TRUE(names.insert(item->GetData()->GetName()).second);
        EXPECT_EQ(item->GetId(), item->GetData()->GetId());
    }
    // Every round adds one; even rounds copy one more; every third round deletes one.
    uint32_t perThread = ROUNDS + (ROUNDS + 1) / 2 - (ROUNDS + 2) / 3;
    // 200 + 100 - 67 leaves 233 commands for each thread, 932 in all.
    EXPECT_EQ(list.Count(), THREADS * perThread);
    // Deletes give no id back, so the counter stands at 4 * 300 = 1200.
    EXPECT_EQ(list.GetNextItemId(), uint32_t(THREADS * (ROUNDS + (ROUNDS + 1) / 2)));
}
