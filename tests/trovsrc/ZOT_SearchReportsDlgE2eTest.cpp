// The reports browser against the built trovsrs, over reports its real searches stored: every export
// format read back, the native files imported again without duplicates, old reports archived and a
// summary written in every format.
#include "common/ClosedPort.h"
#include "common/FileBytes.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/reports/ZOT_ClnReportsGui.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/window/ZOT_ClnCallRunner.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QJsonDocument>
#include <QTreeWidget>
#include <QXmlStreamReader>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace search_reports_dlg_e2e_test {

using modal_driver::Press;
using modal_driver::WaitUntil;
using modal_driver::WhenModal;
using server_process::ServerProcess;

// The generated tree's files the searches find; names with a space and an ampersand on purpose.
const std::vector<std::string> kFound = {"alpha.txt", "beta notes.txt", "gamma&delta.txt", "epsilon.txt"};

// What a command's run leaves when it has ended: not queued, starting, running or stopping.
bool Ended(uint32_t status) {
    return status != 10 && status != 11 && status != 12 && status != 14;
}

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

std::string Quoted(const std::string& path) {
    std::string quoted = "'";
    for (char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The base names of the files a report lists.
std::set<std::string> ReportBaseNames(const ZOT_SearchReport& report) {
    std::set<std::string> names;
    const ZOT_SearchFilePool* pool = report.GetFilePool();
    for (uint32_t i = 0; i < pool->GetResultCount(); ++i) {
        char name[4096] = {};
        if (report.GetFullName(pool->GetRecord(i), name, sizeof(name)))
            names.insert(std::filesystem::path(name).filename().string());
    }
    return names;
}

class SearchReportsDlgE2e : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_server.Start(), 1);
        m_password = m_server.FirstStartPassword();
        m_admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        ASSERT_TRUE(m_admin);
        const std::string tree = std::filesystem::canonical(m_server.Root()).string() + "/tree";
        std::filesystem::create_directories(tree + "/sub");
        for (size_t i = 0; i < kFound.size(); ++i)
            std::ofstream((i % 2 ? tree + "/sub/" : tree + "/") + kFound[i])
                << std::string(100 * (i + 1), 'x');
        std::ofstream(tree + "/skipped.bin") << "not a text";

        ZOT_SearchCommand command(nullptr);
        const std::string xml =
            "<search name='E2E Reports'><directories><directory>" + tree +
            "</directory></directories><rules logic='AND'><name op='WILDCARD'>*.txt</name>"
            "</rules></search>";
        ASSERT_EQ(command.ImportXmlText(xml.data(), xml.size()), 1);
        uint32_t id = 0;
        ASSERT_EQ(m_admin->AddCommand("E2E Reports", &id), 1);
        ASSERT_EQ(m_admin->SetCommand(id, &command), 1);
        // Three runs of the same data, each in a later second so the earlier two count as old.
        for (int run = 0; run < 3; ++run) {
            const time_t started = time(nullptr);
            uint32_t task = 0, status = 0, lastTask = 0, reportId = 0, results = 0, errors = 0;
            ASSERT_EQ(m_admin->StartCommand(id, 1, 0, &task), 1);
            ASSERT_TRUE(WaitUntil([&] {
                return m_admin->GetCommandStatusEx(id, &status, &lastTask, &reportId, &results, &errors) &&
                       lastTask == task && Ended(status);
            })) << "run "
                << run << " never ended, status " << status;
            ASSERT_EQ(status, 1u) << run;
            ASSERT_EQ(results, kFound.size()) << run;
            ASSERT_NE(reportId, 0xFFFFFFFFu) << run;
            m_reportIds.push_back(reportId);
            ASSERT_TRUE(WaitUntil([&] { return time(nullptr) > started; }));
        }
        ASSERT_EQ(ServerReportCount(), 3u);
        ASSERT_TRUE(m_admin->GetUserConfig(&m_config, &m_user));
        m_dialog = std::make_unique<ZOT_SearchReportsDlg>(nullptr, &m_config, &m_user, &m_profile, &m_params,
                                                          "trovsr", m_admin.get(), "127.0.0.1");
        ASSERT_EQ(m_dialog->FillDialog(), 1);
        ASSERT_EQ(Rows()->topLevelItemCount(), 3);
    }
    void TearDown() override { m_dialog.reset(); }

    // The number of reports in the server's index, read afresh.
    size_t ServerReportCount() {
        QEL_Config product{QEL_PRODUCT_SERVER};
        ZOT_SearchConfigUser user{&product, nullptr};
        ZOT_ConfigObj params("Params");
        ZOT_SearchReportIndex index(&product, &user, &params);
        uint32_t status = 0;
        auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
        if (!admin || !admin->GetReportIndex(0, &status, &index)) {
            ADD_FAILURE() << "cannot read the server's report index";
            return 0;
        }
        return index.Count();
    }
    QTreeWidget* Rows() { return m_dialog->findChild<QTreeWidget*>("reports"); }
    void SelectAll() {
        Rows()->setCurrentItem(Rows()->topLevelItem(0));
        Rows()->selectAll();
    }
    // suffixed: the name after a taken one ("-1").
    std::string ReportFile(const std::string& dir, uint32_t id, const char* extension,
                           bool suffixed = false) {
        char name[64];
        snprintf(name, sizeof(name), "trovix_report_%.6lu%s.%s", static_cast<unsigned long>(id),
                 suffixed ? "-1" : "", extension);
        return dir + "/" + name;
    }

    ServerProcess m_server{test_paths::kProgram};
    std::string m_password;
    std::unique_ptr<ZOT_SearchInterface> m_admin;
    std::vector<uint32_t> m_reportIds;
    QEL_Config m_config{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser m_user{&m_config, nullptr};
    QEL_Config m_profileProduct{0xFFFFFFFFu};
    ZOT_SearchConfigUser m_profile{&m_profileProduct, nullptr};
    ZOT_ConfigObj m_params{"Params"};
    std::unique_ptr<ZOT_SearchReportsDlg> m_dialog;
};

