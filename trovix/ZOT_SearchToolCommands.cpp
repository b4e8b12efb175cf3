// The one table of trovix's command words: each word with the commands' group of options it reads,
// the kind of its value, its handler and its lines in -help. Dispatch, the check of the command line,
// the closest word to a mistyped one and the usage text all read it.
#include "trovix/ZOT_SearchTool.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Every command word takes text; a pattern, a file or a folder one command-line word only (the shell
// may have expanded it), while names may have blanks.
constexpr uint32_t kAnyText = ZOT_CMD_WORD_TEXT;
constexpr uint32_t kOneWord = ZOT_CMD_WORD_TEXT | ZOT_CMD_WORD_ONE;

// What "old" takes, said alike by the archive and the delete word: it is no age.
#define ZOT_OLD_REPORTS_HELP                                                                                 \
    "\tA report is old when the server stores a newer report of the same search command (same host\n"        \
    "\tand inputs), whatever its age; the newest report of each command is kept. Times go to the\n"          \
    "\tsecond, so every report of a command's newest second is kept. The run lists the reports it\n"         \
    "\ttakes and the newest ones it keeps of each command before it starts.\n\n"

// In the order of -help. A row without a word is help text only: a heading, another form of a word, a
// note, the options.
const tagZOT_SEARCH_TOOL_CMD kCommands[] = {
    {"", 0, 0, nullptr, "\nCommand Line Syntax:\n\n\n"},
    {"search", ZOT_SearchTool::GROUP_SEARCH, kOneWord, &ZOT_SearchTool::DoSearch,
     "trovix -search <Search Rules XML File> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches the specified directories using search rules from an XML file.\n\n\n"
     "trovix -search <File Filter> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified file filter, a wildcard such as '*.log'.\n\n\n"
     "trovix -search -name <Text in File Name> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified text in the file name.\n\n\n"
     "trovix -search -regex <Regular Expression> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified regular expression in the file name.\n\n\n"
     "trovix -search -md5 <MD5 Signature> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified MD5 hash signature.\n\n\n"
     "trovix -search -sha1 <SHA1 Signature> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified SHA1 hash signature.\n\n\n"
     "trovix -search -sha256 <SHA256 Signature> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the specified SHA256 hash signature.\n\n\n"
     "trovix -search <File Filter> -server <host1;host2;hostX>\n\n"
     "\tSearches all network shares in the specified servers.\n\n\n"
     "trovix -search <File Filter> -network\n\n"
     "\tSearches all servers detected on the network.\n\n\n"},
    {"execute", ZOT_SearchTool::GROUP_EXECUTE, kAnyText, &ZOT_SearchTool::DoExecute,
     "trovix -execute <Command Name>\n\n"
     "\tExecutes the specified predefined file search command.\n\n\n"},
    {"batch_execute", ZOT_SearchTool::GROUP_BATCH_EXECUTE, kOneWord, &ZOT_SearchTool::DoBatchExecute,
     "trovix -batch_execute <Directory Containing XML Command Files>\n\n"
     "\tBatch executes XML file search commands located in the specified directory.\n\n\n"},
    {"", 0, 0, nullptr,
     "trovix -search -regex_file <File of Regular Expressions> -dir <Directory 1> ... <Directory X>\n\n"
     "\tSearches files by the regular expressions of a file, one a line, in the file name.\n\n\n"},
    {"show_commands", ZOT_SearchTool::GROUP_OTHER, kAnyText, &ZOT_SearchTool::DoShowCommands,
     "trovix -show_commands\n\n"
     "\tShows the file search commands of your user configuration.\n\n\n"},
    {"check_sql_database", ZOT_SearchTool::GROUP_SQL, kAnyText, &ZOT_SearchTool::DoCheckSqlDatabase,
     "trovix -check_sql_database\n\n"
     "\tTries the ODBC data source of your user configuration.\n\n\n"},
    {"test", ZOT_SearchTool::GROUP_TEST, kOneWord, &ZOT_SearchTool::DoTest,
     "trovix -test <Directory 1;Directory 2;...> [ -single_test <Name> | -start_test <Name> ] [ -stop_test "
     "<Name> ] [ -i <Runs> ] [ -test_database ] [ -keep_test_files ]\n\n"
     "\tThe self-test: learns figures from the files of the directories, then runs its tests on them.\n\n\n"},
    {"", 0, 0, nullptr,
     "Quote wildcards ('*.log'): a pattern the shell expands into many names is refused.\n"
     "A value that starts with '-' follows --: trovix -search -name -- -draft -dir <Directory>.\n\n\n"},
    {"", 0, 0, nullptr,
     "What the rules of a rules file read:\n\n"
     "\tAges (TODAY, WEEK, MONTH, YEAR, Days/Weeks/Months/Years(N)) count calendar days of the local\n"
     "\ttime zone (the server's for a command the server runs): today began at local midnight.\n"
     "\tDates are YYYY:MM:DD (or YYYY/MM/DD); a month or day of 00 means any (2026:03:00 is March).\n"
     "\tThe content rules read a file to its end, whatever size it shows (files of /proc show 0).\n"
     "\tA FIFO, socket or device has no content: content and digest rules, their negations and NOR or\n"
     "\tNOT lists around them do not find it.\n"
     "\tThe text rule (<text>) finds its text in any letter case, letters of every script folded as\n"
     "\tin names (UTF-8; 'ß' is not 'ss'). A file that starts with a UTF-16 byte-order mark is read as\n"
     "\tits text; UTF-16 without the mark and other encodings are read as their bytes.\n"
     "\tAttributes: Read-Only, Hidden, System, Reparse-Point (a link), Sparse-File (fewer blocks than\n"
     "\tits size), Compressed and Encrypted (where the file system marks them), Normal (none of them).\n"
     "\tDirectory, Archive, Temporary and Offline are refused: no file found here has them.\n"
     "\tA regular expression match in content may span at most 16 MiB: a file in which one could run\n"
     "\tlonger and no match is found is named among the errors as not wholly searched.\n\n\n"},
    {"", 0, 0, nullptr, "\nTrovix Server Commands:\n\n\n"},
    {"", 0, 0, nullptr,
     "trovix -server_... [ -host <Host> ] [ -port <Port> ] [ -user <User Name> ] [ -password_file <File> | "
     "-password ]\n\n"
     "\tEvery server command logs in with these. The password is never given on the command line: it comes\n"
     "\tfrom -password_file (a file only you can read), the variable TROVIX_PASSWORD, the password saved\n"
     "\tin your configuration, or -password alone, which asks for it without echo.\n\n"},
    {"server_show_commands", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerShowCommands,
     "trovix -server_show_commands\n\n"
     "\tShows file search commands configured in Trovix Server.\n\n"},
    {"server_add_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerAddCommand,
     "trovix -server_add_command <Search Command Name> -dir <Directory 1> ... <Directory X> [ -pattern "
     "<File Filter> | -name <Text> | -regex <Expression> | -regex_file <Expression> | -md5 <Hash> | -sha1 "
     "<Hash> | -sha256 <Hash> | -rules <XML Rules File> ]\n\n"
     "\tAdds a file search command with one rule.\n\n"},
    {"server_execute_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_execute_command <Search Command Name>\n\n"
     "\tStarts the command, waits for it and shows its totals, errors and the files found.\n\n"},
    {"server_start_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_start_command <Search Command Name> [ -active ]\n\n"
     "\tStarts the specified file search command.\n\n"},
    {"server_start_all_commands", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerStartAllCommands,
     "trovix -server_start_all_commands [ -active ]\n\n"
     "\tStarts all inactive file search commands.\n\n"},
    {"server_pause_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_pause_command <Search Command Name>\n\n"
     "\tPauses the specified file search command.\n\n"},
    {"server_resume_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_resume_command <Search Command Name>\n\n"
     "\tResumes the specified file search command.\n\n"},
    {"server_stop_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_stop_command <Search Command Name>\n\n"
     "\tStops the specified file search command.\n\n"},
    {"server_stop_all_commands", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerStopAllCommands,
     "trovix -server_stop_all_commands\n\n"
     "\tStops all active and pending file search commands.\n\n"},
    {"server_command_status", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_command_status <Search Command Name>\n\n"
     "\tShows the current status of a file search command.\n\n"},
    {"server_command_debug_status", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::RunNamedCommandWord, ""},
    {"server_command_errors", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_command_errors <Search Command Name>\n\n"
     "\tShows process errors for a file search command.\n\n"},
    {"server_delete_command", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::RunNamedCommandWord,
     "trovix -server_delete_command <Search Command Name>\n\n"
     "\tDeletes the specified file search command.\n\n"},
    {"server_delete_all_commands", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerDeleteAllCommands,
     "trovix -server_delete_all_commands\n\n"
     "\tDeletes all file search commands.\n\n"},
    {"server_show_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerShowReports,
     "trovix -server_show_reports [ -mode SQL ]\n\n"
     "\tShows the stored file search reports.\n\n"},
    {"server_export_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerExportReports,
     "trovix -server_export_reports -reports_dir <Directory> [ -mode SQL ]\n\n"
     "\tExports file search reports to the specified directory, each in a new file.\n\n"},
    {"server_import_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerImportReports,
     "trovix -server_import_reports -reports_dir <Directory>\n\n"
     "\tImports file search reports from the specified directory.\n\n"},
    {"server_archive_old_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerArchiveOldReports,
     "trovix -server_archive_old_reports -reports_dir <Directory>\n\n"
     "\tArchives old file search reports to the specified directory, each in a new "
     "file.\n" ZOT_OLD_REPORTS_HELP},
    {"server_archive_all_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerArchiveAllReports,
     "trovix -server_archive_all_reports -reports_dir <Directory>\n\n"
     "\tArchives all file search reports to the specified directory, each in a new file.\n\n"},
    {"server_delete_old_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerDeleteOldReports,
     "trovix -server_delete_old_reports\n\n"
     "\tDeletes old file search reports from the Trovix reports database.\n" ZOT_OLD_REPORTS_HELP},
    {"server_delete_all_reports", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerDeleteAllReports,
     "trovix -server_delete_all_reports\n\n"
     "\tDeletes all file search reports from the Trovix reports database.\n\n"},
    {"server_delete_report", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerDeleteReport,
     "trovix -server_delete_report -id <Report Id>\n\n"
     "\tDeletes the specified file search report from the Trovix reports database.\n\n"},
    {"server_batch_search", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerBatchSearch,
     "trovix -server_batch_search -command <Search Command> -server <Server1;Server2;ServerX>\n\n"
     "\tPerforms batch file search operation.\n\n"
     "\tThe shares of each host are listed from this machine; the server must reach the hosts too\n"
     "\tand reads the shares with its own share entries, or as guest.\n"
     "\tOne of -save_html_reports, -save_pdf_reports, -save_text_reports, -save_csv_reports,\n"
     "\t-save_xml_reports or -save_json_reports <Directory> saves the report of every task.\n\n"},
    {"server_batch_search_test", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerBatchSearchTest,
     "trovix -server_batch_search_test -command <Search Command> -server <Server1;Server2;ServerX> -i "
     "<Runs>\n\n"
     "\tRepeats the batch file search operation for load tests.\n\n"},
    {"server_map_network_share", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerMapNetworkShare,
     "trovix -server_map_network_share -share_name <Share Name> [ -drive_letter <Drive Letter> ] -share_user "
     "<User Name> [ -share_password_file <File> | -share_password ]\n\n"
     "\tMaps a network share for the Trovix service.\n\n\n"},
    {"server_about", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerAbout, ""},
    {"server_status", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerStatus,
     "trovix -server_status\n\n"
     "\tShows the current Trovix Server status.\n\n"},
    {"server_debug_log", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerDebugLog,
     "trovix -server_debug_log\n\n"
     "\tShows the Trovix Server debug log.\n\n"},
    {"server_clear_debug_log", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerClearDebugLog,
     "trovix -server_clear_debug_log\n\n"
     "\tEmpties the Trovix Server debug log.\n\n"},
    {"server_add_user", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerAddUser,
     "trovix -server_add_user -user_name <User Name> [ -user_password_file <File> | -user_password ] [ "
     "-permissions <Permissions> ]\n\n"
     "\tAdds a user; the permissions are a number, all, or words joined by ',' (view_reports, the "
     "default).\n\n"},
    {"server_show_users", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerShowUsers,
     "trovix -server_show_users\n\n"
     "\tShows the users and their permissions.\n\n"},
    {"server_delete_user", ZOT_SearchTool::GROUP_SERVER, kAnyText, &ZOT_SearchTool::DoServerDeleteUser,
     "trovix -server_delete_user -user_name <User Name>\n\n"
     "\tDeletes the specified user.\n\n"},
    {"server_delete_all_users", ZOT_SearchTool::GROUP_SERVER, kAnyText,
     &ZOT_SearchTool::DoServerDeleteAllUsers,
     "trovix -server_delete_all_users\n\n"
     "\tDeletes all users.\n\n"},
    {"server_export_config", ZOT_SearchTool::GROUP_SERVER, kOneWord, &ZOT_SearchTool::DoServerExportConfig,
     "trovix -server_export_config <File Name>\n\n"
     "\tExports the Trovix Server configuration to the specified file.\n\n\n"},
    {"server_import_config", ZOT_SearchTool::GROUP_SERVER, kOneWord, &ZOT_SearchTool::DoServerImportConfig,
     "trovix -server_import_config <File Name>\n\n"
     "\tImports the Trovix Server configuration from the specified file.\n\n\n"},
    {"server_test", ZOT_SearchTool::GROUP_TEST | ZOT_SearchTool::GROUP_SERVER, kOneWord,
     &ZOT_SearchTool::DoServerTest,
     "trovix -server_test <Directory 1;Directory 2;...> [ -single_test <Name> | -start_test <Name> ] [ "
     "-stop_test <Name> ] [ -i <Runs> ] [ -test_database ] [ -keep_test_files ]\n\n"
     "\tCounts the files of the directories here, has the server search them again and again, and checks\n"
     "\tevery report and every report format against the count. The server must run on this machine\n"
     "\tunder an account that can read the directories, which must hold at least one file; the reports\n"
     "\tof the run are deleted from the server at its end.\n\n\n"},
    {"", 0, 0, nullptr, "\nMiscellaneous Commands:\n\n\n"},
    {"help", ZOT_SearchTool::GROUP_OTHER, kAnyText, &ZOT_SearchTool::ShowUsage,
     "trovix -help\n\n"
     "\tShows the command line usage information.\n\n\n"},
    {"v", ZOT_SearchTool::GROUP_OTHER, kAnyText, &ZOT_SearchTool::DoVersion,
     "trovix -v\n\n"
     "\tShows the major version, minor version and revision.\n\n"},
    {"check_updates", ZOT_SearchTool::GROUP_OTHER, kAnyText, &ZOT_SearchTool::DoCheckUpdates,
     "trovix -check_updates\n\n"
     "\tSays how trovix is updated (with the system's packages).\n\n"},
    {"", 0, 0, nullptr,
     "\nOptional Arguments:\n\n"
     "\t-timeout <Seconds>\n\n"
     "\tThe longest wait on a search, a writer or a server job (a day by default).\n\n"
     "\t-debug <Level>\n\n"
     "\tShows the log on the console: 1 information, 2 everything.\n\n"
     "\t-config_dir <Directory>\n\n"
     "\tThe folder of the product configuration file trovsr.cfg.\n\n"
     "\t-no_results\n\n"
     "\tDoes not print the list of the files found.\n\n"
     "\t-actions_output_root <Directory>\n\n"
     "\tThe folder below which post-search actions write their files (your home folder by default).\n\n"
     "\t-actions_command_timeout <Seconds>\n\n"
     "\tThe longest run of a post-search action's command (3600 seconds by default).\n\n"
     "\t-actions_allow_commands 1\n\n"
     "\tRuns the programs of the command's command actions (without it they are not run and\n"
     "\tthe run fails); a command file another account owns or may write is refused either way.\n\n"
     "\t-save_html_report [ File Name or Directory Name ]\n\n"
     "\tSaves an HTML report to the specified file.\n\n"
     "\t-save_html_summary [ File Name or Directory Name ]\n\n"
     "\tSaves an HTML summary to the specified file.\n\n"
     "\t-save_text_report [ File Name or Directory Name ]\n\n"
     "\tSaves a text report to the specified file.\n\n"
     "\t-save_text_summary [ File Name or Directory Name ]\n\n"
     "\tSaves a text summary to the specified file.\n\n"
     "\t-save_csv_report [ File Name or Directory Name ]\n\n"
     "\tSaves a CSV report to the specified file.\n\n"
     "\t-save_csv_summary [ File Name or Directory Name ]\n\n"
     "\tSaves a CSV summary to the specified file.\n\n"
     "\t-save_xml_report [ File Name or Directory Name ]\n\n"
     "\tSaves an XML report to the specified file.\n\n"
     "\t-save_xml_summary [ File Name or Directory Name ]\n\n"
     "\tSaves an XML summary to the specified file.\n\n"
     "\t-save_pdf_report [ File Name or Directory Name ]\n\n"
     "\tSaves a PDF report to the specified file.\n\n"
     "\t-save_pdf_summary [ File Name or Directory Name ]\n\n"
     "\tSaves a PDF summary to the specified file.\n\n"
     "\t-save_excel_report [ File Name or Directory Name ]\n\n"
     "\tSaves an Excel report to the specified file.\n\n"
     "\t-save_excel_summary [ File Name or Directory Name ]\n\n"
     "\tSaves an Excel summary to the specified file.\n\n"
     "\t-save_json_report [ File Name or Directory Name ]\n\n"
     "\tSaves a JSON report to the specified file.\n\n"
     "\t-save_json_summary [ File Name or Directory Name ]\n\n"
     "\tSaves a JSON summary to the specified file.\n\n"
     "\t-save_report [ File or Directory Name ]\n\n"
     "\tSaves the Trovix native report to the specified file or directory.\n\n"
     "\t-save_to_database\n\n"
     "\tSaves search results to the SQL database.\n\n"
     "\t-save_to_database_table <Table Name>\n\n"
     "\tSaves search results to the specified SQL database table.\n\n"
     "\t-batch\n\n"
     "\tEnables the batch file search mode and generates\n"
     "\tan individual report for each processed disk or network share.\n\n"
     "\t-title <Report Title>\n\n"
     "\tSets the report title.\n\n"
     "\t-label <Report Label>\n\n"
     "\tSets the report label.\n\n"
     "\t-sort <Sort Field> [ ASCENDING | DESCENDING ]\n\n"
     "\tSort search results according to one of the following fields:\n\n"
     "\tFILE-NAME - sort search results by the file name.\n"
     "\tFULL-NAME - sort search results by the full path and file name.\n"
     "\tFILE-SIZE - sort search results by the file size.\n"
     "\tUSER-NAME - sort search results by the user name.\n"
     "\tCREATION-DATE - sort search results by the creation date.\n"
     "\tMODIFICATION-DATE - sort search results by the last modification date.\n"
     "\tACCESS-DATE - sort search results by the last access date.\n\n"
     "\t-compress\n\n"
     "\tWrites each saved report as a .zip file holding the document;\n"
     "\ta native report (-save_report) is written compressed in itself.\n\n"
     "\t-show_users\n\n"
     "\tEnables processing and display of files user names.\n\n"
     "\t-perf <FULL | MEDIUM | LOW>\n\n"
     "\tFULL\t- Full-speed file search\n"
     "\tMEDIUM\t- Medium-speed file search\n"
     "\tLOW\t- Low-speed file search\n\n"
     "\t-scanners <Max Dir Scan Threads>\n\n"
     "\tSets the maximum number of dir scan threads.\n\n"
     "\t-streams <File Search Threads>\n\n"
     "\tSets the number of file search threads.\n\n"
     "\t-max_results <Maximum Number of Search Results>\n\n"
     "\tSets the maximum number of search results (default is 100,000).\n\n"},
};

