/*
 * Drives the client window's administration features against a stateful test server that runs
 * alongside, and checks both what the user sees and what the server is asked to do. The fixtures
 * start that server, log in a second client that prepares and reads back its data, and then
 * connect the window under test. Modal dialogs are handled by a callback registered before the
 * slot that opens them, since the slot blocks until the dialog closes. Message boxes and file
 * choosers are answered by a prompt script that also records them, so it must exist before the
 * slot runs.
 */
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/StatefulSearchServer.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libqeg/admin/QEL_OptionsDlg.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"
#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"
#include "trovsrc/sidebar/ZOT_MonitorsViewWidget.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewMonitors.h"
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTimer>

#include <QTreeWidget>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace trovix_cln_admin_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;

// Base fixture with a running server, a second logged-in client and a window that is not yet
// started. Storing and reading through the second client keeps the checks independent of anything
// the window may have cached.
class TrovixClnAdmin : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp and makes the test framework skip the test body, so tests
    // can use the server and the second client without checking them again.
    void SetUp() override {
        m_server = std::make_unique<StatefulSearchServer>();
        ASSERT_TRUE(m_server->Started());
        m_other = m_server->ConnectAndLogin<ZOT_SearchInterface>();
        ASSERT_TRUE(m_other);
        // The server needs one named command before any job or batch is stored, because both refer
        // to it by this id. It is also the single row that StartConnected waits for.
        m_logs = m_server->Model().AddNamedCommand("Logs");
    }
    // Kept out of SetUp so that a test can fill the server first or write a different profile. The
    // profile must be written before Start, and the port comes from the running server because it
    // is not fixed.
    void StartConnected() {
        ClnConnection connection;
        connection.port = m_server->Port();
        connection.user = StatefulSearchServer::kUser;
        connection.password = StatefulSearchServer::kPassword;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, m_server->PinFile()));
        // Start returning true is not taken as the end of the login: the one row is the "Logs"
        // command from SetUp, so its arrival shows that the command list has come over the
        // connection. A test that stored another named command before this call would never see
        // the count of 1.
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetCommandView()->topLevelItemCount() == 1; }));
    }
    // An ASSERT in a helper leaves only the helper, not the test that called it. A failed store is
    // still reported, but the test goes on.
    void StoreJob(const char* name) {
        ZOT_PeriodicJob job(name);
        job.SetEnabled(1);
        job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
        job.SetTimeOfDay("03:00");
        job.AddCommand(m_logs);
        ASSERT_EQ(m_other->AddPeriodicJob(name, &job), 1);
    }
    void StoreBatch(const char* name) {
        ZOT_BatchCommand command;
        command.SetCommandName(name);
        // The batch refers to the stored command by id, so SetUp must have filled m_logs. It also
        // gets one host, so that what is stored has both something to run and somewhere to run it.
        command.GetCommandList()->AddItemToTail(m_logs, "Logs", m_logs);
        auto* host = new ZOT_BatchHost();
        host->SetHostName("fileserver");
        ASSERT_EQ(command.AddHost(host), 1);
        ASSERT_EQ(m_other->AddBatchCommand(name, &command), 1);
    }

    // Members are destroyed in reverse order: the window goes first, then the second client, and
    // the server last, so neither client outlives the server it talks to. Tests that take the
    // server away early reset m_other before m_server for the same order.
    std::unique_ptr<StatefulSearchServer> m_server;
    std::unique_ptr<ZOT_SearchInterface> m_other;
    uint32_t m_logs = 0;
    ClnTestWindow m_window;
};

// What a dialog slot's modal run saw: the dialog, its rows, whether the poll was held.
struct AdminSlotRun {
    QString dialogClass;
    // Stays -1 when the dialog has no tree of the wanted name, which keeps that case apart from a
    // list that was found but is empty (0).
    int rows = -1;
    int suspended = 0;
};

// Runs one dialog slot to its end and returns what was seen while the dialog was up. If no dialog
// appears, the result keeps its defaults (empty class name, -1 rows, 0 suspends), which fail the
// caller's comparisons.
AdminSlotRun RunAdminSlot(ZOT_TrovixCln* window, void (ZOT_TrovixCln::*slot)(), const char* view) {
    AdminSlotRun run;
    // Registered before the slot is called, because the slot returns only after its dialog has
    // closed. Capturing the local run by reference works for the same reason: the callback runs
    // inside the slot call below.
    WhenModal([&](QWidget* dialog) {
        run.dialogClass = dialog->metaObject()->className();
        if (auto* tree = dialog->findChild<QTreeWidget*>(view)) run.rows = tree->topLevelItemCount();
        // Must be read while the dialog is open, as the hold is expected to be gone again once the
        // slot returns.
        run.suspended = window->GetSuspendCount();
        modal_driver::Shot(dialog, "trovsrc", view);
        // Ends the dialog's own event loop; without it the slot would never return.
        static_cast<QDialog*>(dialog)->reject();
    });
    (window->*slot)();
    return run;
}

// Two jobs and one batch are stored so that the expected row counts differ (2 and 1), and a dialog
// filled from the wrong list would show.
TEST_F(TrovixClnAdmin, DialogSlotsOpenTheirDialogsOnTheServersListsWithThePollHeld) {
    StoreJob("Nightly");
    StoreJob("Weekly");
    StoreBatch("Fleet");
    StartConnected();
    const struct {
        void (ZOT_TrovixCln::*slot)();
        const char* view;
        const char* dialogClass;
        int rows;
    } cases[] = {
        {&ZOT_TrovixCln::SchedulePeriodicJobs, "jobs", "ZOT_PeriodicJobsDlg", 2},
        {&ZOT_TrovixCln::ManageBatchCommands, "commands", "ZOT_BatchCommandsDlg", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialogClass);
        const AdminSlotRun run = RunAdminSlot(m_window.Get(), c.slot, c.view);
        EXPECT_EQ(run.dialogClass, c.dialogClass);
        EXPECT_EQ(run.rows, c.rows);
        EXPECT_GT(run.suspended, 0);
        // The hold has to be balanced: above zero while the dialog was open, exactly zero after
        // it. A leftover count would keep the window from polling for the rest of its life.
        EXPECT_EQ(m_window->GetSuspendCount(), 0);
    }
}

