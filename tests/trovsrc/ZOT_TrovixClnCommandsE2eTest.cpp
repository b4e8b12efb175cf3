// The main window's command road against the built trovsrs: a search made in the editor over a generated
// tree, followed to its results; and a command added, renamed, copied, moved, exported, deleted and
// imported back, checked each time in the server's own configuration.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/CloseLeftOpen.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/results/ZOT_SearchResultsDlg.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trovix_cln_commands_e2e_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;
using modal_driver::WaitUntil;
using modal_script::ModalScript;
using server_process::ServerProcess;

// A command as the server keeps it, flattened to "path=value" lines in stored order; a repeated child
// name carries its position, so a lost, added or reordered entry shows as a different line.
using FlatCommand = std::vector<std::string>;

void FlattenFields(const ZOT_Field* node, const std::string& path, FlatCommand* out) {
    std::vector<std::string> seen;
    for (uint32_t i = 0; i < node->GetFieldCount(); ++i) {
        ZOT_Field* child = nullptr;
        if (!node->GetFieldByIndex(i, &child) || !child) continue;
        const std::string name = child->GetName();
        const auto repeats = std::count(seen.begin(), seen.end(), name);
        seen.push_back(name);
        const std::string childPath =
            path + "/" + name + (repeats ? "[" + std::to_string(repeats) + "]" : "");
        if (child->IsConfigObj())
            FlattenFields(child, childPath, out);
        else
            out->push_back(childPath + "=" +
                           (child->HasValue() ? std::string(child->GetValueView()) : "<none>"));
    }
}

FlatCommand Flatten(ZOT_SearchCommand* command) {
    ZOT_ConfigObj stored("Command");
    EXPECT_EQ(command->Serialize(&stored), 1);
    FlatCommand lines;
    FlattenFields(&stored, "", &lines);
    return lines;
}

// Drops the lines of the given top-level fields.
FlatCommand Without(FlatCommand lines, std::initializer_list<const char*> fields) {
    for (const char* field : fields) {
        const std::string prefix = std::string("/") + field + "=";
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }),
                    lines.end());
    }
    return lines;
}

// What tells two flattened commands apart: the lines only one of them holds ("-" expected, "+" actual),
// or the order when they hold the same lines; empty when they are equal.
std::string Difference(const FlatCommand& actual, const FlatCommand& expected) {
    if (actual == expected) return {};
    FlatCommand a = actual, e = expected;
    std::sort(a.begin(), a.end());
    std::sort(e.begin(), e.end());
    FlatCommand missing, extra;
    std::set_difference(e.begin(), e.end(), a.begin(), a.end(), std::back_inserter(missing));
    std::set_difference(a.begin(), a.end(), e.begin(), e.end(), std::back_inserter(extra));
    std::string text;
    for (const std::string& line : missing)
        text += "\n- " + line;
    for (const std::string& line : extra)
        text += "\n+ " + line;
    return text.empty() ? "the same fields in another order" : text;
}

// A command with something set in every part the command file carries: inputs, excluded folders,
// options, report saving and sending, nested rules of several kinds and actions.
constexpr const char* kRichCommandXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<search name='E2E Rich'>
  <directories>
    <directory>/srv/e2e/Tom &amp; Jerry&apos;s</directory>
    <directory>/srv/e2e/Caf&#233; &lt;1&gt;</directory>
  </directories>
  <exclude-directories>
    <directory>/srv/e2e/cache</directory>
  </exclude-directories>
  <max-result>4321</max-result>
  <search-mode>2</search-mode>
  <rules logic='OR'>
    <rules logic='AND'>
      <name op='WILDCARD'>*.log</name>
      <size op='GT'>KBytes(12)</size>
    </rules>
    <extension op='EQ'>DOC TXT</extension>
    <name op='REGEX'>^report-[0-9]+$</name>
    <mtime op='LE'>Months(6)</mtime>
    <cdate op='IN'>2016:03:01...2016:03:30</cdate>
  </rules>
  <actions>
    <action enable='1' trigger='0' type='REPORT-HTML'>/srv/e2e/out/rich.html</action>
    <action enable='0' trigger='5' type='REPORT-SQL'></action>
  </actions>
</search>
)";