// How one written file is read back; text is the whole file.
using Checker = void (*)(const std::string& path, const std::string& text);

void ContainsEveryName(const std::string& path, const std::string& text) {
    for (const std::string& name : kFound) {
        // The markup formats escape the ampersand.
        const bool found = text.find(name) != std::string::npos ||
                           (name == kFound[2] && text.find("gamma&amp;delta.txt") != std::string::npos);
        EXPECT_TRUE(found) << path << " lacks " << name;
    }
}
void ParsesAsJson(const std::string& path, const std::string& text) {
    QJsonParseError error{};
    QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path << ": " << error.errorString().toStdString();
    ContainsEveryName(path, text);
}
void ParsesAsXml(const std::string& path, const std::string& text) {
    // Each result is an element whose "name" attribute is the full path.
    QXmlStreamReader reader(QByteArray::fromStdString(text));
    std::set<std::string> names;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("result"))
            names.insert(
                std::filesystem::path(reader.attributes().value("name").toString().toStdString()).filename());
    }
    EXPECT_FALSE(reader.hasError()) << path << ": " << reader.errorString().toStdString();
    EXPECT_EQ(names, std::set<std::string>(kFound.begin(), kFound.end())) << path;
}
void CsvRowPerFile(const std::string& path, const std::string& text) {
    ContainsEveryName(path, text);
    // One line per file at least, besides any heading.
    size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    EXPECT_GE(lines, kFound.size()) << path;
}
void PdfTextNamesFiles(const std::string& path, const std::string&) {
    const std::string text = Output("pdftotext -q " + Quoted(path) + " - 2>/dev/null");
    ASSERT_FALSE(text.empty()) << path << " has no text pdftotext can read";
    // Long names may wrap in a table cell; the stems are short enough to stay whole.
    for (const char* stem : {"alpha", "beta", "gamma", "epsilon"})
        EXPECT_NE(text.find(stem), std::string::npos) << path << " lacks " << stem;
}
void ZipWithSheet(const std::string& path, const std::string& text) {
    ASSERT_GE(text.size(), 4u) << path;
    EXPECT_EQ(text.substr(0, 2), "PK") << path;
    const std::string listing = Output("unzip -l " + Quoted(path) + " 2>&1");
    EXPECT_NE(listing.find("xl/worksheets/sheet1.xml"), std::string::npos) << path << ":\n" << listing;
    // The cells' texts, inline in the sheets or in the shared strings.
    const std::string sheet =
        Output("unzip -p " + Quoted(path) + " 'xl/worksheets/*.xml' 'xl/sharedStrings.xml' 2>/dev/null");
    for (const char* stem : {"alpha", "beta notes", "epsilon"})
        EXPECT_NE(sheet.find(stem), std::string::npos) << path << " lacks " << stem;
}
void NonEmpty(const std::string& path, const std::string& text) {
    EXPECT_FALSE(text.empty()) << path;
}

