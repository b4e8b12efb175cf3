/*
 * Runs the command operations of the client window (add, edit, copy, rename, delete, move, import,
 * export) against a stateful server that the fixture starts, and checks the outcome from both
 * ends: the rows in the window's tree and the calls the server recorded. Dialogs are scripted
 * before the slot is called, since a modal box holds the slot until something answers it.
 * ModalScript steps drive the name box and the editor in the order they come up, while
 * GuiPromptScript answers message boxes and file choosers and keeps what was asked. A test that
 * prepares state on the server resets the recorded calls afterwards, so that the sequence it
 * compares comes from the slot alone.
 */
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/xml/ZOT_XmlExporter.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace trovix_cln_commands_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using cln_test::LogCapture;
using modal_driver::WaitUntil;
using modal_script::ModalScript;

// Types text into the entry and presses OK.
ModalScript::Action Type(const QString& text) {
    // The text is captured by value because the action runs after Type has returned. EXPECT, not
    // ASSERT, lets OK be pressed even when the fill fails, so that the box does not stay up and
    // block the test.
    return [text](QWidget* w) {
        EXPECT_TRUE(modal_driver::Fill(w, "entry0", text));
        modal_driver::Press(w, "ok");
    };
}

// Opened as binary so the bytes come back unchanged. A file that cannot be opened gives an empty
// string, so a missing file and an empty one look the same to the caller.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// GoogleTest builds a new fixture for each test, so commands, names and recorded calls do not
// carry over from one test to the next.
class TrovixClnCommands : public ::testing::Test {
protected:
    // The commands are added before the window starts and the call record is cleared last, so a
    // test begins with three known rows and no calls from the start-up. A fatal failure here makes
    // GoogleTest skip the test body.
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        m_documents = m_server->Model().AddNamedCommand("Documents");
        m_pictures = m_server->Model().AddNamedCommand("Pictures");
        m_music = m_server->Model().AddNamedCommand("Music");
        ClnConnection connection;
        connection.port = m_server->Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
        // Waits for the rows instead of reading them at once. The tests select commands by id and
        // count rows from here on, so they need the full list in place.
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 3; }));
        m_server->Model().ResetCalls();
    }

    // Names in the order the tree shows them. Column 1 holds the name, and the tests index this
    // result by row, so row 1 is Pictures as long as nothing was moved or deleted.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        QTreeWidget* view = m_window->GetCommandView();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            names.push_back(view->topLevelItem(i)->text(1).toStdString());
        return names;
    }
    // Server calls since the last reset, without the window's own status polls.
    std::vector<std::string> Calls() {
        // Order and repeats are kept, so a test can compare the whole sequence and thereby prove
        // that no further call was made. GetCommandStatus is not filtered: only the list query is
        // a poll, while the single query belongs to the Save and delete sequences checked below.
        std::vector<std::string> calls;
        for (const std::string& name : m_server->Model().CallOrder())
            if (name != "GetStatusEx" && name != "GetDebugLog" && name != "GetProductConfig" &&
                name != "GetUserConfig" && name != "GetCommandStatusList")
                calls.push_back(name);
        return calls;
    }
    // Texts in the order the prompts came up. Comparing the whole vector also shows that no extra
    // message appeared.
    static std::vector<QString> Texts(const GuiPromptScript& prompts) {
        std::vector<QString> texts;
        for (const auto& asked : prompts.GetAsked())
            texts.push_back(asked.text);
        return texts;
    }
    // Starts the command directly on the server's model, past the window. A failed ASSERT in here
    // returns from this helper only; the calling test goes on. Callers reset the call record
    // afterwards so that this preparation is not counted.
    void SetRunning(uint32_t id) {
        m_server->Model().ScriptCommand(id, {11});
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        uint32_t task = 0;
        ASSERT_TRUE(m_server->Model().StartCommand(id, 1, 0, &task));
    }

    // Declared before the window because members are destroyed in reverse order: the window goes
    // first, while the server object it is connected to still exists.
    std::unique_ptr<StatefulSearchServer> m_server;
    ClnTestWindow m_window;
    // Ids given by the server, not row positions. They stay valid when a command is moved or
    // renamed, which is why selections go by id.
    uint32_t m_documents = 0, m_pictures = 0, m_music = 0;
};

// Messages of the name box shared by Copy and Rename. The source command's own name is on the
// server too, yet it must draw kSame and not kTaken, so the tests can tell which of the two checks
// answered.
const QString kMissing = "Command name is missing";
const QString kTaken = "The specified command name already exists.\nEnter a unique command name.";
const QString kInvalid = "The specified command name contains one\nor more special characters: '\\/.:*?<>\"'.\n";
const QString kSame = "The new command name is identical to the old one.\nEnter a different command name.";

