/*
 * Writes the finished search report to the places the save options ask for: report files, the SQL
 * database, or a database table of results. SaveReports walks one option table and hands each
 * option present to SaveReport, which picks the file, database or table path by format number. The
 * file path goes through BuildReportPath and, for a name made here, a staging step before the
 * final name appears; the database paths first need ODBC enabled and a connection. All of them
 * read the report held by m_engine and return 1 for success and 0 for failure. CheckSaveFolders
 * walks the same table and tests the targets without writing a report.
 */
#include "trovix/ZOT_SearchTool.h"

#include "libkor/files/ZOT_DropFolder.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/ZOT_SearchReporter.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/report/ZOT_UserList.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libtrov/reports/ZOT_ResultsTable.h"
#include "trovix/ZOT_FinishReporter.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

// Each entry holds an option name, a format number for SaveReport and a mode. For example,
// save_csv_summary gives format 2 and mode 0, so a generated file name contains "summary". The
// entry with the empty name ends the table and must stay last, as the loops here stop on it and
// carry no count. Entry order is also the order of saving.
const tagZOT_SAVE_OPTION kSaveOptions[] = {
    {"save_html_report", 0, 5},  {"save_html_summary", 0, 0},       {"save_text_report", 1, 5},
    {"save_text_summary", 1, 0}, {"save_csv_report", 2, 5},         {"save_csv_summary", 2, 0},
    {"save_xml_report", 5, 5},   {"save_xml_summary", 5, 0},        {"save_pdf_report", 6, 5},
    {"save_pdf_summary", 6, 0},  {"save_excel_report", 9, 5},       {"save_excel_summary", 9, 0},
    {"save_json_report", 14, 5}, {"save_json_summary", 14, 0},      {"save_report", 3, 5},
    {"save_to_database", 4, 5},  {"save_to_database_table", 13, 5}, {"", -1, 0},
};

// The data source as a message names it (an empty one is named so).
const char* DataSourceName(const char* dataSource) {
    // A null pointer is replaced as well as an empty string, because the result goes straight to a
    // %s in the messages.
    return dataSource && *dataSource ? dataSource : "(no data source configured)";
}

} // namespace

// Hands out the static table itself, so the caller must not free it and finds its end by the empty
// option name.
const tagZOT_SAVE_OPTION* ZOT_SearchTool::GetSaveOptionTable() {
    return kSaveOptions;
}

void ZOT_SearchTool::ShowDatabaseNotEnabled() const {
    // A data source that is set is not what is missing: the switch is.
    const char* source = m_userConfig.GetOdbcDataSource();
    if (source && *source) {
        PrintError("Database export is not enabled (the ODBC data source %s is set).\n"
                   "In order to enable it, open the 'Options' dialog.\n",
                   source);
        return;
    }
    PrintError("In order to enable database export, open the 'Options' dialog\n"
               "and specify a valid ODBC data source, user name and password.\n");
}

// Copies the title, label and host options into the report itself, so the change lasts beyond one
// save. An absent or empty option leaves the report's own text as it was.
void ZOT_SearchTool::ApplyReportTexts(ZOT_SearchReport* report) {
    char text[260] = {};
    if (m_options.GetField("title", text, sizeof(text)) && text[0]) report->SetReportTitle(text);
    // The buffer is shared by the three fields; clearing it keeps the title from passing as the
    // label if GetField leaves the buffer untouched.
    text[0] = 0;
    if (m_options.GetField("label", text, sizeof(text)) && text[0]) report->SetLabel(text);
    text[0] = 0;
    if (m_options.GetField("host", text, sizeof(text)) && text[0]) report->SetHostName(text);
}