TEST_F(SearchReportsDlgE2e, ExportsEveryFormatAndImportsTheNativeFilesWithoutDuplicates) {
    struct Format {
        uint32_t code;
        const char* extension;
        Checker check;
    };
    const Format formats[] = {
        {3, "qvr", NonEmpty},      {0, "html", ContainsEveryName}, {6, "pdf", PdfTextNamesFiles},
        {9, "xlsx", ZipWithSheet}, {1, "txt", ContainsEveryName},  {14, "json", ParsesAsJson},
        {2, "csv", CsvRowPerFile}, {5, "xml", ParsesAsXml},
    };
    TempDir out;
    for (const Format& format : formats) {
        const std::string dir = out.Path() + "/" + format.extension;
        std::filesystem::create_directories(dir);
        // A file of the user's own in the way of the second report's name: it stays, and that report
        // goes to the next free name, which the box names.
        const std::string taken = ReportFile(dir, m_reportIds[1], format.extension);
        ASSERT_TRUE(test_files::WriteAll(taken, "the user's own"));
        std::string expected = "Operation Successfully Completed\n";
        for (uint32_t id : m_reportIds)
            expected += "\nReport " + std::to_string(id) + ": " +
                        ReportFile(dir, id, format.extension, id == m_reportIds[1]);
        SelectAll();
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(dir));
        QAction action(nullptr);
        action.setData(format.code);
        ASSERT_EQ(m_dialog->ExportReports(&action), 1) << format.extension;
        ASSERT_EQ(prompts.GetAsked().size(), 1u) << format.extension;
        EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(), expected) << format.extension;
        EXPECT_EQ(test_files::ReadAll(taken), "the user's own") << format.extension;
        for (uint32_t id : m_reportIds) {
            const std::string file = ReportFile(dir, id, format.extension, id == m_reportIds[1]);
            ASSERT_TRUE(std::filesystem::exists(file)) << file;
            format.check(file, test_files::ReadAll(file));
        }
    }
    // The native files load through the report reader with every file found.
    QStringList natives;
    for (uint32_t id : m_reportIds) {
        const std::string file = ReportFile(out.Path() + "/qvr", id, "qvr", id == m_reportIds[1]);
        ZOT_SearchReport report(&m_config, &m_user, &m_params);
        uint32_t error = 0;
        ASSERT_EQ(report.Load(file.c_str(), nullptr, &error), 1) << file << " error " << error;
        EXPECT_EQ(report.GetResultCount(), kFound.size()) << file;
        EXPECT_EQ(ReportBaseNames(report), std::set<std::string>(kFound.begin(), kFound.end())) << file;
        natives << QString::fromStdString(file);
    }
    // Importing them again, with a file that is no report among them: the server answers each report as the
    // one it stores, and one box tells that and the file not imported, never that all went well; the index
    // keeps its three.
    const std::string damaged = out.Path() + "/damaged.qvr";
    ASSERT_TRUE(test_files::WriteAll(damaged, "not a report"));
    m_dialog->SetImportChooser([&] { return natives + QStringList{QString::fromStdString(damaged)}; });
    cln_test::LogCapture log;
    GuiPromptScript prompts;
    m_dialog->ImportReports();
    std::string told = "1 of 4 files were not imported.\n\n0 reports imported, 3 already stored, 1 not imported.\n";
    for (int k = 0; k < natives.size(); ++k)
        told += "\nAlready stored as report " + std::to_string(m_reportIds[k]) + ": " + natives[k].toStdString();
    told += "\nNot imported: " + damaged + ": not a report file";
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text.toStdString(), told);
    EXPECT_EQ(log.Count("ImportReports"), 0u);
    EXPECT_EQ(ServerReportCount(), 3u);
    EXPECT_EQ(Rows()->topLevelItemCount(), 3);
}

