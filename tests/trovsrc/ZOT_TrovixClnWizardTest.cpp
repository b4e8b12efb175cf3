/*
 * Drives the search wizard of a real client window against a search server object that the tests
 * can inspect directly. The wizard is entered in two ways: WizardSetupCommand fills a command that
 * the test then reads, and WizardActionTriggered runs the whole road from a menu action through
 * prompts and dialogs to the server. Dialogs are modal, so their reactions are queued in a
 * ModalScript before its Run makes the call that opens them. Results are read back as rule
 * strings, as rows of the command view and as call counts kept by the server's model.
 */
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleAttr.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleNameLength.h"
#include "libqel/model/ZOT_SearchRuleSize.h"
#include "libqel/model/ZOT_SearchRuleText.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ModalScript.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QAction>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace trovix_cln_wizard_test {

using cln_test::ClnConnection;
using modal_driver::WaitUntil;
using modal_script::ModalScript;

// A rule as "type op value unit" ("14 Default File Classification Plugin/Music and Audio Files" for a
// category, "21 0 BOB" for a name).
std::string Describe(ZOT_SearchRule* rule) {
    std::ostringstream out;
    out << rule->GetRuleType() << ' ';
    // The first cast that fits decides the format, so a time rule of type 9 with operator 3, value
    // 7 and unit 0 becomes "9 3 7 0". A rule that fits no cast yields its type number and a
    // trailing space, which still shows up as a difference when compared.
    if (auto* t = dynamic_cast<ZOT_SearchRuleTime*>(rule))
        out << t->GetRuleOperator() << ' ' << t->GetFirstValue() << ' ' << t->GetUnit();
    else if (auto* z = dynamic_cast<ZOT_SearchRuleSize*>(rule))
        out << z->GetRuleOperator() << ' ' << z->GetFirstValue() << ' ' << z->GetUnit();
    else if (auto* n = dynamic_cast<ZOT_SearchRuleNameLength*>(rule))
        out << n->GetRuleOperator() << ' ' << n->GetFirstValue();
    else if (auto* a = dynamic_cast<ZOT_SearchRuleAttr*>(rule))
        out << a->GetAttributes();
    else if (auto* c = dynamic_cast<ZOT_SearchRuleCategory*>(rule))
        out << c->GetPluginName() << '/' << c->GetGroupName() << '/' << c->GetDisplayName();
    else if (auto* x = dynamic_cast<ZOT_SearchRuleText*>(rule))
        out << x->GetRuleOperator() << ' ' << x->GetValue();
    return out.str();
}

// Gives each test its own server and a window already connected to it. The server is declared
// first, so it is destroyed last and outlives the window that talks to it.
class TrovixClnWizard : public ::testing::Test {
protected:
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        // The order matters: the port is known once the server has started, and the profile must
        // hold it before the window starts and reads its connection.
        ClnConnection connection;
        connection.port = m_server->Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
        // The tests go through the window's interface to the server, so none may begin before that
        // pointer is set.
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; }));
    }
    std::unique_ptr<StatefulSearchServer> m_server;
    cln_test::ClnTestWindow m_window;
};

// Size rule as Describe prints it: type 7, operator 2, value 10485760 (10 x 1024 x 1024), unit 2.
constexpr const char* kLarge = "7 2 10485760 2";
// The start of a category rule's description, up to the slash after the plugin name. It is a
// std::string so that the rows can append group and display name with +.
const std::string kPlugin = "14 Default File Classification Plugin/";