class TrovixClnCommandsE2e : public ::testing::Test {
protected:
    // One server for the cases of this suite; each case starts from an empty command list.
    static void SetUpTestSuite() {
        s_server = std::make_unique<ServerProcess>(test_paths::kProgram);
        if (s_server->Start() != 1) return;
        s_password = s_server->FirstStartPassword();
    }
    static void TearDownTestSuite() { s_server.reset(); }

    void SetUp() override {
        ASSERT_FALSE(s_password.empty()) << "the server did not start";
        m_admin = Admin();
        ASSERT_TRUE(m_admin);
        // Each case starts from a server without commands, whatever ran before it.
        for (const std::string& name : ServerNames()) {
            uint32_t status = 0, id = 0;
            ASSERT_EQ(m_admin->IsCommandExists(name.c_str(), &status, &id), 1);
            // A search left running is stopped first: the server deletes no running command. An idle
            // command refuses the stop, which changes nothing.
            m_admin->StopCommand(id);
            ASSERT_EQ(m_admin->DeleteCommand(id), 1) << name;
        }
    }
    void StartWindow() {
        ClnConnection connection;
        connection.port = s_server->GetPort();
        connection.user = QEL_DEFAULT_LOGIN_USER;
        connection.password = s_password;
        m_window.WriteProfile(connection);
        ASSERT_TRUE(m_window.Start({}, s_server->Root() + "/client-pins-" + CaseName()));
        ASSERT_TRUE(WaitUntil([&] { return m_window->GetInterface() != nullptr; })) << "no connection";
    }
    static std::string CaseName() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    static std::unique_ptr<ZOT_SearchInterface> Admin() {
        return s_server->Login(QEL_DEFAULT_LOGIN_USER, s_password.c_str());
    }

    // The server's configuration as a fresh administrator connection reads it.
    struct ServerConfig {
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser user{&product, nullptr};
    };
    std::unique_ptr<ServerConfig> ReadServerConfig() {
        auto admin = Admin();
        auto config = std::make_unique<ServerConfig>();
        if (!admin || !admin->GetUserConfig(&config->product, &config->user)) {
            ADD_FAILURE() << "cannot read the server's configuration";
            return nullptr;
        }
        return config;
    }
    // The named command in the server's configuration; null when it has none of that name.
    static ZOT_SearchCommand* Find(ServerConfig* config, const char* name) {
        ZOT_SearchCommand* command = nullptr;
        return config && config->user.GetCommandList()->GetCommand(name, &command) ? command : nullptr;
    }
    // Names of the server's commands, in its order.
    std::vector<std::string> ServerNames() {
        std::vector<std::string> names;
        auto config = ReadServerConfig();
        if (!config) return names;
        for (auto* item = config->user.GetCommandList()->GetHead(); item; item = item->GetNext())
            names.emplace_back(item->GetData()->GetName());
        return names;
    }
    // Names in the window's command list, in view order.
    std::vector<std::string> RowNames() {
        std::vector<std::string> names;
        QTreeWidget* view = m_window->GetCommandView();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            names.push_back(view->topLevelItem(i)->text(1).toStdString());
        return names;
    }
    bool Shows(const std::string& name) {
        const auto rows = RowNames();
        return std::find(rows.begin(), rows.end(), name) != rows.end();
    }
    uint32_t RowId(const std::string& name) {
        QTreeWidget* view = m_window->GetCommandView();
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(1).toStdString() == name)
                return view->topLevelItem(i)->data(0, Qt::UserRole).toUInt();
        ADD_FAILURE() << "no row " << name;
        return 0xFFFFFFFFu;
    }
    // Selects the rows of the names, the first one current.
    void SelectRows(std::initializer_list<const char*> names) {
        QTreeWidget* view = m_window->GetCommandView();
        view->clearSelection();
        bool first = true;
        for (const char* name : names)
            for (int i = 0; i < view->topLevelItemCount(); ++i) {
                QTreeWidgetItem* row = view->topLevelItem(i);
                if (row->text(1) != QString::fromUtf8(name)) continue;
                if (first) view->setCurrentItem(row);
                row->setSelected(true);
                first = false;
            }
        ASSERT_FALSE(first) << "no row to select";
    }

    static std::unique_ptr<ServerProcess> s_server;
    static std::string s_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    ClnTestWindow m_window;
};

std::unique_ptr<ServerProcess> TrovixClnCommandsE2e::s_server;
std::string TrovixClnCommandsE2e::s_password;

