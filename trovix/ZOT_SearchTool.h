// ZOT_SearchTool: the trovix program — its command table, run sequence and handlers: local searches,
// saving reports and results tables, and the small commands.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "libqel/tool/ZOT_ToolLogSink.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovix/ZOT_WaitWhile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

class ZOT_BatchTask;
class ZOT_BatchTaskList;
class ZOT_ConfigObj;
class ZOT_SearchCommand;
class ZOT_SearchInterface;
class ZOT_SearchReport;
class ZOT_SearchReportInfo;
class ZOT_SearchReportLoader;
class ZOT_SearchRuleFactory;
class ZOT_SearchRuleList;
class ZOT_SqlManager;
class ZOT_XmlElement;
class ZOT_XmlFile;

class ZOT_SearchTool;
// One row of the command table: the word (option name without the dash), the group of option words
// its command reads (GROUP_*), the kind of its value (ZOT_CMD_WORD_*), its handler and its lines in
// -help. A row of help text only has an empty word and no handler.
struct tagZOT_SEARCH_TOOL_CMD {
    const char* command;
    uint32_t group;
    uint32_t kind;
    int (ZOT_SearchTool::*handler)();
    const char* usage;
};

// One entry of the save option table: the option word, the report format and the report mode.
struct tagZOT_SAVE_OPTION {
    char option[260];
    int32_t format;
    uint32_t mode;
};

// Where a batch search run saves the reports of its tasks: on or off, the format and the folder.
struct tagZOT_BATCH_SAVE {
    int enabled = 0;
    uint32_t format = 0;
    std::string dir;
};

// One sort field of "-sort": its word and the report's sort code.
struct tagZOT_SORT_FIELD {
    const char* word;
    uint32_t code;
};

class ZOT_SearchTool : public ZOT_CmdTool {
public:
    // Program version shown in the banner.
    static constexpr const char* VERSION = "18.4.12";
    // The day this program was built ("Mmm dd yyyy"), shown in the banner: the one object that reads the
    // compiler's date (ZOT_SearchToolBuildDate.cpp), so whatever names the build date reads it here.
    static const char* const kBuildDate;
    // Name of the product configuration file (without ".cfg").
    static constexpr const char* PRODUCT_CONFIG_NAME = "trovsr";
    // Command groups: the commands that read a command-line word (see CheckCommandLine).
    enum : uint32_t {
        GROUP_SEARCH = 0x1,
        GROUP_EXECUTE = 0x2,
        GROUP_BATCH_EXECUTE = 0x4,
        GROUP_TEST = 0x8,
        GROUP_SQL = 0x10,
        GROUP_SERVER = 0x20,
        GROUP_OTHER = 0x40, // help, v, show_commands, check_updates
    };

    ZOT_SearchTool();
    ~ZOT_SearchTool() override;
    ZOT_SearchTool(const ZOT_SearchTool&) = delete;
    ZOT_SearchTool& operator=(const ZOT_SearchTool&) = delete;
    void Destroy() override { delete this; }

    // The run sequence: banner, parse, configurations, then the handler of the first word of the
    // command table found among the options. Nonzero when the command succeeded.
    int Run(int argc, char** argv) override;

    // The command table, in the order of -help (help-only rows included).
    static std::span<const tagZOT_SEARCH_TOOL_CMD> GetCommandTable();
    // The words with a handler, in the order they are tried.
    static const std::vector<const tagZOT_SEARCH_TOOL_CMD*>& GetDispatchOrder();
    // The row of a command word; null for none.
    static const tagZOT_SEARCH_TOOL_CMD* FindCommandWord(const char* word);
    // The save option table, in order, ended by an entry with an empty word and format -1.
    // 1 when a save word of this run names the file that is standard output (/dev/stdout, a pipe).
    int SavesToStandardOutput();
    static const tagZOT_SAVE_OPTION* GetSaveOptionTable();
    // The option words trovix reads besides the command words.
    static std::span<const tagZOT_CMD_WORD> GetWords();
    // The sort fields of "-sort".
    static std::span<const tagZOT_SORT_FIELD> GetSortFields();
    // The group of a command word (GROUP_*); 0 for none.
    static uint32_t GetCommandGroup(const char* command);
    // Reads a "-sort" value: a field word, then ASCENDING or DESCENDING (the default), any letter case.
    // 0 with a message naming the word that is wrong.
    static int ParseSort(const char* value, uint32_t* field, int* descending);
    // The rules element of a rules file: the root or a child of the root, named "rules" in any case.
    static ZOT_XmlElement* FindRulesElement(ZOT_XmlFile* file);
    // Refuses, with a message naming it, a word the command does not read or a value that is not of
    // the word's kind; 1 when the command line may run.
    int CheckCommandLine(const char* command);
    // Says, on standard error, that the line holds no command word: it names the first word and the
    // command closest to it.
    void ShowUnknownCommand() const;
    // The command word closest to a mistyped one (one it begins, else the fewest edits); empty when
    // none is close.
    static std::string FindClosestCommand(const char* word);

