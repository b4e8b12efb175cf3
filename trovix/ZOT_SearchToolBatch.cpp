// The batch search words: the shares of a list of hosts, listed from this machine, searched by one of the
// server's commands as a batch (a task per host), each finished task's report saved as it comes in.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchHost.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libqel/tool/ZOT_Console.h"
#include "libqelsmb/network/ZOT_NetEnum.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovix/ZOT_FinishReporter.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Marks "no id" in two places: a command id not yet looked up, and the report id of a task that
// left no report.
constexpr uint32_t kNoId = 0xFFFFFFFF;
// These numbers are compared with two kinds of status. Failed, canceled, completed with errors and
// aborted are checked on a single task in ReportBatchTask, while running is checked on the batch
// as a whole in RunBatchSearch.
constexpr uint32_t kBatchFailed = 0;
// The wait loop goes on only while the batch has exactly this status; with any other value it
// counts as ended.
constexpr uint32_t kBatchRunning = 11;
constexpr uint32_t kBatchCanceled = 17;
constexpr uint32_t kBatchCompletedWithErrors = 22;
constexpr uint32_t kBatchAborted = 24;
// Paces both waits: the pause between two status requests, about five a second, and the polling of
// a report writer.
constexpr uint32_t kBatchPollMs = 200;

// The save options of a batch run, in the order they are looked at.
struct tagZOT_BATCH_SAVE_OPTION {
    // The option word without its leading dash, as IsOptionPresent and GetField take it.
    const char* option;
    uint32_t format;
    // Without the dot: BuildBatchReportPath adds it, and SaveBatchReportFile counts on that when
    // it cuts the extension off again.
    const char* extension;
};

// RunBatchSearch takes the first row whose option is present, so with both save_pdf_reports and
// save_html_reports given only HTML is saved. GetBatchReportExtension reads the same rows, which
// keeps option, format and extension in step.
const tagZOT_BATCH_SAVE_OPTION kBatchSaveOptions[] = {
    {"save_html_reports", QEL_FORMAT_HTML, "html"}, {"save_pdf_reports", QEL_FORMAT_PDF, "pdf"},
    {"save_text_reports", QEL_FORMAT_TEXT, "text"}, {"save_csv_reports", QEL_FORMAT_CSV, "csv"},
    {"save_xml_reports", QEL_FORMAT_XML, "xml"},    {"save_json_reports", QEL_FORMAT_JSON, "json"},
};

// Gives 0 for a null or empty path as well as for one that cannot be examined. As stat follows
// links, a link to a directory counts as a directory.
int IsDirectory(const char* path) {
    struct stat st {};
    return path && *path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Measured on the steady clock, so setting the system time during a long batch neither shortens
// nor stretches the wait. Parts of a millisecond are cut off.
uint64_t ElapsedMs(std::chrono::steady_clock::time_point start) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

// Deletes the batch command when the run leaves, on every path: stopped first when it may still run,
// since the server refuses to delete a running batch.
class BatchOnServer {
public:
    // Made only once the server has accepted the batch. The connection is borrowed and must
    // outlive this object; the name is kept as its own string.
    BatchOnServer(ZOT_SearchInterface* connection, std::string name)
        : m_connection(connection), m_name(std::move(name)) {}
    // Covers the early returns of RunBatchSearch. The result of the deletion is lost here, so the
    // normal path calls Delete itself and can report a failure.
    ~BatchOnServer() {
        if (!m_deleted) Delete();
    }
    // A copy would stop and delete the same batch a second time.
    BatchOnServer(const BatchOnServer&) = delete;
    BatchOnServer& operator=(const BatchOnServer&) = delete;

    // To be called once the batch is known not to run: it never started, it was seen to end, or a
    // stop was already asked for. Delete then leaves out its own stop request.
    void SetEnded() { m_ended = 1; }
    // 1 when the server no longer holds the batch command.
    int Delete() {
        // Set before the server is asked, so the destructor does not try again even when the
        // deletion fails.
        m_deleted = 1;
        // The result of the stop is not looked at; whether the batch is gone is decided by the
        // deletion that follows.
        if (!m_ended) m_connection->StopBatchCommand(m_name.c_str());
        return m_connection->DeleteBatchCommand(m_name.c_str());
    }

private:
    ZOT_SearchInterface* m_connection;
    std::string m_name;
    int m_ended = 0;
    int m_deleted = 0;
};

} // namespace

