// ZOT_SearchTool: the trovix program — its command table, run sequence and handlers: local searches,
// saving reports and results tables, and the small commands.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/tool/ZOT_CmdTool.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovix/ZOT_WaitWhile.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

class ZOT_SearchCommand;
class ZOT_SearchReport;
class ZOT_SqlManager;

class ZOT_SearchTool;
// One entry of the command table: the word (option name without the dash) and its handler.
struct tagZOT_SEARCH_TOOL_CMD {
    char command[264];
    int (ZOT_SearchTool::*handler)();
};

// One entry of the save option table: the option word, the report format and the report mode.
struct tagZOT_SAVE_OPTION {
    char option[260];
    int32_t format;
    uint32_t mode;
};

class ZOT_SearchTool : public ZOT_CmdTool {
public:
    // Program version shown in the banner.
    static constexpr const char* VERSION = "18.4.12";
    // Name of the product configuration file (without ".cfg").
    static constexpr const char* PRODUCT_CONFIG_NAME = "trovsr";

    ZOT_SearchTool();
    ~ZOT_SearchTool() override;
    ZOT_SearchTool(const ZOT_SearchTool&) = delete;
    ZOT_SearchTool& operator=(const ZOT_SearchTool&) = delete;
    void Destroy() override { delete this; }

    // The run sequence: banner, parse, configurations, then the handler of the first word of the
    // command table found among the options. Nonzero when the command succeeded.
    int Run(int argc, char** argv) override;

    // The command table, in order, ended by an entry with an empty word and no handler.
    static const tagZOT_SEARCH_TOOL_CMD* GetCommandTable();
    // The save option table, in order, ended by an entry with an empty word and format -1.
    static const tagZOT_SAVE_OPTION* GetSaveOptionTable();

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
    // Every server word: the remote half of the program is not built yet.
    int DoServerNotAvailable();

    // ---- local searches ------------------------------------------------------------------------------
    int SetSearchOptions(ZOT_SearchCommand* command);
    int SearchDirectories(ZOT_SearchCommand* command);
    int SearchNetworkShares(ZOT_SearchCommand* command);
    int ExecuteCommand(ZOT_List<uint32_t>* inputs);
    int ExecuteNetworkCommand();
    int ExecuteXmlCommand(const char* path, ZOT_List<uint32_t>* inputs);
    int StartSearch(ZOT_SearchCommand* command);
    int ProcessSearch(ZOT_SearchCommand* command);
    int ExecuteSearchActions();
    int ShowSearchResults(ZOT_SearchReport* report);

    // ---- saving --------------------------------------------------------------------------------------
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

private:
    // Prints the two lines that say how to enable the database export.
    static void ShowDatabaseNotEnabled();
    // Applies "title", "label" and "host" to the report.
    void ApplyReportTexts(ZOT_SearchReport* report);
    // The file a save writes: the value when it names a file; a new name in the value's folder (or in
    // the user's reports folder when the value is empty, *manage then 1) otherwise. 0 when none can be had.
    int BuildReportPath(uint32_t format, uint32_t mode, const char* value, std::string* path, int* manage);
    // Polls while running() holds, every stepMs, up to the wait limit; 0 with a message on time-out.
    template <typename Running> int WaitWhile(Running running, uint32_t stepMs, const char* what) {
        return ZOT_WaitWhile(running, stepMs, GetWaitLimitMs(), what);
    }

    QEL_Config m_config;
    ZOT_SearchConfigUser m_userConfig;
    ZOT_SearchEngine m_engine;
    ZOT_List<uint32_t> m_inputs{0};
    uint32_t m_debugLevel = 0;
    uint32_t m_permissions = 0;
    uint32_t m_serverProductId = 0;
};
