// The server's report words: show, export to native report files, import them, delete one, and the
// archive and delete jobs over old or all reports, followed on the console.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libqel/tool/ZOT_Console.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/protocol/ZOT_SearchPermissions.h"
#include "libtrov/reports/ZOT_ReportOutputName.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kReportWordsNoId = 0xFFFFFFFF;
constexpr uint32_t kAlreadyExists = 100145;
constexpr uint32_t kJobPollMs = 200;

int IsReportFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A "*.qvr" entry of the folder to import; why is empty for a file to load, otherwise it says why the
// entry is no report file (it is named and counted, never passed over without a word).
struct ImportEntry {
    std::string path;
    std::string why;
};

// The "*.qvr" entries of a folder, by name; 0 when the folder does not read.
int ListReportFiles(const std::string& dir, std::vector<ImportEntry>* entries) {
    DIR* handle = opendir(dir.c_str());
    if (!handle) return 0;
    while (const dirent* entry = readdir(handle)) {
        if (fnmatch("*.qvr", entry->d_name, 0) != 0) continue;
        ImportEntry item{dir + "/" + entry->d_name, std::string()};
        struct stat st {};
        if (stat(item.path.c_str(), &st) != 0)
            item.why = errno == ENOENT ? "a link to nothing" : strerror(errno);
        else if (S_ISDIR(st.st_mode))
            item.why = "a folder";
        else if (!S_ISREG(st.st_mode))
            item.why = "not a regular file";
        entries->push_back(std::move(item));
    }
    closedir(handle);
    std::sort(entries->begin(), entries->end(),
              [](const ImportEntry& a, const ImportEntry& b) { return a.path < b.path; });
    return 1;
}

// The server's report index of a mode; 0 (said) when the server does not give it. What the server left out
// of it (database rows no report id names) is said before the list.
int ReadReportIndex(ZOT_SearchInterface* connection, uint32_t mode, ZOT_SearchReportIndex* index) {
    uint32_t reportsStatus = 0;
    if (connection->GetReportIndex(mode, &reportsStatus, index)) {
        const std::string& notes = connection->GetLastNotes();
        if (!notes.empty()) printf("%s\n", notes.c_str());
        return 1;
    }
    ZOT_CmdTool::PrintError("Cannot get report index.\n");
    return 0;
}

// One report of the "old" words' listing: id, date and time, command and host (escaped: a report may come
// from anywhere, and its texts must not drive the terminal).
void PrintReportLine(const ZOT_SearchReportInfo* info) {
    printf("  %-5lu %s %s  %s (%s)\n", static_cast<unsigned long>(info->GetReportId()),
           ZOT_EscapePlain(info->GetDate()).c_str(), ZOT_EscapePlain(info->GetTime()).c_str(),
           ZOT_EscapePlain(info->GetCommandName()).c_str(), ZOT_EscapePlain(info->GetHostName()).c_str());
}

// Says what the "old" words take before they take it: "old" is no age but a newer report of the same
// search command (IsNewerReportExists), so each command's newest report is named as the one kept.
void ShowOldReports(ZOT_SearchReportIndex* index, const ZOT_List<ZOT_SearchReportInfo*>& old, int archive) {
    const unsigned long count = old.Count();
    printf("%lu old file search report%s to %s (each has a newer report of the same search command):\n",
           count, count == 1 ? "" : "s", archive ? "archive" : "delete");
    for (const auto* item = old.GetHead(); item; item = item->GetNext())
        PrintReportLine(item->GetData());
    std::vector<const ZOT_SearchReportInfo*> kept;
    for (auto* item = index->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchReportInfo* info = item->GetData();
        if (!info || index->IsNewerReportExists(info)) continue;
        for (const auto* taken = old.GetHead(); taken; taken = taken->GetNext())
            if (info->IsSameDataProcessed(taken->GetData())) {
                kept.push_back(info);
                break;
            }
    }
    // Times go to the second: runs of one command stored within its newest second are all its newest.
    bool tied = false;
    for (size_t i = 0; i < kept.size() && !tied; ++i)
        for (size_t j = i + 1; j < kept.size() && !tied; ++j)
            tied = kept[i]->IsSameDataProcessed(kept[j]);
    printf("Kept, the newest report of each of these commands%s:\n",
           tied ? " (all of a command's reports of its newest second)" : "");
    for (const ZOT_SearchReportInfo* info : kept)
        PrintReportLine(info);
    fflush(stdout);
}

} // namespace