// Excel is not among the batch save options but still has an extension here. A format that is
// neither in the table nor Excel gives an empty string, not null.
const char* ZOT_SearchTool::GetBatchReportExtension(uint32_t format) {
    for (const tagZOT_BATCH_SAVE_OPTION& entry : kBatchSaveOptions)
        if (entry.format == format) return entry.extension;
    return format == QEL_FORMAT_EXCEL ? "xlsx" : "";
}

// Semicolon, comma and blank all separate, so "alpha;beta" gives two hosts. A null list gives
// none. Repeated names are kept, in the order given.
std::vector<std::string> ZOT_SearchTool::SplitHostList(const char* list) {
    std::vector<std::string> hosts;
    uint32_t position = 0;
    char host[260] = {};
    // The position is carried from call to call and tells the tokenizer where to go on, so it must
    // not be reset inside the loop.
    while (list && ZOT_GetToken3(list, &position, host, sizeof(host), ";, "))
        hosts.emplace_back(host);
    return hosts;
}

// For directory "/srv/out", task 7 and extension "html" the name before normalizing is
// "/srv/out/Trovix Report 7 (<date and time>).html". This is the first choice only:
// SaveBatchReportFile may place the file under a numbered name.
std::string ZOT_SearchTool::BuildBatchReportPath(const char* dir, uint32_t taskId, const char* dateTime,
                                                 const char* extension) {
    char name[4096] = {};
    snprintf(name, sizeof(name), "%s/Trovix Report %lu (%s).%s", dir, static_cast<unsigned long>(taskId),
             dateTime, extension);
    char path[4096] = {};
    ZOT_NormalizePath(name, path, sizeof(path), 0);
    return path;
}

int ZOT_SearchTool::ListHostShares(const char* host, ZOT_ConfigObj* shares, uint32_t* error) {
    *error = 0;
    // A lister that has been set replaces the network call altogether. The error stays 0 then, so
    // the caller names the host without a system reason.
    if (m_shareLister) return m_shareLister(host, shares);
    if (ZOT_EnumNetworkDrives(host, 0, shares, error)) return 1;
    ZOT_REPORT(2, "ZOT_SearchTool::RunBatchSearch: cannot list the shares of %s (%u)", host, *error);
    return 0;
}