// One call of the slot goes through five answers. Each refused name shows its message and brings
// the box back: Documents is the source's own name (kSame), a.b has a dot (kInvalid), Pictures
// belongs to another command (kTaken), and Documents copy passes.
TEST_F(TrovixClnCommands, CopyNameLoopShowsEachMessageThenCopies) {
    GuiPromptScript prompts;
    ASSERT_TRUE(m_window->SelectCommand(m_documents));
    ModalScript script;
    for (const char* text : {"", "Documents", "a.b", "Pictures", "Documents copy"})
        script.Then(Type(text));
    script.Run([&] { m_window->CopyCommand(); });
    EXPECT_EQ(Texts(prompts), (std::vector<QString>{kMissing, kSame, kInvalid, kTaken}));
    // Exactly one call: the four refused names were stopped before any copy was asked of the
    // server.
    EXPECT_EQ(m_server->Model().Calls("CopyCommand"), 1u);
    const std::vector<std::string> rows = RowNames();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Documents copy"), rows.end());
    EXPECT_EQ(rows.size(), 4u);
}

// Commands whose names are not UTF-8 show in their one spelling, apart from each other and from a real
// U+FFFD, and the chosen row stands for its own command, whose name comes back as its bytes.
TEST_F(TrovixClnCommands, LookAlikeNamesShowApartAndTheChosenOneKeepsItsBytes) {
    // E9 and E8 each open a three-byte UTF-8 sequence, but the letter i that follows cannot
    // continue it, so the first two names are not valid UTF-8. EF BF BD is the valid encoding of
    // U+FFFD. A plain decode would replace the bad bytes with that same character and make all
    // three names look alike.
    const std::string names[] = {"M\xE9il", "M\xE8il", "M\xEF\xBF\xBDil"};
    std::vector<uint32_t> ids;
    for (const std::string& name : names)
        ids.push_back(m_server->Model().AddNamedCommand(name));
    // The commands were added on the server's model, behind the window's back, so the window has
    // to fetch the list again: three from the fixture and three new ones make six rows.
    ASSERT_EQ(m_window->RefreshCommandView(), 1);
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 6; }));
    // The doubled backslash is one real backslash in the row, so the four-byte name with E9 is
    // shown as the seven characters M, backslash, x, e, 9, i, l. The third name is valid and is
    // shown as it is.
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Documents", "Pictures", "Music", "M\\xe9il", "M\\xe8il",
                                                    "M\xEF\xBF\xBDil"}));
    // Both ways of asking for the chosen command must give the original bytes, not the text of the
    // row. Callers that passed the row text on would name a command the server does not have.
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(m_window->SelectCommand(ids[k]));
        uint32_t id = 0;
        std::string name;
        ASSERT_EQ(m_window->GetCurrentCommand(&id, &name), 1);
        EXPECT_EQ(id, ids[k]);
        EXPECT_EQ(name, names[k]);
        const auto selected = m_window->GetSelectedCommands();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected[0].second, names[k]);
    }
}

// The name box of Rename and Copy shows a name that is not UTF-8 in its one spelling and takes it back as
// its bytes: OK on the name as shown is the same name, where it renamed the command to U+FFFD.
TEST_F(TrovixClnCommands, TheNameBoxShowsANameThatIsNotUtf8InItsSpellingAndTakesItBack) {
    const uint32_t id = m_server->Model().AddNamedCommand("M\xE9il");
    ASSERT_EQ(m_window->RefreshCommandView(), 1);
    ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 4; }));
    GuiPromptScript prompts;
    ASSERT_TRUE(m_window->SelectCommand(id));
    QString shown;
    ModalScript script;
    // Presses OK without touching the entry, so the shown spelling itself goes through the
    // conversion back to bytes. Only if it gives the old name again does kSame appear and the box
    // return for the second step.
    script.Then([&](QWidget* w) {
        shown = modal_driver::TextOf(w, "entry0");
        modal_driver::Press(w, "ok");
    });
    script.Then(Type("Mail"));
    script.Run([&] { m_window->RenameCommand(); });
    EXPECT_EQ(shown.toStdString(), "M\\xe9il");
    EXPECT_EQ(Texts(prompts), (std::vector<QString>{kSame}));
    EXPECT_EQ(RowNames()[3], "Mail");
}