int ZOT_SearchTool::GetReportsMode(uint32_t* mode) const {
    char text[260] = {};
    m_options.GetField("mode", text, sizeof(text));
    ZOT_StrToUpper(text);
    // Absent, the native store; a word that names neither store is refused, never taken as the native one.
    if (!text[0] || strcmp(text, "TROV") == 0) {
        *mode = 0;
        return 1;
    }
    if (strcmp(text, "SQL") == 0) {
        *mode = 1;
        return 1;
    }
    PrintError("Invalid reports mode - %s: use -mode SQL for the database store, or no -mode for the "
               "report files.\n",
               text);
    return 0;
}

int ZOT_SearchTool::ReadReportsDir(const char* missing, std::string* dir) {
    char path[4096] = {};
    m_options.GetField("reports_dir", path, sizeof(path));
    if (!path[0]) {
        PrintError("%s", missing);
        return 0;
    }
    if (!IsReportFolder(path)) {
        PrintError("The specified reports directory does not exist. %s\n", path);
        return 0;
    }
    *dir = path;
    return 1;
}

int ZOT_SearchTool::DoServerShowReports() {
    uint32_t mode = 0;
    if (!GetReportsMode(&mode)) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_SearchReportIndex index(&m_config, &m_userConfig, &m_options);
    if (!ReadReportIndex(connection.get(), mode, &index)) return 0;
    if (index.Count() == 0)
        printf("No file search reports to show.\n");
    else
        index.Show();
    return 1;
}

int ZOT_SearchTool::DoServerExportReports() {
    std::string dir;
    if (!ReadReportsDir("Please, specify a directory to export reports to.\n", &dir)) return 0;
    uint32_t mode = 0;
    if (!GetReportsMode(&mode)) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_SearchReportIndex index(&m_config, &m_userConfig, &m_options);
    if (!ReadReportIndex(connection.get(), mode, &index)) return 0;
    const uint32_t count = index.Count();
    if (count == 0) {
        // What a run killed in this folder left goes all the same.
        ZOT_ReportOutputName::SweepLeftovers(dir);
        printf("No file search reports to export.\n");
        return 1;
    }
    printf("%lu - File Search Report%s (%s)\n\n", static_cast<unsigned long>(count), count == 1 ? "" : "s",
           mode == 1 ? "SQL" : "TROV");
    ZOT_SearchReport report(&m_config, &m_userConfig, &m_options);
    ZOT_ReportOutputName output;
    if (!output.Open(dir)) {
        PrintError("Cannot create a report file in %s: %s\n", dir.c_str(), output.DescribeOpenError(errno).c_str());
        return 0;
    }
    // The store's own files travel by the file transfer when the user may fetch them: a report of any size,
    // in pieces, as it is stored. Otherwise (and from the database) each report is one message.
    const int byFile = mode == 0 && (m_permissions & ZOT_PERM_REPORT_FILES) != 0;
    uint32_t k = 0;
    uint32_t failed = 0;
    for (auto* item = index.GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        if (!info) continue;
        ++k;
        report.ClearAll();
        printf("Exporting Report %lu of %lu ... ", static_cast<unsigned long>(k),
               static_cast<unsigned long>(count));
        fflush(stdout);
        const uint32_t id = info->GetReportId();
        const int staged = byFile ? StageReportFile(connection.get(), id, output.Stage(id, "qvr"), &report)
                                  : StageReportObj(connection.get(), mode, id, output.Stage(id, "qvr"),
                                                   dir + "/" + ZOT_ReportOutputName::NameOf(id, "qvr", 0), &report);
        if (staged != 1) {
            output.Discard(id, "qvr");
            // A report that cannot be had costs only itself (it is named with the reason); a lost
            // connection or a folder that takes no file would fail every other report too.
            if (staged < 0) return 0;
            ++failed;
            continue;
        }
        std::string path;
        if (const uint32_t code = output.Place(id, "qvr", &path)) {
            printf("\n");
            PrintError("Cannot create a report file in %s: %s\n", dir.c_str(),
                       ZOT_GetErrorText(code).c_str());
            return 0;
        }
        printf("OK - %s\n", path.c_str());
    }
    if (failed) {
        PrintError("%lu of %lu reports could not be exported.\n", static_cast<unsigned long>(failed),
                   static_cast<unsigned long>(count));
        return 0;
    }
    return 1;
}