// Two results are kept apart. The return value is 0 only when a report could not be fetched or
// saved, which makes RunBatchSearch give up; a search that failed or was incomplete returns 1 and
// sets *failed, so the other tasks are still waited for and reported.
int ZOT_SearchTool::ReportBatchTask(ZOT_SearchInterface* connection, const ZOT_BatchTask* task,
                                    const tagZOT_BATCH_SAVE* save, int* failed) {
    const unsigned long taskId = task->GetBatchTaskId();
    const uint32_t status = task->GetProcessStatus();
    // Every error the server gave, a line each, the one that explains the others first.
    const std::string why = task->GetErrorText()[0] ? task->GetErrorText() : "no reason was given";
    auto sayErrors = [&](size_t from) {
        while (from < why.size()) {
            // The last line has no newline after it, so the end is capped at the text's length.
            // With "a\nb" the first pass prints "a" and moves to 2, the second prints "b" and
            // moves to 4, past the size of 3, and the loop ends.
            const size_t end = std::min(why.find('\n', from), why.size());
            printf("%lu - %s\n", taskId, why.substr(from, end - from).c_str());
            from = end + 1;
        }
    };
    if (status == kBatchFailed || status == kBatchAborted) {
        *failed = 1;
        // The first line goes into the headline and the rest follow below it. For a one-line text
        // of 7 characters this is 7, and sayErrors(8) prints nothing.
        const size_t first = std::min(why.find('\n'), why.size());
        printf("%lu - Search Task Failed on - %s: %s\n", taskId, task->GetHostName(),
               why.substr(0, first).c_str());
        sayErrors(first + 1);
        return 1;
    }
    // Some of its inputs were not searched: what it found is not all there is.
    const int withErrors = status == kBatchCompletedWithErrors;
    // The run ends in failure, yet the task goes on below: what it did find is still shown and
    // saved.
    if (withErrors) *failed = 1;
    // A stopped task has what it found before the stop: not all there is.
    const char* ended = status == kBatchCanceled ? "Stopped" : withErrors ? "Completed With Errors" : "Completed";
    // Ending without a report is no error in itself, so 1 is returned and the caller crosses the
    // task off.
    if (task->GetReportId() == kNoId) {
        printf("%lu - Search Task %s Without Results\n", taskId, ended);
        if (withErrors) sayErrors(0);
        return 1;
    }
    ZOT_SearchReportInfo info;
    // The totals come from the info object alone; the report itself is downloaded further down,
    // only when it is to be saved.
    if (!connection->GetReportInfoObj(task->GetReportId(), &info)) {
        PrintError("Cannot get report info for batch task - %lu\n", taskId);
        return 0;
    }
    char size[64] = {};
    ZOT_FormatSize(info.GetResultSpace(), size, sizeof(size));
    printf("%lu - Search Task %s: %lu Results, %s\n", taskId, ended,
           static_cast<unsigned long>(info.GetResultFiles()), size);
    if (withErrors) sayErrors(0);
    // Shows the task's lines before the download and the writing, which may take long, also when
    // the output goes to a pipe or a file.
    fflush(stdout);
    if (!save->enabled) return 1;
    ZOT_SearchReport report(&m_config, &m_userConfig, &m_options);
    if (!connection->GetReport(0, info.GetReportId(), &report)) {
        PrintError("Cannot download search report - %lu\n", static_cast<unsigned long>(info.GetReportId()));
        return 0;
    }
    char stamp[64] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    // Gets two paths: the staged one is written to, the shown one appears in messages, so that the
    // user reads the directory they named and not the private folder.
    const auto write = [&](const std::string& staged, const std::string& shown) {
        ZOT_SearchReporter reporter(&m_config, &m_userConfig, &m_options);
        // The file is placed under the plain extension of its format, such as "pdf", so the writer
        // is told not to compress.
        reporter.SetCompress(0);
        reporter.SetFilterActive(0);
        if (!reporter.StartExport(&report, save->format, QEL_REPORT_FULL, staged.c_str())) return 0;
        // Waits for the writer up to the same limit as for the batch. A positive result means the
        // document is written. Zero prints the reporter's own status text; a negative one counts
        // as not written too, without a message at this point.
        const int finished = ZOT_FinishReporter(reporter, kBatchPollMs, GetWaitLimitMs(),
                                                ("the report writer of " + shown).c_str());
        if (finished == 0) PrintError("%s\n", reporter.GetStatusText().c_str());
        return finished > 0 ? 1 : 0;
    };
    // Receives the name finally given to the file; nothing here reads it.
    std::string placed;
    return SaveBatchReportFile(save->dir.c_str(), task->GetBatchTaskId(), stamp,
                               GetBatchReportExtension(save->format), write, &placed);
}