// A refused restore logs its error and shows it in a box: the message console that the error opens never
// comes up over that box (which it would hide), only once the box is closed.
TEST_F(TrovixClnAdmin, ConsoleOfARefusedRestoreWaitsUntilItsErrorBoxIsClosed) {
    StartConnected();
    const std::string damaged = m_window.Dir() + "/damaged.qvk";
    {
        // The inner scope closes the stream, so the text is on disk before the restore reads the
        // file.
        std::ofstream out(damaged);
        out << "not a configuration";
    }
    // The error box is a real modal dialog here, up until the window's timer has run three times after the
    // error was counted (the tick's count stands still while the restore holds the window).
    class RealErrorBox : public GuiPromptScript, public QObject {
    public:
        // Watching the window's events needs a QObject, hence the second base class. No signals or
        // slots are declared, so the class needs no Q_OBJECT macro and can be local to the test.
        explicit RealErrorBox(ZOT_TrovixCln* window) : m_window(window) { window->installEventFilter(this); }
        ~RealErrorBox() override { m_window->removeEventFilter(this); }
        bool boxShown = false;
        bool consoleOverBox = false;

    protected:
        // Counts timer events delivered to the window itself; the polling timer below is an object
        // of its own and does not add to them. Returning false passes each event on, so the window
        // still does its work.
        bool eventFilter(QObject* object, QEvent* event) override {
            if (object == m_window && event->type() == QEvent::Timer) ++m_timerRuns;
            return false;
        }
        // Puts a real dialog on screen for critical messages and then lets the script record and
        // answer the prompt as usual. Other kinds go straight to the script, so the confirmation
        // question before the restore opens no box.
        uint32_t Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                     uint32_t defaultButton) override {
            if (kind == ZOT_PROMPT_CRITICAL) {
                QDialog box(parent);
                box.setModal(true);
                // -1 means that no unshown error has been noticed yet; afterwards it holds the
                // timer run at which one was first seen.
                int counted = -1;
                QTimer poll;
                // Runs inside box.exec(), whose event loop also serves the window's timer. That is
                // the very situation in which the console could come up over the box.
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    // Both flags only ever go from false to true, so a console that showed for a
                    // single poll and went away again is still reported.
                    boxShown = boxShown || box.isVisible();
                    consoleOverBox = consoleOverBox || m_window->IsConsoleVisible();
                    if (counted < 0 && m_window->GetErrorCount() > m_window->GetErrorShown())
                        counted = m_timerRuns;
                    // Closes at once when the console is seen, as the result is then settled, or
                    // after the window had three more timer runs in which to open it. If the error
                    // is noticed at run 5, the box closes at run 8.
                    if (consoleOverBox || (counted >= 0 && m_timerRuns >= counted + 3)) box.reject();
                });
                poll.start(20);
                box.exec();
            }
            return GuiPromptScript::Ask(parent, kind, text, buttons, defaultButton);
        }

    private:
        ZOT_TrovixCln* m_window;
        int m_timerRuns = 0;
    } prompts(m_window.Get());
    prompts.Answer(ZOT_PROMPT_OK);
    prompts.Choose(QString::fromStdString(damaged));
    m_window->RestoreConfiguration();
    // The first prompt is the question whether to go on, the second is the error box. The size is
    // asserted first because the next line indexes the second entry.
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].kind, ZOT_PROMPT_CRITICAL);
    EXPECT_TRUE(prompts.boxShown);
    EXPECT_FALSE(prompts.consoleOverBox);
    // The other half of the rule: the console is delayed, not dropped, so it must come up once the
    // box is gone.
    EXPECT_TRUE(WaitUntil([&] { return m_window->IsConsoleVisible(); }));
}

// The fixture's server is running, but the window only loads a profile and never starts a
// connection, so the slots must notice by themselves that there is none.
TEST_F(TrovixClnAdmin, DialogSlotsWithoutAConnectionSayItAndOpenNothing) {
    ClnConnection nowhere;
    m_window.WriteProfile(nowhere);
    ASSERT_TRUE(m_window.Load());
    for (void (ZOT_TrovixCln::*slot)() :
         {&ZOT_TrovixCln::SchedulePeriodicJobs, &ZOT_TrovixCln::ManageBatchCommands}) {
        // A new script for each slot, so the expected count of one prompt belongs to that slot
        // alone.
        GuiPromptScript prompts;
        (m_window.Get()->*slot)();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
        EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith("Trovix Client is not connected."));
    }
    // The message alone would not show that nothing was attempted, so the server's own counter is
    // checked for the job list's call.
    EXPECT_EQ(m_server->Model().Calls("GetPeriodicJobsObj"), 0u);
}