// Types text into the entry dialog's first entry and presses OK.
ModalScript::Action TypeName(const char* text) {
    return [text](QWidget* w) {
        const CloseLeftOpen guard(w);
        EXPECT_TRUE(modal_driver::Fill(w, "entry0", QString::fromUtf8(text)));
        modal_driver::Press(w, "ok");
    };
}

// Fills the first rule line and one input of the command editor, then accepts it.
ModalScript::Action EditSearch(const char* op, const char* value, const std::string& folder) {
    return [op, value, folder](QWidget* w) {
        const CloseLeftOpen guard(w);
        EXPECT_TRUE(modal_driver::Fill(w, "ruleType", "File Name"));
        EXPECT_TRUE(modal_driver::Fill(w, "ruleOperator", op));
        EXPECT_TRUE(modal_driver::Fill(w, "ruleValue", value));
        EXPECT_TRUE(modal_driver::Fill(w, "inputPath", QString::fromStdString(folder)));
        EXPECT_TRUE(modal_driver::Press(w, "addInput"));
        EXPECT_TRUE(modal_driver::Press(w, "acceptButton"));
    };
}

TEST_F(TrovixClnCommandsE2e, SearchFilesOverAGeneratedTreeShowsEveryFileInTheResults) {
    constexpr int kFiles = 1234;
    const std::string tree = std::filesystem::canonical(s_server->Root()).string() + "/tree";
    std::vector<std::string> expected;
    for (int i = 0; i < kFiles; ++i) {
        const std::string dir = tree + "/d" + std::to_string(i / 100);
        if (i % 100 == 0) std::filesystem::create_directories(dir);
        const std::string path = dir + "/f" + std::to_string(i) + ".dat";
        std::ofstream(path) << std::string(static_cast<size_t>(i % 7), 'x');
        expected.push_back(path);
    }
    // Beside the files, names the rule must pass over.
    std::ofstream(tree + "/d0/other.txt") << "no";
    std::ofstream(tree + "/notes.log") << "no";
    StartWindow();

    std::vector<std::string> shown;
    ModalScript::Action readResults = [&](QWidget* w) {
        const CloseLeftOpen guard(w);
        auto* results = qobject_cast<ZOT_SearchResultsDlg*>(w);
        if (!results) {
            ADD_FAILURE() << "not the results window: " << w->metaObject()->className();
            modal_script::Reject(w);
            return;
        }
        EXPECT_TRUE(WaitUntil([&] { return results->GetModel()->rowCount() >= kFiles; }))
            << results->GetModel()->rowCount() << " rows";
        // Each row as its folder and name columns give it.
        ZOT_SearchResultsModel* model = results->GetModel();
        int nameColumn = -1, dirColumn = -1;
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString header = model->headerData(column, Qt::Horizontal).toString();
            if (header == "Name") nameColumn = column;
            if (header == "Directory") dirColumn = column;
        }
        EXPECT_TRUE(nameColumn > 0 && dirColumn > 0) << "no Name or Directory column";
        for (int row = 0; nameColumn > 0 && dirColumn > 0 && row < model->rowCount(); ++row)
            shown.push_back(model->index(row, dirColumn).data().toString().toStdString() + "/" +
                            model->index(row, nameColumn).data().toString().toStdString());
        results->reject();
    };
    ModalScript script;
    script.Then(EditSearch("Wildcard", "f*.dat", tree));
    // The progress dialog closes by itself once the search completed with results; a search done before
    // its first look is not shown at all. The results window follows either way.
    script.Then([&](QWidget* w) {
        if (w->objectName() != "ZOT_SearchProcessDlg") {
            readResults(w);
            return;
        }
        modal_script::ClosesWithin(60000)(w);
        script.Then(readResults);
    });
    script.Run([&] { m_window->SearchFiles(); });
    ASSERT_GE(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown().front(), "ZOT_SearchDlg");
    EXPECT_LE(script.Shown().size(), 3u);

    ASSERT_EQ(shown.size(), expected.size());
    std::sort(shown.begin(), shown.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    // The command stays on the server under its generated name, with what the editor was given.
    ASSERT_EQ(RowNames().size(), 1u);
    const std::string name = RowNames()[0];
    auto config = ReadServerConfig();
    ZOT_SearchCommand* stored = Find(config.get(), name.c_str());
    ASSERT_NE(stored, nullptr) << name;
    ASSERT_EQ(stored->GetInputs()->Count(), 1u);
    EXPECT_STREQ(stored->GetInputs()->GetHead()->GetName(), tree.c_str());
    EXPECT_EQ(stored->GetResultCount(), static_cast<uint32_t>(kFiles));
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

TEST_F(TrovixClnCommandsE2e, ASearchThatFindsNothingLeavesTheProgressOpenAndOpensNoResults) {
    const std::string tree = std::filesystem::canonical(s_server->Root()).string() + "/empty-hunt";
    std::filesystem::create_directories(tree + "/sub");
    std::ofstream(tree + "/sub/kept.txt") << "not a match";
    StartWindow();
    QString finalText;
    ModalScript script;
    script.Then(EditSearch("Wildcard", "*.nothing", tree));
    // Completed without results: the dialog says so and waits for the user's Close.
    script.Then([&](QWidget* w) {
        const CloseLeftOpen guard(w);
        EXPECT_TRUE(WaitUntil([&] {
            return modal_driver::TextOf(w, "statusText") == "File Search Operation Successfully Completed";
        })) << modal_driver::TextOf(w, "statusText").toStdString();
        EXPECT_TRUE(w->isVisible());
        finalText = modal_driver::TextOf(w, "statusText");
        modal_driver::Press(w, "close");
    });
    script.Run([&] { m_window->SearchFiles(); });
    EXPECT_EQ(script.Shown(), (std::vector<std::string>{"ZOT_SearchDlg", "ZOT_SearchProcessDlg"}));
    EXPECT_EQ(finalText, "File Search Operation Successfully Completed");
    ASSERT_EQ(RowNames().size(), 1u);
    uint32_t status = 0, lastTask = 0, reportId = 0, results = 0, errors = 0;
    ASSERT_EQ(
        m_admin->GetCommandStatusEx(RowId(RowNames()[0]), &status, &lastTask, &reportId, &results, &errors),
        1);
    EXPECT_EQ(status, 1u);
    EXPECT_EQ(results, 0u);
    EXPECT_EQ(reportId, 0xFFFFFFFFu);
}

// A search can end before the progress dialog's first look at it: a small tree, or a loaded client. The
// dialog then has nothing to follow and must not stay on screen waiting for a Close.
TEST_F(TrovixClnCommandsE2e, AProgressOpenedAfterTheSearchCompletedWithResultsIsNotLeftOpen) {
    const std::string tree = std::filesystem::canonical(s_server->Root()).string() + "/quick";
    std::filesystem::create_directories(tree);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        std::ofstream(tree + "/" + name) << name;
    ZOT_SearchCommand quick(nullptr);
    const std::string xml = "<search name='E2E Quick'><directories><directory>" + tree +
                            "</directory></directories><rules logic='AND'><name op='WILDCARD'>*.txt</name>"
                            "</rules></search>";
    ASSERT_EQ(quick.ImportXmlText(xml.data(), xml.size()), 1);
    uint32_t id = 0, task = 0;
    ASSERT_EQ(m_admin->AddCommand("E2E Quick", &id), 1);
    ASSERT_EQ(m_admin->SetCommand(id, &quick), 1);
    ASSERT_EQ(m_admin->StartCommand(id, 1, 0, &task), 1);
    uint32_t status = 0, lastTask = 0, reportId = 0, results = 0, errors = 0;
    ASSERT_TRUE(WaitUntil([&] {
        return m_admin->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors) &&
               status == 1;
    })) << "status "
        << status;
    ASSERT_EQ(results, 3u);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Quick"); }));

    ModalScript none;
    none.Run([&] { EXPECT_EQ(m_window->RunSearchProcess(id, "E2E Quick"), 1); });
    EXPECT_TRUE(none.Shown().empty()) << "the progress dialog stayed open";
    EXPECT_EQ(m_window->GetSuspendCount(), 0);
}