// Knows nothing about formats: the caller's write function fills the staged file, and this method
// sees to the folder, the naming and the placing. Returns 1 only when the file stands in the
// directory under its final name.
int ZOT_SearchTool::SaveBatchReportFile(const char* dir, uint32_t taskId, const char* dateTime,
                                        const char* extension, const BatchReportWriter& write,
                                        std::string* placed) {
    // A name of its own making is a new file each time: written whole in a private folder, then named
    // by link with the first free name (another run's report, or a link someone put there, is never
    // replaced or followed). A taken name gets "-2", "-3" ... as report files saved into a folder do.
    const std::string first = BuildBatchReportPath(dir, taskId, dateTime, extension);
    // Takes the part after the last slash. If there were no slash, npos + 1 wraps to 0 and the
    // whole text would be the name.
    const std::string name = first.substr(first.rfind('/') + 1);
    // Cuts the extension and its dot, so "html" takes 5 characters off the end. The counter can
    // then go in front of the extension.
    const std::string stem = name.substr(0, name.size() - strlen(extension) - 1);
    ZOT_DropFolder drop;
    if (!drop.Open(dir)) {
        // errno still has to be the one left by Open, so no other system call belongs between the
        // two.
        PrintError("Cannot save report file - %s: %s\n", first.c_str(), drop.DescribeOpenError(errno).c_str());
        return 0;
    }
    // The document must be complete before Place runs; if the writer fails, nothing appears in the
    // target directory.
    if (!write(drop.GetStagePath(name.c_str()), first)) return 0;
    const auto nameOf = [&](uint32_t n) {
        // The number is one above the attempt: n = 0 gives the plain name, n = 1 gives "-2", n = 2
        // gives "-3".
        return n == 0 ? name : stem + "-" + std::to_string(n + 1) + "." + extension;
    };
    // Place returns 0 on success and otherwise an error code. EEXIST means that the names tried
    // were all taken, and gets wording of its own.
    if (const uint32_t code = drop.Place(name.c_str(), nameOf, 10000, placed)) {
        PrintError("Cannot save report file - %s: %s\n", first.c_str(),
                   code == EEXIST ? "no free name" : ZOT_GetErrorText(code).c_str());
        return 0;
    }
    return 1;
}