// The first answer is refused and the second goes through within the same slot call, so one
// message is expected.
TEST_F(TrovixClnCommands, RenameKeepsTheIdAndRefusesTheSameName) {
    GuiPromptScript prompts;
    ASSERT_TRUE(m_window->SelectCommand(m_pictures));
    ModalScript script;
    script.Then(Type("Pictures"));
    script.Then(Type("Photos"));
    script.Run([&] { m_window->RenameCommand(); });
    EXPECT_EQ(Texts(prompts), (std::vector<QString>{kSame}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Documents", "Photos", "Music"}));
    // Column 0 keeps the command's id under Qt::UserRole. The same id in the same row shows the
    // command was renamed in place, not deleted and added anew.
    EXPECT_EQ(m_window->GetCommandView()->topLevelItem(1)->data(0, Qt::UserRole).toUInt(), m_pictures);
}

// A call that fails while the box is up (the server stopped) says so and brings the box back with the
// name typed; OK then renames.
TEST_F(TrovixClnCommands, ARenameWhoseCallFailsComesBackWithTheTypedName) {
    // Covers both server calls a rename makes, the name check and the rename itself. The operation
    // is part of the new name, so the second round does not ask for the name the first one already
    // gave and is not refused as identical.
    for (const char* failing : {"IsCommandExists", "RenameCommand"}) {
        SCOPED_TRACE(failing);
        const std::string name = std::string("Photos ") + failing;
        GuiPromptScript prompts;
        ASSERT_TRUE(m_window->SelectCommand(m_pictures));
        // Arms a single failure: the first OK runs into it and the second OK, with the same text,
        // succeeds.
        ASSERT_EQ(m_server->Model().FailOperation(failing, 1), 1);
        QString again;
        ModalScript script;
        script.Then(Type(QString::fromStdString(name)));
        // Reads the entry before pressing OK, since the point is that the typed name is there
        // again without being typed twice. Capturing by reference works because Run ends before
        // these locals do.
        script.Then([&](QWidget* w) {
            again = modal_driver::TextOf(w, "entry0");
            modal_driver::Press(w, "ok");
        });
        script.Run([&] { m_window->RenameCommand(); });
        EXPECT_EQ(again.toStdString(), name);
        // One message in all: the failed attempt reports itself, and the successful retry adds
        // nothing.
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_TRUE(prompts.GetAsked()[0].text.contains("could not be renamed"))
            << prompts.GetAsked()[0].text.toStdString();
        EXPECT_EQ(RowNames()[1], name);
    }
}

// No ModalScript is set up here: without a selection each slot must stop at its message and open
// neither the name box nor the editor. The counters then show that none of the listed operations
// reached the server.
TEST_F(TrovixClnCommands, WithoutSelectionEachSlotAsksForOne) {
    GuiPromptScript prompts;
    m_window->ClearSelection();
    m_window->EditCommand();
    m_window->CopyCommand();
    m_window->RenameCommand();
    m_window->ExportCommand();
    m_window->DeleteCommand();
    m_window->MoveCommandUp();
    EXPECT_EQ(Texts(prompts), (std::vector<QString>{"Select a command to edit.", "Select a command to copy",
                                                     "Select a command to rename", "One or more commands to export.",
                                                     "Select one or more commands to delete.",
                                                     "Select a command to move."}));
    for (const char* op : {"GetCommandObj", "CopyCommand", "RenameCommand", "DeleteCommand", "MoveCommandUp"})
        EXPECT_EQ(m_server->Model().Calls(op), 0u) << op;
}

TEST_F(TrovixClnCommands, AddAcceptsAHundredThirtyCharactersAndNoMore) {
    GuiPromptScript prompts;
    ModalScript script;
    QString typed;
    // The result of Fill is not checked here, unlike in Type, because the entry is not meant to
    // keep all of the 131 characters. What counts is the text read back, which must be 130 long.
    script.Then([&](QWidget* w) {
        modal_driver::Fill(w, "entry0", QString(131, 'n'));
        typed = modal_driver::TextOf(w, "entry0");
        modal_driver::Press(w, "ok");
    });
    // The second step accepts the editor, which opens once the name has been taken.
    script.Then(modal_script::Accept);
    script.Run([&] { EXPECT_EQ(m_window->DoAddCommand(nullptr), 1); });
    EXPECT_EQ(typed.size(), 130);
    EXPECT_TRUE(prompts.GetAsked().empty());
    // A plain add takes three calls: the name is checked, the command is created, then its content
    // is stored. Creation and content are separate calls, so a failure between them can leave an
    // empty command, which the tests on failing stores build on.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IsCommandExists", "AddCommand", "SetCommandObj"}));
    const std::vector<std::string> rows = RowNames();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], std::string(130, 'n'));
}

TEST_F(TrovixClnCommands, AddCancelledInTheEditorCreatesNothing) {
    GuiPromptScript prompts;
    ModalScript script;
    script.Then(Type("Spreadsheets"));
    script.Then(modal_script::Reject);
    script.Run([&] { EXPECT_EQ(m_window->DoAddCommand(nullptr), 0); });
    // Only the name check has run. The command is created when the editor is saved, so leaving the
    // editor needs no clean-up on the server.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IsCommandExists"}));
    EXPECT_EQ(RowNames().size(), 3u);
}

