// ZOT_SearchAgent's operations on results and reports: a command's results, process log and report, the
// report index, stored reports, their files, uploads and deletions.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_ReplyNotes.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// One minute, given to a task to answer a request for its results or its process log.
constexpr uint32_t kResultsWaitMs = 60000;
// pStatus of AddReportObj and ImportReport when the store holds the same report already.
constexpr uint32_t kReportExists = 100145;

// A report file name into a client's 260-byte text; 0 when it does not fit.
int ReportFileName(ZOT_SearchReportManager* reports, uint32_t reportId, char* out) {
    // Far larger than the client's text, so that a long path is built whole and then refused, not
    // cut to a name that belongs to no file.
    char path[4096] = "";
    if (!reports->BuildReportFileName(reportId, path, sizeof(path))) return 0;
    const size_t length = strlen(path);
    // The terminator needs a byte as well: of 260 bytes, a path of 259 characters fits and one of
    // 260 does not. Nothing has been written to out at this point.
    if (length >= ZOT_SEARCH_TEXT_CAPACITY) return 0;
    memcpy(out, path, length + 1);
    return 1;
}

} // namespace

// Asks the command's last task for its results, so the command must have a task, and that task
// must be in a status that serves them. GetOwnRunTask fills in the state these checks go by, and
// RunTaskRequest then has the task write into the object.
int ZOT_SearchAgent::GetCommandResultsObj(uint32_t inCommandId, ZOT_ConfigObj** outResultsObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandResultsObj)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetOwnRunTask(inCommandId, &state)) {
        ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    if (!state.hasTask) {
        ZOT_REPORT(5, "%s - command is not active", state.name);
        return 0;
    }
    if (!ZOT_SearchTask::IsServedStatus(state.taskStatus)) {
        ZOT_REPORT(5, "%s - command is not ready", state.name);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("Results"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandResultsObj: Cannot allocate results config object");
        return 0;
    }
    tagZOT_AGENT_REQUEST request;
    // The request borrows the object; the unique_ptr goes on owning it and frees it if the request
    // fails.
    request.output = object.get();
    const int result = RunTaskRequest(ZOT_TASK_CMD_RESULTS, state.lastTaskId, kResultsWaitMs, &request);
    // The value -1 and the other results besides 1 differ in what is reported; the client gets 0
    // for both.
    if (result == -1) {
        ZOT_REPORT(5, "Cannot get results for command - %s", state.name);
        return 0;
    }
    if (result != 1) {
        ZOT_REPORT(5, "Cannot get report for command - %s", state.name);
        return 0;
    }
    *outResultsObj = object.release();
    return 1;
}

// Is less strict than GetCommandResultsObj: a command with no task, or with one still active, is
// answered with 1 and the ProcessLog object as it was created, with no entries put in. A client
// cannot take that answer as proof that the command ran without errors.
int ZOT_SearchAgent::GetCommandErrorsObj(uint32_t inCommandId, ZOT_ConfigObj** outErrorsObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandErrorsObj)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetOwnRunTask(inCommandId, &state)) {
        ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("ProcessLog"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandErrorsObj: Cannot allocate process log config object");
        return 0;
    }
    // An active task's log is still being written: it is given once the task has ended.
    if (state.hasTask && !ZOT_SearchTask::IsActiveStatus(state.taskStatus)) {
        tagZOT_AGENT_REQUEST request;
        request.output = object.get();
        // Asks for the log in the way GetCommandResultsObj asks for results, with the same wait
        // and the same meaning of -1 and 1.
        const int result =
            RunTaskRequest(ZOT_TASK_CMD_PROCESS_LOG, state.lastTaskId, kResultsWaitMs, &request);
        if (result == -1) {
            ZOT_REPORT(5, "ZOT_SearchAgent::GetCommandErrorsObj: Cannot get task data");
            return 0;
        }
        if (result != 1) {
            ZOT_REPORT(5, "Cannot get error log for command - %s", state.name);
            return 0;
        }
    }
    *outErrorsObj = object.release();
    return 1;
}