// Runs in stages: check the options, list the shares of each host, add and start one batch on the
// server, then poll it and report tasks as they end. Returns 1 only if nothing failed on the way.
// *cancelled is written at the very end alone, so a caller must set it beforehand; it may be null.
int ZOT_SearchTool::RunBatchSearch(ZOT_SearchInterface* connection, int* cancelled) {
    char commandName[260] = {};
    // The result is not checked: the buffer starts zeroed, so a missing option shows as an empty
    // name in the test below.
    m_options.GetField("command", commandName, sizeof(commandName));
    if (!commandName[0]) {
        PrintError("Please, specify a search command name.\n");
        return 0;
    }
    char hostList[260] = {};
    m_options.GetField("server", hostList, sizeof(hostList));
    if (!hostList[0]) {
        PrintError("Please, specify one or more servers to search in.\n");
        return 0;
    }
    tagZOT_BATCH_SAVE save;
    for (const tagZOT_BATCH_SAVE_OPTION& entry : kBatchSaveOptions) {
        if (!IsOptionPresent(entry.option)) continue;
        char dir[4096] = {};
        m_options.GetField(entry.option, dir, sizeof(dir));
        // Checked before a host is contacted, so a mistyped directory does not come to light only
        // after a long search.
        if (!IsDirectory(dir)) {
            PrintError("Please, specify an existing directory to save report files in.\n");
            return 0;
        }
        save.enabled = 1;
        save.format = entry.format;
        save.dir = dir;
        break;
    }

    printf("Searching Network Shares ...\n\n");
    fflush(stdout);
    ZOT_BatchCommand batch;
    // One list serves all hosts in turn, hence the Clear at the start of each round: without it a
    // host would also be given the shares of the one before.
    ZOT_ConfigObj shares("ShareList");
    // A host that cannot be listed is named; the others are searched, and the run ends in failure.
    int failed = 0;
    for (const std::string& host : SplitHostList(hostList)) {
        shares.Clear();
        // Without shares it still goes to the server, whose task list then names it as failed.
        uint32_t error = 0;
        const int listed = ListHostShares(host.c_str(), &shares, &error);
        if (!listed) {
            // The system's reason ("Connection refused", "Connection timed out"), where there is one.
            if (error)
                PrintError("Cannot list the network shares of - %s: %s\n", host.c_str(),
                           ZOT_GetErrorText(error).c_str());
            else
                PrintError("Cannot list the network shares of - %s\n", host.c_str());
            failed = 1;
        } else if (shares.GetFieldCount() == 0) {
            // A host that was listed but has no shares is left out of the batch and is not a
            // failure.
            continue;
        }
        const uint32_t count = shares.GetFieldCount();
        if (listed)
            printf("%lu - network share%s detected on - %s\n", static_cast<unsigned long>(count),
                   count == 1 ? "" : "s", host.c_str());
        // Owned here until AddHost accepts it, so the return after a refusal still frees the
        // entry.
        auto entry = std::make_unique<ZOT_BatchHost>();
        entry->SetHostName(host.c_str());
        // The server's task list names the host as failed: with the reason, where there is one.
        if (!listed && error) entry->SetListFailure(ZOT_GetErrorText(error).c_str());
        // Kept because release() empties the smart pointer while the shares are still to be added
        // to the entry.
        ZOT_BatchHost* added = entry.get();
        if (!batch.AddHost(entry.get())) {
            PrintError("Cannot add host '%s' to batch command.\n", host.c_str());
            return 0;
        }
        // From here on the batch holds the entry; without this call it would be freed at the end
        // of the round while still in the list.
        entry.release();
        for (ZOT_Field* field = shares.GetHead(); field; field = field->GetNext()) {
            char remote[4096] = {};
            // Takes only nested objects with a non-empty RemoteName. The type is tested first
            // because the cast is valid only for such a field.
            if (!field->IsConfigObj() ||
                !static_cast<ZOT_ConfigObj*>(field)->GetField("RemoteName", remote, sizeof(remote)) ||
                !remote[0])
                continue;
            added->GetShareList()->AddItemToTail(uint32_t(0), remote);
        }
    }
    printf("\n");
    // Counts over all hosts. With none at all the run ends before the server is asked anything, so
    // a host that could not be listed is sent along only when some other host brought a share.
    uint32_t shareCount = 0;
    for (auto* item = batch.GetHostList()->GetHead(); item; item = item->GetNext())
        shareCount += item->GetData()->GetShareList()->Count();
    if (shareCount == 0) {
        printf("No accessible network shares detected.\n");
        // Finding nothing is a success, unless a host could not be listed.
        return failed ? 0 : 1;
    }

    uint32_t exists = 0;
    uint32_t commandId = kNoId;
    if (!connection->IsCommandExists(commandName, &exists, &commandId)) {
        PrintError("Cannot check is search command exists.\n");
        return 0;
    }
    if (exists != 1) {
        PrintError("Invalid search command name - %s\n", commandName);
        return 0;
    }
    // The id from the server's lookup goes in with the name, so IsCommandExists must have
    // succeeded before.
    if (!batch.GetCommandList()->AddItemToTail(commandId, commandName, commandId)) {
        PrintError("Cannot add search command to the batch command.\n");
        return 0;
    }
    // The process id keeps two runs started in the same second apart.
    char stamp[64] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    char name[260] = {};
    // The name is the key for every later request about this batch, from start and status to stop
    // and deletion.
    snprintf(name, sizeof(name), "Batch Search Command (%s - %ld)", stamp, static_cast<long>(getpid()));
    batch.SetCommandName(name);

    if (!connection->AddBatchCommand(name, &batch)) {
        PrintError("Cannot add batch search command\n");
        return 0;
    }
    // Placed after the successful add: the returns above have nothing to delete on the server, the
    // ones below do.
    BatchOnServer onServer(connection, name);
    // The tasks still waited for. Each is removed once dealt with, so whatever is left can be
    // named if the run breaks off.
    ZOT_BatchTaskList submitted;
    if (!connection->StartBatchCommand(name, &submitted)) {
        // It never started, so it is deleted without being stopped.
        onServer.SetEnded();
        PrintError("Cannot start batch search command\n");
        return 0;
    }
    const uint32_t taskCount = submitted.Count();
    printf("%s - batch search command started (%lu Search Task%s)\n", name,
           static_cast<unsigned long>(taskCount), taskCount == 1 ? "" : "s");
    printf("\nPlease Wait, Search In Progress ...\n\n");
    fflush(stdout);

    // Filled by askStatus through its captures. The loop reads only processStatus and tasksStatus;
    // the rest are there because the call wants them.
    uint32_t sessionId = 0, processStatus = 0, tasksStatus = 0, submittedTasks = 0, completedTasks = 0,
             errorTasks = 0;
    // The server gone mid-batch (a crash, a lost connection): the tasks not seen to end are named, as
    // nothing else will tell what this run did not get.
    auto sayUnfinished = [&] {
        for (auto* item = submitted.GetHead(); item; item = item->GetNext())
            PrintError("%lu - Search Task Not Seen To End on - %s\n",
                       static_cast<unsigned long>(item->GetId()), item->GetData()->GetHostName());
    };
    auto askStatus = [&] {
        if (connection->GetBatchCommandStatus(name, &sessionId, &processStatus, &tasksStatus, &submittedTasks,
                                              &completedTasks, &errorTasks))
            return 1;
        PrintError("Cannot get batch search command status.\n");
        sayUnfinished();
        return 0;
    };
    // Asked once before the loop, so its first pass already has a status to judge. On this and
    // later early returns the guard stops and deletes the batch.
    if (!askStatus()) return 0;
    std::unique_ptr<ZOT_ConsoleKeys> keys;
    // The console is taken over only when no reader was set. The key test in the loop relies on
    // exactly one of the two being there.
    if (!m_escReader) keys = std::make_unique<ZOT_ConsoleKeys>();
    const auto start = std::chrono::steady_clock::now();
    const uint64_t limitMs = GetWaitLimitMs();
    uint32_t lastTasksStatus = 0;
    int escaped = 0;
    for (;;) {
        // The task list is fetched only when this value has changed since the last fetch, which
        // spares the server a full list on each poll.
        if (tasksStatus != lastTasksStatus) {
            lastTasksStatus = tasksStatus;
            ZOT_BatchTaskList current;
            if (!connection->GetBatchCommandTasks(name, &current)) {
                PrintError("Cannot get batch search command tasks\n");
                sayUnfinished();
                return 0;
            }
            auto* item = submitted.GetHead();
            while (item) {
                // Taken first, because the record may be deleted before the loop moves on.
                auto* next = item->GetNext();
                ZOT_BatchTask* found = nullptr;
                if (!current.GetTask(item->GetId(), &found) || !found) {
                    PrintError("Invalid batch task id - %lu\n", static_cast<unsigned long>(item->GetId()));
                    // The server no longer knows the task, so there is nothing to wait for;
                    // dropping it keeps the message from coming up at each fetch.
                    submitted.DeleteListRecord(item);
                } else if (found->IsCompleted()) {
                    // A report that cannot be fetched or saved ends the whole run, not just this
                    // task.
                    if (!ReportBatchTask(connection, found, &save, &failed)) return 0;
                    submitted.DeleteListRecord(item);
                }
                item = next;
            }
            fflush(stdout);
        }
        // Tested after the task list, so tasks that ended together with the batch are reported
        // before the loop is left.
        if (processStatus != kBatchRunning) {
            onServer.SetEnded();
            break;
        }
        // Comes after the test for the end: a batch that finished just as the limit passed counts
        // as finished.
        if (ElapsedMs(start) >= limitMs) {
            PrintError("Stopped waiting for the batch search after %llu seconds: its tasks still running are "
                       "stopped.\n",
                       static_cast<unsigned long long>(limitMs / 1000));
            StopUnfinishedBatchTasks(connection, name, &submitted, &save, &failed);
            // The stop has already been requested, so the guard only deletes on return.
            onServer.SetEnded();
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBatchPollMs));
        // Read after the pause, so Esc may take up to 200 ms to act. The batch is not marked as
        // ended, and Delete therefore stops it first.
        if (m_escReader ? m_escReader() : keys->IsEscPressed()) {
            escaped = 1;
            break;
        }
        if (!askStatus()) return 0;
    }
    printf("\nBatch Search Completed\n\n");
    // Called here rather than left to the destructor so that a refusal makes the run fail with a
    // message.
    if (!onServer.Delete()) {
        PrintError("Cannot delete batch search command - %s\n", name);
        return 0;
    }
    // Leaving with Esc is no failure: the return value still depends only on what failed before.
    if (cancelled) *cancelled = escaped;
    return failed ? 0 : 1;
}