TEST_F(TrovixClnCommandsE2e, DeletingARunningCommandStopsItAndRemovesIt) {
    const std::string tree = std::filesystem::canonical(s_server->Root()).string() + "/slow";
    std::filesystem::create_directories(tree);
    for (int i = 0; i < 400; ++i)
        std::ofstream(tree + "/s" + std::to_string(i) + ".txt") << i;
    // At low speed every file costs the search a pause, so it is still running when the user deletes it.
    ZOT_SearchCommand slow(nullptr);
    const std::string xml = "<search name='E2E Slow'><directories><directory>" + tree +
                            "</directory></directories><rules logic='AND'><name op='WILDCARD'>*.txt</name>"
                            "</rules></search>";
    ASSERT_EQ(slow.ImportXmlText(xml.data(), xml.size()), 1);
    slow.SetPerfMode(QEL_PERF_LOW);
    uint32_t id = 0, task = 0;
    ASSERT_EQ(m_admin->AddCommand("E2E Slow", &id), 1);
    ASSERT_EQ(m_admin->SetCommand(id, &slow), 1);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Slow"); }));
    ASSERT_EQ(m_admin->StartCommand(id, 1, 0, &task), 1);
    uint32_t status = 0, taskId = 0;
    ASSERT_TRUE(WaitUntil([&] { return m_admin->GetCommandStatus(id, &status, &taskId) && status == 11; }))
        << "status " << status;

    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_OK);
    SelectRows({"E2E Slow"});
    m_window->DeleteCommand();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Are you sure you want to delete 1 selected command?");
    EXPECT_TRUE(ServerNames().empty());
    EXPECT_TRUE(RowNames().empty());
    uint32_t exists = 1, existingId = 0;
    ASSERT_EQ(m_admin->IsCommandExists("E2E Slow", &exists, &existingId), 1);
    EXPECT_EQ(exists, 0u);
    // Its search ended with it: the server counts no running task.
    uint32_t running = 0xFFFFFFFFu;
    EXPECT_TRUE(WaitUntil([&] {
        ZOT_ConfigObj* server = nullptr;
        ZOT_ConfigObj* commands = nullptr;
        ZOT_ConfigObj* monitors = nullptr;
        const int read = m_admin->GetStatusEx(&server, &commands, &monitors);
        std::unique_ptr<ZOT_ConfigObj> a(server), b(commands), c(monitors);
        return read && server && server->GetField("RunningTasks", &running) && running == 0;
    })) << running
        << " running";
}