// A call to the server serves the window's events while it waits, so the jobs window's refresh can come
// in the wait of its rebuild: each job is still listed once, where the rebuild, which had emptied the list
// before its call, added its rows after those of the refresh (seen on a busy machine after an edit).
TEST_F(TrovixClnAdmin, ARefreshThatComesDuringARebuildListsEachJobOnce) {
    // One stored job is enough: a list filled twice would show two rows.
    StoreJob("Nightly");
    StartConnected();
    // Declared outside the callback so that it outlives the dialog it is installed on.
    struct TickWatch : QObject {
        bool ticked = false;
        bool eventFilter(QObject*, QEvent* event) override {
            // An event filter sees the event before the dialog does, so the flag is set just as
            // the refresh is about to run. The beat timer below is a separate object and cannot
            // set it.
            if (event->type() == QEvent::Timer) ticked = true;
            return false;
        }
    } watch;
    // Stays -1 if the callback never runs or stops early, which fails the final comparison instead
    // of passing unnoticed.
    int rows = -1;
    WhenModal([&](QWidget* shown) {
        auto* dialog = static_cast<ZOT_PeriodicJobsDlg*>(shown);
        shown->installEventFilter(&watch);
        // The rebuild's call is answered once the refresh's tick has come in its wait.
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            // Both conditions matter. Releasing before the tick would let the rebuild finish with
            // no refresh inside it, and the test would prove nothing.
            if (watch.ticked && m_server->Model().IsHolding()) m_server->Model().ReleaseHeld();
        });
        beat.start();
        // The hold is set right before the rebuild, so that the rebuild's own call has to wait.
        // FillJobList then blocks while the window's events, the refresh tick and the beat among
        // them, are still served.
        ASSERT_TRUE(m_server->Model().HoldOperation("GetPeriodicJobsObj"));
        EXPECT_EQ(dialog->FillJobList(), 1);
        beat.stop();
        // Confirms that the overlap really took place; a correct row count without it would say
        // nothing about this case.
        EXPECT_TRUE(watch.ticked);
        rows = shown->findChild<QTreeWidget*>("jobs")->topLevelItemCount();
        static_cast<QDialog*>(shown)->reject();
    });
    m_window->SchedulePeriodicJobs();
    EXPECT_EQ(rows, 1);
}

// The two options are packed into one string per case: characters 0 and 2 are the values and
// character 1 is a space. Thus "7 1" gives '7' for the toolbar and '1' for the layout.
TEST(TrovixClnGuiOptions, OnlyTheGuiOptionsTheTargetHasAreCopied) {
    QEL_Config product(QEL_PRODUCT_SERVER);
    const struct {
        const char* source; // "Show Main Toolbar", "Save Last GUI Layout" values; "-" missing
        const char* target; // before
        const char* after;
    } cases[] = {
        {"1 0", "0 1", "1 0"}, {"7 1", "0 0", "1 1"}, // any nonzero number copies as 1
        {"- -", "1 1", "0 0"},                        // missing in the source reads as 0
        {"1 1", "- 0", "- 1"},                        // missing in the target stays missing
        {"1 1", "- -", "- -"},
    };
    const char* names[] = {"Show Main Toolbar", "Save Last GUI Layout"};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " onto " + c.target);
        ZOT_SearchConfigUser source(&product, nullptr), target(&product, nullptr);
        // Both option lists are emptied first, so a field is present only if the case put it there
        // and "-" truly means missing.
        source.GetAdvancedOptions()->Clear();
        target.GetAdvancedOptions()->Clear();
        // The other server options are left alone.
        target.GetAdvancedOptions()->AddField("Start Minimized", "5");
        for (int i = 0; i < 2; ++i) {
            if (c.source[2 * i] != '-')
                source.GetAdvancedOptions()->AddField(names[i], std::string(1, c.source[2 * i]));
            if (c.target[2 * i] != '-')
                target.GetAdvancedOptions()->AddField(names[i], std::string(1, c.target[2 * i]));
        }
        EXPECT_EQ(ZOT_TrovixCln::CopyGuiOptions(&source, &target), 1);
        for (int i = 0; i < 2; ++i) {
            // Preset to the mark for a missing field: if the lookup finds nothing, "-" remains and
            // matches the case's expected value.
            std::string value = "-";
            target.GetAdvancedOptions()->GetField(names[i], &value);
            EXPECT_EQ(value, std::string(1, c.after[2 * i])) << names[i];
        }
        // Catches fields added under any name, not just changed values. For "- 1" the sum is 1 for
        // "Start Minimized", 0 for the missing toolbar and 1 for the layout, so 2 fields.
        EXPECT_EQ(target.GetAdvancedOptions()->GetFieldCount(),
                  1u + (c.after[0] != '-') + (c.after[2] != '-'));
        std::string minimized;
        target.GetAdvancedOptions()->GetField("Start Minimized", &minimized);
        EXPECT_EQ(minimized, "5");
    }
}

// Adds a server configuration worth backing up: passwords that must not reach the file, and a
// web-server option whose value shows whether a restore took effect.
class TrovixClnBackup : public TrovixClnAdmin {
protected:
    void SetUp() override {
        TrovixClnAdmin::SetUp();
        // The server's configuration holds passwords (this test server hands them out as stored).
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        // The configuration is read before it is changed because the write below covers all its
        // parts. Starting from an empty object would replace everything else the server holds.
        ASSERT_EQ(m_other->GetUserConfig(&product, &user), 1);
        user.SetServerPassword(kSecret);
        user.SetEmailPassword(kSecret);
        user.SetEnableWebServer(1);
        ASSERT_EQ(m_other->SetUserConfig(&user, 0xFFFFFFFFu), 1);
        StartConnected();
        m_file = m_window.Dir() + "/backup.qvk";
    }
    // The server's web-server option as another client reads it.
    int ServerWebOption() {
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        EXPECT_EQ(m_other->GetUserConfig(&product, &user), 1);
        return user.GetEnableWebServer();
    }
    // Makes the backup through the window, with the file chooser scripted to return m_file.
    // Exactly one prompt is expected: a backup asks nothing beforehand and only reports its
    // success.
    void Backup() {
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(m_file));
        m_window->BackupConfiguration();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        ASSERT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_INFORMATION)
            << prompts.GetAsked()[0].text.toStdString();
        EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith("Product configuration exported."));
        ASSERT_EQ(prompts.GetChooserCaptions().size(), 1u);
        EXPECT_EQ(prompts.GetChooserCaptions()[0], "Backup Server Configuration");
    }

    static constexpr const char* kSecret = "tiger-lily-4711";
    std::string m_file;
};