    // ---- handlers ------------------------------------------------------------------------------------
    int DoSearch();
    int DoExecute();
    int DoBatchExecute();
    int DoTest();
    int DoShowCommands();
    int DoCheckUpdates();
    int DoCheckSqlDatabase();
    int ShowUsage();
    int DoVersion();

    // ---- server words --------------------------------------------------------------------------------
    // Connects and logs in to the server the options name (host, port, user, password); 1 and the
    // connected interface (owned by the caller), or 0 with the reason printed or logged.
    int ConnectServer(ZOT_SearchInterface** connection);
    // The same, owned: null with the reason printed or logged.
    std::unique_ptr<ZOT_SearchInterface> OpenServer();
    int DoServerAbout();
    // server_test: the server self-test over the folders of the word's value, on one connection.
    int DoServerTest();
    int DoServerStatus();
    int DoServerDebugLog();
    int DoServerClearDebugLog();
    int DoServerShowCommands();
    int DoServerAddCommand();
    // The words over one named command (start, pause, resume, stop, delete, execute, status, debug
    // status, errors): one skeleton over their table, for the word this run was given.
    int RunNamedCommandWord();
    int DoServerStartAllCommands();
    int DoServerStopAllCommands();
    int DoServerDeleteAllCommands();
    int DoServerMapNetworkShare();
    int DoServerExportConfig();
    int DoServerImportConfig();
    int DoServerShowUsers();
    int DoServerAddUser();
    int DoServerDeleteUser();
    int DoServerDeleteAllUsers();
    // Report words.
    int DoServerExportReports();
    int DoServerImportReports();
    int DoServerShowReports();
    int DoServerArchiveOldReports();
    int DoServerArchiveAllReports();
    int DoServerDeleteOldReports();
    int DoServerDeleteAllReports();
    int DoServerDeleteReport();
    // Batch search over the shares of many hosts.
    int DoServerBatchSearch();
    int DoServerBatchSearchTest();
    // One batch search run on a connected server: the shares of the hosts of "server", listed from this
    // machine, searched by "command" as one batch with a task per host, each finished task reported once
    // and its report saved when a save option asks. The batch command never stays on the server.
    // 1 when the run ended normally (*cancelled: 1 when Esc ended it), 0 with the reason printed.
    int RunBatchSearch(ZOT_SearchInterface* connection, int* cancelled);
    // The hosts of a host list: words split at ';', ',' and blanks.
    static std::vector<std::string> SplitHostList(const char* list);
    // The file a batch run saves a task's report in: "<dir>/Trovix Report <task> (<date time>).<ext>".
    static std::string BuildBatchReportPath(const char* dir, uint32_t taskId, const char* dateTime,
                                            const char* extension);
    // Writes a task's report through write (given the name to write and the name to show; 1 when
    // written) as a new file of dir, named BuildBatchReportPath's name or, when that is taken (by
    // anything, a link included), the first free one of its "-2", "-3" ... names; *placed gets it.
    // Nothing there is followed or replaced. 1, or 0 with the reason printed.
    using BatchReportWriter = std::function<int(const std::string& staged, const std::string& shown)>;
    static int SaveBatchReportFile(const char* dir, uint32_t taskId, const char* dateTime, const char* extension,
                                   const BatchReportWriter& write, std::string* placed);
    // The file name extension of a report format a batch run saves.
    static const char* GetBatchReportExtension(uint32_t format);
    // Tests list shares and press Esc through these instead of the network and the terminal.
    using ShareLister = std::function<int(const char* host, ZOT_ConfigObj* shares)>;
    using EscReader = std::function<int()>;
    void SetShareLister(ShareLister lister) { m_shareLister = std::move(lister); }
    void SetEscReader(EscReader reader) { m_escReader = std::move(reader); }

    // ---- secrets -------------------------------------------------------------------------------------
    // The secrets a server word may need, each read from its word (bare: asked on the terminal without
    // echo), its file word, its variable or (the connect password only) the user configuration.
    enum : uint32_t { SECRET_PASSWORD = 0, SECRET_USER_PASSWORD = 1, SECRET_SHARE_PASSWORD = 2 };
    // Refuses a secret given as a value on the command line and a secret file that others may read or
    // that is not the user's; 1 when the secret words may be used. Runs before anything connects.
    int CheckSecretOptions();
    // The secret of its kind: 1 and *value (maybe empty when *given is 0: nothing names one), or 0
    // with the reason printed.
    int ReadSecret(uint32_t kind, std::string* value, int* given);

