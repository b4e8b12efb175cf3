// The worker steps of ZOT_SearchActionsCtrl: report files, e-mail, database export, custom commands.
#include "libkor/containers/ZOT_StringList.h"
#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/mail/ZOT_SmtpClient.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libkor/system/ZOT_Process.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/export/QEL_ExportRows.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/actions/ZOT_ActionOutputPath.h"
#include "libtrov/actions/ZOT_PendingExports.h"
#include "libtrov/actions/ZOT_SearchActionStep.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// How long a stopped command gets to end after SIGTERM before SIGKILL.
constexpr uint32_t kCommandGraceMs = 2000;

} // namespace

bool ZOT_SearchActionsCtrl::WaitForReporter(ZOT_SearchReporter* reporter, uint32_t pollMs, bool honourStop) {
    while (reporter->GetProcessStatus() == ZOT_STATUS_RUNNING) {
        if (honourStop && IsStopRequested()) {
            // The job is asked to stop and joined: nothing of it runs after the step returns.
            reporter->StopAll();
            return false;
        }
        reporter->Wait(pollMs);
    }
    return true;
}

int ZOT_SearchActionsCtrl::DoSaveReport(ZOT_SearchActionResult* result) {
    const std::string root = GetOutputRoot();
    ZOT_ActionOutputPath target;
    uint32_t error = 0;
    if (!target.Open(root.c_str(), result->GetReportFile(), &error, result->IsReportFileNew())) {
        const char* why = error == EACCES  ? "not below the output root"
                          : error == ELOOP ? "a link on its way"
                                           : strerror(static_cast<int>(error));
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::DoSaveReport: report file refused (%s) - %s", why,
                   result->GetReportFile());
        result->SetReportStatusDescription(
            (std::string("report file refused (") + why + ") - " + result->GetReportFile()).c_str());
        return 0;
    }
    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetCompress(0);
    reporter.SetFilterActive(0);
    reporter.SetMaxResult(result->GetMaxResult());
    // Each failure names the file and why, for the run's errors (the writer's own text names the
    // pinned path, which means nothing to the user).
    auto notWritten = [&](const std::string& why) {
        result->SetReportStatusDescription(
            ("report file not written (" + why + ") - " + result->GetReportFile()).c_str());
        return 0;
    };
    // A name made here is a new file: written whole in a private folder inside the pinned one, then
    // named by link, so that two runs of one second (or a file put there meanwhile) never lose a report;
    // the next free name gets a number. A file the user named is replaced, never through a link.
    const std::string pinned = target.GetPinnedPath();
    const size_t slash = pinned.rfind('/');
    const std::string name = pinned.substr(slash + 1);
    ZOT_DropFolder drop;
    if (result->IsReportFileNew() && !drop.Open(pinned.substr(0, slash).c_str()))
        return notWritten(drop.DescribeOpenError(errno));
    const std::string path = drop.IsOpen() ? drop.GetStagePath(name.c_str()) : pinned;
    if (!reporter.StartExport(result->GetReport(), result->GetReportFormat(), QEL_REPORT_FULL, path.c_str()))
        return notWritten("the report could not be exported");
    if (!WaitForReporter(&reporter, 200, true)) return notWritten("stopped");
    if (reporter.GetProcessStatus() != ZOT_STATUS_FINISHED) {
        const std::string why = ZOT_SearchReporter::GetErrorText(reporter.GetStatusCode());
        ZOT_REPORT(5,
                   "ZOT_SearchActionsCtrl::DoSaveReport: cannot save report file: %s (ERR:%" PRIu32 ") - %s",
                   why.c_str(), reporter.GetStatusCode(), result->GetReportFile());
        return notWritten(why);
    }
    if (!drop.IsOpen()) return 1;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string placed;
    const uint32_t code = drop.Place(
        name.c_str(), [&](uint32_t k) { return k == 0 ? name : stem + "-" + std::to_string(k + 1) + extension; },
        10000, &placed);
    if (code != 0) return notWritten(code == EEXIST ? "no free name" : ZOT_GetErrorText(code));
    // The name it got, where it differs: what the run's outcome and the report's e-mail name.
    if (const std::string given = result->GetReportFile(); given.rfind('/') != std::string::npos) {
        const std::string got = placed.substr(placed.rfind('/') + 1);
        if (got != name) result->SetReportFile((given.substr(0, given.rfind('/') + 1) + got).c_str());
    }
    return 1;
}

