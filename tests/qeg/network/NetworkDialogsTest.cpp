// The network dialogs of the GUI platform over the fake three-server enumeration.
#include "common/FakeNetEnumBackend.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqeg/network/ZOT_ConnectNetworkDriveDlg.h"
#include "libqeg/network/ZOT_NetEnumDlg.h"
#include "libqeg/network/ZOT_NetEnumModeDlg.h"
#include "libqeg/network/ZOT_NetEnumShareItem.h"
#include "libqeg/network/ZOT_NetShareListDlg.h"
#include "libqeg/network/ZOT_NetworkServerDlg.h"
#include "libqeg/network/ZOT_SelectCommandDlg.h"
#include "libqeg/network/ZOT_SharesDlg.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTreeWidget>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace modal_driver;

namespace network_dialogs_test {

using test_netenum::FakeNetEnumBackend;
using test_netenum::RunFakeEnumeration;

// Looks the label up by object name, so it serves each dialog here that calls its label "status".
// The result is used directly, which makes that name a precondition.
QString StatusText(QWidget* dialog) {
    return dialog->findChild<ZOT_StatusLabel*>("status")->GetText();
}
uint32_t StatusKind(QWidget* dialog) {
    return dialog->findChild<ZOT_StatusLabel*>("status")->GetKind();
}

// Each test gets a new fixture and so a newly run enumeration. Shares selected by one test cannot
// show up in the counts of the next.
class NetworkDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running on an incomplete enumeration.
        ASSERT_TRUE(RunFakeEnumeration(m_manager)) << "the fake enumeration did not end";
    }

    // The lookup uses a non-fatal check because a function that returns a value cannot use ASSERT.
    // An unknown name is therefore reported and null is returned.
    ZOT_NetEnumServer* Server(const char* name) {
        ZOT_NetEnumServer* server = nullptr;
        EXPECT_EQ(m_manager.GetServer(name, &server), 1) << name;
        return server;
    }

    // The backend is declared before the manager because the manager is given its address; members
    // are destroyed in reverse order, so the backend outlives the manager.
    FakeNetEnumBackend m_backend;
    ZOT_NetEnumManager m_manager{&m_backend};
};