TEST_F(TrovixClnBackup, BackupIsPrivateTypedAndHoldsNoPassword) {
    Backup();
    struct stat info {};
    ASSERT_EQ(stat(m_file.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type: a regular file's 0100600 becomes
    // 0600, read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ZOT_ConfigObj loaded("ServerConfig");
    uint32_t error = 0, fileType = 0;
    ASSERT_EQ(loaded.Load(m_file.c_str(), &error, &fileType), 1) << error;
    // The file type is recorded twice, once by the container that Load reports and once as a field
    // in the tree. Both are checked, since a restore refuses a file in which either is wrong.
    EXPECT_EQ(fileType, ZOT_CONFIG_FILE_CONFIGURATION);
    uint32_t rootType = 0, productType = 0;
    EXPECT_EQ(loaded.GetField("FileType", &rootType), 1);
    EXPECT_EQ(rootType, ZOT_CONFIG_FILE_CONFIGURATION);
    EXPECT_EQ(loaded.GetField("ProductType", &productType), 1);
    EXPECT_EQ(productType, StatefulSearchModel::kProductType);
    // No field anywhere in the tree carries the password.
    std::function<bool(const ZOT_ConfigObj*)> holdsSecret = [&](const ZOT_ConfigObj* object) {
        for (ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
            // A field may have no value, and building a std::string from a null pointer is
            // undefined, so the pointer is tested first.
            if (field->GetValue() && std::string(field->GetValue()).find(kSecret) != std::string::npos)
                return true;
            // Nested objects sit in the same list as plain fields. The cast yields null for a
            // plain field, which ends the descent there.
            if (auto* child = dynamic_cast<ZOT_ConfigObj*>(field); child && holdsSecret(child)) return true;
        }
        return false;
    };
    EXPECT_FALSE(holdsSecret(&loaded));
    std::ifstream raw(m_file, std::ios::binary);
    // The extra parentheses around the first argument are needed: without them the line would
    // declare a function instead of a string. The raw bytes are searched in addition to the tree,
    // to cover anything the loaded fields do not show.
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(kSecret), std::string::npos);
}

// The option is 1 in the backup and is set to 0 afterwards, so reading 1 at the end can only come
// from the restore.
TEST_F(TrovixClnBackup, RestoreBringsTheSettingBackAndRestartsTheServer) {
    Backup();
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    ASSERT_EQ(m_other->GetUserConfig(&product, &user), 1);
    user.SetEnableWebServer(0);
    ASSERT_EQ(m_other->SetUserConfig(&user, 0xFFFFFFFFu), 1);
    // Makes sure that the change reached the server; otherwise the later check for 1 would pass
    // even if the restore did nothing.
    ASSERT_EQ(ServerWebOption(), 0);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    prompts.Choose(QString::fromStdString(m_file));
    m_window->RestoreConfiguration();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text,
              "The current server configuration will be lost.\nAre you sure you want to continue?");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Server configuration imported.");
    EXPECT_EQ(ServerWebOption(), 1);
    // All parts but the users, whose passwords the backup does not hold.
    EXPECT_EQ(m_server->Model().LastUserConfigFlags(), 0xFFFFFFFFu & ~uint32_t(QEL_CONFIG_PART_USERS));
    EXPECT_EQ(m_server->Model().Calls("StopAllTasks"), 1u);
    EXPECT_EQ(m_server->Model().Calls("RestartServer"), 1u);
    // The passwords went out empty, which a server takes as "keep yours" (this test server stores
    // what it gets and sends it back; a read sets every secret, empty ones included): neither a built-in
    // default nor anything else replaced them.
    ZOT_SearchConfigUser after(&product, nullptr);
    // Values that the server does not hold. If the read left these fields untouched they would
    // still say "unset", so finding them empty shows that the server itself sent empty passwords.
    after.SetServerPassword("unset");
    after.SetConnectPassword("unset");
    ASSERT_EQ(m_other->GetUserConfig(&product, &after), 1);
    EXPECT_STREQ(after.GetServerPassword(), "");
    EXPECT_STREQ(after.GetConnectPassword(), "");
}

// A backup too large for one message to the server is not sent, and nothing was stopped for it.
TEST_F(TrovixClnBackup, ARestoreTooLargeToSendStopsNothingAndSaysWhy) {
    QEL_Config product(QEL_PRODUCT_SERVER);
    // Two copies of the same configuration are kept: the large one is on the server only while the
    // backup is made, and the small one is put back before the restore. The server's present state
    // therefore fits in a message and the backup does not.
    ZOT_SearchConfigUser small(&product, nullptr);
    ASSERT_EQ(m_other->GetUserConfig(&product, &small), 1);
    ZOT_SearchConfigUser large(&product, nullptr);
    ASSERT_EQ(m_other->GetUserConfig(&product, &large), 1);
    for (int k = 0; k < 300; ++k) {
        uint32_t id = 0;
        ASSERT_TRUE(large.GetCommandList()->AddCommand(("Backed up command " + std::to_string(k)).c_str(), &id));
    }
    ASSERT_EQ(m_other->SetUserConfig(&large, 0xFFFFFFFFu), 1);
    Backup();
    ASSERT_EQ(m_other->SetUserConfig(&small, 0xFFFFFFFFu), 1);
    // One message holds what the server has now, not the backup.
    const auto encoded = [](ZOT_SearchConfigUser& config) {
        ZOT_ConfigObj object("");
        EXPECT_EQ(config.Serialize(&object, QEL_SECRETS_PLAIN), 1);
        return ZOT_ConfigCodec::GetEncodedSize(object);
    };
    const uint64_t now = encoded(small), backedUp = encoded(large);
    // Leaves enough room between the two sizes for a limit that lies clear of both, even after it
    // is rounded down by up to 1023 bytes.
    ASSERT_GT(backedUp, 2 * now + 4096);
    // The midpoint rounded down to a whole number of KB. Sizes of 10000 and 40000 give 25000, then
    // 24576, which the message reports as 24 KB; a limit that was not a multiple of 1024 would
    // appear cut off in the text.
    const uint32_t limit = static_cast<uint32_t>((now + backedUp) / 2) & ~1023u;
    // Set only after the backup, whose own exchange had to carry the large configuration.
    m_window->GetInterface()->GetNetTransport()->SetMaxFrameSize(limit);

    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    prompts.Choose(QString::fromStdString(m_file));
    m_window->RestoreConfiguration();
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[1].kind, ZOT_PROMPT_CRITICAL);
    EXPECT_EQ(prompts.GetAsked()[1].text.toStdString(),
              "What was to be sent is larger than one message to the server may be (" + std::to_string(limit >> 10) +
                  " KB); it was not sent.");
    // Checking the size after stopping the tasks would leave the server idle for a restore that
    // never happens, so both counters must still be zero.
    EXPECT_EQ(m_server->Model().Calls("StopAllTasks"), 0u);
    EXPECT_EQ(m_server->Model().Calls("RestartServer"), 0u);
}