TEST_F(TrovixClnWizard, EveryTypeGivesItsNameTitleAndRules) {
    struct Row {
        const char* name;
        const char* title;
        std::vector<std::string> rules;
    };
    // A row's position is the wizard type it describes, so rows must not be reordered: index 15 is
    // "Search Files Created Today", the type other tests trigger by number. Name and title are
    // separate texts and differ in more than the leading "Search". Month is 30 in rows 1 and 4 but
    // 31 in row 22.
    const Row rows[] = {
        {"Search Files Created During This Week", "Files Created During This Week", {"9 3 7 0"}},
        {"Search Files Created During This Month", "Files Created During This Month", {"9 3 30 0"}},
        {"Search Files Created During This Year", "Files Created During This Year", {"9 3 365 0"}},
        {"Search Files Modified During This Week", "Files Modified During This Week", {"10 3 7 0"}},
        {"Search Files Modified During This Month", "Files Modified During This Month", {"10 3 30 0"}},
        {"Search Files Modified During This Year", "Files Modified During This Year", {"10 3 365 0"}},
        {"Search Files Accessed More Than 1 Year Ago", "Files Last Accessed More Than 1 Year Ago", {"8 2 1 3"}},
        {"Search Files Accessed More Than 3 Years Ago", "Files Last Accessed More Than 3 Years Ago", {"8 2 3 3"}},
        {"Search Files Accessed More Than 5 Years Ago", "Files Last Accessed More Than 5 Years Ago", {"8 2 5 3"}},
        {"Search Recently Created or Modified Documents", "Recently Created or Modified Documents",
         {kPlugin + "Documents, Books and Help Files/Documents, Books and Help Files", "10 3 30 0"}},
        {"Search Recently Created or Modified Images", "Recently Created or Modified Images",
         {kPlugin + "Images, Pictures and Graphic Files/Images, Pictures and Graphic Files", "10 3 30 0"}},
        {"Search Recently Created or Modified Music", "Recently Created or Modified Music",
         {kPlugin + "Music and Audio Files/Music and Audio Files", "10 3 30 0"}},
        {"Search Large Files Used Long Time Ago", "Large Files Used Long Time Ago", {"8 2 3 3", kLarge}},
        {"Search Files With Long File Names", "Files With Long File Names", {"26 2 260"}},
        {"Search System and Hidden Files", "System and Hidden Files", {"11 6"}},
        {"Search Files Created Today", "Files Created Today", {"9 14 0 0"}},
        {"Search Files Modified Today", "Files Modified Today", {"10 14 0 0"}},
        {"Search Files Accessed Today", "Files Last Accessed Today", {"8 14 0 0"}},
        {"Search File By User Name: bob", "Search Files By User Name: bob", {"21 0 BOB"}},
        {"Search File By User Group: staff", "Search Files By User Group: staff", {"32 0 STAFF"}},
        {"Search Large Files Created Today", "Large Files Created Today", {"9 3 1 0", kLarge}},
        {"Search Large Files Created During This Week", "Large Files Created During This Week", {"9 3 7 0", kLarge}},
        {"Search Large Files Created During This Month", "Large Files Created During This Month",
         {"9 3 31 0", kLarge}},
        {"Search Large Files Created During This Year", "Large Files Created During This Year",
         {"9 3 365 0", kLarge}},
    };
    // The loop below indexes up to 23, so a shorter table has to stop the test here, before it is
    // read past its end.
    ASSERT_EQ(std::size(rows), 24u);
    for (uint32_t type = 0; type < 24; ++type) {
        ZOT_SearchCommand command;
        // Whatever the command held before goes.
        ZOT_SearchRuleFactory factory(nullptr, 1);
        // Seeds an extension rule that no row expects. If the wizard only appended its rules, this
        // one would be an extra entry in the comparison below; the assert makes sure it was really
        // there to be removed.
        ASSERT_TRUE(command.GetSearchRules()->AddRule(&factory, ZOT_RULE_EXT, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu));
        char name[260] = {};
        ModalScript script;
        // Types 18 and 19 ask for a name first; the others run with an empty script. The name is
        // typed in lower case and stays so in name and title, while the rule is expected in upper
        // case: "bob" gives "21 0 BOB".
        if (type == 18 || type == 19)
            script.Then([type](QWidget* w) {
                modal_driver::Fill(w, "entry0", type == 18 ? "bob" : "staff");
                modal_driver::Press(w, "ok");
            });
        // An ASSERT inside the lambda leaves only the lambda, so after a failure here the checks
        // below still run for this type.
        script.Run([&] { ASSERT_EQ(m_window->WizardSetupCommand(type, &command, name), 1) << type; });
        EXPECT_STREQ(name, rows[type].name) << type;
        EXPECT_STREQ(command.GetReportTitle(), rows[type].title) << type;
        EXPECT_EQ(command.GetSearchRules()->GetRuleLogic(), 1u);
        EXPECT_EQ(command.GetSearchMode(), 2u);
        std::vector<std::string> rules;
        // Rules are collected in list order and compared as a vector, so their order counts too:
        // type 12 must give the time rule before the size rule.
        for (auto* item = command.GetSearchRules()->GetRuleList()->GetHead(); item; item = item->GetNext())
            rules.push_back(Describe(item->GetData()));
        EXPECT_EQ(rules, rows[type].rules) << type;
    }
}

