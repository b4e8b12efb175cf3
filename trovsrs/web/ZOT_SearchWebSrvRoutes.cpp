// The route table of the web interface, in registration order. A page that is not part of this build
// yet answers through NotAvailable; its own handler takes the row when it lands.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "trovsrs/agent/ZOT_SearchPermissionTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

struct RouteRow {
    const char* name;
    ZOT_SearchWebHandler handler;
    uint32_t sessionRequired;
    uint32_t permissions;
};

// The bits of a control-port operation, from the one table both ways in share: a page needs what the
// operation it performs needs.
constexpr uint32_t Op(ZOT_SearchOperationId op) {
    return g_zotSearchGates[op].permission | g_zotSearchGates[op].also;
}

const RouteRow kRoutes[] = {
    {"status", &ZOT_SearchWebSrv::ShowStatus, 1, 0},
    {"search", &ZOT_SearchWebSrv::QuickSearch, 1,
     Op(ZOT_SEARCH_OP_AddCommand) | Op(ZOT_SEARCH_OP_StartCommand)},
    {"search_select_category", &ZOT_SearchWebSrv::SearchFilesSelectCategory, 1, 0},
    {"search_select_attributes", &ZOT_SearchWebSrv::SearchFilesSelectAttributes, 1, 0},
    {"commands", &ZOT_SearchWebSrv::GetCommandsXml, 1, 0},
    {"login", &ZOT_SearchWebSrv::Login, 0, 0},
    {"command", &ZOT_SearchWebSrv::ShowCommand, 1, 0},
    {"command_status", &ZOT_SearchWebSrv::GetCommandStatusXml, 1, 0},
    {"start_command", &ZOT_SearchWebSrv::StartCommand, 1, Op(ZOT_SEARCH_OP_StartCommand)},
    {"stop_command", &ZOT_SearchWebSrv::StopCommand, 1, Op(ZOT_SEARCH_OP_StopCommand)},
    {"start_all_commands", &ZOT_SearchWebSrv::StartAllCommands, 1, Op(ZOT_SEARCH_OP_StartCommand)},
    {"stop_all_commands", &ZOT_SearchWebSrv::StopAllCommands, 1, Op(ZOT_SEARCH_OP_StopAllTasks)},
    {"command_errors", &ZOT_SearchWebSrv::ShowCommandErrors, 1, Op(ZOT_SEARCH_OP_GetCommandErrorsObj)},
    {"save_command_errors", &ZOT_SearchWebSrv::SaveCommandErrors, 1, Op(ZOT_SEARCH_OP_GetCommandErrorsObj)},
    {"command_results", &ZOT_SearchWebSrv::CommandResults, 1, Op(ZOT_SEARCH_OP_GetCommandResultsObj)},
    {"report_details", &ZOT_SearchWebSrv::ReportDetails, 1, Op(ZOT_SEARCH_OP_GetReportInfoObj)},
    {"save_report", &ZOT_SearchWebSrv::SaveReport, 1, Op(ZOT_SEARCH_OP_GetReportObj)},
    {"add_command", &ZOT_SearchWebSrv::AddCommand, 1, Op(ZOT_SEARCH_OP_AddCommand)},
    {"edit_command", &ZOT_SearchWebSrv::EditCommand, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"edit_command_options", &ZOT_SearchWebSrv::EditCommandOptions, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"rename_command", &ZOT_SearchWebSrv::RenameCommand, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"delete_command", &ZOT_SearchWebSrv::DeleteCommand, 1, Op(ZOT_SEARCH_OP_DeleteCommand)},
    {"edit_command_rules", &ZOT_SearchWebSrv::EditCommandRules, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"add_command_rule", &ZOT_SearchWebSrv::AddCommandRule, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"edit_command_rule", &ZOT_SearchWebSrv::EditCommandRule, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"delete_command_rule", &ZOT_SearchWebSrv::DeleteCommandRule, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"rule_select_category", &ZOT_SearchWebSrv::CommandRuleSelectCategory, 1,
     Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"plugin_get_categories", &ZOT_SearchWebSrv::PluginGetCategories, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"rule_select_attributes", &ZOT_SearchWebSrv::CommandRuleSelectAttributes, 1,
     Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"rule_select_exif_tag", &ZOT_SearchWebSrv::CommandRuleSelectExifTag, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"edit_command_actions", &ZOT_SearchWebSrv::EditCommandActions, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"add_command_action", &ZOT_SearchWebSrv::AddCommandAction, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"edit_command_action", &ZOT_SearchWebSrv::EditCommandAction, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"delete_command_action", &ZOT_SearchWebSrv::DeleteCommandAction, 1, Op(ZOT_SEARCH_OP_SetCommandObj)},
    {"periodic_jobs", &ZOT_SearchWebSrv::PeriodicJobs, 1, 0},
    {"get_jobs_status", &ZOT_SearchWebSrv::GetJobsStatus, 1, 0},
    {"add_job", &ZOT_SearchWebSrv::AddJob, 1, Op(ZOT_SEARCH_OP_AddPeriodicJobObj)},
    {"edit_job", &ZOT_SearchWebSrv::EditJob, 1, Op(ZOT_SEARCH_OP_SetPeriodicJobObj)},
    {"enable_job", &ZOT_SearchWebSrv::EnableJob, 1, Op(ZOT_SEARCH_OP_SetPeriodicJobObj)},
    {"disable_job", &ZOT_SearchWebSrv::DisableJob, 1, Op(ZOT_SEARCH_OP_SetPeriodicJobObj)},
    {"enable_all_jobs", &ZOT_SearchWebSrv::EnableAllJobs, 1, Op(ZOT_SEARCH_OP_SetPeriodicJobObj)},
    {"disable_all_jobs", &ZOT_SearchWebSrv::DisableAllJobs, 1, Op(ZOT_SEARCH_OP_SetPeriodicJobObj)},
    {"delete_job", &ZOT_SearchWebSrv::DeleteJob, 1, Op(ZOT_SEARCH_OP_DeletePeriodicJob)},
    {"delete_all_jobs", &ZOT_SearchWebSrv::DeleteAllJobs, 1, Op(ZOT_SEARCH_OP_DeleteAllPeriodicJobs)},
    {"view_reports", &ZOT_SearchWebSrv::ViewReports, 1, Op(ZOT_SEARCH_OP_GetReportIndexObj)},
    {"view_report", &ZOT_SearchWebSrv::ViewReport, 1, Op(ZOT_SEARCH_OP_GetReportObj)},
    {"search_result", &ZOT_SearchWebSrv::ViewSearchResult, 1, Op(ZOT_SEARCH_OP_GetReportObj)},
    {"delete_report", &ZOT_SearchWebSrv::DeleteReport, 1, Op(ZOT_SEARCH_OP_DeleteReport)},
    {"delete_reports", &ZOT_SearchWebSrv::DeleteReports, 1, Op(ZOT_SEARCH_OP_DeleteReport)},
    {"settings", &ZOT_SearchWebSrv::Settings, 1, Op(ZOT_SEARCH_OP_GetUserConfig)},
    {"server_options", &ZOT_SearchWebSrv::ServerOptions, 1, Op(ZOT_SEARCH_OP_SetUserConfig)},
    {"backup_configuration", &ZOT_SearchWebSrv::BackupConfiguration, 1, Op(ZOT_SEARCH_OP_GetUserConfig)},
    {"restore_configuration", &ZOT_SearchWebSrv::RestoreConfiguration, 1,
     Op(ZOT_SEARCH_OP_SetUserConfig) | Op(ZOT_SEARCH_OP_AddUser)},
    {"setup_ports", &ZOT_SearchWebSrv::SetupPorts, 1, Op(ZOT_SEARCH_OP_SetUserConfig)},
    {"setup_login", &ZOT_SearchWebSrv::SetupLogin, 1,
     Op(ZOT_SEARCH_OP_SetUserConfig) | Op(ZOT_SEARCH_OP_AddUser)},
    {"setup_smtp", &ZOT_SearchWebSrv::SetupSmtp, 1, Op(ZOT_SEARCH_OP_SetupSmtpServer)},
    {"test_smtp", &ZOT_SearchWebSrv::TestSmtp, 1, Op(ZOT_SEARCH_OP_TestSmtpServer)},
    {"setup_odbc", &ZOT_SearchWebSrv::SetupOdbc, 1, Op(ZOT_SEARCH_OP_SetUserConfig)},
    {"test_odbc", &ZOT_SearchWebSrv::TestOdbc, 1, Op(ZOT_SEARCH_OP_SetUserConfig)},
    {"restart_server", &ZOT_SearchWebSrv::RestartServer, 1, Op(ZOT_SEARCH_OP_RestartServer)},
    {"message_console", &ZOT_SearchWebSrv::ShowMessageConsole, 1, Op(ZOT_SEARCH_OP_GetDebugLog)},
    {"save_message_log", &ZOT_SearchWebSrv::SaveMessageLog, 1, Op(ZOT_SEARCH_OP_GetDebugLog)},
    {"clear_message_log", &ZOT_SearchWebSrv::ClearMessageLog, 1, Op(ZOT_SEARCH_OP_ClearDebugLog)},
    {"help", &ZOT_SearchWebSrv::ShowHelp, 1, 0},
    {"about", &ZOT_SearchWebSrv::ShowAbout, 1, 0},
    {"wtask", &ZOT_SearchWebSrv::ViewWebTask, 1, 0},
    {"wtask_status", &ZOT_SearchWebSrv::GetWebTaskStatus, 1, 0},
};
static_assert(sizeof(kRoutes) / sizeof(kRoutes[0]) == ZOT_SearchWebSrv::ROUTE_COUNT);

} // namespace