// Saving an edit of a running command: No keeps the search going with the new settings stored, Yes
// stops it and starts it again.
TEST_F(TrovixClnCommandsE2e, EditingARunningCommandSavesAndRestartsOnlyWhenAsked) {
    const std::string tree = std::filesystem::canonical(s_server->Root()).string() + "/busy";
    std::filesystem::create_directories(tree);
    for (int i = 0; i < 400; ++i)
        std::ofstream(tree + "/b" + std::to_string(i) + ".txt") << i;
    ZOT_SearchCommand slow(nullptr);
    const std::string xml = "<search name='E2E Busy'><directories><directory>" + tree +
                            "</directory></directories><rules logic='AND'><name op='WILDCARD'>*.txt</name>"
                            "</rules></search>";
    ASSERT_EQ(slow.ImportXmlText(xml.data(), xml.size()), 1);
    slow.SetPerfMode(QEL_PERF_LOW);
    uint32_t id = 0;
    ASSERT_EQ(m_admin->AddCommand("E2E Busy", &id), 1);
    ASSERT_EQ(m_admin->SetCommand(id, &slow), 1);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Busy"); }));
    // The command's current run as a client that started none sees it: the admin connection would be
    // shown its own run, stopped, once the window started the command again.
    auto observer = Admin();
    ASSERT_TRUE(observer);

    struct Case {
        uint32_t answer;
        const char* pattern;
        bool restarted;
    } cases[] = {{ZOT_PROMPT_NO, "b1*.txt", false}, {ZOT_PROMPT_YES, "b2*.txt", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Running when the user saves (started again when the last case's search ran out).
        uint32_t task = 0, status = 0, runningTask = 0;
        ASSERT_EQ(observer->GetCommandStatus(id, &status, &runningTask), 1);
        if (status != 11) {
            ASSERT_EQ(m_admin->StartCommand(id, 1, 0, &task), 1);
        }
        ASSERT_TRUE(WaitUntil([&] {
            return observer->GetCommandStatus(id, &status, &runningTask) && status == 11;
        })) << "status "
            << status;
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        SelectRows({"E2E Busy"});
        ModalScript script;
        script.Then([&](QWidget* w) {
            const CloseLeftOpen guard(w);
            EXPECT_TRUE(modal_driver::Fill(w, "ruleValue", c.pattern));
            EXPECT_TRUE(modal_driver::Press(w, "acceptButton"));
        });
        script.Run([&] { m_window->EditCommand(); });
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].text,
                  "The command you have requested to save is active.\nWould you like to save and restart the "
                  "command?");
        // Stored either way.
        ZOT_SearchCommand stored(nullptr);
        ASSERT_EQ(m_admin->GetCommand(id, &stored), 1);
        ZOT_ConfigObj rules("Rules");
        ASSERT_EQ(stored.GetSearchRules()->Serialize(&rules), 1);
        FlatCommand lines;
        FlattenFields(&rules, "", &lines);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("/Rules/Rule/Value=") + c.pattern),
                  lines.end())
            << ::testing::PrintToString(lines);
        // Running still; a restart is a new task.
        uint32_t afterTask = 0;
        ASSERT_TRUE(observer->GetCommandStatus(id, &status, &afterTask));
        EXPECT_TRUE(status == 11 || status == 14) << status;
        EXPECT_EQ(afterTask != runningTask, c.restarted) << runningTask << " then " << afterTask;
    }
    m_admin->StopCommand(id);
}