int ZOT_SearchTool::StageReportFile(ZOT_SearchInterface* connection, uint32_t id, const std::string& staged,
                                    ZOT_SearchReport* report) {
    char serverFile[ZOT_SEARCH_TEXT_CAPACITY] = "";
    if (!connection->GetReportFileName(id, serverFile)) {
        printf("\n");
        if (!connection->GetNetTransport()->IsConnected()) {
            PrintError("Cannot get report %lu from the server: %s\n", static_cast<unsigned long>(id),
                       ZOT_NetTransport::DescribeCallError(connection->GetStatusCode()));
            return -1;
        }
        // The server's reason is on the console already.
        if (!*connection->GetLastReason())
            PrintError("Cannot get report %lu from the server: it has no file of it.\n",
                       static_cast<unsigned long>(id));
        return 0;
    }
    uint32_t error = 0;
    if (!connection->RunExchange([&] {
            return connection->GetNetTransport()->DownloadFile(serverFile, staged.c_str(), 1, &error, nullptr);
        })) {
        printf("\n");
        const uint32_t local =
            error == ZOT_NET_ERR_FILE ? connection->GetNetTransport()->GetLastFileError() : 0;
        if (local)
            PrintError("Cannot download report %lu: %s (%s).\n", static_cast<unsigned long>(id),
                       ZOT_NetTransport::DescribeCallError(error), ZOT_GetErrorText(local).c_str());
        else
            PrintError("Cannot download report %lu: %s.\n", static_cast<unsigned long>(id),
                       ZOT_NetTransport::DescribeCallError(error));
        // Only the server's refusal or its unreadable file is the report's own fault.
        const int reportsOwn = error == ZOT_NET_ERR_REMOTE_FILE || error == ZOT_NET_ERR_REFUSED ||
                               error == ZOT_NET_ERR_CHECKSUM;
        return reportsOwn && connection->GetNetTransport()->IsConnected() ? 0 : -1;
    }
    // The copy is read as an import reads it: a damaged stored report is named, not exported.
    if (!report->Load(staged.c_str(), nullptr, &error)) {
        printf("\n");
        PrintError("%s\n", ZOT_SearchReportManager::GetAccessFailureText(id, error).c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchTool::StageReportObj(ZOT_SearchInterface* connection, uint32_t mode, uint32_t id,
                                   const std::string& staged, const std::string& shown, ZOT_SearchReport* report) {
    if (!connection->GetReport(mode, id, report)) {
        printf("\n");
        fflush(stdout);
        // The server's reason is on the console already; a reason that does not name the report (one
        // too large for a message) is followed by the line that does.
        if (const char* reason = connection->GetLastReason(); *reason) {
            const std::string number = std::to_string(id);
            if (!strstr(reason, ("report - " + number).c_str()) && !strstr(reason, ("report " + number).c_str()))
                PrintError("Cannot export report %lu: the server's reason is above.\n",
                           static_cast<unsigned long>(id));
            return 0;
        }
        if (connection->GetNetTransport()->IsConnected()) {
            PrintError("Cannot get report %lu from the server.\n", static_cast<unsigned long>(id));
            return 0;
        }
        PrintError("Cannot get report %lu from the server: %s\n", static_cast<unsigned long>(id),
                   ZOT_NetTransport::DescribeCallError(connection->GetStatusCode()));
        return -1;
    }
    uint32_t error = 0;
    if (report->Save(staged.c_str(), nullptr, nullptr, &error)) return 1;
    printf("\n");
    PrintError("Cannot save report file - %s: %s\n", shown.c_str(), QEL_ReportFile::GetErrorText(error).c_str());
    return -1;
}

int ZOT_SearchTool::DoServerImportReports() {
    std::string dir;
    if (!ReadReportsDir("Please, specify a directory to import reports from.\n", &dir)) return 0;
    uint32_t mode = 0;
    if (!GetReportsMode(&mode)) return 0;
    std::vector<ImportEntry> files;
    if (!ListReportFiles(dir, &files)) {
        PrintError("Cannot parse reports directory - %s\n", ZOT_EscapePlain(dir).c_str());
        return 0;
    }
    if (files.empty()) {
        PrintError("No report files in the reports directory - %s\n", ZOT_EscapePlain(dir).c_str());
        return 0;
    }
    auto connection = OpenServer();
    if (!connection) return 0;
    // A refusal's reason goes into the line that names the file, once.
    connection->SetLogReasons(0);
    ZOT_SearchReport report(&m_config, &m_userConfig, &m_options);
    const uint32_t count = static_cast<uint32_t>(files.size());
    // Every file is tried; one that could not be imported is counted and makes the run fail at the end.
    uint32_t failed = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const std::string& file = files[k].path;
        printf("Importing Report %lu of %lu ... ", static_cast<unsigned long>(k + 1),
               static_cast<unsigned long>(count));
        fflush(stdout);
        const int imported = ImportReportFile(connection.get(), mode, files[k].why, file, &report);
        if (imported == 1) continue;
        ++failed;
        // Without the server's reason the connection is gone: none of the others can be imported either.
        if (imported < 0) {
            failed += count - k - 1;
            break;
        }
    }
    if (failed == 0) return 1;
    PrintError("%lu of %lu reports could not be imported.\n", static_cast<unsigned long>(failed),
               static_cast<unsigned long>(count));
    return 0;
}

int ZOT_SearchTool::ImportReportFile(ZOT_SearchInterface* connection, uint32_t mode, const std::string& why,
                                     const std::string& file, ZOT_SearchReport* report) {
    report->ClearAll();
    uint32_t error = 0;
    if (!why.empty() || !report->Load(file.c_str(), nullptr, &error)) {
        printf("\n");
        PrintError("Cannot load report file - %s: %s\n", ZOT_EscapePlain(file).c_str(),
                   ZOT_EscapePlain(why.empty() ? QEL_ReportFile::GetErrorText(error) : why).c_str());
        return 0;
    }
    // The server adds the report unless it holds this very report already, in one step: no check of our
    // own (which would need the right to view reports, and could race another import). A report larger
    // than one message goes as its file, by the file transfer, in pieces.
    uint32_t status = 0;
    uint32_t id = kReportWordsNoId;
    int tooLarge = QEL_ReportFile::GetDataBytes(*report) >= ZOT_NET_MAX_FRAME;
    int added = !tooLarge && connection->AddReport(mode, report, &status, &id);
    tooLarge = tooLarge || (!added && connection->GetStatusCode() == ZOT_NET_ERR_TOO_LARGE);
    int sent = 1;
    uint32_t sendError = 0;
    if (tooLarge) {
        report->ClearAll();
        char serverFile[ZOT_SEARCH_TEXT_CAPACITY] = "";
        sent = connection->GetNextReportFileName(serverFile) && connection->RunExchange([&] {
            return connection->GetNetTransport()->UploadFile(file.c_str(), serverFile, 1, &sendError, nullptr);
        });
        added = sent && connection->ImportReport(mode, serverFile, &status, &id);
    }
    if (!added) {
        const int connected = connection->GetNetTransport()->IsConnected();
        const char* reason = *connection->GetLastReason() ? connection->GetLastReason()
                             : sendError                    ? ZOT_NetTransport::DescribeCallError(sendError)
                             : connected                    ? "the server refused it"
                                         : ZOT_NetTransport::DescribeCallError(connection->GetStatusCode());
        printf("\n");
        PrintError("Cannot import report file - %s: %s\n", ZOT_EscapePlain(file).c_str(),
                   ZOT_EscapePlain(reason).c_str());
        return connected ? 0 : -1;
    }
    if (status == 1) {
        printf("OK - %s\n", ZOT_EscapePlain(file).c_str());
        return 1;
    }
    if (status == kAlreadyExists) {
        printf("Already Exists (report %lu) - %s\n", static_cast<unsigned long>(id),
               ZOT_EscapePlain(file).c_str());
        return 1;
    }
    printf("\n");
    PrintError("Cannot import report file - %s: invalid status code %lu\n", ZOT_EscapePlain(file).c_str(),
               static_cast<unsigned long>(status));
    return 0;
}

int ZOT_SearchTool::DoServerDeleteReport() {
    if (!IsOptionPresent("id")) {
        PrintError("\nPlease specify the report ID.\n");
        return 0;
    }
    uint32_t id = 0;
    m_options.GetField("id", &id);
    auto connection = OpenServer();
    if (!connection) return 0;
    if (!connection->DeleteReport(0, id)) return 0;
    printf("File search report %lu deleted.\n", static_cast<unsigned long>(id));
    return 1;
}

int ZOT_SearchTool::FollowReportJob(ZOT_SearchReportLoader* loader) {
    ZOT_ConsoleKeys keys;
    const auto start = std::chrono::steady_clock::now();
    const uint64_t limitMs = GetWaitLimitMs();
    const int terminal = ZOT_IsConsoleOutput();
    while (loader->GetProcessStatus() == 11) {
        const std::string text = loader->GetStatusText();
        // On a terminal the status line overwrites itself; elsewhere only the outcome is printed.
        if (terminal) {
            printf("%s", text.c_str());
            fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kJobPollMs));
        if (keys.IsEscPressed()) {
            loader->StopAll();
            printf("%sOperation Canceled.\n", terminal ? "\n" : "");
            return 0;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) >=
            limitMs) {
            loader->StopAll();
            if (terminal) printf("\n");
            PrintError("The report job did not end within %llu seconds and was stopped.\n",
                       static_cast<unsigned long long>(limitMs / 1000));
            return 0;
        }
        if (terminal) printf("%s", std::string(text.size(), '\b').c_str());
    }
    const uint32_t status = loader->GetProcessStatus();
    // Where each archived report went (a taken name got a "-K" one), failed job or not.
    for (const auto& written : loader->GetWrittenFiles())
        printf("Report %lu archived to %s\n", static_cast<unsigned long>(written.reportId),
               written.path.c_str());
    // The job's last status text is its outcome: a failure's text says what went wrong.
    if (status == 1) {
        printf("%s        \n", loader->GetStatusText().c_str());
        return 1;
    }
    PrintError("%s        \n", loader->GetStatusText().c_str());
    return 0;
}