// Goes by the id of the command's last report and reads it from the store, so it needs no task,
// unlike GetCommandResultsObj. The report is loaded first, and the output object is made once
// there is something to write.
int ZOT_SearchAgent::GetCommandReportObj(uint32_t inCommandId, ZOT_ConfigObj** outReportObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCommandReportObj)) return 0;
    tagZOT_AGENT_COMMAND_TASK state;
    if (!GetOwnRunTask(inCommandId, &state)) {
        ZOT_REPORT(5, "Invalid command ID - %" PRIu32, inCommandId);
        return 0;
    }
    // This value stands for no report. Real ids end one below it, at 4294967294.
    if (state.lastReportId == 0xFFFFFFFF) {
        ZOT_REPORT(5, "No reports for command - %s", state.name);
        return 0;
    }
    // The shared pointer keeps the report alive while it is written out, whatever other connections
    // load into the store's cache meanwhile.
    ZOT_SearchReportManager::ReportPtr report;
    uint32_t error = 0;
    // A call that succeeds but leaves the pointer empty counts as a failure too, since the report
    // is used through it below.
    if (!m_controller->GetReportManager()->GetReport(ZOT_REPORTS_MODE_FILES, state.lastReportId, &report,
                                                     &error) ||
        !report) {
        ZOT_REPORT(5, "%s", ZOT_SearchReportManager::GetAccessFailureText(state.lastReportId, error).c_str());
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("SizeReport"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportObj: Cannot allocate report config object");
        return 0;
    }
    // Under the report's lock: web pages mark the shared report's results as they filter.
    if (!m_controller->GetReportManager()->WithReport(state.lastReportId,
                                                      [&] { return report->Save(object.get(), nullptr); })) {
        ZOT_REPORT(5, "Cannot serialize report - %" PRIu32, state.lastReportId);
        return 0;
    }
    *outReportObj = object.release();
    return 1;
}

// Sends the report index of one mode with its change counter. Rows that cannot be listed do not
// fail the call: they are told to the client in a note beside the answer.
int ZOT_SearchAgent::GetReportIndexObj(uint32_t inReportsMode, uint32_t* outReportsStatus,
                                       ZOT_ConfigObj** outReportIndexObj) {
    if (!Gate(ZOT_SEARCH_OP_GetReportIndexObj)) return 0;
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("ReportIndex"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportIndexObj: cannot create report index config object");
        return 0;
    }
    uint32_t status = 0;
    std::vector<std::string> leftOut;
    // Counter, list and left-out rows are taken within one WithIndex call, so that the status
    // returned belongs to the list returned. They go into locals first, and the caller's outputs
    // are set at the end.
    const int ok = m_controller->GetReportManager()->WithIndex([&](ZOT_SearchReportIndex& index) {
        status = index.GetChangeCounter();
        const int serialized = index.Serialize(inReportsMode, object.get());
        if (inReportsMode == ZOT_REPORTS_MODE_DATABASE) leftOut = index.GetSqlLeftOut();
        return serialized;
    });
    if (!ok) {
        // Starts at 1 so that a failure in a mode other than the database one gets the general
        // message below. The database settings are looked at just for the database mode.
        int odbc = 1;
        std::string source;
        if (inReportsMode == ZOT_REPORTS_MODE_DATABASE) {
            // The data source is copied to a string under the owner lock, as the configuration's
            // own text may change once the lock is released.
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            odbc = m_userConfig->GetEnableOdbc() ? 1 : 0;
            source = m_userConfig->GetOdbcDataSource() ? m_userConfig->GetOdbcDataSource() : "";
        }
        // A data source that is set is not what is missing: the switch is.
        if (!odbc && source.empty())
            ZOT_REPORT(5, "The server's database export is not enabled (its ODBC data source is not set).");
        else if (!odbc)
            ZOT_REPORT(5, "The server's database export is not enabled (its ODBC data source %s is set).",
                       source.c_str());
        else
            ZOT_REPORT(5, "Cannot read the server's report index (reports mode %" PRIu32 ").", inReportsMode);
        return 0;
    }
    // Rows of the database no report id can name are not in the list: the client says so, as the web and
    // the GUI's database browser do.
    if (!leftOut.empty()) {
        // Limits the length of the note. With 12 rows left out it names ten and ends in "and 2
        // more"; with exactly ten it names them all and has no such ending.
        constexpr size_t kNamed = 10;
        // One row gives "1 row of the report database left out: its report id does not fit", while
        // three give "3 rows" and "their report id".
        std::string note = std::to_string(leftOut.size()) + " row" + (leftOut.size() == 1 ? "" : "s") +
                           " of the report database left out: " + (leftOut.size() == 1 ? "its" : "their") +
                           " report id does not fit (0 to 4294967294) -";
        // The first name follows the dash after a space, the later ones after a comma.
        for (size_t k = 0; k < leftOut.size() && k < kNamed; ++k)
            note += (k ? ", " : " ") + leftOut[k];
        if (leftOut.size() > kNamed) note += " and " + std::to_string(leftOut.size() - kNamed) + " more";
        ZOT_ReplyNotes::Add(note + "\n");
    }
    *outReportsStatus = status;
    *outReportIndexObj = object.release();
    return 1;
}