// The last step after the time limit. Each task left in the list gets either its normal report or
// a line saying that it did not finish.
void ZOT_SearchTool::StopUnfinishedBatchTasks(ZOT_SearchInterface* connection, const char* name,
                                              ZOT_BatchTaskList* unfinished, const tagZOT_BATCH_SAVE* save,
                                              int* failed) {
    // The server keeps what a stopped task found: it is reported and saved as a finished task's is.
    ZOT_BatchTaskList current;
    const int stopped = connection->StopBatchCommand(name);
    // The list is asked for only after a successful stop. If either call fails, no task is looked
    // up and all are named as not finished.
    const int listed = stopped && connection->GetBatchCommandTasks(name, &current);
    if (!stopped) PrintError("Cannot stop batch search command - %s\n", name);
    else if (!listed) PrintError("Cannot get batch search command tasks\n");
    for (auto* item = unfinished->GetHead(); item; item = item->GetNext()) {
        ZOT_BatchTask* found = nullptr;
        // The conditions build on each other: found is read only after a lookup that worked. A
        // finished task whose report cannot be fetched or saved falls through to the message below
        // as well.
        if (listed && current.GetTask(item->GetId(), &found) && found && found->IsCompleted() &&
            ReportBatchTask(connection, found, save, failed))
            continue;
        PrintError("%lu - Search Task Not Finished on - %s\n", static_cast<unsigned long>(item->GetId()),
                   item->GetData()->GetHostName());
    }
    fflush(stdout);
}