// A report the server no longer holds comes back from its exported file, once (the server once handed
// out an upload name of its own store and then refused to import a store file).
TEST_F(SearchReportsDlgE2e, ImportBringsBackADeletedReportOnce) {
    TempDir out;
    Rows()->clearSelection();
    Rows()->setCurrentItem(Rows()->topLevelItem(2));
    Rows()->topLevelItem(2)->setSelected(true);
    {
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(out.Path()));
        QAction native(nullptr);
        native.setData(3u);
        ASSERT_EQ(m_dialog->ExportReports(&native), 1);
    }
    const std::string file = ReportFile(out.Path(), m_reportIds[2], "qvr");
    {
        GuiPromptScript prompts;
        prompts.Answer(ZOT_PROMPT_YES);
        m_dialog->DeleteAllReports();
        ASSERT_EQ(ServerReportCount(), 2u);
    }
    m_dialog->SetImportChooser([&] { return QStringList{QString::fromStdString(file)}; });
    std::string told[2];
    for (int round = 0; round < 2; ++round) {
        GuiPromptScript prompts;
        m_dialog->ImportReports();
        EXPECT_EQ(ServerReportCount(), 3u) << "import " << round << "\n" << m_server.Output();
        EXPECT_EQ(Rows()->topLevelItemCount(), 3) << "import " << round;
        ASSERT_EQ(prompts.GetAsked().size(), 1u) << "import " << round;
        told[round] = prompts.GetAsked()[0].text.toStdString();
    }
    const std::string imported = "1 report imported, 0 already stored.\n\nImported as report ";
    const std::string stored = "0 reports imported, 1 already stored.\n\nAlready stored as report ";
    EXPECT_NE(told[0].find(imported), std::string::npos) << told[0];
    EXPECT_NE(told[1].find(stored), std::string::npos) << told[1];
    // The second import names the report the first one stored.
    const std::string id = told[0].substr(told[0].find(imported) + imported.size());
    EXPECT_EQ(told[1].substr(told[1].find(stored) + stored.size()), id);
}