TEST_F(NetworkDialogs, ServerDialogChangesTheSelectionOnlyWhenAccepted) {
    ZOT_NetEnumServer* alpha = Server("alpha");
    // The cancelled pass has to come first. Both passes share one server, and an accepted pass
    // leaves two shares selected, which would break the "None Selected" text expected at the
    // start.
    for (const bool accepted : {false, true}) {
        ZOT_NetworkServerDlg dialog(nullptr, nullptr, nullptr, alpha);
        ASSERT_EQ(dialog.FillDialog(), 1);
        auto* view = dialog.findChild<QTreeWidget*>("shares");
        ASSERT_EQ(view->topLevelItemCount(), 2);
        EXPECT_EQ(view->topLevelItem(0)->text(ZOT_NetEnumShareItem::SHARE), "//alpha/docs");
        EXPECT_EQ(view->topLevelItem(0)->text(ZOT_NetEnumShareItem::COMMENT), "Documents");
        EXPECT_EQ(view->topLevelItem(1)->text(ZOT_NetEnumShareItem::COMMENT), "NA");
        EXPECT_EQ(StatusText(&dialog), "alpha: 2 Network Shares, None Selected");
        EXPECT_EQ(StatusKind(&dialog), 7u);
        // Select All changes the status of the open dialog at once: kind 7 with nothing selected
        // becomes kind 3. The server's own count is looked at only after the dialog has closed.
        WhenModal([&](QWidget* d) {
            Press(d, "selectAll");
            EXPECT_EQ(StatusText(d), "alpha: 2 Network Shares, 2 Selected");
            EXPECT_EQ(StatusKind(d), 3u);
            Press(d, accepted ? "ok" : "cancel");
        });
        const int result = dialog.exec();
        EXPECT_EQ(result, accepted ? 1 : 0);
        // Accepting only ends the dialog with 1; the caller then has to call UpdateServer to carry
        // the selection over to the server.
        if (result) dialog.UpdateServer();
        EXPECT_EQ(alpha->GetSelectedShareCount(), accepted ? 2u : 0u);
    }
    // Without a server the dialog can still be constructed, but filling it is refused.
    ZOT_NetworkServerDlg none(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(none.FillDialog(), 0);
}

// The program's shares dialog: counts its search actions.
class CountingSharesDlg : public ZOT_SharesDlg {
public:
    explicit CountingSharesDlg(ZOT_NetEnumManager* manager)
        : ZOT_SharesDlg(nullptr, nullptr, nullptr, manager, ":/images/search_16px.png", "Search ...",
                        "Search Files ...") {}
    // Replaces the search action with a counter, so a click on the search button can be checked
    // without a search being started.
    void DoSearchAction() override { ++searches; }
    int searches = 0;
};

TEST_F(NetworkDialogs, SharesDialogListsSelectsAndSearches) {
    GuiPromptScript prompts;
    CountingSharesDlg dialog(&m_manager);
    // The added button follows the selection as the built-in search button does: disabled while
    // nothing is selected, enabled once shares are checked.
    ZOT_ToolButton* batch = dialog.AddControlButton(":/images/play_16px.png", "Batch ...", 1);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* view = dialog.findChild<QTreeWidget*>("shares");
    ASSERT_EQ(view->topLevelItemCount(), 4); // gamma has none
    // Rows come server by server. The steps below rely on this order when they check rows 1 and 3,
    // which are //alpha/media and //beta/pub.
    const char* paths[] = {"//alpha/docs", "//alpha/media", "//beta/home", "//beta/pub"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(view->topLevelItem(i)->text(ZOT_NetEnumShareItem::SHARE), paths[i]);
    EXPECT_EQ(view->topLevelItem(2)->text(ZOT_NetEnumShareItem::TOTAL), "NA"); // its space is unknown
    EXPECT_EQ(StatusText(&dialog), "4 Network Shares, No Selected Shares");
    EXPECT_EQ(StatusKind(&dialog), 7u);
    EXPECT_FALSE(batch->isEnabled());
    auto* search = dialog.findChild<ZOT_ToolButton*>("search");
    EXPECT_FALSE(search->isEnabled());

    // Nothing selected: both forms say so and give nothing.
    ZOT_List<uint32_t> paths0;
    ZOT_List<ZOT_NetEnumShare*> objects0;
    // The two overloads differ in what they hand out: the first puts the paths into the item
    // names, the second gives the share objects. Each shows its own prompt when nothing is
    // selected, hence two prompts.
    EXPECT_EQ(dialog.GetSelectedShares(&paths0), 0);
    EXPECT_EQ(dialog.GetSelectedShares(&objects0), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Please, select one or more network shares.");

    // A check box is the share's selection in the enumeration at once.
    view->topLevelItem(1)->setCheckState(ZOT_NetEnumShareItem::CHECK, Qt::Checked);
    view->topLevelItem(3)->setCheckState(ZOT_NetEnumShareItem::CHECK, Qt::Checked);
    // The manager's count changes without any OK, unlike in the server dialog, where UpdateServer
    // has to be called.
    EXPECT_EQ(m_manager.GetSelectedShares(), 2u);
    EXPECT_EQ(StatusText(&dialog), "4 Network Shares, 2 Selected Shares");
    EXPECT_EQ(StatusKind(&dialog), 3u);
    EXPECT_TRUE(batch->isEnabled());
    ZOT_List<uint32_t> chosen;
    ASSERT_EQ(dialog.GetSelectedShares(&chosen), 1);
    // The chosen shares keep the order of the rows, so the head is row 1 and the tail is row 3.
    ASSERT_EQ(chosen.Count(), 2u);
    EXPECT_STREQ(chosen.GetHead()->GetName(), "//alpha/media");
    EXPECT_STREQ(chosen.GetTail()->GetName(), "//beta/pub");
    ZOT_List<ZOT_NetEnumShare*> objects;
    ASSERT_EQ(dialog.GetSelectedShares(&objects), 1);
    // In this form the path is read from the share object and not from the item's name.
    EXPECT_STREQ(objects.GetTail()->GetData()->GetSharePath(), "//beta/pub");

    search->click();
    EXPECT_EQ(dialog.searches, 1);
    // Both buttons work on the enumeration's selection as well: the count goes from 2 to 0 and
    // then to all 4.
    dialog.findChild<ZOT_ToolButton*>("unselectAll")->click();
    EXPECT_EQ(m_manager.GetSelectedShares(), 0u);
    dialog.findChild<ZOT_ToolButton*>("selectAll")->click();
    EXPECT_EQ(m_manager.GetSelectedShares(), 4u);
    EXPECT_EQ(StatusText(&dialog), "4 Network Shares, 4 Selected Shares");
}

TEST_F(NetworkDialogs, SharesDialogExportsOnlyTheSelectedShares) {
    GuiPromptScript prompts;
    TempDir dir;
    const std::string path = dir.Path() + "/chosen.csv";
    CountingSharesDlg dialog(&m_manager);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* view = dialog.findChild<QTreeWidget*>("shares");
    view->topLevelItem(3)->setCheckState(ZOT_NetEnumShareItem::CHECK, Qt::Checked);
    // An empty answer stands for a file dialog that was cancelled. Each Choose call supplies the
    // answer for the export that follows it.
    prompts.Choose(""); // cancelled: nothing written, nothing said
    dialog.ExportShareList();
    EXPECT_TRUE(prompts.GetAsked().empty());
    prompts.Choose(QString::fromStdString(path));
    dialog.ExportShareList();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Successfully Completed");
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("//alpha"), std::string::npos);
    // An exported line starts with the share path, the server and the comment, separated by
    // commas. The check above makes sure that no path of the unselected alpha shares was written.
    EXPECT_NE(text.str().find("//beta/pub,beta,Public"), std::string::npos) << text.str();
    // The directory "missing" was never created, so the file cannot be opened and the export has
    // to report a critical error.
    prompts.Choose(QString::fromStdString(dir.Path() + "/missing/x.csv"));
    dialog.ExportShareList();
    // Prompts add up over the whole test, so the failure is the second entry, after the success
    // message.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].kind, ZOT_PROMPT_CRITICAL);
}

TEST(NetworkCommandPicker, ChosenCommandsAndOption) {
    ZOT_List<uint32_t> commands;
    commands.AddItemToTail(7u, "Large files");
    commands.AddItemToTail(9u, "<b>Logs</b>");
    commands.AddItemToTail(12u, "Pictures");
    ZOT_List<uint32_t> preselect;
    // The preselection carries only the number 12 and no name, so commands are matched by their
    // data.
    preselect.AddItemToTail(12u);
    ZOT_SelectCommandDlg dialog(nullptr, "Select One or More File Search Commands", ":/images/play_16px.png",
                                "Start", 1);
    // AddOption returns the index of the new entry, counted from 0. It is the same index that
    // GetOptionIndex reports at the end.
    EXPECT_EQ(dialog.AddOption("Save Individual Report For Each Network Server"), 0);
    EXPECT_EQ(dialog.AddOption("Save Individual Report For Each Network Share"), 1);
    ZOT_List<uint32_t> empty;
    // An empty command list is refused, yet the same dialog can still be filled afterwards.
    EXPECT_EQ(dialog.FillDialog(&empty, ":/images/search_16px.png", nullptr), 0);
    ASSERT_EQ(dialog.FillDialog(&commands, ":/images/search_16px.png", &preselect), 1);
    auto* view = dialog.findChild<QTreeWidget*>("commands");
    auto* ok = dialog.findChild<QPushButton*>("ok");
    EXPECT_EQ(ok->text(), "Start");
    EXPECT_TRUE(ok->isEnabled());
    // The third row is the only one checked, because of the preselection. Clearing it leaves
    // nothing chosen, so the button goes dark and GetSelectedCommands answers 0.
    view->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    EXPECT_FALSE(ok->isEnabled());
    ZOT_List<uint32_t> none;
    EXPECT_EQ(dialog.GetSelectedCommands(&none), 0);
    view->topLevelItem(1)->setCheckState(0, Qt::Checked);
    view->topLevelItem(2)->setCheckState(0, Qt::Checked);
    dialog.findChild<QComboBox*>("options")->setCurrentIndex(1);
    ZOT_List<uint32_t> chosen;
    ASSERT_EQ(dialog.GetSelectedCommands(&chosen), 1);
    // Commands 9 and 12 come back in list order; 7 was never checked. The name with markup in it
    // is returned unchanged.
    ASSERT_EQ(chosen.Count(), 2u);
    EXPECT_EQ(chosen.GetHead()->GetData(), 9u);
    EXPECT_STREQ(chosen.GetHead()->GetName(), "<b>Logs</b>");
    EXPECT_EQ(chosen.GetTail()->GetData(), 12u);
    EXPECT_EQ(dialog.GetOptionIndex(), 1);
}

TEST(NetworkConnectDrive, ShareAndMountNameChecks) {
    const struct {
        const char* text;
        int share, mount;
    } cases[] = {
        {"//host/share", 1, 0},   {"\\\\Host\\Share\\dir", 1, 0},
        {"smb://h:4455/s", 1, 0}, {"//host", 0, 0},
        {"//host/a,b", 0, 0},     {"//host/k=v", 0, 0},
        {"//us@er/x", 0, 0},      {"/local/dir", 0, 0},
        {"media", 0, 1},          {"a/b", 0, 0},
        {"a\\b", 0, 0},           {"", 0, 0},
        {"with space", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZOT_ConnectNetworkDriveDlg::IsValidShareName(c.text), c.share) << c.text;
        EXPECT_EQ(ZOT_ConnectNetworkDriveDlg::IsValidMountName(c.text), c.mount) << c.text;
    }
    // The longest accepted mount name has 63 characters. The temporary string lives until the end
    // of the full expression, so its c_str pointer is valid during the call.
    EXPECT_EQ(ZOT_ConnectNetworkDriveDlg::IsValidMountName(std::string(64, 'm').c_str()), 0);
    EXPECT_EQ(ZOT_ConnectNetworkDriveDlg::IsValidMountName(std::string(63, 'm').c_str()), 1);
}

TEST(NetworkConnectDrive, RefusesABadShareAndAnswersInTheOneForm) {
    GuiPromptScript prompts;
    ZOT_ConnectNetworkDriveDlg dialog(nullptr, nullptr, nullptr);
    ZOT_ConfigObj letters("DiskLetters");
    letters.AddField("media", "");
    letters.AddField("bad/name", "");
    // The field names of the object become the choices. "bad/name" is left out because it contains
    // a slash, as in the mount name checks above.
    dialog.UpdateAvailableDiskLetters(&letters);
    EXPECT_EQ(dialog.findChild<QComboBox*>("mountName")->count(), 2); // "" and media
    // One modal run covers both attempts: the first OK is refused and leaves the dialog open, so
    // the same script can correct the entry and press OK again.
    WhenModal([&](QWidget* d) {
        Fill(d, "remoteName", "//server");
        Press(d, "ok"); // refused: no share named
        EXPECT_TRUE(d->isVisible());
        // The mixed form is chosen to show the normalisation: backslashes become slashes and the
        // host is lowered, while the share keeps its case, giving //server/Docs.
        Fill(d, "remoteName", "\\\\Server\\Docs");
        Fill(d, "mountName", "media");
        Fill(d, "customLogin", "1");
        Fill(d, "userName", "svc");
        Fill(d, "password", "pw 1");
        Press(d, "ok");
    });
    ASSERT_EQ(dialog.exec(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Type the network share as //server/share.");
    char local[260], remote[4096], user[260], password[260];
    // Both flags start with the opposite of the expected answer, so the checks below pass only if
    // GetData really writes them.
    int custom = 0, reconnect = 1;
    ASSERT_EQ(dialog.GetData(local, remote, user, password, &custom, &reconnect), 1);
    EXPECT_STREQ(local, "media");
    EXPECT_STREQ(remote, "//server/Docs");
    EXPECT_STREQ(user, "svc");
    EXPECT_STREQ(password, "pw 1");
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(reconnect, 0);
    // Without its own login the entry carries no user and no password.
    dialog.findChild<QCheckBox*>("customLogin")->setChecked(false);
    // The dialog can still be read after it has closed. The name and password typed earlier are
    // not cleared by the test, so the empty answers come from the switched-off login alone.
    dialog.GetData(local, remote, user, password, &custom, &reconnect);
    EXPECT_STREQ(user, "");
    EXPECT_STREQ(password, "");
}

// The share callback as the dialog calls it: records the calls, answers from a script.
struct ShareControlRecorder {
    // The share is recorded as a copied string, so a record stays valid whatever happens to the
    // share object later.
    struct Call {
        std::string share;
        uint32_t code;
    };
    std::vector<Call> calls;
    std::vector<int> answers;
    // The function is static so that it fits a plain function pointer; the recorder itself travels
    // in the context argument, which therefore has to be a ShareControlRecorder.
    static int Callback(ZOT_NetShareInfo* share, uint32_t code, void* context) {
        auto* self = static_cast<ShareControlRecorder*>(context);
        self->calls.push_back({share->GetShareName(), code});
        // Answers are used up from the front, one for each call, and once the script is empty each
        // call succeeds with 1. With {1, 0, 1} only the second call fails.
        const int answer = self->answers.empty() ? 1 : self->answers.front();
        if (!self->answers.empty()) self->answers.erase(self->answers.begin());
        return answer;
    }
};

// A null user means a guest share without its own login; null texts are stored as empty ones. The
// share is allocated here and handed to AddShare, and the tests do not delete it.
ZOT_NetShareInfo* NewStoredShare(const char* name, const char* user, const char* password) {
    auto* share = new ZOT_NetShareInfo();
    share->SetShareName(name);
    share->SetUseCustomLogin(user != nullptr);
    share->SetUserName(user ? user : "");
    share->SetPassword(password ? password : "");
    share->SetStatus(10);
    return share;
}

TEST(NetworkShareList, ConnectDisconnectThroughTheCallback) {
    GuiPromptScript prompts;
    ZOT_NetShareList shares;
    ASSERT_EQ(shares.AddShare(NewStoredShare("//nas/docs", nullptr, nullptr)), 1);
    ASSERT_EQ(shares.AddShare(NewStoredShare("//nas/media", "svc", "")), 1);
    ShareControlRecorder recorder;
    // In call order: connecting //nas/media succeeds, connecting //nas/docs fails, and
    // disconnecting //nas/media succeeds.
    recorder.answers = {1, 0, 1};
    ZOT_NetShareListDlg dialog(nullptr, nullptr, nullptr, &shares, nullptr, &ShareControlRecorder::Callback,
                               &recorder);
    ASSERT_EQ(dialog.FillDialog(), 1);
    EXPECT_EQ(StatusText(&dialog), "2 Network Shares, 0 Connected");
    auto* view = dialog.findChild<QTreeWidget*>("shareList");
    ASSERT_EQ(view->topLevelItemCount(), 2);
    // A share without its own login is listed as "Guest", the other with its user name.
    EXPECT_EQ(view->topLevelItem(0)->text(2), "Guest");
    EXPECT_EQ(view->topLevelItem(1)->text(2), "svc");

    dialog.ConnectShare(); // no row chosen: nothing reaches the callback
    EXPECT_TRUE(recorder.calls.empty());
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select a network share to connect.");

    // Connect and disconnect act on the current row, so the row is set before each call.
    view->setCurrentItem(view->topLevelItem(1));
    dialog.ConnectShare();
    view->setCurrentItem(view->topLevelItem(0));
    dialog.ConnectShare(); // answered 0
    view->setCurrentItem(view->topLevelItem(1));
    dialog.DisconnectShare();
    ASSERT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(recorder.calls[0].share, "//nas/media");
    // The code tells the callback what to do: 0 is passed for connecting and 1 for disconnecting.
    EXPECT_EQ(recorder.calls[0].code, 0u);
    EXPECT_EQ(recorder.calls[1].share, "//nas/docs");
    EXPECT_EQ(recorder.calls[2].code, 1u);
    // The successful calls add no prompt; the two recorded are the missing row and the failed
    // connection.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].text, "Cannot connect the network share //nas/docs.");
    // A refused connection stays visible in its own row, while the disconnected share returns to
    // "Not Connected".
    EXPECT_EQ(view->topLevelItem(0)->text(4), "Failed");
    EXPECT_EQ(view->topLevelItem(1)->text(4), "Not Connected");
}

TEST(NetworkShareList, AnEditWithAnEmptyPasswordKeepsTheStoredOne) {
    ZOT_NetShareList shares;
    ASSERT_EQ(shares.AddShare(NewStoredShare("//nas/media", "svc", "kept-secret")), 1);
    ZOT_ConfigObj letters("DiskLetters");
    letters.AddField("media", "");
    // The callback may be null here because the test only edits and never connects.
    ZOT_NetShareListDlg dialog(nullptr, nullptr, nullptr, &shares, &letters, nullptr, nullptr);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* view = dialog.findChild<QTreeWidget*>("shareList");
    view->setCurrentItem(view->topLevelItem(0));
    WhenModal([&](QWidget* d) {
        // The stored password is not shown in the editor. An empty field therefore means
        // "unchanged" when OK is pressed, as the later check on the stored password confirms.
        EXPECT_EQ(TextOf(d, "password"), "");
        EXPECT_TRUE(Fill(d, "mountName", "media"));
        Press(d, "ok");
    });
    dialog.EditShare();
    ZOT_NetShareInfo* share = nullptr;
    // The pointer refers to the entry in the list, and the edits below are read through it without
    // another lookup.
    ASSERT_EQ(shares.GetShare("//nas/media", &share), 1);
    EXPECT_STREQ(share->GetPassword(), "kept-secret");
    EXPECT_STREQ(share->GetDriveLetter(), "media");
    // Choosing a mount name in the editor also turns on the assign setting.
    EXPECT_EQ(share->GetAssignDriveLetter(), 1);
    // A new password replaces it; turning the own login off drops it.
    view->setCurrentItem(view->topLevelItem(0));
    WhenModal([&](QWidget* d) {
        Fill(d, "password", "new-one");
        Press(d, "ok");
    });
    dialog.EditShare();
    EXPECT_STREQ(share->GetPassword(), "new-one");
    view->setCurrentItem(view->topLevelItem(0));
    // Here too the password field is left alone, but with the own login off an empty field no
    // longer keeps the stored password.
    WhenModal([&](QWidget* d) {
        Fill(d, "customLogin", "0");
        Press(d, "ok");
    });
    dialog.EditShare();
    EXPECT_STREQ(share->GetPassword(), "");
    EXPECT_EQ(share->GetUseCustomLogin(), 0);
}

TEST(NetworkEnumMode, AnswersAndRefusals) {
    GuiPromptScript prompts;
    ZOT_NetEnumModeDlg dialog(nullptr);
    // This is set before filling, because FillDialog is asked for discovery below and has to leave
    // it unchecked.
    dialog.SetDiscoveryAvailable(0);
    ASSERT_EQ(dialog.FillDialog(0, ZOT_NETENUM_DISCOVER | ZOT_NETENUM_STORED_SHARES), 1);
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("discover")->isChecked()); // not built in: never chosen
    // Three presses of OK happen in one modal run. The first two are refused, each with a prompt,
    // and leave the dialog open for the next try.
    WhenModal([&](QWidget* d) {
        // With stored shares off and discovery unavailable, typed hosts are the only source left,
        // so an empty host text has to be refused.
        Fill(d, "storedShares", "0");
        Press(d, "ok"); // no host at all
        // One bad name refuses the whole list, and the prompt names just that entry, not the good
        // one beside it.
        dialog.SetHostText("nas1, bad@host");
        Press(d, "ok"); // a bad name
        dialog.SetHostText("nas1, nas2:4455");
        Fill(d, "userName", "svc");
        Fill(d, "password", "pw");
        Press(d, "ok");
    });
    ASSERT_EQ(dialog.exec(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Type one or more server names or addresses.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Not a server name or address: bad@host");
    // The start value 9 differs from the expected 0 in both variables, so the checks prove that
    // GetData filled them.
    uint32_t view = 9, options = 9;
    ASSERT_EQ(dialog.GetData(&view, &options), 1);
    EXPECT_EQ(view, 0u);
    EXPECT_EQ(options, 0u);
    // The host text comes back exactly as entered, with its space and port, and is not split into
    // names.
    EXPECT_EQ(dialog.GetHostText(), QByteArray("nas1, nas2:4455"));
    char user[260], password[260];
    dialog.GetLogin(user, sizeof(user), password, sizeof(password));
    EXPECT_STREQ(user, "svc");
    EXPECT_STREQ(password, "pw");
}

TEST(NetworkEnumProgress, ClosesByItselfWhenTheRunEnds) {
    FakeNetEnumBackend backend;
    // The closed gate holds the run back, so it cannot finish before the dialog is being executed.
    backend.CloseGate();
    ZOT_NetEnumManager manager(&backend);
    ASSERT_EQ(manager.AddHost("alpha"), 1);
    // The manager is prepared and started before the dialog attaches to it; the dialog's own
    // StartProcess then follows a run that is already under way.
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, 1, "Searching Servers and NAS Storage Devices ..."), 1);
    ZOT_NetEnumDlg dialog(nullptr, &manager, 0, 1);
    ASSERT_EQ(dialog.StartProcess(), 1);
    EXPECT_EQ(StatusKind(&dialog), 4u);
    // The gate opens only once the dialog is up and the script presses nothing, so the result 1
    // means the dialog closed by itself.
    WhenModal([&](QWidget*) { backend.OpenGate(); });
    EXPECT_EQ(dialog.exec(), 1);
    // Stopping after a finished run must not turn its status into a cancelled one.
    manager.StopAll();
    EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_COMPLETED);
    // Only alpha was added as a host, hence one server with its two shares, the server in the
    // singular.
    EXPECT_EQ(StatusText(&dialog), "Network Search Completed: 1 Server, 2 Shares");
    // A lower bound is used so that the test does not depend on the exact number of log lines.
    EXPECT_GE(dialog.findChild<QTreeWidget*>("log")->topLevelItemCount(), 2);
}

TEST(NetworkEnumProgress, CancelStopsTheRun) {
    FakeNetEnumBackend backend;
    backend.CloseGate();
    ZOT_NetEnumManager manager(&backend);
    ASSERT_EQ(manager.AddHost("alpha"), 1);
    ASSERT_EQ(manager.EnumNetwork(), 1);
    ASSERT_EQ(manager.StartProcess(0, 1, "t"), 1);
    ZOT_NetEnumDlg dialog(nullptr, &manager, 0, 1);
    ASSERT_EQ(dialog.StartProcess(), 1);
    WhenModal([&](QWidget* d) {
        // Cancel is pressed only after the backend is known to be waiting at the gate, so it meets
        // a run that is really in progress and not one yet to start.
        ASSERT_TRUE(backend.WaitForWaiter(test_wait::kPatience));
        Press(d, "cancel");
    });
    EXPECT_EQ(dialog.exec(), 0);
    // The gate is opened before StopAll so that the held backend call can return. The status must
    // still be cancelled, although the backend was free to go on.
    backend.OpenGate();
    manager.StopAll();
    EXPECT_EQ(manager.GetProcessStatus(), ZOT_NETENUM_CANCELED);
}

} // namespace network_dialogs_test