// One failed save does not stop the others. With three options present and one failing,
// m_saveFailures grows by 1 and the result is still 1; the result is 0 when nothing was saved,
// which includes the case of no save option at all. A caller that needs to know about partial
// failure must look at m_saveFailures.
int ZOT_SearchTool::SaveReports() {
    int saved = 0;
    for (const tagZOT_SAVE_OPTION* entry = kSaveOptions; entry->option[0]; ++entry) {
        if (!IsOptionPresent(entry->option)) continue;
        // Zeroed on every pass because the result of GetField is ignored: an option without a
        // value then arrives as an empty string and not as the value of the previous option.
        char value[4096] = {};
        m_options.GetField(entry->option, value, sizeof(value));
        if (SaveReport(static_cast<uint32_t>(entry->format), entry->mode, value))
            ++saved;
        else
            ++m_saveFailures;
    }
    return saved > 0 ? 1 : 0;
}

// Format 4 ignores both mode and value, and format 13 ignores the mode and takes the value as a
// table name. A new format in kSaveOptions needs a case here, or it ends in the default branch and
// counts as a failed save.
int ZOT_SearchTool::SaveReport(uint32_t format, uint32_t mode, const char* value) {
    switch (format) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
    case 9:
    case 14:
        return SaveReportFile(format, mode, value);
    case 4:
        return SaveReportToDatabase();
    case 13:
        return SaveResultsToTable(value);
    default:
        ZOT_REPORT(5, "ZOT_SearchTool::SaveReport: invalid report format - %lu",
                   static_cast<unsigned long>(format));
        return 0;
    }
}

// Returns 0 at the first target that cannot be written, after printing the reason, and 1 when each
// given target passes or there is none to test.
int ZOT_SearchTool::CheckSaveFolders() {
    for (const tagZOT_SAVE_OPTION* option = kSaveOptions; option->option[0]; ++option) {
        // Formats 4 and 13 go to the database, so they have no folder to test.
        if (option->format == 4 || option->format == 13 || !IsOptionPresent(option->option)) continue;
        char value[4096] = {};
        m_options.GetField(option->option, value, sizeof(value));
        // No value: the user's reports folder, which is made when the report is saved.
        if (!value[0]) continue;
        const std::string given = value;
        struct stat st {};
        std::string folder;
        if (stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            folder = given;
        } else if (given.back() == '/') {
            // An existing folder was caught by the branch above, so a trailing slash here names a
            // folder that cannot be used.
            PrintError("Cannot save report file - %s: %s\n", given.c_str(), strerror(ENOENT));
            return 0;
        } else {
            // The file that is written: the end of a link; a pipe or terminal takes it in place.
            std::string landing = given;
            int stream = 0;
            // lstat fails when nothing has that name yet; landing then stays the given name. It
            // also succeeds on a link whose target is missing, so such a link is still resolved to
            // the place the data would go.
            if (lstat(given.c_str(), &st) == 0 &&
                !ZOT_ReplaceFile::Resolve(given.c_str(), &landing, &stream)) {
                PrintError("Cannot save report file - %s: %s\n", given.c_str(), strerror(errno));
                return 0;
            }
            if (stream) continue;
            const size_t slash = landing.rfind('/');
            // "out.html" gives ".", "/out.html" gives "/", and "/tmp/a/out.html" gives "/tmp/a".
            // The root needs its own case because cutting at position 0 would leave an empty name.
            folder = slash == std::string::npos ? "." : slash == 0 ? "/" : landing.substr(0, slash);
            if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                // The second stat separates the two causes: if it fails, errno tells why, and if
                // it succeeds, the path exists but is not a folder.
                PrintError("Cannot save report file - %s: the folder %s: %s\n", given.c_str(), folder.c_str(),
                           strerror(stat(folder.c_str(), &st) != 0 ? errno : ENOTDIR));
                return 0;
            }
        }
        // Adding a name to a folder takes both write and search permission on it.
        if (access(folder.c_str(), W_OK | X_OK) != 0) {
            PrintError("Cannot save report file - %s: the folder %s: %s\n", given.c_str(), folder.c_str(),
                       strerror(errno));
            return 0;
        }
    }
    return 1;
}