// Another client saves the command while its editor is open: the editor's Save is refused with a box
// that says so, the editor stays open with what was typed, and closing it leaves the other client's save.
TEST_F(TrovixClnCommandsE2e, ASaveAfterAnotherClientsSaveIsRefusedAndTheEditorKeepsWhatWasTyped) {
    ZOT_SearchCommand shared(nullptr);
    const std::string xml =
        "<search name='E2E Shared'><directories><directory>/srv/e2e/first</directory>"
        "</directories><rules logic='AND'><name op='WILDCARD'>*.txt</name></rules></search>";
    ASSERT_EQ(shared.ImportXmlText(xml.data(), xml.size()), 1);
    uint32_t id = 0;
    ASSERT_EQ(m_admin->AddCommand("E2E Shared", &id), 1);
    ASSERT_EQ(m_admin->SetCommand(id, &shared), 1);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Shared"); }));
    GuiPromptScript prompts;
    SelectRows({"E2E Shared"});
    bool stayed = false;
    ModalScript script;
    script.Then([&](QWidget* w) {
        const CloseLeftOpen guard(w);
        auto other = Admin();
        ZOT_SearchCommand theirs(nullptr);
        ASSERT_TRUE(other && other->GetCommand(id, &theirs));
        theirs.GetInputs()->Clear();
        theirs.AddInputDir("/srv/e2e/theirs");
        ASSERT_EQ(other->SetCommand(id, &theirs), 1);
        EXPECT_TRUE(modal_driver::Fill(w, "ruleValue", "*.mine"));
        EXPECT_TRUE(modal_driver::Press(w, "acceptButton"));
        stayed = w->isVisible();
        EXPECT_EQ(modal_driver::TextOf(w, "ruleValue"), "*.mine");
        if (stayed) EXPECT_TRUE(modal_driver::Press(w, "cancelButton"));
    });
    script.Run([&] { m_window->EditCommand(); });
    EXPECT_TRUE(stayed) << "the editor closed on the refused save";
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_NE(prompts.GetAsked()[0].text.toStdString().find(ZOT_EditRevision::CHANGED_MEANWHILE),
              std::string::npos)
        << prompts.GetAsked()[0].text.toStdString();
    ZOT_SearchCommand stored(nullptr);
    ASSERT_EQ(m_admin->GetCommand(id, &stored), 1);
    ASSERT_EQ(stored.GetInputs()->Count(), 1u);
    EXPECT_STREQ(stored.GetInputs()->GetHead()->GetName(), "/srv/e2e/theirs");
    const FlatCommand lines = Flatten(&stored);
    EXPECT_EQ(std::find(lines.begin(), lines.end(), std::string("/Rules/Rule/Value=*.mine")), lines.end());
}