TEST_F(TrovixClnWizard, CancelledNameEntryAddsNothing) {
    {
        // First the setup call alone, which reports the cancelled entry as 0 where a completed
        // setup returns 1.
        ZOT_SearchCommand command;
        char name[260] = {};
        ModalScript script;
        script.Then(modal_script::Reject);
        script.Run([&] { EXPECT_EQ(m_window->WizardSetupCommand(18, &command, name), 0); });
    }
    // Clears the calls counted so far, so that the zeros below speak for the triggered action
    // alone.
    m_server->Model().ResetCalls();
    QAction action;
    // The action's data carries the wizard type, the same number that WizardSetupCommand takes.
    action.setData(18);
    ModalScript again;
    again.Then(modal_script::Reject);
    again.Run([&] { m_window->WizardActionTriggered(&action); });
    EXPECT_EQ(m_server->Model().Calls("AddCommand"), 0u);
    // Not even the lookup of an existing name may happen, since cancelling ends the wizard before
    // there is a name to look up.
    EXPECT_EQ(m_server->Model().Calls("IsCommandExists"), 0u);
}

TEST_F(TrovixClnWizard, SameEntryTwiceUsesOneCommandWithLocalDisksAsInputs) {
    ZOT_DiskVolume local, remote;
    // Two volumes that differ in type: the one of type 1 is expected as the command's input, the
    // one of type 4 must be left out.
    local.SetType(1);
    local.SetPath("/srv/data");
    remote.SetType(4);
    remote.SetPath("//nas/share");
    m_server->Model().AddVolume(local);
    m_server->Model().AddVolume(remote);
    QAction action;
    action.setData(15);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_YES); // the second round replaces the first one's command
    for (int round = 0; round < 2; ++round) {
        ModalScript script;
        // Each round shows two windows in this order: the editor, which is accepted, and then the
        // search, which is closed once complete.
        script.Then(modal_script::Accept);
        script.Then(modal_script::CloseCompletedSearch);
        script.Run([&] { m_window->WizardActionTriggered(&action); });
    }
    // One question for two rounds: the first finds no command of that name and asks nothing.
    // Likewise one AddCommand but two StartCommand calls, because the second round reuses the
    // stored command.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_QUESTION);
    EXPECT_EQ(m_server->Model().Calls("AddCommand"), 1u);
    EXPECT_EQ(m_server->Model().Calls("StartCommand"), 2u);
    ASSERT_EQ(m_window->GetCommandView()->topLevelItemCount(), 1);
    EXPECT_EQ(m_window->GetCommandView()->topLevelItem(0)->text(1), "Search Files Created Today");
    // The view keeps the command's id as user data in column 0, while its name is the text of
    // column 1.
    const uint32_t id = m_window->GetCommandView()->topLevelItem(0)->data(0, Qt::UserRole).toUInt();
    ZOT_SearchCommand stored;
    ASSERT_TRUE(m_window->GetInterface()->GetCommand(id, &stored));
    ASSERT_EQ(stored.GetInputs()->Count(), 1u);
    EXPECT_STREQ(stored.GetInputs()->GetHead()->GetName(), "/srv/data");
    EXPECT_STREQ(stored.GetName(), "Search Files Created Today");
}

// Nothing is stored before the editor's Search: a cancelled editor leaves no command behind.
TEST_F(TrovixClnWizard, CancelInTheEditorStoresNothing) {
    QAction action;
    action.setData(13);
    ModalScript script;
    script.Then(modal_script::Reject);
    script.Run([&] { m_window->WizardActionTriggered(&action); });
    EXPECT_EQ(m_server->Model().Calls("AddCommand"), 0u);
    EXPECT_EQ(m_server->Model().Calls("SetCommandObj"), 0u);
    // Reloads the list first, so that the zero reflects the server rather than a view that was not
    // updated.
    m_window->RefreshCommandView();
    EXPECT_EQ(m_window->GetCommandView()->topLevelItemCount(), 0);
}

