// The route table of the web interface, in registration order. A page that is not part of this build
// yet answers through NotAvailable; its own handler takes the row when it lands.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"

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
};

const RouteRow kRoutes[] = {
    {"status", &ZOT_SearchWebSrv::ShowStatus, 1},
    {"search", &ZOT_SearchWebSrv::QuickSearch, 1},
    {"search_select_category", &ZOT_SearchWebSrv::SearchFilesSelectCategory, 1},
    {"search_select_attributes", &ZOT_SearchWebSrv::SearchFilesSelectAttributes, 1},
    {"commands", &ZOT_SearchWebSrv::GetCommandsXml, 1},
    {"login", &ZOT_SearchWebSrv::Login, 0},
    {"command", &ZOT_SearchWebSrv::ShowCommand, 1},
    {"command_status", &ZOT_SearchWebSrv::GetCommandStatusXml, 1},
    {"start_command", &ZOT_SearchWebSrv::StartCommand, 1},
    {"stop_command", &ZOT_SearchWebSrv::StopCommand, 1},
    {"start_all_commands", &ZOT_SearchWebSrv::StartAllCommands, 1},
    {"stop_all_commands", &ZOT_SearchWebSrv::StopAllCommands, 1},
    {"command_errors", &ZOT_SearchWebSrv::ShowCommandErrors, 1},
    {"save_command_errors", &ZOT_SearchWebSrv::SaveCommandErrors, 1},
    {"command_results", &ZOT_SearchWebSrv::CommandResults, 1},
    {"report_details", &ZOT_SearchWebSrv::ReportDetails, 1},
    {"save_report", &ZOT_SearchWebSrv::SaveReport, 1},
    {"add_command", &ZOT_SearchWebSrv::AddCommand, 1},
    {"edit_command", &ZOT_SearchWebSrv::EditCommand, 1},
    {"edit_command_options", &ZOT_SearchWebSrv::EditCommandOptions, 1},
    {"rename_command", &ZOT_SearchWebSrv::RenameCommand, 1},
    {"delete_command", &ZOT_SearchWebSrv::DeleteCommand, 1},
    {"edit_command_rules", &ZOT_SearchWebSrv::EditCommandRules, 1},
    {"add_command_rule", &ZOT_SearchWebSrv::AddCommandRule, 1},
    {"edit_command_rule", &ZOT_SearchWebSrv::EditCommandRule, 1},
    {"delete_command_rule", &ZOT_SearchWebSrv::DeleteCommandRule, 1},
    {"rule_select_category", &ZOT_SearchWebSrv::CommandRuleSelectCategory, 1},
    {"plugin_get_categories", &ZOT_SearchWebSrv::PluginGetCategories, 1},
    {"rule_select_attributes", &ZOT_SearchWebSrv::CommandRuleSelectAttributes, 1},
    {"rule_select_exif_tag", &ZOT_SearchWebSrv::CommandRuleSelectExifTag, 1},
    {"edit_command_actions", &ZOT_SearchWebSrv::EditCommandActions, 1},
    {"add_command_action", &ZOT_SearchWebSrv::AddCommandAction, 1},
    {"edit_command_action", &ZOT_SearchWebSrv::EditCommandAction, 1},
    {"delete_command_action", &ZOT_SearchWebSrv::DeleteCommandAction, 1},
    {"periodic_jobs", &ZOT_SearchWebSrv::PeriodicJobs, 1},
    {"get_jobs_status", &ZOT_SearchWebSrv::GetJobsStatus, 1},
    {"add_job", &ZOT_SearchWebSrv::AddJob, 1},
    {"edit_job", &ZOT_SearchWebSrv::EditJob, 1},
    {"enable_job", &ZOT_SearchWebSrv::EnableJob, 1},
    {"disable_job", &ZOT_SearchWebSrv::DisableJob, 1},
    {"enable_all_jobs", &ZOT_SearchWebSrv::EnableAllJobs, 1},
    {"disable_all_jobs", &ZOT_SearchWebSrv::DisableAllJobs, 1},
    {"delete_job", &ZOT_SearchWebSrv::DeleteJob, 1},
    {"delete_all_jobs", &ZOT_SearchWebSrv::DeleteAllJobs, 1},
    {"view_reports", &ZOT_SearchWebSrv::ViewReports, 1},
    {"view_report", &ZOT_SearchWebSrv::ViewReport, 1},
    {"search_result", &ZOT_SearchWebSrv::ViewSearchResult, 1},
    {"delete_report", &ZOT_SearchWebSrv::DeleteReport, 1},
    {"delete_reports", &ZOT_SearchWebSrv::DeleteReports, 1},
    {"settings", &ZOT_SearchWebSrv::Settings, 1},
    {"server_options", &ZOT_SearchWebSrv::ServerOptions, 1},
    {"backup_configuration", &ZOT_SearchWebSrv::BackupConfiguration, 1},
    {"restore_configuration", &ZOT_SearchWebSrv::RestoreConfiguration, 1},
    {"setup_ports", &ZOT_SearchWebSrv::SetupPorts, 1},
    {"setup_login", &ZOT_SearchWebSrv::SetupLogin, 1},
    {"setup_smtp", &ZOT_SearchWebSrv::SetupSmtp, 1},
    {"test_smtp", &ZOT_SearchWebSrv::TestSmtp, 1},
    {"setup_odbc", &ZOT_SearchWebSrv::SetupOdbc, 1},
    {"test_odbc", &ZOT_SearchWebSrv::TestOdbc, 1},
    {"restart_server", &ZOT_SearchWebSrv::RestartServer, 1},
    {"message_console", &ZOT_SearchWebSrv::ShowMessageConsole, 1},
    {"save_message_log", &ZOT_SearchWebSrv::SaveMessageLog, 1},
    {"clear_message_log", &ZOT_SearchWebSrv::ClearMessageLog, 1},
    {"help", &ZOT_SearchWebSrv::ShowHelp, 1},
    {"about", &ZOT_SearchWebSrv::ShowAbout, 1},
    {"wtask", &ZOT_SearchWebSrv::ViewWebTask, 1},
    {"wtask_status", &ZOT_SearchWebSrv::GetWebTaskStatus, 1},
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
        m_backupSweeper.Start(m_downloadsDir, "_backup_", ".qvk", BACKUP_LIFETIME_SECONDS);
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
        if (!AddWebCommand(row.name, row.handler, row.sessionRequired)) return 0;
    return AddWebCommand("logout", &ZOT_SearchWebSrv::Logout, 1);
}