// Another client deletes the command while its editor is open: Save says so in a box, the editor stays
// open with what was typed until Cancel, and nothing is added back.
TEST_F(TrovixClnCommandsE2e, ASaveOfACommandDeletedMeanwhileStaysInTheEditor) {
    ZOT_SearchCommand gone(nullptr);
    const std::string xml =
        "<search name='E2E Gone'><directories><directory>/srv/e2e/gone</directory>"
        "</directories><rules logic='AND'><name op='WILDCARD'>*.txt</name></rules></search>";
    ASSERT_EQ(gone.ImportXmlText(xml.data(), xml.size()), 1);
    uint32_t id = 0;
    ASSERT_EQ(m_admin->AddCommand("E2E Gone", &id), 1);
    ASSERT_EQ(m_admin->SetCommand(id, &gone), 1);
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Gone"); }));
    GuiPromptScript prompts;
    SelectRows({"E2E Gone"});
    bool stayed = false;
    ModalScript script;
    script.Then([&](QWidget* w) {
        const CloseLeftOpen guard(w);
        auto other = Admin();
        ASSERT_TRUE(other && other->DeleteCommand(id));
        EXPECT_TRUE(modal_driver::Fill(w, "ruleValue", "*.mine"));
        EXPECT_TRUE(modal_driver::Press(w, "acceptButton"));
        stayed = w->isVisible();
        EXPECT_EQ(modal_driver::TextOf(w, "ruleValue"), "*.mine");
        if (stayed) EXPECT_TRUE(modal_driver::Press(w, "cancelButton"));
    });
    script.Run([&] { m_window->EditCommand(); });
    EXPECT_TRUE(stayed) << "the editor closed on the refused save";
    ASSERT_FALSE(prompts.GetAsked().empty());
    EXPECT_NE(
        prompts.GetAsked().back().text.toStdString().find("was deleted on the server while you edited it"),
        std::string::npos)
        << prompts.GetAsked().back().text.toStdString();
    uint32_t exists = 9, existing = 0;
    ASSERT_EQ(m_admin->IsCommandExists("E2E Gone", &exists, &existing), 1);
    EXPECT_EQ(exists, 0u);
}