// The order in which the words are tried: a line naming two command words runs the one that comes
// first here, whatever their order on the line or in -help.
const char* const kDispatchOrder[] = {"search",
                                      "execute",
                                      "batch_execute",
                                      "test",
                                      "show_commands",
                                      "check_updates",
                                      "check_sql_database",
                                      "help",
                                      "v",
                                      "server_about",
                                      "server_status",
                                      "server_debug_log",
                                      "server_clear_debug_log",
                                      "server_show_commands",
                                      "server_add_command",
                                      "server_command_status",
                                      "server_command_debug_status",
                                      "server_command_errors",
                                      "server_start_command",
                                      "server_start_all_commands",
                                      "server_pause_command",
                                      "server_resume_command",
                                      "server_stop_command",
                                      "server_stop_all_commands",
                                      "server_execute_command",
                                      "server_delete_command",
                                      "server_delete_all_commands",
                                      "server_export_reports",
                                      "server_import_reports",
                                      "server_show_reports",
                                      "server_archive_old_reports",
                                      "server_archive_all_reports",
                                      "server_delete_old_reports",
                                      "server_delete_all_reports",
                                      "server_delete_report",
                                      "server_map_network_share",
                                      "server_batch_search",
                                      "server_batch_search_test",
                                      "server_export_config",
                                      "server_import_config",
                                      "server_show_users",
                                      "server_add_user",
                                      "server_delete_user",
                                      "server_delete_all_users",
                                      "server_test"};

} // namespace