int ZOT_SearchActionsCtrl::SendMail(ZOT_SearchActionResult* result, const ZOT_StringList* lines,
                                    const char* fileName, const char* note) {
    QEL_ConfigUser* user = m_userConfig;
    if (!user) {
        ZOT_REPORT(5, "Unable to connect to the specified SMTP server.");
        return 0;
    }
    ZOT_SmtpClient client;
    client.SetStopFlag(&m_mailStop);
    if (!client.Connect(user->GetEmailServer(), user->GetEmailServerPort(), user->GetEmailAccount(),
                        user->GetEmailPassword(), user->GetEmailLogin(), user->GetEmailSecureConnect(),
                        user->GetEmailConnectMode())) {
        result->SetReportStatusDescription(
            ("Unable to connect to the specified SMTP server: " + client.GetLastErrorText()).c_str());
        ZOT_REPORT(5, "Unable to connect to the specified SMTP server.");
        ZOT_REPORT(5, "Please, open the options dialog and verify e-mail account settings.");
        return 0;
    }
    const int sent =
        fileName
            ? client.SendMessageFile(user->GetEmailAddress(), result->GetEmailAddress(),
                                     result->GetEmailSubject(), fileName, result->GetReportFormat(), nullptr,
                                     note)
            : client.SendMessageA(user->GetEmailAddress(), result->GetEmailAddress(),
                                  result->GetEmailSubject(), lines, result->GetReportFormat(), nullptr);
    if (!sent) {
        result->SetReportStatusDescription((std::string("Unable to send e-mail notification to - ") +
                                            result->GetEmailAddress() + ": " + client.GetLastErrorText())
                                               .c_str());
        ZOT_REPORT(5, "Unable to send e-mail notification to - %s", result->GetEmailAddress());
        ZOT_REPORT(5, "Please, open the options dialog and verify e-mail account settings.");
        return 0;
    }
    return 1;
}

int ZOT_SearchActionsCtrl::DoSendNotification(ZOT_SearchActionResult* result) {
    ZOT_StringList lines;
    {
        ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
        reporter.SetCompress(0);
        reporter.SetMaxResult(result->GetMaxResult());
        // The mail's cap must not pass for the whole report.
        reporter.SetSayLimit(1);
        if (!reporter.StartExport(result->GetReport(), result->GetReportFormat(), QEL_REPORT_FULL, &lines) ||
            !WaitForReporter(&reporter, 200, true) || reporter.GetProcessStatus() != ZOT_STATUS_FINISHED) {
            result->SetReportStatusDescription("Cannot export the report for the e-mail");
            return 0;
        }
    }
    return SendMail(result, &lines, nullptr);
}