// OK with the server stopped meanwhile: the dialog stays with what was typed and says why; Cancel then
// closes it without a second box.
TEST_F(TrovixClnAdmin, OptionsOkWithTheServerGoneKeepsWhatWasTypedAndSaysWhy) {
    StartConnected();
    GuiPromptScript prompts;
    bool stayed = false;
    QString typed;
    modal_driver::WhenModal([&](QWidget* dialog) {
        // The server is taken away while the dialog is open, so the dialog was filled from a live
        // connection and only its save fails.
        m_other.reset();
        m_server.reset();
        EXPECT_TRUE(modal_driver::Fill(dialog, "maxActiveTasks", "7"));
        EXPECT_TRUE(modal_driver::Press(dialog, "ok"));
        // Read before Cancel is pressed, since that closes the dialog. Still being visible after
        // OK shows that the failed save did not throw the input away.
        stayed = dialog->isVisible();
        typed = modal_driver::TextOf(dialog, "maxActiveTasks");
        EXPECT_TRUE(modal_driver::Press(dialog, "cancel"));
    });
    m_window->AddSuspend(1); // no poll meanwhile: the dialog's own save meets the server gone
    m_window->AdvancedOptions();
    m_window->AddSuspend(-1);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(typed, "7");
    // The last box is the dialog's (this test server's stored port asks about a port change first), and
    // none follows the Cancel.
    ASSERT_FALSE(prompts.GetAsked().empty());
    const QString said = prompts.GetAsked().back().text;
    EXPECT_TRUE(said.startsWith("Cannot save server configuration file: the connection to the server was lost."))
        << said.toStdString();
    EXPECT_TRUE(said.contains("What was typed is kept"));
}

// The server gone once the file was chosen: the box says that the server's configuration could not be had
// and why, not that the chosen file does not read.
TEST_F(TrovixClnBackup, ARestoreWithTheServerGoneSaysWhy) {
    Backup();
    // The backup needs the server, so both are dropped only after it. The file itself is valid,
    // which leaves the lost connection as the one reason for the restore to fail.
    m_other.reset();
    m_server.reset();
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    prompts.Choose(QString::fromStdString(m_file));
    m_window->AddSuspend(1); // no poll meanwhile: the slot's own calls meet the server gone
    m_window->RestoreConfiguration();
    m_window->AddSuspend(-1);
    // The question comes first and the error second. Further boxes are tolerated, but the second
    // one must be the explanation.
    ASSERT_GE(prompts.GetAsked().size(), 2u);
    const auto& said = prompts.GetAsked()[1];
    EXPECT_EQ(said.kind, ZOT_PROMPT_CRITICAL);
    EXPECT_TRUE(said.text.startsWith("Cannot get the server's configuration, so nothing was restored: ")) << said.text.toStdString();
    EXPECT_FALSE(said.text.contains("configuration file")) << said.text.toStdString();
}