// Hands out all rows, the ones of pure help text included. Those have an empty word, group 0 and
// no handler, so a caller that walks the table must test the handler before it calls it or treats
// the row as a command. The rows are constant and live as long as the program, so the span and
// pointers into it may be kept.
std::span<const tagZOT_SEARCH_TOOL_CMD> ZOT_SearchTool::GetCommandTable() {
    // The length of the span is taken from the array itself, so a row can be added or removed
    // without a count to keep up. Where a row is put matters for -help only, as the order of
    // dispatch has its own list.
    return kCommands;
}

// Turns the words of kDispatchOrder into pointers to their table rows, so that whoever dispatches
// has handler, group and value kind at hand without another lookup. The two orders do differ:
// -help shows server_show_commands before server_status, but here server_status comes first, so a
// line naming both runs server_status. A new command therefore needs two entries, a row in the
// table and its word in kDispatchOrder; with the row alone it is shown by -help and found by
// FindCommandWord but is not in this list.
const std::vector<const tagZOT_SEARCH_TOOL_CMD*>& ZOT_SearchTool::GetDispatchOrder() {
    // Built by the lambda on the first call and kept for the rest of the program; the language
    // guarantees that this happens once even if several threads arrive together. Later calls cost
    // nothing but the return. As the list is const, no caller can reorder it.
    static const std::vector<const tagZOT_SEARCH_TOOL_CMD*> order = [] {
        // Holds addresses of rows in kCommands, not copies. They stay valid because the table is
        // static, and they are the same addresses FindCommandWord returns, so two entries can be
        // compared by pointer.
        std::vector<const tagZOT_SEARCH_TOOL_CMD*> words;
        // Keeps the order of the word list. A word that has no row with a handler is left out, so
        // the finished list holds no null pointers and its users can read an entry without a test.
        // The spelling must match the table exactly: a word written differently in the two places
        // would be missing from the list with no message. Each word costs a walk through the
        // table, which is why the result is kept.
        for (const char* word : kDispatchOrder)
            if (const tagZOT_SEARCH_TOOL_CMD* entry = FindCommandWord(word)) words.push_back(entry);
        return words;
    }();
    // A reference to the one shared list, valid until the program ends; callers need no copy.
    return order;
}