// A Save whose content the server does not store keeps the editor open with what was typed and says why
// in it; the empty command is taken back at once, or, when the server could not take that either (it
// went away between the calls), completed by the next Save or taken back when the editor is left.
TEST_F(TrovixClnCommands, AddWhoseStoreFailsKeepsTheEditorAndLeavesNoEmptyCommand) {
    struct Case {
        const char* what;
        bool deleteFails; // the take-back after the failed store is refused too
        bool saveAgain;   // else the editor is cancelled
        std::vector<std::string> calls;
    };
    // Each list starts with the failed Save (check, add, refused store) and the attempt to take
    // the command back (look-up, delete). The rest differs: where the delete worked, the next Save
    // adds again; where it was refused, the next Save finds the command and only stores into it;
    // and cancelling finds it and deletes it.
    const Case cases[] = {
        {"taken back, saved again",
         false,
         true,
         {"IsCommandExists", "AddCommand", "SetCommandObj", "IsCommandExists", "DeleteCommand", "AddCommand",
          "SetCommandObj"}},
        {"left, completed by the next Save",
         true,
         true,
         {"IsCommandExists", "AddCommand", "SetCommandObj", "IsCommandExists", "DeleteCommand",
          "IsCommandExists", "SetCommandObj"}},
        {"left, taken back when the editor is cancelled",
         true,
         false,
         {"IsCommandExists", "AddCommand", "SetCommandObj", "IsCommandExists", "DeleteCommand",
          "IsCommandExists", "DeleteCommand"}},
    };
    // Numbers the names, Spreadsheets 1 and so on, because the first two cases leave their command
    // on the server and a repeated name would be refused.
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "Spreadsheets " + std::to_string(++round);
        GuiPromptScript prompts;
        // The checks at the end of the previous round made calls of their own, which would
        // otherwise show up in this round's sequence.
        m_server->Model().ResetCalls();
        // One failure only, so that the store of a second Save goes through.
        m_server->Model().FailOperation("SetCommandObj", 1);
        if (c.deleteFails) m_server->Model().FailOperation("DeleteCommand", 1);
        ModalScript script;
        script.Then(Type(QString::fromStdString(name)));
        // This single step covers both Saves. The editor must survive the failed one, so it is
        // inspected and pressed again from here and no second box is awaited.
        script.Then([&](QWidget* editor) {
            EXPECT_TRUE(modal_driver::Fill(editor, "ruleValue", "*.ods"));
            EXPECT_TRUE(modal_driver::Fill(editor, "inputPath", "/srv/sheets"));
            modal_driver::Press(editor, "acceptButton");
            ASSERT_TRUE(editor->isVisible()) << "the editor closed on a failed Save";
            EXPECT_EQ(modal_driver::TextOf(editor, "ruleValue"), "*.ods");
            const QString said = modal_driver::TextOf(editor, "statusText");
            EXPECT_TRUE(said.startsWith("Not saved: ")) << said.toStdString();
            modal_driver::Shot(editor, "TrovixClnCommands", "editor-after-a-failed-add");
            modal_driver::Press(editor, c.saveAgain ? "acceptButton" : "cancelButton");
            modal_script::LeaveOpenEditor(editor);
        });
        // DoAddCommand gives 1 only when the command ended up stored; an editor cancelled after a
        // failed Save counts as 0, like one cancelled at once.
        script.Run([&] { EXPECT_EQ(m_window->DoAddCommand(nullptr), c.saveAgain ? 1 : 0); });
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_TRUE(prompts.GetAsked().empty());
        m_window->RefreshCommandView();
        const std::vector<std::string> rows = RowNames();
        // Counted, not just searched for: one row shows that saving again did not make a second
        // command of the same name, and none shows that no empty command stayed behind.
        const auto stored = std::count(rows.begin(), rows.end(), name);
        ASSERT_EQ(stored, c.saveAgain ? 1 : 0);
        // After a cancelled editor there is no command whose content could be compared.
        if (!c.saveAgain) continue;
        uint32_t status = 0, id = 0;
        ASSERT_TRUE(m_window->GetInterface()->IsCommandExists(name.c_str(), &status, &id));
        ZOT_SearchCommand command;
        ASSERT_TRUE(m_window->GetInterface()->GetCommand(id, &command));
        ASSERT_EQ(command.GetInputs()->Count(), 1u);
        EXPECT_STREQ(command.GetInputs()->GetHead()->GetName(), "/srv/sheets");
        EXPECT_EQ(command.GetSearchRules()->GetRuleCount(), 1u);
    }
}