// A restore has to reject unsuitable files from their content alone. Each case changes one thing,
// so the reason given in the message can be tied to it.
TEST_F(TrovixClnBackup, AForeignOrDeclinedRestoreMakesNoRemoteCall) {
    Backup();
    ZOT_ConfigObj loaded("ServerConfig");
    uint32_t error = 0;
    ASSERT_EQ(loaded.Load(m_file.c_str(), &error), 1);
    // Writes a variant of the valid backup with one field or the container's file type changed,
    // and returns its path. The loaded original is copied each time, so one variant does not
    // affect the next.
    const auto rewrite = [&](const char* name, const char* field, int32_t value, uint32_t fileType) {
        ZOT_ConfigObj copy("ServerConfig");
        copy.SetContent(&loaded);
        ZOT_Field* f = nullptr;
        // A field name that is not in the tree changes nothing. The "-" used for file.qvk relies
        // on this: its content stays valid and only the type given to Save is wrong.
        if (copy.GetFieldByName(field, &f)) f->SetIntValue(value);
        const std::string path = m_window.Dir() + "/" + name;
        EXPECT_EQ(copy.Save(path.c_str(), fileType, 9, &error), 1);
        return path;
    };
    const std::string foreign = rewrite("foreign.qvk", "ProductType", 77, ZOT_CONFIG_FILE_CONFIGURATION);
    const std::string wrongRoot = rewrite("root.qvk", "FileType", 1012, ZOT_CONFIG_FILE_CONFIGURATION);
    const std::string wrongFile = rewrite("file.qvk", "-", 0, ZOT_CONFIG_FILE_CONFIGURATION + 1);
    // The server's product configuration: same container, file type and product type, but no backup.
    const std::string productFile = m_window.Dir() + "/product.qvk";
    {
        uint32_t productType = 0;
        // Taken from the backup so that the product type matches and that check passes; the file
        // must then be refused for what it lacks.
        ASSERT_EQ(loaded.GetField("ProductType", &productType), 1);
        ZOT_ConfigObj product("ProductConfig");
        ASSERT_EQ(QEL_Config(productType).Serialize(&product), 1);
        ASSERT_EQ(product.Save(productFile.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error), 1);
    }
    const auto invalid = [](const std::string& why, const std::string& path) {
        return "The specified configuration file is invalid (" + why + ") - " + path;
    };
    const struct {
        const char* what;
        uint32_t answer;
        std::string path;
        std::string lastText; // "" when nothing after the question
    } cases[] = {
        {"other product", ZOT_PROMPT_OK, foreign, invalid("product type mismatch", foreign)},
        {"root type", ZOT_PROMPT_OK, wrongRoot, invalid("file type mismatch", wrongRoot)},
        {"file type", ZOT_PROMPT_OK, wrongFile, invalid("file type mismatch", wrongFile)},
        {"product configuration", ZOT_PROMPT_OK, productFile,
         invalid("not a server configuration backup: it has no user list and no command list", productFile)},
        {"declined", ZOT_PROMPT_CANCEL, m_file, ""},
        {"no file chosen", ZOT_PROMPT_OK, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        prompts.Choose(QString::fromStdString(c.path));
        // Drops the calls made by SetUp, the backup and the earlier cases, so that the total below
        // belongs to this restore alone.
        m_server->Model().ResetCalls();
        m_window->AddSuspend(1); // no poll meanwhile: every call counted is the slot's
        m_window->RestoreConfiguration();
        m_window->AddSuspend(-1);
        EXPECT_EQ(m_server->Model().TotalCalls(), 0u);
        // The question comes up in each case. A second box follows only for a rejected file:
        // declining and choosing no file both end silently.
        ASSERT_EQ(prompts.GetAsked().size(), c.lastText.empty() ? 1u : 2u);
        if (!c.lastText.empty()) {
            EXPECT_EQ(prompts.GetAsked()[1].text.toStdString(), c.lastText);
        }
        // The chooser opens only after the question was answered with OK, so a declined restore
        // never gets that far.
        EXPECT_EQ(prompts.GetChooserCaptions().size(), c.answer == ZOT_PROMPT_OK ? 1u : 0u);
    }
}

TEST(TrovixClnOptionsPages, TheMaskChoosesThePages) {
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    const QStringList common = {"Ports", "Web Server", "Advanced Options", "Shortcuts", "Database", "Login"};
    // The first two masks differ by a single bit: 1791 is 767 + 1024, and that bit adds the
    // Administration page after the common ones. The last case shows that pages left out of the
    // mask are skipped without disturbing the order of the others.
    const struct {
        uint32_t mask;
        QStringList pages;
    } cases[] = {
        {767, common},
        {1791, common + QStringList{"Administration"}},
        {QEL_OPTIONS_PAGE_PORTS | QEL_OPTIONS_PAGE_LOGIN, {"Ports", "Login"}},
    };
    for (const auto& c : cases) {
        QEL_OptionsDlg dialog(nullptr, &product, &user, nullptr, c.mask, 0);
        ASSERT_EQ(dialog.FillDialog(), 1);
        EXPECT_EQ(dialog.GetPageTitles(), c.pages) << c.mask;
    }
}

// The database switch enables a data source; it must not read as if searches were stored there.
TEST(TrovixClnOptionsPages, TheDatabaseSwitchSaysWhatItEnables) {
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    QEL_OptionsDlg dialog(nullptr, &product, &user, nullptr, QEL_OPTIONS_PAGE_DATABASE, 0);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* odbc = dialog.findChild<QCheckBox*>("odbc");
    // Asserted before the pointer is used; the lookup by object name gives null if the box is
    // missing or has another name.
    ASSERT_NE(odbc, nullptr);
    EXPECT_EQ(odbc->text(), "Save Reports To Database");
    const QString tip = odbc->toolTip();
    for (const char* part : {"\"SQL Database\" format of Save", "\"View SQL Database Reports ...\"",
                             "Searches are not stored there by themselves."})
        EXPECT_TRUE(tip.contains(part)) << part << " in: " << tip.toStdString();
}

TEST(TrovixClnOptionsPages, ShortcutsAreNamedByWhatTheyDo) {
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    ASSERT_TRUE(user.InitDefConfig(&product));
    user.ValidateShortcuts(QEL_PRODUCT_SERVER, 0);
    // Guards against an empty check: with no shortcuts there would be no captions to judge and the
    // loop below would pass.
    ASSERT_GT(user.GetKeyboardShortcuts()->Count(), 3u);
    QEL_OptionsDlg dialog(nullptr, &product, &user, nullptr, QEL_OPTIONS_PAGE_SHORTCUTS, 0);
    ASSERT_EQ(dialog.FillDialog(), 1);
    QStringList captions;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(captions.contains("Start Command:")) << captions.join(" | ").toStdString();
    // A caption with letters that equals its own upper case is taken for a raw id. "START_COMMAND"
    // would fail, "Start Command:" passes because its upper case differs, and a caption such as
    // "123" is skipped because it has no letters.
    for (const QString& caption : captions)
        if (caption != caption.toLower()) // has letters
            EXPECT_NE(caption, caption.toUpper()) << "a stored id shown as it is: " << caption.toStdString();
}

// Stores a control port and a user name on the server that differ from those the window connects
// with, so a value copied the wrong way between server and profile can be recognised.
class TrovixClnOptions : public TrovixClnAdmin {
protected:
    void SetUp() override {
        TrovixClnAdmin::SetUp();
        // A login on the server other than the one the user typed, so that a copy would show.
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        ASSERT_EQ(m_other->GetUserConfig(&product, &user), 1);
        user.SetServerControlPort(7001);
        user.SetServerUserName("server-login");
        ASSERT_EQ(m_other->SetUserConfig(&user, 0xFFFFFFFFu), 1);
        StartConnected();
    }
    // Reads the stored setting through the second client. This is the configured port, not the one
    // the test server actually listens on.
    uint16_t ServerPort() {
        QEL_Config product(QEL_PRODUCT_SERVER);
        ZOT_SearchConfigUser user(&product, nullptr);
        EXPECT_EQ(m_other->GetUserConfig(&product, &user), 1);
        return user.GetServerControlPort();
    }
    // Sets the port in the options dialog and answers the port question.
    void ChangePort(const char* port, uint32_t answer, GuiPromptScript* prompts) {
        // The answer has to be in place before OK is pressed, because the port question is asked
        // while the dialog is being closed.
        prompts->Answer(answer);
        WhenModal([&](QWidget* dialog) {
            EXPECT_TRUE(modal_driver::Fill(dialog, "controlPort", port));
            modal_driver::Shot(dialog, "trovsrc", "options");
            modal_driver::Press(dialog, "ok");
        });
        m_window->AdvancedOptions();
    }
};

TEST_F(TrovixClnOptions, APortChangeAnsweredCancelKeepsTheOldPortEverywhere) {
    // Remembered before the dialog opens, since the profile's port is chosen by the running test
    // server and cannot be written here as a constant.
    const uint16_t typed = m_window->GetClientProfile()->GetConnectControlPort();
    GuiPromptScript prompts;
    ChangePort("7002", ZOT_PROMPT_CANCEL, &prompts);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith(
        "In order to apply the changed server control port, you need to restart the server.Press 'Ok'"));
    // The server keeps the port stored by SetUp, so Cancel withholds the typed port from both
    // places and not just from the profile.
    EXPECT_EQ(ServerPort(), 7001);
    EXPECT_EQ(m_window->GetClientProfile()->GetConnectControlPort(), typed);
}