// An open browser whose server was restarted (its process started again, or the server restarted itself
// on request): Refresh opens its connection again and logs in, as the windows that own it do, and reads
// the index of the server that runs now, at the first press and every one after.
TEST_F(SearchReportsDlgE2e, RefreshAfterAServerRestartConnectsAgain) {
    // The browser's own connection, its calls run as the windows run them.
    std::unique_ptr<ZOT_SearchInterface> connection =
        m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
    ASSERT_TRUE(connection);
    connection->SetCallRunner(ZOT_ClnCallRunner::Get());
    ZOT_ClnReportsGui::Login login{"127.0.0.1", m_server.GetPort(), QEL_DEFAULT_LOGIN_USER, m_password};
    uint32_t userId = 0, permissions = 0;
    m_dialog = std::make_unique<ZOT_SearchReportsDlg>(nullptr, &m_config, &m_user, &m_profile, &m_params,
                                                      "trovsr", connection.get(), "127.0.0.1");
    m_dialog->SetReconnect(
        [&] { return ZOT_ClnReportsGui::Reopen(connection.get(), login, &userId, &permissions); });
    ASSERT_EQ(m_dialog->FillDialog(), 1);
    m_dialog->show();
    struct Road {
        const char* what;
        bool onRequest;
    };
    size_t starts = 1;
    int rows = 3;
    for (const Road& road : {Road{"process started again", false}, Road{"restart on request", true}}) {
        SCOPED_TRACE(road.what);
        if (road.onRequest) {
            auto admin = m_server.Login(QEL_DEFAULT_LOGIN_USER, m_password.c_str());
            ASSERT_TRUE(admin);
            ASSERT_EQ(admin->RestartServer(), 1);
            ASSERT_EQ(m_server.WaitRestarted(++starts), 1);
        } else {
            ASSERT_EQ(m_server.Terminate(), 0);
            ASSERT_EQ(m_server.Start(), 1);
        }
        // The same installation again, on the port it got now; one report fewer, which the view shows.
        login.port = m_server.GetPort();
        std::unique_ptr<ZOT_SearchInterface> admin;
        std::string why;
        ASSERT_TRUE(test_wait::WaitFor([&] {
            admin = m_server.TryLogin(QEL_DEFAULT_LOGIN_USER, m_password.c_str(), &why);
            return admin != nullptr;
        })) << why;
        ASSERT_EQ(admin->DeleteReport(0, m_reportIds[3 - rows]), 1);
        --rows;
        cln_test::LogCapture log;
        GuiPromptScript prompts;
        for (int press = 0; press < 2; ++press) {
            m_dialog->RefreshView();
            EXPECT_EQ(log.Count("cannot get report index"), 0u) << "press " << press;
            EXPECT_EQ(Rows()->topLevelItemCount(), rows) << "press " << press;
        }
        EXPECT_TRUE(prompts.GetAsked().empty());
    }
}