int ZOT_SearchTool::RunReportJob(int archive, int oldOnly) {
    std::string dir;
    if (archive && !ReadReportsDir("Please, specify a directory to archive reports to.\n", &dir)) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_SearchReportIndex index(&m_config, &m_userConfig, &m_options);
    if (!ReadReportIndex(connection.get(), 0, &index)) return 0;
    // The old reports: those of the index for which a newer report of the same data exists. The infos
    // stay the index's.
    ZOT_List<ZOT_SearchReportInfo*> old(0);
    if (oldOnly)
        for (auto* item = index.GetHead(); item; item = item->GetNext())
            if (item->GetData() && index.IsNewerReportExists(item->GetData()))
                old.AddItemToTail(item->GetData(), item->GetId());
    ZOT_List<ZOT_SearchReportInfo*>* list = oldOnly ? &old : &index;
    int result = 0;
    if (list->Count() == 0) {
        // What a run killed in this folder left goes all the same.
        if (archive) ZOT_ReportOutputName::SweepLeftovers(dir);
        printf("%s", archive ? (oldOnly ? "No old file search reports to archive.\n"
                                        : "No file search reports to archive.\n")
                             : (oldOnly ? "No old file search reports to delete.\n"
                                        : "No file search reports to delete.\n"));
        result = 1;
    } else {
        if (oldOnly) ShowOldReports(&index, old, archive);
        ZOT_SearchReportLoader loader(&m_config, &m_userConfig, &m_options, connection.get());
        const int started = archive ? loader.ArchiveReports(list, dir.c_str()) : loader.DeleteReports(list);
        if (!started)
            PrintError("%s", archive ? "Cannot archive file search reports.\n"
                                     : "Cannot delete file search reports.\n");
        else
            result = FollowReportJob(&loader);
        loader.StopAll();
    }
    return result;
}

int ZOT_SearchTool::DoServerArchiveOldReports() {
    return RunReportJob(1, 1);
}

int ZOT_SearchTool::DoServerArchiveAllReports() {
    return RunReportJob(1, 0);
}

int ZOT_SearchTool::DoServerDeleteOldReports() {
    return RunReportJob(0, 1);
}

int ZOT_SearchTool::DoServerDeleteAllReports() {
    return RunReportJob(0, 0);
}