TEST_F(TrovixClnOptions, APortChangeAnsweredOkReachesServerAndProfileButNotTheLogin) {
    GuiPromptScript prompts;
    ChangePort("7002", ZOT_PROMPT_OK, &prompts);
    EXPECT_EQ(ServerPort(), 7002);
    // The dialog names the parts it writes rather than all of them, as SetUp does with 0xFFFFFFFF.
    // The value must match exactly, so a part added to or dropped from the save shows here.
    EXPECT_EQ(m_server->Model().LastUserConfigFlags(), 33795u);
    ZOT_SearchConfigUser* profile = m_window->GetClientProfile();
    EXPECT_EQ(profile->GetConnectControlPort(), 7002);
    // The server's stored user name was set to something else in SetUp. If the whole login had
    // been copied along with the port, the profile would now hold that name.
    EXPECT_STREQ(profile->GetConnectUserName(), StatefulSearchServer::kUser);
    EXPECT_STREQ(profile->GetConnectPassword(), StatefulSearchServer::kPassword);
}

// The server runs on another port than its configuration's 7001 (the test server's ephemeral one): the
// Ports page says which port the connection uses beside the setting.
TEST_F(TrovixClnOptions, ThePortsPageNamesThePortInUse) {
    QString shown, setting;
    WhenModal([&](QWidget* dialog) {
        shown = modal_driver::TextOf(dialog, "connectedPort");
        // If the box is missing, the text stays empty and the comparison with 7001 fails after the
        // dialog has closed, rather than a null pointer being used inside it.
        if (auto* spin = dialog->findChild<QSpinBox*>("controlPort")) setting = spin->text();
        modal_driver::Shot(dialog, "trovsrc", "options_ports_connected");
        modal_driver::Press(dialog, "cancel");
    });
    m_window->AdvancedOptions();
    ASSERT_NE(m_window->GetInterface(), nullptr);
    EXPECT_EQ(setting, "7001");
    EXPECT_EQ(shown, QString("This connection uses port %1.").arg(m_window->GetInterface()->GetPort()));
}