TEST_F(SearchReportsDlgE2e, ArchivesTheOldReportsAndSummarisesInEveryFormat) {
    TempDir out;
    // A file of the user's own (0644, as users make them) in the way of the first report's name.
    const std::string taken = ReportFile(out.Path(), m_reportIds[0], "qvr");
    ASSERT_TRUE(test_files::WriteAll(taken, "the user's own"));
    ASSERT_EQ(chmod(taken.c_str(), 0644), 0);
    {
        SelectAll();
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(out.Path()));
        prompts.Answer(ZOT_PROMPT_YES);
        m_dialog->ArchiveOldReports();
        ASSERT_EQ(prompts.GetAsked().size(), 2u);
        EXPECT_EQ(prompts.GetAsked()[0].text,
                  "Are you sure you want to archive 2 old reports?\n\n"
                  "A report is old when a newer report of the same search command is stored; the newest "
                  "report of each command is kept.");
        // Where each went is said; the taken name was not replaced.
        EXPECT_EQ(prompts.GetAsked()[1].text.toStdString(),
                  "Operation Successfully Completed\n\nReport " + std::to_string(m_reportIds[0]) + ": " +
                      ReportFile(out.Path(), m_reportIds[0], "qvr", true) + "\nReport " +
                      std::to_string(m_reportIds[1]) + ": " + ReportFile(out.Path(), m_reportIds[1], "qvr"));
    }
    EXPECT_EQ(test_files::ReadAll(taken), "the user's own");
    struct stat st {};
    ASSERT_EQ(stat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_TRUE(std::filesystem::remove(taken));
    // The two older runs went to the folder; the newest stays indexed.
    std::vector<std::string> archived;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out.Path()))
        if (entry.is_regular_file() && entry.file_size() > 0) archived.push_back(entry.path().string());
    EXPECT_GE(archived.size(), 2u);
    for (size_t k = 0; k + 1 < m_reportIds.size(); ++k) {
        bool named = false;
        char stem[64];
        snprintf(stem, sizeof(stem), "%.6lu", static_cast<unsigned long>(m_reportIds[k]));
        for (const std::string& file : archived)
            named = named || file.find(stem) != std::string::npos;
        EXPECT_TRUE(named) << "no archive file for report " << m_reportIds[k];
    }
    EXPECT_EQ(ServerReportCount(), 1u);
    ASSERT_EQ(Rows()->topLevelItemCount(), 1);
    EXPECT_EQ(Rows()->topLevelItem(0)->data(0, Qt::UserRole).toUInt(), m_reportIds.back());

    struct Summary {
        uint32_t code;
        const char* extension;
        Checker check;
    };
    const Summary summaries[] = {
        {0, "html", NonEmpty}, {1, "txt", NonEmpty}, {2, "csv", NonEmpty},  {5, "xml", nullptr},
        {6, "pdf", nullptr},   {9, "xlsx", nullptr}, {14, "json", nullptr},
    };
    for (const Summary& summary : summaries) {
        const std::string file = out.Path() + "/summary." + summary.extension;
        SelectAll();
        GuiPromptScript prompts;
        prompts.Choose(QString::fromStdString(file));
        WhenModal([](QWidget* options) { Press(options, "ok"); });
        ASSERT_EQ(m_dialog->SaveSummaryReport(summary.code), 1) << summary.extension;
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        const std::string text = test_files::ReadAll(file);
        EXPECT_FALSE(text.empty()) << file;
        const std::string ext = summary.extension;
        if (ext == "json") {
            QJsonParseError error{};
            QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << file;
        } else if (ext == "xml") {
            QXmlStreamReader reader(QByteArray::fromStdString(text));
            while (!reader.atEnd())
                reader.readNext();
            EXPECT_FALSE(reader.hasError()) << file << ": " << reader.errorString().toStdString();
        } else if (ext == "pdf") {
            EXPECT_FALSE(Output("pdftotext -q " + Quoted(file) + " - 2>/dev/null").empty()) << file;
        } else if (ext == "xlsx") {
            EXPECT_NE(Output("unzip -l " + Quoted(file) + " 2>&1").find("xl/worksheets/sheet1.xml"),
                      std::string::npos)
                << file;
        }
        // The summary names the command it covers.
        if (ext == "html" || ext == "txt" || ext == "csv" || ext == "json" || ext == "xml") {
            EXPECT_NE(text.find("E2E Reports"), std::string::npos) << file;
        }
        if (summary.check) summary.check(file, text);
    }
}

} // namespace search_reports_dlg_e2e_test