// Success has two forms, told apart by whether folder is empty. With a file name given, path holds
// the complete target and folder stays empty; otherwise folder and base are set, base has no
// extension, and the caller builds the final name. On 0, a message has been printed only for a
// folder that could not be made or found.
int ZOT_SearchTool::BuildReportPath(uint32_t format, uint32_t mode, const char* value, std::string* path,
                                    std::string* folder, std::string* base) {
    folder->clear();
    const char* extension = QEL_GetReportFormatExtension(format);
    if (!extension || !*extension) return 0;
    struct stat st {};
    const std::string given = value ? value : "";
    if (given.empty()) {
        // No name: a new file in the user's reports folder, private like the configuration folder
        // whatever the umask (only the folders made here; ones already there keep their mode).
        *folder = m_userConfig.GetReportsDirectory();
        uint32_t error = 0;
        if (!folder->empty() && !ZOT_CreateDirectory(folder->c_str(), 0700, &error)) {
            PrintError("Cannot save report file - %s: %s\n", folder->c_str(), strerror(static_cast<int>(error)));
            return 0;
        }
    } else if (stat(given.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        *folder = given;
    } else if (given.back() == '/') {
        // A folder the user names must be there: a typing mistake makes no folder of its own.
        PrintError("Cannot save report file - %s: %s\n", given.c_str(), strerror(ENOENT));
        return 0;
    } else if (m_batchIndex > 0) {
        // A batch writes one file per search: the name gets the search's number before its extension.
        const size_t slash = given.rfind('/');
        // For search 3, "out.html" becomes "out-3.html". In "/r/v1.2/out" the last dot lies before
        // the last slash and belongs to a folder, so the number goes to the end: "/r/v1.2/out-3".
        // A name such as "/r/.html" has its dot right after the slash, so it is not split either
        // and becomes "/r/.html-3".
        const size_t dot = given.rfind('.');
        const std::string number = "-" + std::to_string(m_batchIndex);
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
            *path = given.substr(0, dot) + number + given.substr(dot);
        else
            *path = given + number;
        return 1;
    } else {
        *path = given;
        return 1;
    }
    if (folder->empty()) return 0;
    // Callers join folder and name with "/", so "/out//" is cut to "/out". The size test keeps the
    // root folder from becoming empty.
    while (folder->size() > 1 && folder->back() == '/')
        folder->pop_back();
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    ZOT_ConvertAbsTime(ZOT_GetAbsTime(), &date, &time);
    char stamp[64];
    // The fields are zero-padded, so names with the same prefix and kind sort by time, for example
    // 20240305-140709. Two saves within one second get the same stamp; SaveReportFile then adds a
    // number.
    snprintf(stamp, sizeof(stamp), "%04u%02u%02u-%02u%02u%02u", date.year, date.month, date.day, time.hour,
             time.minute, time.second);
    const char* kind = mode == 0 ? "summary" : mode == 1 ? "compact" : "report";
    *base = std::string(m_config.GetReportFilePrefix()) + "-" + kind + "-" + stamp;
    return 1;
}

// Exports through a reporter either directly to the named file or, when BuildReportPath returns a
// folder, to a stage path that gets its final name only after the export has finished. A failed
// export therefore returns before a final name is taken in that folder.
int ZOT_SearchTool::SaveReportFile(uint32_t format, uint32_t mode, const char* value) {
    const int compress = IsOptionPresent("compress") && QEL_IsReportCompressible(format);
    std::string path;
    std::string folder;
    std::string base;
    if (!BuildReportPath(format, mode, value, &path, &folder, &base)) return 0;
    // BuildReportPath has already refused a format without an extension, so the pointer is not
    // null here. A compressed HTML report would get a double suffix such as ".html.zip".
    const std::string suffix = std::string(".") + QEL_GetReportFormatExtension(format) + (compress ? ".zip" : "");
    // A new file of a folder: written whole under a private name, then named by link, so that runs saving
    // into one folder at once never take one name, and nothing there (an earlier report, a link put in
    // by someone who may write the folder) is followed or replaced.
    ZOT_DropFolder drop;
    // Declared after drop and before the reporter, staged is the name asked for, while path
    // becomes the stage path below. Since drop is constructed before the reporter, it also
    // outlives it.
    const std::string staged = base + suffix;
    if (!folder.empty()) {
        if (!drop.Open(folder.c_str())) {
            PrintError("Cannot save report file - %s/%s: %s\n", folder.c_str(), staged.c_str(),
                       drop.DescribeOpenError(errno).c_str());
            return 0;
        }
        path = drop.GetStagePath(staged.c_str());
    } else if (compress) {
        path += ".zip";
    }
    ZOT_SearchReport* report = m_engine.GetSearchReport();
    ApplyReportTexts(report);
    ZOT_SearchReporter reporter(&m_config, &m_userConfig, &m_options);
    // -compress makes a native report a compressed report file, still named .qvr; the others a .zip.
    reporter.SetCompress(compress || (format == QEL_FORMAT_NATIVE && IsOptionPresent("compress")));
    reporter.SetFilterActive(0);
    reporter.SetManageReports(folder.empty() ? 0 : 1);
    printf("\nSaving File Search Report ...\n");
    fflush(stdout);
    // Messages use the folder and the intended name, not the stage path, which would mean nothing
    // to the user.
    const std::string shown = folder.empty() ? path : folder + "/" + staged;
    if (!reporter.StartExport(report, format, mode, path.c_str())) {
        PrintError("Cannot save report file - %s: the report writer cannot start\n", shown.c_str());
        return 0;
    }
    const int finished =
        ZOT_FinishReporter(reporter, 200, GetWaitLimitMs(), ("the report writer of " + shown).c_str());
    // Zero means the reporter ended with an error, and its status text is printed; a negative
    // result returns without a message from here.
    if (finished <= 0) {
        if (finished == 0) PrintError("%s\n", reporter.GetStatusText().c_str());
        return 0;
    }
    if (!folder.empty()) {
        // A name that is taken, with or without ".zip", gets the next number.
        const std::string other = std::string(".") + QEL_GetReportFormatExtension(format) + (compress ? "" : ".zip");
        // The lambda captures n by reference, so each call goes on from the last number tried. The
        // first name is the plain base, the second ends in "-2", and after 9999 an empty string
        // tells that no name is left.
        uint32_t n = 0;
        const auto next = [&](uint32_t) {
            struct stat st {};
            for (++n; n < 10000; ++n) {
                const std::string stem = base + (n == 1 ? "" : "-" + std::to_string(n));
                // Only the counterpart is looked up here, so "x.html" is passed over when
                // "x.html.zip" exists; a clash on the name itself is left to Place. lstat makes a
                // broken link count as taken.
                if (lstat((folder + "/" + stem + other).c_str(), &st) != 0) return stem + suffix;
            }
            return std::string();
        };
        // path still holds the stage path up to this call and is handed over so that the message
        // below can print the final place.
        if (const uint32_t code = drop.Place(staged.c_str(), next, 10000, &path)) {
            PrintError("Cannot save report file - %s: %s\n", shown.c_str(),
                       code == EEXIST ? "no free name" : ZOT_GetErrorText(code).c_str());
            return 0;
        }
    }
    printf("\nFile Search Report Saved To:\n\n%s\n", path.c_str());
    return 1;
}

// Stores the whole report in the database. A report that is already stored returns 0, so
// SaveReports counts it as a failure.
int ZOT_SearchTool::SaveReportToDatabase() {
    // Declared before the reporter, which is given its address, so the connection object is
    // destroyed after the reporter.
    ZOT_SqlManager sql(&m_config, &m_userConfig, &m_options);
    if (!m_userConfig.GetEnableOdbc()) {
        ShowDatabaseNotEnabled();
        return 0;
    }
    printf("\nExporting Report To the SQL Database ...\n");
    fflush(stdout);
    char reason[1024] = {};
    if (!sql.Connect(m_userConfig.GetOdbcDataSource(), m_userConfig.GetOdbcUser(),
                     m_userConfig.GetOdbcPassword(), reason, sizeof(reason))) {
        PrintError("Unable to connect to the specified ODBC data source. %s: %s\n",
                   DataSourceName(m_userConfig.GetOdbcDataSource()),
                   reason[0] ? reason : "the connection failed");
        return 0;
    }
    ZOT_SearchReport* report = m_engine.GetSearchReport();
    // The duplicate check sees the texts the report will be stored with.
    ApplyReportTexts(report);
    uint32_t existing = 0xFFFFFFFF;
    if (sql.IsReportStored(report, &existing)) {
        PrintError("This report is already in the database.\n");
        return 0;
    }
    ZOT_SearchReporter reporter(&m_config, &m_userConfig, &m_options);
    reporter.SetCompress(0);
    reporter.SetFilterActive(0);
    if (!reporter.StartProcess(&sql, report, 0xFFFFFFFF, ZOT_REPORTER_OP_STORE)) {
        PrintError("Cannot save SQL database report: the report writer cannot start\n");
        return 0;
    }
    const int finished = ZOT_FinishReporter(reporter, 100, GetWaitLimitMs(), "the database export");
    if (finished < 0) return 0;
    if (finished) {
        printf("\nExport Successfully Completed.\n");
        return 1;
    }
    PrintError("%s - %s\n", reporter.GetStatusText().c_str(),
               DataSourceName(m_userConfig.GetOdbcDataSource()));
    return 0;
}

// Writes the search results as rows into the table named by the option value; a null name is
// treated as empty.
int ZOT_SearchTool::SaveResultsToTable(const char* table) {
    ZOT_SqlManager sql(&m_config, &m_userConfig, &m_options);
    if (!m_userConfig.GetEnableOdbc()) {
        ShowDatabaseNotEnabled();
        return 0;
    }
    printf("\nExporting Results To the SQL Database ...\n");
    // Only the connection: the report tables are not needed for a results table.
    char reason[1024] = {};
    // The qualified name calls the base class version of Connect directly, even if ZOT_SqlManager
    // overrides it.
    if (!sql.ZOT_SqlInterface::Connect(m_userConfig.GetOdbcDataSource(), m_userConfig.GetOdbcUser(),
                                       m_userConfig.GetOdbcPassword(), reason, sizeof(reason))) {
        PrintError("Cannot connect to the specified ODBC data source. %s: %s\n",
                   DataSourceName(m_userConfig.GetOdbcDataSource()),
                   reason[0] ? reason : "the connection failed");
        return 0;
    }
    const char* name = table ? table : "";
    uint32_t rows = 0;
    uint32_t failure = 0;
    if (!ZOT_SaveResultsTable(&sql, m_engine.GetSearchReport(), nullptr, name, &rows, &failure, nullptr)) {
        // Name and create failures are reported with the table name, and insert and record
        // failures return 0 with no message from here. Any other code counts as a failure to
        // create the statement.
        if (failure == ZOT_RESULTS_TABLE_NAME || failure == ZOT_RESULTS_TABLE_CREATE)
            PrintError("Cannot create SQL database table - %s\n", name);
        else if (failure != ZOT_RESULTS_TABLE_INSERT && failure != ZOT_RESULTS_TABLE_RECORD)
            PrintError("Cannot create SQL statement.\n");
        return 0;
    }
    printf("\n%lu Search Result%s Exported to the SQL Database", static_cast<unsigned long>(rows),
           rows == 1 ? "" : "s");
    return 1;
}

// Tests the ODBC settings the exports use by connecting once, behind the same enable switch; the
// connection object goes away on return.
int ZOT_SearchTool::DoCheckSqlDatabase() {
    ZOT_SqlManager sql(&m_config, &m_userConfig, &m_options);
    if (!m_userConfig.GetEnableOdbc()) {
        ShowDatabaseNotEnabled();
        return 0;
    }
    // Only the connection: the check writes nothing to the database.
    char reason[1024] = {};
    if (sql.ZOT_SqlInterface::Connect(m_userConfig.GetOdbcDataSource(), m_userConfig.GetOdbcUser(),
                                      m_userConfig.GetOdbcPassword(), reason, sizeof(reason))) {
        printf("Successfully connected to the ODBC data source - %s\n", m_userConfig.GetOdbcDataSource());
        return 1;
    }
    PrintError("Cannot connect to the ODBC data source - %s: %s\n",
               DataSourceName(m_userConfig.GetOdbcDataSource()),
               reason[0] ? reason : "the connection failed");
    return 0;
}