// The connection is held here for the whole run, since RunBatchSearch and its guard only borrow
// it. Whether Esc was pressed is not used.
int ZOT_SearchTool::DoServerBatchSearch() {
    auto connection = OpenServer();
    if (!connection) return 0;
    int cancelled = 0;
    return RunBatchSearch(connection.get(), &cancelled);
}

int ZOT_SearchTool::DoServerBatchSearchTest() {
    // One run unless -i says otherwise. With -i 0 the loop is skipped and the test succeeds once
    // the server has been reached.
    uint32_t runs = 1;
    if (IsOptionPresent("i")) m_options.GetField("i", &runs);
    // One connection serves all the runs.
    auto connection = OpenServer();
    if (!connection) return 0;
    for (uint32_t n = 0; n < runs; ++n) {
        printf("%.4lu ------------- Batch Search Test -------------\n\n", static_cast<unsigned long>(n));
        int cancelled = 0;
        // The first run that fails ends the test, while Esc only ends the loop and leaves the
        // result at 1.
        if (!RunBatchSearch(connection.get(), &cancelled)) return 0;
        if (cancelled) break;
        // Between runs only, so 3 runs make 2 pauses. All runs share one process id, so the time
        // stamp has to tell their batch names apart, and the second's wait moves it on.
        if (n + 1 < runs) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    return 1;
}