int ZOT_SearchActionsCtrl::DoSendNotificationFile(ZOT_SearchActionResult* result) {
    char tempDir[4096];
    if (!ZOT_GetTempDir(tempDir, sizeof(tempDir), 1)) {
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::DoSendNotificationFile: cannot get temporary directory");
        return 0;
    }
    const char* extension = ZOT_GetAttachmentExtension(result->GetReportFormat());
    if (!extension) {
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::DoSendNotificationFile: unsupported report format - %" PRIu32,
                   result->GetReportFormat());
        return 0;
    }
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    ZOT_GetCurrentDate(&date);
    ZOT_GetCurrentTime(&time);
    // The private temporary folder (0700) is ours alone, so a name from the clock cannot be taken over.
    char fileName[4096 + 512];
    snprintf(fileName, sizeof(fileName),
             "%s/%s_report_%.4" PRIu32 "%.2" PRIu32 "%.2" PRIu32 "_%.2" PRIu32 "%.2" PRIu32 "%.2" PRIu32
             ".%s",
             tempDir, m_config ? m_config->GetReportFilePrefix() : "trovix", date.year, date.month, date.day,
             time.hour, time.minute, time.second, extension);

    {
        ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
        reporter.SetCompress(0);
        reporter.SetFilterActive(0);
        reporter.SetMaxResult(result->GetMaxResult());
        reporter.SetSayLimit(1);
        if (!reporter.StartExport(result->GetReport(), result->GetReportFormat(), QEL_REPORT_FULL,
                                  fileName)) {
            result->SetReportStatusDescription("Cannot export the report for the e-mail");
            return 0;
        }
        if (!WaitForReporter(&reporter, 200, true) || reporter.GetProcessStatus() != ZOT_STATUS_FINISHED) {
            result->SetReportStatusDescription("Cannot export the report for the e-mail");
            ZOT_DeleteFileEx(fileName, 0xFFFFFFFF, nullptr);
            return 0;
        }
    }
    // The attachment says it is cut among its facts; the body says it before anyone opens it.
    std::string note;
    const uint32_t all = QEL_ExportRows::CountRows(result->GetReport(), 0);
    if (result->GetMaxResult() && all > result->GetMaxResult())
        note = "The report lists " + QEL_ExportRows::DescribeLimit(result->GetMaxResult(), all) + ".";
    const int sent = SendMail(result, nullptr, fileName, note.c_str());
    ZOT_DeleteFileEx(fileName, 0xFFFFFFFF, nullptr);
    return sent;
}

int ZOT_SearchActionsCtrl::DoExportToDatabase(ZOT_SearchActionResult* result) {
    bool cut = false;
    const int ok = DoStoreInDatabase(result, &cut);
    // An export that ended, whether or not it stored the report, is not done again: a failure is the
    // run's error. One a stop cut short keeps its mark for the next start.
    if (m_pendingExports && result->GetReport() && !cut &&
        !m_pendingExports->Remove(*result->GetReport(), nullptr, !ok) && !ok) {
        // The file keeps the mark (its failure is logged), and so does the list, so that no later write
        // (the stop's included) drops it: the next start does the export, as the run's outcome says. First,
        // so that the driver's words never cut it off.
        const std::string said = result->GetReportStatusDescription();
        result->SetReportStatusDescription(
            ("the next start tries it again (its mark cannot be removed): " + said).c_str());
    }
    return ok;
}

int ZOT_SearchActionsCtrl::DoStoreInDatabase(ZOT_SearchActionResult* result, bool* cut) {
    QEL_ConfigUser* user = m_userConfig;
    if (!user || !user->GetEnableOdbc()) {
        ZOT_REPORT(5, "ODBC Interface is disabled.");
        result->SetReportStatusDescription("ODBC Interface is disabled");
        return 0;
    }
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    char reason[1024] = {};
    if (!manager.Connect(user->GetOdbcDataSource(), user->GetOdbcUser(), user->GetOdbcPassword(), reason,
                         sizeof(reason))) {
        ZOT_REPORT(5, "Unable to connect to the specified ODBC data source.");
        // The driver's own words: only they say what is wrong with the source.
        result->SetReportStatusDescription(("Unable to connect to the specified ODBC data source " +
                                            std::string(user->GetOdbcDataSource()) + ": " +
                                            (reason[0] ? reason : "the connection failed"))
                                               .c_str());
        return 0;
    }
    ZOT_SearchReport* report = result->GetReport();
    uint32_t existing = 0xFFFFFFFF;
    // Date, time and host alone would take a report of another search begun in the same second for
    // this one, and this one would never be stored.
    if (manager.IsReportStored(report, &existing)) return 1;

    ZOT_SearchReporter reporter(m_config, m_userConfig, m_params);
    reporter.SetCompress(0);
    reporter.SetMaxResult(result->GetMaxResult());
    // A stop request is passed on to the store job; its transaction leaves either the whole report or
    // nothing, and a report that did get stored counts as stored.
    int stored = reporter.StartProcess(&manager, report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE);
    if (stored) {
        const bool stopped = !WaitForReporter(&reporter, 100, true);
        stored = reporter.GetProcessStatus() == ZOT_STATUS_FINISHED;
        *cut = stopped && !stored;
    }
    if (!stored) {
        // The manager's reason (a bound, the row) where it gave one, else the driver's words.
        const std::string& driver =
            manager.GetFailureText().empty() ? manager.GetLastErrorText() : manager.GetFailureText();
        result->SetReportStatusDescription(
            (std::string("Cannot store the report in the database") + (driver.empty() ? "" : ": " + driver))
                .c_str());
        return 0;
    }
    if (m_autoTestMode.load()) manager.DeleteReport(reporter.GetReportId());
    result->SetReportId(reporter.GetReportId());
    return 1;
}