// A command of the user under the wizard's name is replaced only on a yes; No keeps it and stores the
// search under another name (one that is free is proposed); Cancel stores nothing.
TEST_F(TrovixClnWizard, AnExistingNameIsReplacedOnlyOnTheUsersYes) {
    struct Case {
        uint32_t answer;
        std::vector<std::string> rows; // the command list afterwards
        bool userKept;
    };
    const std::string wizard = "Search Files Created Today";
    // The cases share one server and build on each other, so their order is fixed. Cancel leaves
    // the two commands set up below, No adds "(3)", and Yes replaces in place, so the list stays
    // at three. Yes must come last because it overwrites the user's command.
    const Case cases[] = {
        {ZOT_PROMPT_CANCEL, {wizard, wizard + " (2)"}, true},
        {ZOT_PROMPT_NO, {wizard, wizard + " (2)", wizard + " (3)"}, true},
        {ZOT_PROMPT_YES, {wizard, wizard + " (2)", wizard + " (3)"}, false},
    };
    const uint32_t users = m_server->Model().AddNamedCommand(wizard);
    {
        ZOT_SearchCommand mine;
        ASSERT_TRUE(m_window->GetInterface()->GetCommand(users, &mine));
        // Marks the user's command with a path the wizard would not choose; its own input would be
        // /srv/data. This is how a replaced command is told from a kept one, as both bear the same
        // name.
        mine.AddInput(0, "/home/user/tree");
        ASSERT_TRUE(m_window->GetInterface()->SetCommand(users, &mine));
    }
    // A name taken already: the one proposed is the next free one.
    m_server->Model().AddNamedCommand(wizard + " (2)");
    ZOT_DiskVolume local;
    local.SetType(1);
    local.SetPath("/srv/data");
    m_server->Model().AddVolume(local);
    QAction action;
    action.setData(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        ModalScript script;
        // Only No leads to the name entry, and it comes before the editor, so it is queued first.
        // With the plain name and "(2)" taken, the proposal must be "(3)".
        if (c.answer == ZOT_PROMPT_NO)
            script.Then([&](QWidget* entry) {
                EXPECT_EQ(modal_driver::TextOf(entry, "entry0").toStdString(), wizard + " (3)");
                modal_driver::Press(entry, "ok");
            });
        // After Cancel the script stays empty, as no dialog is expected to follow the question.
        if (c.answer != ZOT_PROMPT_CANCEL) {
            script.Then(modal_script::Accept);
            script.Then(modal_script::CloseCompletedSearch);
        }
        script.Run([&] { m_window->WizardActionTriggered(&action); });
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_QUESTION);
        EXPECT_TRUE(prompts.GetAsked()[0].text.contains(QString::fromStdString(wizard)));
        m_window->RefreshCommandView();
        std::vector<std::string> rows;
        for (int i = 0; i < m_window->GetCommandView()->topLevelItemCount(); ++i)
            rows.push_back(m_window->GetCommandView()->topLevelItem(i)->text(1).toStdString());
        EXPECT_EQ(rows, c.rows);
        ZOT_SearchCommand stored;
        ASSERT_TRUE(m_window->GetInterface()->GetCommand(users, &stored));
        // The count is tested first, so the head is not dereferenced when the list is empty.
        const bool kept = stored.GetInputs()->Count() == 1 &&
                          std::string(stored.GetInputs()->GetHead()->GetName()) == "/home/user/tree";
        EXPECT_EQ(kept, c.userKept);
    }
}

TEST_F(TrovixClnWizard, RunningWizardCommandOnlySaysSo) {
    const uint32_t id = m_server->Model().AddNamedCommand("Search Files Created Today");
    m_server->Model().ScriptCommand(id, {11});
    {
        // The model is called directly here, so the test takes its lock itself. The block releases
        // it before the wizard runs.
        std::lock_guard<std::mutex> guard(m_server->Model().Lock());
        uint32_t task = 0;
        ASSERT_TRUE(m_server->Model().StartCommand(id, 1, 0, &task));
    }
    // Comes after the setup above, so that the counts below cover the wizard's own calls.
    m_server->Model().ResetCalls();
    GuiPromptScript prompts;
    QAction action;
    action.setData(15);
    // Nothing is queued; the empty Shown() at the end proves that no editor was opened for the
    // running command.
    ModalScript none;
    none.Run([&] { m_window->WizardActionTriggered(&action); });
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "The file search wizard command is already active.");
    EXPECT_EQ(m_server->Model().Calls("SetCommandObj"), 0u);
    EXPECT_EQ(m_server->Model().Calls("AddCommand"), 0u);
    EXPECT_TRUE(none.Shown().empty());
}

TEST_F(TrovixClnWizard, NoLocalVolumeGivesACommandWithoutInputs) {
    QAction action;
    action.setData(3);
    // Starts at a value that cannot pass, because the expected result is 0: if the editor never
    // opens, or another window comes up instead, the test fails.
    size_t inputs = 99;
    ModalScript script;
    script.Then([&](QWidget* w) {
        auto* editor = qobject_cast<ZOT_SearchDlg*>(w);
        // The inputs have to be read while the editor is open, since it is then rejected and
        // nothing is stored to look at later. The reject is done whatever the window is, so that
        // the modal call can return.
        if (editor) inputs = editor->GetPrivateCommand()->GetInputs()->Count();
        modal_script::Reject(w);
    });
    script.Run([&] { m_window->WizardActionTriggered(&action); });
    EXPECT_EQ(inputs, 0u);
}

} // namespace trovix_cln_wizard_test