// Looks among the stored report files alone, as the mode is fixed. The info is filled into an
// object of this call's own, so it is serialized without the report's lock.
int ZOT_SearchAgent::GetReportInfoObj(uint32_t inReportId, ZOT_ConfigObj** outReportInfoObj) {
    if (!Gate(ZOT_SEARCH_OP_GetReportInfoObj)) return 0;
    ZOT_SearchReportInfo info;
    if (!m_controller->GetReportManager()->GetReportInfo(ZOT_REPORTS_MODE_FILES, inReportId, &info)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportInfoObj: cannot get report info - %" PRIu32, inReportId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("ReportInfo"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportInfoObj: cannot create report info config object");
        return 0;
    }
    if (!info.Serialize(object.get())) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportInfoObj: cannot serialize report info - %" PRIu32,
                   inReportId);
        return 0;
    }
    *outReportInfoObj = object.release();
    return 1;
}

// Loads a report from the store of the given mode, writes it out under the report's lock and then
// unloads it, so that serving a client does not leave the report in the store's cache.
int ZOT_SearchAgent::GetReportObj(uint32_t inReportsMode, uint32_t inReportId, ZOT_ConfigObj** outReportObj) {
    if (!Gate(ZOT_SEARCH_OP_GetReportObj)) return 0;
    ZOT_SearchReportManager* reports = m_controller->GetReportManager();
    // Held until the object is written: an unload or an eviction by another connection only drops the
    // store's reference.
    ZOT_SearchReportManager::ReportPtr report;
    uint32_t error = 0;
    if (!reports->GetReport(inReportsMode, inReportId, &report, &error) || !report) {
        // The client is told why: a damaged file is named as such, not as a failed call.
        if (error)
            ZOT_REPORT(5, "%s", ZOT_SearchReportManager::GetAccessFailureText(inReportId, error).c_str());
        else
            ZOT_REPORT(5, "ZOT_SearchAgent::GetReportObj: cannot load report - %" PRIu32 ":%" PRIu32,
                       inReportsMode, inReportId);
        return 0;
    }
    std::unique_ptr<ZOT_ConfigObj> object(new (std::nothrow) ZOT_ConfigObj("Report"));
    if (!object || !object->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportObj: cannot create report config object");
        return 0;
    }
    // Save runs inside the callback, and its result comes back through WithReport, so a failed
    // write ends here as well.
    if (!reports->WithReport(inReportId, [&] { return report->Save(object.get(), nullptr); })) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetReportObj: cannot serialize report - %" PRIu32 ":%" PRIu32,
                   inReportsMode, inReportId);
        return 0;
    }
    // Comes after the write. The local pointer still holds the report until this method returns.
    reports->UnloadReport(inReportsMode, inReportId);
    *outReportObj = object.release();
    return 1;
}

// The info read here is not used further: the lookup makes sure that the report exists before a
// name is built from its id.
int ZOT_SearchAgent::GetReportFileName(uint32_t inReportId, char* outReportFileName) {
    if (!Gate(ZOT_SEARCH_OP_GetReportFileName)) return 0;
    ZOT_SearchReportManager* reports = m_controller->GetReportManager();
    ZOT_SearchReportInfo info;
    if (!reports->GetReportInfo(ZOT_REPORTS_MODE_FILES, inReportId, &info) ||
        !ReportFileName(reports, inReportId, outReportFileName)) {
        // Said to the client: a report another client deleted meanwhile is named.
        ZOT_REPORT(5, "File search report %" PRIu32 " does not exist.", inReportId);
        return 0;
    }
    return 1;
}