    // ---- local searches ------------------------------------------------------------------------------
    int SetSearchOptions(ZOT_SearchCommand* command);
    int SearchDirectories(ZOT_SearchCommand* command);
    int SearchNetworkShares(ZOT_SearchCommand* command);
    int ExecuteCommand(ZOT_List<uint32_t>* inputs);
    int ExecuteNetworkCommand();
    int ExecuteXmlCommand(const char* path, ZOT_List<uint32_t>* inputs);
    int StartSearch(ZOT_SearchCommand* command);
    // Reads the rules element of a rules file into list; 0 and *why (the importer's reason) when a rule
    // cannot be read.
    static int ImportRules(ZOT_XmlElement* rules, ZOT_SearchRuleFactory* factory, ZOT_SearchRuleList* list,
                           std::string* why);
    int ProcessSearch(ZOT_SearchCommand* command);
    // 1 when the triggered actions all succeeded, -1 when one failed or they could not be started.
    int ExecuteSearchActions();
    int ShowSearchResults(ZOT_SearchReport* report);

    // ---- saving --------------------------------------------------------------------------------------
    // The folder of every save word's file or folder exists and takes new files: checked before a
    // search starts, so that a wrong one is not found only after the search. 0 with the reason printed.
    int CheckSaveFolders();
    int SaveReports();
    int SaveReport(uint32_t format, uint32_t mode, const char* value);
    int SaveReportFile(uint32_t format, uint32_t mode, const char* value);
    int SaveReportToDatabase();
    int SaveResultsToTable(const char* table);

    // ---- configuration -------------------------------------------------------------------------------
    // The product configuration file: "-config_dir <folder>", then $TROVIX_CONFIG_DIR, then the
    // installation's data folder (<program folder>/../share/trovix), then /etc/trovix — the first
    // folder that holds "trovsr.cfg". Empty when none does.
    std::string FindProductConfig() const;
    // 1 for the product ids this program runs as: 128, 129 and 142.
    static int IsProductAccepted(uint32_t productId);

    QEL_Config* GetProductConfig() { return &m_config; }
    ZOT_SearchConfigUser* GetUserConfig() { return &m_userConfig; }
    ZOT_SearchEngine* GetSearchEngine() { return &m_engine; }
    ZOT_List<uint32_t>* GetInputs() { return &m_inputs; }
    [[nodiscard]] uint32_t GetDebugLevel() const { return m_debugLevel; }