// The lookup the rest of this code goes through. It wants the word without its dash and compares
// exactly, letter case included: "search" is found, while "Search", "-search" and "server_stat"
// are not. Finding the closest word to a mistyped one is not done here. If a word stood in the
// table twice, the earlier row would be used. The pointer refers to the static table and must not
// be freed.
const tagZOT_SEARCH_TOOL_CMD* ZOT_SearchTool::FindCommandWord(const char* word) {
    // The handler is tested first, which passes over the help-only rows; without that an empty
    // word would match the first heading, whose command is also "". The test for null has to stand
    // before strcmp, which must not be given a null pointer.
    for (const tagZOT_SEARCH_TOOL_CMD& entry : kCommands)
        if (entry.handler && word && strcmp(entry.command, word) == 0) return &entry;
    // Reached for a null, empty or unknown word alike, so a caller cannot tell these apart. Both
    // users here deal with it: GetDispatchOrder skips the word and GetCommandGroup answers 0.
    return nullptr;
}

// Tells which group of options a word reads. The result may combine several groups: server_test
// carries both GROUP_TEST and GROUP_SERVER, since it takes the options of the self-test as well as
// the login ones. Test it with & for the group wanted; a comparison with GROUP_SERVER would miss
// server_test.
uint32_t ZOT_SearchTool::GetCommandGroup(const char* command) {
    // Null may be passed on as it is, because the lookup answers it with null.
    const tagZOT_SEARCH_TOOL_CMD* entry = FindCommandWord(command);
    // An unknown word gives 0, the same value the rows of pure help text carry, and no group bit
    // is set in it.
    return entry ? entry->group : 0;
}

// Serves as the handler of the "help" row, so it has the form the table asks for: no arguments and
// an int result. It prints the very table it is dispatched from, so a new row appears in the help
// with no change here. The headings, notes and list of options are rows as well and come out where
// they stand in the table; moving a row moves its text.
int ZOT_SearchTool::ShowUsage() {
    // No filter on the handler here, unlike in the lookup, as the rows without one carry the
    // headings. The text is written as it stands: fputs reads no format signs, so a % in a help
    // text needs no doubling, and it adds no newline, so each row brings its own blank lines. A
    // command to be kept out of the help has an empty text, as server_about and
    // server_command_debug_status do; null must not be used, since fputs needs a valid string.
    for (const tagZOT_SEARCH_TOOL_CMD& entry : kCommands)
        fputs(entry.usage, stdout);
    // Showing the help counts as a successful command; 1 is the success value the batch handlers
    // return too.
    return 1;
}