int ZOT_SearchActionsCtrl::DoExecuteCommand(const char* commandLine, ZOT_SearchActionResult* result) {
    // Saved before quotes were checked, or written by hand: refused, never run with the wrong words.
    const std::string unpaired = ZOT_FindUnpairedQuote(commandLine ? commandLine : "");
    if (!unpaired.empty()) {
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::DoExecuteCommand: Cannot execute custom command: %s - %s",
                   unpaired.c_str(), commandLine);
        result->SetReportStatusDescription(("Cannot execute custom command: " + unpaired).c_str());
        return 0;
    }
    ZOT_Process process;
    uint32_t error = 0;
    // Split into an argument vector and started without a shell, in a process group of its own so that
    // a stop ends what the command started too.
    if (!process.IsValid() || !process.Start(commandLine, ZOT_PROCESS_NEW_GROUP, nullptr, &error)) {
        ZOT_REPORT(5,
                   "ZOT_SearchActionsCtrl::DoExecuteCommand: Cannot execute custom command: %s (ERR:%" PRIu32
                   ") - %s",
                   ZOT_GetErrorText(static_cast<uint32_t>(error)).c_str(), error, commandLine);
        result->SetReportStatusDescription(
            ("Cannot execute custom command: " + ZOT_GetErrorText(static_cast<uint32_t>(error))).c_str());
        return 0;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_commandTimeLimitMs.load());
    int ended = 0;
    const char* cut = nullptr;
    while (!ended) {
        if (IsStopRequested()) {
            cut = "stopped";
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            cut = "time limit reached";
            break;
        }
        ended = process.Wait(40, 100) == 1;
    }
    char text[260];
    if (cut) {
        // A stopped command is ended and reaped, never left behind, and so is every process of its group:
        // what outlives the grace period (or ignores the request) is killed.
        process.Terminate(nullptr);
        process.Wait(40, kCommandGraceMs);
        process.Kill(nullptr);
        process.Wait(40, 0xFFFFFFFF);
        snprintf(text, sizeof(text), "Custom command %s", cut);
        result->SetReportStatusDescription(text);
        ZOT_REPORT(5, "ZOT_SearchActionsCtrl::DoExecuteCommand: custom command %s - %s", cut, commandLine);
        return 0;
    }
    uint32_t code = 0;
    process.GetExitCode(&code);
    snprintf(text, sizeof(text), "Exit code %" PRIu32, code);
    result->SetReportStatusDescription(text);
    if (code != 0) {
        ZOT_REPORT(
            5, "ZOT_SearchActionsCtrl::DoExecuteCommand: custom command failed (exit code %" PRIu32 ") - %s",
            code, commandLine);
        return 0;
    }
    return 1;
}