// The add itself stalls and the user cancels its wait box: the server makes the add once it answers
// again, and the next Save fills that very command instead of being refused as a duplicate name.
TEST_F(TrovixClnCommands, ASaveAfterACancelledAddCompletesTheCommandTheServerMadeMeanwhile) {
    GuiPromptScript prompts;
    // The add stays with the server until ReleaseHeld, which lets the client run into its wait
    // box.
    ASSERT_TRUE(m_server->Model().HoldOperation("AddCommand"));
    bool cancelled = false;
    // The step that presses Save is itself stuck in that press while the wait box is up, so
    // something else has to press Cancel. The timer fires from the event loop that runs meanwhile.
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        // Cancels only once the server really holds the add. Pressed earlier, the cancel could
        // come before the call arrived, and there would be no command made meanwhile to find.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->property("serverWait").toBool() && !cancelled && m_server->Model().IsHolding())
                cancelled = modal_driver::Press(w, "cancel");
    });
    beat.start();
    ModalScript script;
    script.Then(Type("Spreadsheets"));
    script.Then([&](QWidget* editor) {
        EXPECT_TRUE(modal_driver::Fill(editor, "ruleValue", "*.ods"));
        EXPECT_TRUE(modal_driver::Fill(editor, "inputPath", "/srv/sheets"));
        modal_driver::Press(editor, "acceptButton");
        EXPECT_TRUE(cancelled) << "no wait box was cancelled during the held add";
        ASSERT_TRUE(editor->isVisible()) << "the editor closed on the cancelled Save";
        // The server answers again and makes the add it held.
        m_server->Model().ReleaseHeld();
        // The second Save must not start before the held add is done, or its look-up could miss
        // the command and the sequence below would differ.
        ASSERT_TRUE(WaitUntil([&] { return m_server->Model().Calls("AddCommand") == 1; }));
        modal_driver::Press(editor, "acceptButton");
        modal_script::LeaveOpenEditor(editor);
    });
    script.Run([&] { EXPECT_EQ(m_window->DoAddCommand(nullptr), 1); });
    beat.stop();
    // AddCommand appears once. The second Save looks the name up, reads the command it finds and
    // stores into it.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"IsCommandExists", "AddCommand", "IsCommandExists", "GetCommandObj",
                                                 "SetCommandObj"}));
    EXPECT_TRUE(prompts.GetAsked().empty());
    uint32_t status = 0, id = 0;
    ASSERT_TRUE(m_window->GetInterface()->IsCommandExists("Spreadsheets", &status, &id));
    // The call's own return value says that the query worked; status says whether the name was
    // found, and id is used only after that.
    ASSERT_EQ(status, 1u);
    ZOT_SearchCommand command;
    ASSERT_TRUE(m_window->GetInterface()->GetCommand(id, &command));
    ASSERT_EQ(command.GetInputs()->Count(), 1u);
    EXPECT_STREQ(command.GetInputs()->GetHead()->GetName(), "/srv/sheets");
    m_window->RefreshCommandView();
    EXPECT_EQ(RowNames().size(), 4u);
}

// The editor is accepted without typing any input, so the two stored inputs can come only from the
// presets, and they must keep their order.
TEST_F(TrovixClnCommands, AddWithPresetsStoresThemAsInputs) {
    GuiPromptScript prompts;
    ZOT_List<uint32_t> presets;
    presets.AddItemToTail(0, "/srv/share-a");
    presets.AddItemToTail(0, "/srv/share-b");
    ModalScript script;
    script.Then(Type("Shares"));
    script.Then(modal_script::Accept);
    script.Run([&] { EXPECT_EQ(m_window->DoAddCommand(&presets), 1); });
    ZOT_SearchCommand stored;
    ASSERT_EQ(RowNames().size(), 4u);
    // The new command is the fourth row, and its id is read from there because the window does not
    // hand it back.
    const uint32_t id = m_window->GetCommandView()->topLevelItem(3)->data(0, Qt::UserRole).toUInt();
    ASSERT_TRUE(m_window->GetInterface()->GetCommand(id, &stored));
    ASSERT_EQ(stored.GetInputs()->Count(), 2u);
    EXPECT_STREQ(stored.GetInputs()->GetHead()->GetName(), "/srv/share-a");
    EXPECT_STREQ(stored.GetInputs()->GetHead()->GetNext()->GetName(), "/srv/share-b");
    EXPECT_STREQ(stored.GetName(), "Shares");
}

// With the command running, Save asks first. No stores only, Yes stores and then stops and starts
// the command so that it runs with the new content, and Cancel stores nothing.
TEST_F(TrovixClnCommands, EditRunningCommandNoSavesWithoutRestartYesRestarts) {
    struct Case {
        uint32_t answer;
        std::vector<std::string> calls;
    } cases[] = {
        {ZOT_PROMPT_NO, {"GetCommandObj", "GetCommandStatus", "SetCommandObj"}},
        {ZOT_PROMPT_YES, {"GetCommandObj", "GetCommandStatus", "SetCommandObj", "StopCommand", "StartCommand"}},
        {ZOT_PROMPT_CANCEL, {"GetCommandObj", "GetCommandStatus"}},
    };
    for (const Case& c : cases) {
        // Each round needs a running command, since the previous one ended by stopping it. The
        // reset comes after this, so the preparation is not counted.
        SetRunning(m_music);
        m_server->Model().ResetCalls();
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        ASSERT_TRUE(m_window->SelectCommand(m_music));
        ModalScript script;
        script.Then(modal_script::Accept);
        script.Run([&] { m_window->EditCommand(); });
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
        EXPECT_EQ(prompts.GetAsked()[0].buttons, ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL);
        EXPECT_EQ(Calls(), c.calls) << c.answer;
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        // Stops the command so that SetRunning can start it again in the next round, also after
        // Yes, which has just restarted it.
        m_server->Model().StopCommand(m_music);
    }
}