TEST_F(TrovixClnCommandsE2e, CommandsRoundTripThroughAddRenameCopyMoveExportDeleteAndImport) {
    {
        ZOT_SearchCommand rich(nullptr);
        const std::string xml = kRichCommandXml;
        ASSERT_EQ(rich.ImportXmlText(xml.data(), xml.size()), 1);
        uint32_t id = 0;
        ASSERT_EQ(m_admin->AddCommand("E2E Rich", &id), 1);
        ASSERT_EQ(m_admin->SetCommand(id, &rich), 1);
    }
    StartWindow();
    ASSERT_TRUE(WaitUntil([&] { return Shows("E2E Rich"); }));
    GuiPromptScript prompts;

    // Add: a name, then the editor with its "Save" button.
    const std::string folder = std::filesystem::canonical(s_server->Root()).string();
    {
        ModalScript script;
        script.Then(TypeName("E2E Added"));
        script.Then(EditSearch("Wildcard", "*.log", folder));
        script.Run([&] { m_window->AddCommand(); });
        EXPECT_EQ(script.Shown(), (std::vector<std::string>{"entryDialog", "ZOT_SearchDlg"}));
    }
    ASSERT_TRUE(Shows("E2E Added"));
    const uint32_t addedId = RowId("E2E Added");
    {
        auto config = ReadServerConfig();
        ZOT_SearchCommand* added = Find(config.get(), "E2E Added");
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->GetId(), addedId);
        ASSERT_EQ(added->GetInputs()->Count(), 1u);
        EXPECT_STREQ(added->GetInputs()->GetHead()->GetName(), folder.c_str());
        EXPECT_EQ(added->GetSearchRules()->GetRuleCount(), 1u);
    }

    // Rename keeps the id; a name taken by another command is refused first.
    SelectRows({"E2E Added"});
    {
        ModalScript script;
        script.Then(TypeName("E2E Rich"));
        script.Then(TypeName("E2E Renamed"));
        script.Run([&] { m_window->RenameCommand(); });
    }
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text,
              "The specified command name already exists.\nEnter a unique command name.");
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Rich", "E2E Renamed"}));
    EXPECT_EQ(RowId("E2E Renamed"), addedId);

    // Copy: a new id, the same content.
    SelectRows({"E2E Renamed"});
    {
        ModalScript script;
        script.Then(TypeName("E2E Copy"));
        script.Run([&] { m_window->CopyCommand(); });
    }
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Rich", "E2E Renamed", "E2E Copy"}));
    EXPECT_NE(RowId("E2E Copy"), addedId);
    {
        auto config = ReadServerConfig();
        ZOT_SearchCommand* original = Find(config.get(), "E2E Renamed");
        ZOT_SearchCommand* copy = Find(config.get(), "E2E Copy");
        ASSERT_TRUE(original && copy);
        // A copy starts its own count of saved edits.
        EXPECT_EQ(Difference(Without(Flatten(copy), {"Id", "Name", "Revision"}),
                             Without(Flatten(original), {"Id", "Name", "Revision"})),
                  "");
    }

    // Move: the copy climbs to the top and stays selected.
    const uint32_t copyId = RowId("E2E Copy");
    SelectRows({"E2E Copy"});
    m_window->MoveCommandUp();
    SelectRows({"E2E Copy"});
    m_window->MoveCommandUp();
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Copy", "E2E Rich", "E2E Renamed"}));
    EXPECT_EQ(RowNames(), ServerNames());
    ASSERT_NE(m_window->GetCommandView()->currentItem(), nullptr);
    EXPECT_EQ(m_window->GetCommandView()->currentItem()->data(0, Qt::UserRole).toUInt(), copyId);
    EXPECT_TRUE(m_window->GetCommandView()->currentItem()->isSelected());

    // Export two commands, delete them, import them back: each equals what the server held before.
    FlatCommand before[2];
    {
        auto config = ReadServerConfig();
        ZOT_SearchCommand* rich = Find(config.get(), "E2E Rich");
        ZOT_SearchCommand* renamed = Find(config.get(), "E2E Renamed");
        ASSERT_TRUE(rich && renamed);
        before[0] = Flatten(rich);
        before[1] = Flatten(renamed);
        EXPECT_GT(before[0].size(), before[1].size()) << "the rich command holds more";
    }
    const std::string out = m_window.Dir() + "/exported";
    std::filesystem::create_directories(out);
    SelectRows({"E2E Rich", "E2E Renamed"});
    const size_t asked = prompts.GetAsked().size();
    prompts.Choose(QString::fromStdString(out));
    m_window->ExportCommand();
    ASSERT_EQ(prompts.GetAsked().size(), asked + 1);
    EXPECT_EQ(prompts.GetAsked().back().text, "Export Successfully Completed");
    ASSERT_TRUE(std::filesystem::is_regular_file(out + "/E2E Rich.xml"));
    ASSERT_TRUE(std::filesystem::is_regular_file(out + "/E2E Renamed.xml"));

    SelectRows({"E2E Rich", "E2E Renamed"});
    prompts.Answer(ZOT_PROMPT_OK);
    m_window->DeleteCommand();
    EXPECT_EQ(prompts.GetAsked().back().text, "Are you sure you want to delete 2 selected commands?");
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Copy"}));
    EXPECT_EQ(RowNames(), ServerNames());

    prompts.ChooseFiles(
        {QString::fromStdString(out + "/E2E Rich.xml"), QString::fromStdString(out + "/E2E Renamed.xml")});
    m_window->ImportCommand();
    EXPECT_EQ(prompts.GetAsked().back().text, "2 Commands Imported");
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Copy", "E2E Rich", "E2E Renamed"}));
    EXPECT_EQ(RowNames(), ServerNames());
    auto config = ReadServerConfig();
    const char* names[] = {"E2E Rich", "E2E Renamed"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        ZOT_SearchCommand* imported = Find(config.get(), names[i]);
        ASSERT_NE(imported, nullptr);
        // The server gives an imported command a new id and its own count of saved edits; everything
        // else comes from the file.
        EXPECT_EQ(Difference(Without(Flatten(imported), {"Id", "Revision"}),
                             Without(before[i], {"Id", "Revision"})),
                  "");
    }

    // The same files again: both names are taken now, so nothing is added.
    prompts.ChooseFiles(
        {QString::fromStdString(out + "/E2E Rich.xml"), QString::fromStdString(out + "/E2E Renamed.xml")});
    m_window->ImportCommand();
    EXPECT_EQ(prompts.GetAsked().back().text, "0 Commands Imported");
    EXPECT_EQ(ServerNames(), (std::vector<std::string>{"E2E Copy", "E2E Rich", "E2E Renamed"}));
}

} // namespace trovix_cln_commands_e2e_test