// Has the store build the name its next report would get, takes the folder from it and puts an
// upload name in its place. ImportReport later takes the file under that name.
int ZOT_SearchAgent::GetNextReportFileName(char* outReportFileName) {
    if (!Gate(ZOT_SEARCH_OP_GetNextReportFileName)) return 0;
    ZOT_SearchReportManager* reports = m_controller->GetReportManager();
    // Reading the next id does not reserve it, so two calls may get the same one. The counter
    // below is what keeps their names apart.
    const uint32_t next =
        reports->WithIndex([](ZOT_SearchReportIndex& index) { return index.GetNextReportId(); });
    if (!ReportFileName(reports, next, outReportFileName)) return 0;
    // An upload never carries a name of the store's own files ("report_<id>.qvr"): the store refuses to
    // import those, and a search stored meanwhile would take the same name. Each name is issued once:
    // two connections that import at once never write the same file.
    static std::atomic<uint32_t> issued{0};
    // base points at the last slash, so the name starts one further on; 7 is the length of
    // "report_". A path without a slash, or with another kind of name, is answered with 0.
    const char* base = strrchr(outReportFileName, '/');
    if (!base || strncmp(base + 1, "report_", 7) != 0) return 0;
    // Copied out first, because snprintf writes over the very buffer the folder is read from.
    const std::string folder(outReportFileName, static_cast<size_t>(base - outReportFileName));
    // The id is padded to six digits and the count is not: with next id 42, the third name issued
    // by this process ends in "/upload_000042-3.qvr". The increment is atomic, so two threads
    // cannot get the same count.
    const int n = snprintf(outReportFileName, ZOT_SEARCH_TEXT_CAPACITY, "%s/upload_%.6" PRIu32 "-%" PRIu32 ".qvr",
                           folder.c_str(), next, ++issued);
    // snprintf returns the length the full text needs, so a value at or above the capacity means
    // the name was cut. That is checked anew because the upload name can be longer than the one
    // that fitted before.
    return n > 0 && n < static_cast<int>(ZOT_SEARCH_TEXT_CAPACITY) ? 1 : 0;
}

// Past the gate the answer is 1 whether or not there is a match. The caller tells by the id, which
// is 0xFFFFFFFF when no report matches, whatever the index may have left in the local one.
int ZOT_SearchAgent::IsReportExists(uint32_t inReportsMode, const char* inDate, const char* inTime,
                                    const char* inHostName, const char* inLabel, const char* inInputSignature,
                                    uint32_t* outReportId) {
    if (!Gate(ZOT_SEARCH_OP_IsReportExists)) return 0;
    uint32_t id = 0xFFFFFFFF;
    const int found = m_controller->GetReportManager()->WithIndex([&](ZOT_SearchReportIndex& index) {
        return index.IsReportExists(inReportsMode, inDate, inTime, inHostName, inLabel, inInputSignature,
                                    &id);
    });
    *outReportId = found ? id : 0xFFFFFFFF;
    return 1;
}

// A missing report is not a failure here: the answer is 1 with status 0, empty date and time and a
// count of 0. That is why the outputs are cleared before the lookup.
int ZOT_SearchAgent::GetReportInfo(uint32_t inReportsMode, uint32_t inReportId, uint32_t* outStatus,
                                   char* outDate, char* outTime, uint32_t* outResultCount) {
    if (!Gate(ZOT_SEARCH_OP_GetReportInfo)) return 0;
    *outStatus = 0;
    outDate[0] = '\0';
    outTime[0] = '\0';
    *outResultCount = 0;
    ZOT_SearchReportInfo info;
    if (!m_controller->GetReportManager()->GetReportInfo(inReportsMode, inReportId, &info)) return 1;
    *outStatus = 1;
    // Cuts a longer text at the capacity and still terminates it. The text goes through "%s", so
    // that a percent sign in it is not taken as a format.
    snprintf(outDate, ZOT_SEARCH_TEXT_CAPACITY, "%s", info.GetDate());
    snprintf(outTime, ZOT_SEARCH_TEXT_CAPACITY, "%s", info.GetTime());
    *outResultCount = info.GetResultCount();
    return 1;
}