// The editor's action: types name on its Options page, then saves.
ModalScript::Action NameInOptions(const QString& name) {
    // The handler for the Options dialog is registered before the button is pressed, because the
    // press opens a modal dialog and comes back only when that is closed. The editor is accepted
    // after that, so the typed name is part of the Save.
    return [name](QWidget* editor) {
        modal_driver::WhenModal([name](QWidget* options) {
            EXPECT_TRUE(modal_driver::Fill(options, "commandName", name));
            modal_driver::Press(options, "okButton");
        });
        modal_driver::Press(editor, "optionsButton");
        modal_script::Accept(editor);
    };
}

// A valid new name is taken over. A name in use or one with a dot is refused with a message that
// ends by naming the kept name, so the user learns that this part of the edit did not happen.
TEST_F(TrovixClnCommands, ANameTypedInTheEditorsOptionsIsKeptOrRefusedAloud) {
    const QString keeps = "The command keeps the name \"Music\".";
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
        bool refused;
    } cases[] = {
        {"Tunes", {"Documents", "Pictures", "Tunes"}, false},
        {"Pictures", {"Documents", "Pictures", "Music"}, true},
        {"a.b", {"Documents", "Pictures", "Music"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        GuiPromptScript prompts;
        ASSERT_TRUE(m_window->SelectCommand(m_music));
        ModalScript script;
        script.Then(NameInOptions(c.typed));
        script.Then(modal_script::Leave); // the Options dialog, answered by the editor's action
        script.Run([&] { m_window->EditCommand(); });
        EXPECT_EQ(RowNames(), c.rows);
        ASSERT_EQ(prompts.GetAsked().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            EXPECT_TRUE(prompts.GetAsked()[0].text.endsWith(keeps)) << prompts.GetAsked()[0].text.toStdString();
        }
        if (!c.refused) {
            // Back to the old name for the next case.
            std::lock_guard<std::mutex> guard(m_server->Model().Lock());
            // Renamed on the model under its lock, not through the window, so no dialog is
            // involved; the refresh below then brings the window up to date. After a refused name
            // there is nothing to undo.
            ASSERT_TRUE(m_server->Model().RenameCommand(m_music, "Music"));
        }
        m_window->RefreshCommandView();
    }
    // A new command takes the name typed on its Options page over the one asked first.
    GuiPromptScript prompts;
    // Logs passes the name box first, but the command must appear only as Old logs. The missing
    // Logs row shows that it was not created under the first name as well.
    ModalScript script;
    script.Then(Type("Logs"));
    script.Then(NameInOptions("Old logs"));
    script.Then(modal_script::Leave);
    script.Run([&] { m_window->AddCommand(); });
    const std::vector<std::string> rows = RowNames();
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Old logs"), rows.end());
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Logs"), rows.end());
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// The server stalls on the editor's Save: Cancel on the wait box leaves the editor open with what was
// typed, and once the server answers again Save stores it. The cancelled call, let go, is refused, so
// that what is stored can only come from the Save after the Cancel.
TEST_F(TrovixClnCommands, CancelOnAStalledSaveKeepsTheEditorOpenWithItsChanges) {
    GuiPromptScript prompts;
    ASSERT_TRUE(m_window->SelectCommand(m_music));
    // Hold and failure are set on the same operation: the first store is held and uses up the
    // single failure when it is let go, so the second store passes.
    ASSERT_TRUE(m_server->Model().HoldOperation("SetCommandObj"));
    ASSERT_TRUE(m_server->Model().FailOperation("SetCommandObj", 1));
    bool cancelled = false;
    QTimer beat;
    beat.setInterval(10);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The editor is a visible top-level window too and has to be passed over, or the
            // branch for unexpected boxes below would reject it.
            if (!w->isVisible() || w->inherits("ZOT_SearchDlg")) continue;
            if (w->property("serverWait").toBool()) {
                // Pressed as a user would, while the server holds the store.
                if (!cancelled && m_server->Model().IsHolding()) cancelled = modal_driver::Press(w, "cancel");
            } else if (auto* box = qobject_cast<QDialog*>(w); box && box->isModal()) {
                // No other box should come up. It is rejected as well as reported, because an
                // unanswered modal box would leave the test hanging instead of failing.
                ADD_FAILURE() << "a box: " << box->windowTitle().toStdString();
                box->reject();
            }
        }
    });
    beat.start();
    ModalScript script;
    script.Then([&](QWidget* editor) {
        EXPECT_TRUE(modal_driver::Fill(editor, "ruleValue", "*.flac"));
        EXPECT_TRUE(modal_driver::Fill(editor, "inputPath", "/srv/music"));
        modal_driver::Press(editor, "acceptButton");
        // Checked right after the press returns: had the Save gone through without a wait box, the
        // rest of the step would prove nothing.
        EXPECT_TRUE(cancelled) << "no wait box was cancelled during the held store";
        EXPECT_TRUE(editor->isVisible()) << "the editor closed on the cancelled Save";
        EXPECT_EQ(modal_driver::TextOf(editor, "ruleValue"), "*.flac");
        auto* inputs = editor->findChild<QListWidget*>("inputsList");
        ASSERT_NE(inputs, nullptr);
        // Save moved the path typed in inputPath into the list. It must be there exactly once, and
        // the stored command below must have one input too, so saving again does not add it twice.
        EXPECT_EQ(inputs->findItems("/srv/music", Qt::MatchExactly).size(), 1);
        modal_driver::Shot(editor, "TrovixClnCommands", "editor-after-a-cancelled-save");
        // The server answers again: the second Save stores and closes the editor.
        m_server->Model().ReleaseHeld();
        modal_driver::Press(editor, "acceptButton");
    });
    script.Run([&] { m_window->EditCommand(); });
    beat.stop();
    // Each Save asks for the command's status before it stores, so the pair appears twice, while
    // the command itself is fetched only once, when the editor opens.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetCommandObj", "GetCommandStatus", "SetCommandObj",
                                                 "GetCommandStatus", "SetCommandObj"}));
    EXPECT_TRUE(prompts.GetAsked().empty());
    ZOT_SearchCommand stored;
    ASSERT_TRUE(m_window->GetInterface()->GetCommand(m_music, &stored));
    ASSERT_EQ(stored.GetInputs()->Count(), 1u);
    EXPECT_STREQ(stored.GetInputs()->GetHead()->GetName(), "/srv/music");
    ASSERT_EQ(stored.GetSearchRules()->GetRuleCount(), 1u);
    std::string value;
    // The list gives its rules out through a more general type, and the value text is needed from
    // ZOT_SearchRuleOp, hence the checked cast. The count was asserted above, so there is a head
    // to read.
    auto* rule =
        dynamic_cast<ZOT_SearchRuleOp*>(stored.GetSearchRules()->GetRuleList()->GetHead()->GetData());
    ASSERT_NE(rule, nullptr);
    rule->BuildValueText(&value);
    EXPECT_EQ(value, "*.flac");
}