namespace search_reports_dlg_e2e_test {

// The client program, built beside the server.
std::string ClientProgram() {
    return (std::filesystem::path(test_paths::kProgram).parent_path() / "trovsrc").string();
}

// Runs a command on an X server of its own, whose display no other run can take.
std::string PrivateXServer() {
    return Quoted(std::string(test_paths::kSourceDir) + "/tests/common/xvfb-private");
}

// Runs the client in reports mode under a private X server (the password on its standard input from
// passwordFile), waits for a window whose name holds "File Search Reports @" (up to the shared patience),
// then sends SIGTERM. Prints "WINDOW <line>" for a window found, "STILL-RUNNING" when the program
// outlived the patience after the signal, and "EXIT <status>" last.
std::string RunReportsMode(uint16_t port, const std::string& passwordFile) {
    // The shell waits in steps of a tenth of a second.
    const std::string patienceTenths = std::to_string(test_wait::kPatience.count() / 100);
    const std::string script = "exec 3<&0; \"$0\" -reports_mode -host 127.0.0.1 -port " +
                               std::to_string(port) + " -user " + QEL_DEFAULT_LOGIN_USER +
                               " <&3 >/dev/null 2>&1 & pid=$!; i=0; while [ $i -lt " + patienceTenths +
                               " ]; do"
                               " w=$(xwininfo -root -tree 2>/dev/null | grep 'File Search Reports @');"
                               " if [ -n \"$w\" ]; then echo \"WINDOW $w\"; break; fi;"
                               " kill -0 $pid 2>/dev/null || break; sleep 0.1; i=$((i+1)); done;"
                               " kill -TERM $pid 2>/dev/null; j=0;"
                               " while kill -0 $pid 2>/dev/null && [ $j -lt " +
                               patienceTenths +
                               " ]; do sleep 0.1; j=$((j+1)); done;"
                               " if kill -0 $pid 2>/dev/null; then echo STILL-RUNNING; kill -KILL $pid; fi;"
                               " wait $pid; echo \"EXIT $?\"";
    return Output("env -u QT_QPA_PLATFORM " + PrivateXServer() + " sh -c " + Quoted(script) + " " +
                  Quoted(ClientProgram()) + " < " + Quoted(passwordFile) + " 2>&1");
}

bool HasXvfb() {
    return system("command -v Xvfb >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1") == 0;
}

TEST(SearchReportsModeE2e, ShowsTheReportsWindowUntilTerminated) {
    if (!HasXvfb()) GTEST_SKIP() << "Xvfb or xwininfo is missing";
    ServerProcess server{test_paths::kProgram};
    ASSERT_EQ(server.Start(), 1);
    TempDir dir;
    const std::string passwordFile = dir.Path() + "/password";
    std::ofstream(passwordFile) << server.FirstStartPassword() << "\n";
    const std::string output = RunReportsMode(server.GetPort(), passwordFile);
    EXPECT_NE(output.find("WINDOW "), std::string::npos) << "no reports window appeared:\n" << output;
    // The title names the server by its own host name; the server runs on this machine.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    EXPECT_NE(output.find("\"File Search Reports @ " + std::string(host) + "\""), std::string::npos)
        << output;
    EXPECT_EQ(output.find("STILL-RUNNING"), std::string::npos) << output;
    // Ended by the signal (128 + SIGTERM) once asked, not before.
    EXPECT_NE(output.find("EXIT 143\n"), std::string::npos) << output;
}

// Under a real X server too: the box that says why is drawn (the picture mode answers it) and the
// viewer ends by itself with its status 0 (killed after the shared patience otherwise).
TEST(SearchReportsModeE2e, AClosedPortShowsItsBoxAndEnds) {
    if (!HasXvfb()) GTEST_SKIP() << "Xvfb or xwininfo is missing";
    TempDir dir;
    const std::string passwordFile = dir.Path() + "/password";
    std::ofstream(passwordFile) << "any password\n";
    // A port held bound where nothing listens.
    const ClosedPort closed;
    const uint16_t port = closed.Port();
    const std::string shot = dir.Path() + "/box.png";
    const std::string command = "env -u QT_QPA_PLATFORM timeout -s KILL " +
                                std::to_string(test_wait::kPatience.count() / 1000) + " " + PrivateXServer() +
                                " " + Quoted(ClientProgram()) + " -reports_mode -host 127.0.0.1 -port " +
                                std::to_string(port) + " -user " + QEL_DEFAULT_LOGIN_USER + " -screenshot " +
                                Quoted(shot) + " < " + Quoted(passwordFile) + " 2>&1; echo \"EXIT $?\"";
    const std::string output = Output(command);
    EXPECT_NE(output.find("EXIT 0\n"), std::string::npos)
        << output << "(137: still running after the patience)";
    EXPECT_NE(output.find("Cannot connect to Trovix Server @ 127.0.0.1:"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << output;
}

} // namespace search_reports_dlg_e2e_test