// The status stays 0 on failure, is 1 for a report newly stored and kReportExists for one the
// store already held. A duplicate is therefore a success for the caller, who must look at the
// status to notice it.
int ZOT_SearchAgent::AddReportObj(uint32_t inReportsMode, ZOT_ConfigObj* inReportObj, uint32_t* outpStatus,
                                  uint32_t* outpReportId) {
    if (!Gate(ZOT_SEARCH_OP_AddReportObj)) return 0;
    *outpStatus = 0;
    // The sent object is loaded into a report of its own first, so that one that does not read is
    // refused before the store is involved.
    auto report = std::make_unique<ZOT_SearchReport>(m_config, m_userConfig, m_controller->GetParams());
    if (!report->Load(inReportObj)) {
        ZOT_REPORT(5, "ZOT_SearchAgent::AddReportObj: cannot deserialize report object");
        return 0;
    }
    // Whether the same report is stored is decided by the store in the same step as the add: a check of
    // its own here would let two clients both find it missing.
    uint32_t id = 0xFFFFFFFF, error = 0;
    int stored = 0;
    // The store answers through two separate values: error gives the reason when the call fails,
    // and stored says, when it succeeds, that the same report was there before.
    if (!m_controller->GetReportManager()->AddReportEx(inReportsMode, report.get(), &id, &stored, &error)) {
        ZOT_REPORT(5, "Cannot store the report: %s",
                   ZOT_SearchReportManager::GetStoreFailureText(error).c_str());
        return 0;
    }
    *outpStatus = stored ? kReportExists : 1;
    *outpReportId = id;
    return 1;
}

// The name was issued to this connection by GetNextReportFileName (the server stub checks that before
// this runs), so it lies in the reports directory.
int ZOT_SearchAgent::ImportReport(uint32_t inReportsMode, const char* inFileName, uint32_t* outpStatus,
                                  uint32_t* outpReportId) {
    if (!Gate(ZOT_SEARCH_OP_ImportReport)) return 0;
    *outpStatus = 0;
    char root[4096] = "", name[4096] = "";
    // Comes before the store opens the file. A refusal leaves the status at the 0 set above.
    if (!CheckFileAccess(inFileName, 1, root, name, sizeof(name))) return 0;
    uint32_t error = 0, id = 0xFFFFFFFF;
    int stored = 0;
    // Error and stored are used as in AddReportObj, so a file whose report is already held is
    // answered with 1 and kReportExists.
    if (!m_controller->GetReportManager()->ImportReport(inReportsMode, inFileName, &error, &id, &stored)) {
        ZOT_REPORT(5, "Cannot import report file - %s: %s", inFileName,
                   ZOT_SearchReportManager::GetStoreFailureText(error).c_str());
        return 0;
    }
    *outpStatus = stored ? kReportExists : 1;
    *outpReportId = id;
    return 1;
}

// Deletes one report in the given mode. A failure is reported with the store's reason where it
// gave one.
int ZOT_SearchAgent::DeleteReport(uint32_t inReportsMode, uint32_t inReportId) {
    if (!Gate(ZOT_SEARCH_OP_DeleteReport)) return 0;
    ZOT_SearchReportManager* reports = m_controller->GetReportManager();
    // Tells a client that the report is already gone, for instance deleted by another one, instead
    // of a general failure. This is checked for report files; in other modes the store's own
    // answer decides.
    if (inReportsMode == ZOT_REPORTS_MODE_FILES && !reports->IsReportExists(inReportsMode, inReportId)) {
        ZOT_REPORT(5, "File search report %" PRIu32 " does not exist.", inReportId);
        return 0;
    }
    uint32_t error = 0;
    if (!reports->DeleteReport(inReportsMode, inReportId, 1, &error)) {
        // An error of 0 means the store named no reason, so the message is given without one.
        if (error)
            ZOT_REPORT(5, "Cannot delete file search report %" PRIu32 ": %s.", inReportId,
                       ZOT_SearchReportManager::GetStoreFailureText(error).c_str());
        else
            ZOT_REPORT(5, "Cannot delete file search report %" PRIu32 ".", inReportId);
        return 0;
    }
    return 1;
}