TEST_F(TrovixClnCommands, DeleteStopsARunningCommandFirstAndCancelDeletesNothing) {
    SetRunning(m_pictures);
    m_server->Model().ResetCalls();
    {
        // The block ends this prompt script before the next one is made, so the count of prompts
        // below covers the second delete only. After Cancel not even the status is asked for.
        GuiPromptScript prompts;
        prompts.Answer(ZOT_PROMPT_CANCEL);
        ASSERT_TRUE(m_window->SelectCommand(m_pictures));
        m_window->DeleteCommand();
        EXPECT_TRUE(Calls().empty());
    }
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    ASSERT_TRUE(m_window->SelectCommand(m_pictures));
    // Adds Documents to the selection that already holds Pictures, which gives the two commands
    // named in the question.
    m_window->GetCommandView()->topLevelItem(0)->setSelected(true);
    m_window->DeleteCommand();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Are you sure you want to delete 2 selected commands?");
    EXPECT_EQ(prompts.GetAsked()[0].buttons, ZOT_PROMPT_OK | ZOT_PROMPT_CANCEL);
    // The commands are handled in row order, not in the order they were selected: Documents is
    // idle and deleted straight away, while Pictures is running and is stopped before its delete.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"GetCommandStatus", "DeleteCommand", "GetCommandStatus",
                                                 "StopCommand", "DeleteCommand"}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Music"}));
}

TEST_F(TrovixClnCommands, MovedCommandStaysCurrentAndVisible) {
    ASSERT_TRUE(m_window->SelectCommand(m_documents));
    m_window->MoveCommandDown();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Pictures", "Documents", "Music"}));
    // The current item is asked for after the move and again after the move back, and compared by
    // id. An item pointer from before a move might no longer stand for the same row.
    QTreeWidgetItem* current = m_window->GetCommandView()->currentItem();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->data(0, Qt::UserRole).toUInt(), m_documents);
    EXPECT_TRUE(current->isSelected());
    EXPECT_EQ(m_window->GetCommandView()->selectedItems().size(), 1);
    m_window->MoveCommandUp();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Documents", "Pictures", "Music"}));
    EXPECT_EQ(m_window->GetCommandView()->currentItem()->data(0, Qt::UserRole).toUInt(), m_documents);
}

// Writes a command file for name as an export writes it.
std::string WriteCommandXml(const std::string& dir, const std::string& file, const std::string& name) {
    // The checks in here use EXPECT because ASSERT cannot be used in a function that returns a
    // value. A failed export therefore still returns the path, and the calling test goes on.
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchCommand command;
    command.SetName(name.c_str());
    command.AddInputDir("/srv/data");
    const std::string path = dir + "/" + file;
    EXPECT_TRUE(command.ExportXml(&config, path.c_str()));
    return path;
}