    // Loads the product configuration file without ever writing it; 0 with a message naming the
    // file and the reason.
    int LoadProductConfig();
    // Saves requested by the last search that did not succeed.
    [[nodiscard]] uint32_t GetSaveFailures() const { return m_saveFailures; }

private:
    // server_about and server_status: the server's status fields, names padded to width.
    int ShowServerStatus(int width);
    // A server word that is one call: the failure text on standard error when it fails, the success
    // text (when given) on standard output when it succeeds.
    int RunServerCall(const std::function<int(ZOT_SearchInterface*)>& call, const char* failure,
                      const char* success);
    // The configuration words' start: the file their word names (refused when none), and a connection
    // to a server whose product configuration is read into config. Null with the reason printed.
    std::unique_ptr<ZOT_SearchInterface> OpenServerConfig(const char* word, std::string* path,
                                                          QEL_Config* config);
    // The "user_name" of a user word; 0 with the message when none is given.
    int ReadUserName(std::string* name) const;
    // The ';'-separated test folders of a self-test word; 0 with the message printed.
    int ReadTestDirs(const char* word, ZOT_List<uint32_t>* dirs);
    // server_execute_command after its start: the wait, results and report.
    // Waits for the run mine (the task StartCommand gave) of the command and shows its outcome.
    int FinishExecuteCommand(ZOT_SearchInterface* connection, const char* name, uint32_t id, uint32_t mine);
    // Builds the one rule of server_add_command from its rule words: 1 built, 2 none given, 0 refused.
    int BuildAddCommandRule(ZOT_SearchCommand* command);
    // One file of server_import_reports, its line ended: 1 imported or stored already, 0 not imported
    // (said with the reason), -1 when the connection is gone. why: empty, or why the entry is no report
    // file.
    int ImportReportFile(ZOT_SearchInterface* connection, uint32_t mode, const std::string& why,
                         const std::string& file, ZOT_SearchReport* report);
    // One report of server_export_reports, fetched into the file staged (and read into report, which
    // checks it): by the file transfer, or as one message of mode. 1 staged, 0 this report cannot be had
    // (said with the reason), -1 when no other report can be had either (said).
    int StageReportFile(ZOT_SearchInterface* connection, uint32_t id, const std::string& staged,
                        ZOT_SearchReport* report);
    // shown: the file's name for the user.
    int StageReportObj(ZOT_SearchInterface* connection, uint32_t mode, uint32_t id, const std::string& staged,
                       const std::string& shown, ZOT_SearchReport* report);
    // Follows a started report job on the console (Esc on a terminal stops it); 1 when it ended well.
    int FollowReportJob(ZOT_SearchReportLoader* loader);
    // The report words that hand a list to a report job: archive (else delete), old (else all).
    int RunReportJob(int archive, int oldOnly);
    // Reads the "reports_dir" of a report word; 0 with the message printed.
    int ReadReportsDir(const char* missing, std::string* dir);
    // The "mode" option in any letter case: 1 for "SQL", 0 for "TROV" or none; 0 (said) for any other.
    int GetReportsMode(uint32_t* mode) const;
    // Prints the two lines that say how to enable the database export.
    void ShowDatabaseNotEnabled() const;
    // Says how a search ended when it did not end by itself, and marks the report with it.
    void NoteIncompleteSearch(ZOT_SearchReport* report);
    // The disk shares of one host into shares; 0 when the host cannot be listed, *error the system's
    // reason (0 when there is none).
    int ListHostShares(const char* host, ZOT_ConfigObj* shares, uint32_t* error);
    // Prints a finished batch task (how it ended, and why when it did not complete cleanly) and saves its
    // report when asked; 0 with the reason printed. *failed = 1 for a task that failed or had errors.
    int ReportBatchTask(ZOT_SearchInterface* connection, const ZOT_BatchTask* task,
                        const tagZOT_BATCH_SAVE* save, int* failed);
    // The wait for a batch ran out: stops the batch, reports each task of unfinished as it ended (with what
    // it found, saved when asked), and names the tasks the server did not show ended.
    void StopUnfinishedBatchTasks(ZOT_SearchInterface* connection, const char* name,
                                  ZOT_BatchTaskList* unfinished, const tagZOT_BATCH_SAVE* save, int* failed);
    // Runs the searches of a batch, one input after the other; nonzero when every one succeeded.
    int RunBatch(ZOT_SearchCommand* command, ZOT_List<uint32_t>* inputs);
    // The command "execute" names: stored (by exact name) or imported from the XML file of that name
    // into *imported. Null, with the message printed (missing: when no name was given).
    ZOT_SearchCommand* FindCommand(const char* missing, std::unique_ptr<ZOT_SearchCommand>* imported);
    // Applies "title", "label" and "host" to the report.
    void ApplyReportTexts(ZOT_SearchReport* report);
    // Where a save writes: *path the value when it names a file (folder empty); otherwise *folder the
    // value's folder (or the user's reports folder, made 0700, when the value is empty) and *base the
    // name stem of a new file there, without number or extension. 0 (said) when none can be had.
    int BuildReportPath(uint32_t format, uint32_t mode, const char* value, std::string* path, std::string* folder,
                        std::string* base);
    // Polls while running() holds, every stepMs, up to the wait limit; 0 with a message on time-out.
    template <typename Running> int WaitWhile(Running running, uint32_t stepMs, const char* what) {
        return ZOT_WaitWhile(running, stepMs, GetWaitLimitMs(), what);
    }

    // The log as the user sees it, from the start of Run to the end of the tool (first member: the
    // last to go, after everything that may log while it is destroyed).
    std::unique_ptr<ZOT_ToolLogSink> m_logSink;
    // The row of the command word this run was given (null before Run finds it).
    const tagZOT_SEARCH_TOOL_CMD* m_command = nullptr;
    QEL_Config m_config;
    ZOT_SearchConfigUser m_userConfig;
    ZOT_SearchEngine m_engine;
    ZOT_List<uint32_t> m_inputs{0};
    uint32_t m_debugLevel = 0;
    uint32_t m_permissions = 0;
    uint32_t m_serverProductId = 0;
    // Saves of the last search that were asked for and did not succeed.
    uint32_t m_saveFailures = 0;
    // 1, 2, ... for the searches of a batch (file targets get the number); 0 outside a batch.
    uint32_t m_batchIndex = 0;
    ShareLister m_shareLister;
    EscReader m_escReader;
};