// OK with the web settings as they were leaves the web interface running; a changed port restarts it.
TEST_F(TrovixClnOptions, TheWebInterfaceRestartsOnlyWhenItsSettingsChanged) {
    // One script covers both rounds, so the check at the end shows that neither of them raised a
    // box.
    GuiPromptScript prompts;
    const struct {
        const char* what;
        const char* webPort; // null: nothing changed
        uint32_t webCalls;
    } cases[] = {{"nothing changed", nullptr, 0}, {"another web port", "18931", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counters would otherwise still hold the configuration write of SetUp or of the round
        // before.
        m_server->Model().ResetCalls();
        WhenModal([&](QWidget* dialog) {
            if (c.webPort) EXPECT_TRUE(modal_driver::Fill(dialog, "webPort", c.webPort));
            modal_driver::Press(dialog, "ok");
        });
        m_window->AdvancedOptions();
        EXPECT_EQ(m_server->Model().Calls("SetUserConfig"), 1u);
        // Starting and stopping are added up because either one touches the web interface: the sum
        // must be 0 when nothing changed and exactly 1 for a new port.
        EXPECT_EQ(m_server->Model().Calls("StartWebServer") + m_server->Model().Calls("StopWebServer"),
                  c.webCalls);
    }
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// Builds the monitors panel by itself and feeds it one poll's result by hand, so its rows are
// there at a known moment instead of whenever the window polls next.
class TrovixClnDisksPanel : public TrovixClnAdmin {
protected:
    void SetUp() override {
        TrovixClnAdmin::SetUp();
        for (const char* path : {"/srv/a", "/srv/b"}) {
            ZOT_SpaceMon monitor;
            monitor.SetPath(path);
            ASSERT_EQ(m_other->AddSpaceMonitor(&monitor), 1);
        }
        StartConnected();
        m_panel =
            std::make_unique<ZOT_MultiView>(nullptr, m_window.Get(), nullptr, ZOT_SideBarPlan::KIND_MONITORS);
        ASSERT_EQ(m_panel->SetViewType(ZOT_SideBarPlan::KIND_MONITORS, nullptr), 1);
        // The cast gives null if the panel built another kind of view, and the next line then ends
        // SetUp before the pointer is used.
        m_view = dynamic_cast<ZOT_MultiViewMonitors*>(m_panel->GetView());
        ASSERT_NE(m_view, nullptr);
        // The rows of one poll of the server's monitors.
        ZOT_ConfigObj server("ServerStatus"), *monitors = nullptr;
        ASSERT_EQ(m_other->GetSpaceMonitorsStatusObj(&monitors), 1);
        // The call hands back an object through the pointer, and it is owned here so that it is
        // freed when SetUp ends.
        std::unique_ptr<ZOT_ConfigObj> owned(monitors);
        server.AddField("MonitorsStatusId", 1u);
        for (ZOT_Field* child = monitors->GetHead(); child; child = child->GetNext()) {
            auto* monitor = static_cast<ZOT_ConfigObj*>(child);
            // Each child is named by its monitor's id, which is copied into a numeric field: the
            // name "12" gives Id 12. The field goes into the child and not into the list being
            // walked, so the loop is not disturbed.
            monitor->AddField("Id", static_cast<uint32_t>(std::stoul(monitor->GetName())));
        }
        ASSERT_EQ(m_view->UpdateMonitors(&server, monitors), 1);
        ASSERT_EQ(m_view->GetTree()->topLevelItemCount(), 2);
        // Deleting a single monitor acts on the current row, so one is chosen here for the tests.
        m_view->GetTree()->setCurrentItem(m_view->GetTree()->topLevelItem(0));
    }
    // Counts what the server holds, not the panel's rows, so a row that vanished only on screen
    // would not pass for a deletion.
    size_t ServerCount() {
        ZOT_SpaceMonList list;
        EXPECT_EQ(m_other->GetSpaceMonitorList(&list, 0), 1);
        return list.Count();
    }

    // Members of this derived fixture are destroyed before those of its base, so the panel goes
    // while the window it points to still exists. The view pointer is borrowed from the panel and
    // is valid only as long as that lives.
    std::unique_ptr<ZOT_MultiView> m_panel;
    ZOT_MultiViewMonitors* m_view = nullptr;
};

TEST_F(TrovixClnDisksPanel, DeletesAskFirstAndNoMakesNoCall) {
    // The cases build on each other and must run in this order: two refusals leave both monitors,
    // then one deletion leaves 1, and deleting all leaves 0.
    const struct {
        void (ZOT_MultiViewMonitors::*slot)();
        uint32_t answer;
        size_t left;
    } cases[] = {
        {&ZOT_MultiViewMonitors::DeleteMonitor, ZOT_PROMPT_NO, 2},
        {&ZOT_MultiViewMonitors::DeleteAllMonitors, ZOT_PROMPT_NO, 2},
        {&ZOT_MultiViewMonitors::DeleteMonitor, ZOT_PROMPT_YES, 1},
        {&ZOT_MultiViewMonitors::DeleteAllMonitors, ZOT_PROMPT_YES, 0},
    };
    for (const auto& c : cases) {
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        (m_view->*c.slot)();
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].buttons, ZOT_PROMPT_YES | ZOT_PROMPT_NO);
        EXPECT_EQ(ServerCount(), c.left);
    }
}

TEST_F(TrovixClnDisksPanel, ADisconnectWhileTheEditorIsOpenMakesNoCall) {
    GuiPromptScript prompts;
    WhenModal([&](QWidget* editor) {
        EXPECT_TRUE(modal_driver::Fill(editor, "path", "/srv/new"));
        modal_driver::Shot(editor, "trovsrc", "space_monitor_editor");
        // The connection is closed between opening the editor and pressing OK, so a check made
        // only when the editor opened would not be enough.
        m_window->Disconnect();
        modal_driver::Press(editor, "ok");
    });
    m_view->AddMonitor();
    EXPECT_EQ(m_server->Model().Calls("AddSpaceMonitorObj"), 2u); // the two of SetUp
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
    // Only the window was disconnected; the second client has its own login and can still read the
    // list.
    EXPECT_EQ(ServerCount(), 2u);
}

TEST_F(TrovixClnDisksPanel, MovingAMonitorRebuildsAtTheNextPoll) {
    m_view->GetTree()->topLevelItem(1)->setSelected(true);
    // The second row is made current as well as selected, because SetUp had left the first one
    // current and that one has no place to move up to.
    m_view->GetTree()->setCurrentItem(m_view->GetTree()->topLevelItem(1));
    m_view->MoveMonitorUp();
    // The stored id was 1 after SetUp. Replacing it with this value makes the next poll's id count
    // as a change, so the rows are rebuilt in the new order.
    EXPECT_EQ(m_view->GetMonitorsStatusId(), 0xFFFFFFFFu);
    ZOT_SpaceMonList list;
    ASSERT_EQ(m_other->GetSpaceMonitorList(&list, 0), 1);
    // The order is read from the server, which shows that the move was stored there and not just
    // drawn in the panel.
    EXPECT_STREQ(list.GetHead()->GetData()->GetPath(), "/srv/b");
}

} // namespace trovix_cln_admin_test