TEST_F(TrovixClnCommands, ImportCountsOnlyNewCommandsAndSkipsDamagedFiles) {
    TempDir dir;
    LogCapture log;
    const std::string a = WriteCommandXml(dir.Path(), "a.xml", "Archive");
    const std::string dup = WriteCommandXml(dir.Path(), "b.xml", "Pictures");
    const std::string c = WriteCommandXml(dir.Path(), "c.xml", "Contracts");
    const std::string broken = dir.Path() + "/broken.xml";
    // The elements are left open, so the file cannot be parsed. The temporary stream is destroyed
    // at the end of the statement, so the text is on disk before the import reads it.
    std::ofstream(broken) << "<search name='Broken'><directories>";
    {
        GuiPromptScript prompts;
        // Four files, of which two count: Pictures exists on the server and broken.xml cannot be
        // read. Both stand before c.xml, so the import has to carry on after them to reach
        // Contracts.
        prompts.ChooseFiles({QString::fromStdString(a), QString::fromStdString(dup), QString::fromStdString(broken),
                             QString::fromStdString(c)});
        m_window->ImportCommand();
        EXPECT_EQ(Texts(prompts), (std::vector<QString>{"2 Commands Imported"}));
        EXPECT_EQ(prompts.GetChooserCaptions(), (std::vector<QString>{"Import Commands"}));
    }
    EXPECT_EQ(log.Count("Duplicate command name - Pictures"), 1u);
    EXPECT_GE(log.Count("Cannot load XML command file - " + dir.Path() + "/broken.xml"), 1u);
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Documents", "Pictures", "Music", "Archive", "Contracts"}));
    GuiPromptScript prompts;
    prompts.ChooseFiles({QString::fromStdString(WriteCommandXml(dir.Path(), "d.xml", "Drawings"))});
    m_window->ImportCommand();
    // One imported command takes the singular in the message.
    EXPECT_EQ(Texts(prompts), (std::vector<QString>{"1 Command Imported"}));
}

TEST_F(TrovixClnCommands, ExportWritesEachSelectedCommandAndAsksBeforeReplacing) {
    TempDir dir;
    TempDir outside;
    // The first command carries inputs so that the round trip has something to compare.
    {
        ZOT_SearchCommand command;
        // The whole command is fetched, changed and stored back, so the rest of its content stays
        // as it was.
        ASSERT_TRUE(m_window->GetInterface()->GetCommand(m_documents, &command));
        command.AddInputDir("/home/shared/documents");
        ASSERT_TRUE(m_window->GetInterface()->SetCommand(m_documents, &command));
    }
    // Music.xml is a link to a file elsewhere: that file is what the user is asked about and what a yes
    // replaces; the link stays.
    const std::string victim = outside.Path() + "/victim";
    std::ofstream(victim) << "keep";
    ASSERT_EQ(symlink(victim.c_str(), (dir.Path() + "/Music.xml").c_str()), 0);
    {
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(dir.Path()));
        prompts.Answer(ZOT_PROMPT_NO);
        ASSERT_TRUE(m_window->SelectCommand(m_documents));
        // Music joins Documents in the selection. Only Music.xml is already there, so one question
        // and the closing message make two prompts.
        m_window->GetCommandView()->topLevelItem(2)->setSelected(true);
        m_window->ExportCommand();
        ASSERT_EQ(prompts.GetAsked().size(), 2u);
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_QUESTION);
        EXPECT_EQ(prompts.GetAsked()[1].text, "Export Successfully Completed");
        EXPECT_EQ(prompts.GetChooserCaptions(), (std::vector<QString>{"Select Destination Directory"}));
    }
    EXPECT_EQ(ReadFile(victim), "keep");
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and report the file it points to, and
    // the check for a link could not succeed.
    ASSERT_EQ(lstat((dir.Path() + "/Music.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    {
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(dir.Path()));
        prompts.Answer(ZOT_PROMPT_YES);
        ASSERT_TRUE(m_window->SelectCommand(m_music));
        m_window->ExportCommand();
        EXPECT_EQ(prompts.GetAsked().size(), 2u);
    }
    // The file behind the link now holds the exported command, so the export wrote through the
    // link and did not put a new file in its place.
    EXPECT_NE(ReadFile(victim).find("Music"), std::string::npos);
    ASSERT_EQ(lstat((dir.Path() + "/Music.xml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // Round trip: the exported file read back equals the command on the server.
    QEL_Config config(QEL_PRODUCT_SERVER);
    ZOT_SearchCommand original, imported;
    ASSERT_TRUE(m_window->GetInterface()->GetCommand(m_documents, &original));
    ASSERT_TRUE(imported.ImportXml(&config, (dir.Path() + "/Documents.xml").c_str()));
    EXPECT_STREQ(imported.GetName(), "Documents");
    ASSERT_EQ(imported.GetInputs()->Count(), 1u);
    EXPECT_STREQ(imported.GetInputs()->GetHead()->GetName(), "/home/shared/documents");
    // Both commands are exported to text and the texts compared, which covers everything an export
    // writes without checking field by field. A field that the export leaves out would not be
    // noticed here.
    ZOT_XmlExporter a(&config), b(&config);
    ASSERT_TRUE(original.ExportXml(0, &a));
    ASSERT_TRUE(imported.ExportXml(0, &b));
    EXPECT_EQ(a.GetText(), b.GetText());
}

} // namespace trovix_cln_commands_test