int ZOT_SearchWebSrv::InitWebCommands() {
    if (!ZOT_GetHostName(m_hostName, sizeof(m_hostName)))
        snprintf(m_hostName, sizeof(m_hostName), "localhost");
    if (!ZOT_GetUserName(m_accountName, sizeof(m_accountName))) m_accountName[0] = '\0';
    m_runningAsSystem = strcmp(m_accountName, "SYSTEM") == 0 ? 1 : 0;

    // Generated downloads live in a private folder of the state directory, never in the static one.
    const std::string root = m_productConfig->GetRootDir();
    if (!root.empty()) {
        const std::string dir = root + "/" + DOWNLOADS_FOLDER;
        struct stat st;
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            ZOT_REPORT(4, "ZOT_SearchWebSrv::InitWebCommands: cannot make the downloads folder (%s)",
                       strerror(errno));
        else if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
                 chmod(dir.c_str(), 0700) == 0)
            m_downloadsDir = dir;
    }
    if (!m_downloadsDir.empty()) {
        // What a former run made is gone with its sessions; what this one makes goes with its own.
        m_downloads.SetFolder(m_downloadsDir);
        m_backupSweeper.Start(m_downloadsDir, "_backup_", ".qvk", BACKUP_LIFETIME_SECONDS,
                              [this] { m_downloads.DropEnded(); });
        // A restore's upload (a whole sealed configuration) lives only while its request runs: one that
        // a kill left is removed now, before any request can make another.
        if (DIR* dir = opendir(m_downloadsDir.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                struct stat st;
                if (strncmp(entry->d_name, "restore-", 8) == 0 && strlen(entry->d_name) == 14 &&
                    fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    unlinkat(dirfd(dir), entry->d_name, 0);
            }
            closedir(dir);
        }
    }

    for (const RouteRow& row : kRoutes)
        if (!AddWebCommand(row.name, row.handler, row.sessionRequired, row.permissions)) return 0;
    return AddWebCommand("logout", &ZOT_SearchWebSrv::Logout, 1);
}
