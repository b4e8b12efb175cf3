// The route table of the web interface, in registration order. A page that is not part of this build
// yet answers through NotAvailable; its own handler takes the row when it lands.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Prepares the web interface: it fills in host and account facts, sets up a private folder for
// generated downloads and binds URL names to handler methods. InitWebCommands walks kRoutes in
// order and looks up each name in the permission table, so a route is registered with the session
// and permission demands found there. Trouble with the downloads folder does not stop the routes
// from being registered, while a route without a permission row ends the setup with 0.
struct RouteRow {
    // Serves both as the URL command and as the key into the permission table, so renaming a route
    // here needs the same change there.
    const char* name;
    ZOT_SearchWebHandler handler;
};

// What each route needs is in the one permission table (ZOT_SearchPermissionTable.h), by its name.
const RouteRow kRoutes[] = {
    {"status", &ZOT_SearchWebSrv::ShowStatus},
    {"search", &ZOT_SearchWebSrv::QuickSearch},
    {"search_select_category", &ZOT_SearchWebSrv::SearchFilesSelectCategory},
    {"search_select_attributes", &ZOT_SearchWebSrv::SearchFilesSelectAttributes},
    {"commands", &ZOT_SearchWebSrv::GetCommandsXml},
    {"login", &ZOT_SearchWebSrv::Login},
    {"command", &ZOT_SearchWebSrv::ShowCommand},
    {"command_status", &ZOT_SearchWebSrv::GetCommandStatusXml},
    {"start_command", &ZOT_SearchWebSrv::StartCommand},
    {"stop_command", &ZOT_SearchWebSrv::StopCommand},
    {"start_all_commands", &ZOT_SearchWebSrv::StartAllCommands},
    {"stop_all_commands", &ZOT_SearchWebSrv::StopAllCommands},
    {"command_errors", &ZOT_SearchWebSrv::ShowCommandErrors},
    {"save_command_errors", &ZOT_SearchWebSrv::SaveCommandErrors},
    {"command_results", &ZOT_SearchWebSrv::CommandResults},
    {"report_details", &ZOT_SearchWebSrv::ReportDetails},
    {"save_report", &ZOT_SearchWebSrv::SaveReport},
    {"add_command", &ZOT_SearchWebSrv::AddCommand},
    {"edit_command", &ZOT_SearchWebSrv::EditCommand},
    {"edit_command_options", &ZOT_SearchWebSrv::EditCommandOptions},
    {"rename_command", &ZOT_SearchWebSrv::RenameCommand},
    {"delete_command", &ZOT_SearchWebSrv::DeleteCommand},
    {"edit_command_rules", &ZOT_SearchWebSrv::EditCommandRules},
    {"add_command_rule", &ZOT_SearchWebSrv::AddCommandRule},
    {"edit_command_rule", &ZOT_SearchWebSrv::EditCommandRule},
    {"delete_command_rule", &ZOT_SearchWebSrv::DeleteCommandRule},
    {"rule_select_category", &ZOT_SearchWebSrv::CommandRuleSelectCategory},
    {"plugin_get_categories", &ZOT_SearchWebSrv::PluginGetCategories},
    {"rule_select_attributes", &ZOT_SearchWebSrv::CommandRuleSelectAttributes},
    {"rule_select_exif_tag", &ZOT_SearchWebSrv::CommandRuleSelectExifTag},
    {"edit_command_actions", &ZOT_SearchWebSrv::EditCommandActions},
    {"add_command_action", &ZOT_SearchWebSrv::AddCommandAction},
    {"edit_command_action", &ZOT_SearchWebSrv::EditCommandAction},
    {"delete_command_action", &ZOT_SearchWebSrv::DeleteCommandAction},
    {"periodic_jobs", &ZOT_SearchWebSrv::PeriodicJobs},
    {"get_jobs_status", &ZOT_SearchWebSrv::GetJobsStatus},
    {"add_job", &ZOT_SearchWebSrv::AddJob},
    {"edit_job", &ZOT_SearchWebSrv::EditJob},
    {"enable_job", &ZOT_SearchWebSrv::EnableJob},
    {"disable_job", &ZOT_SearchWebSrv::DisableJob},
    {"enable_all_jobs", &ZOT_SearchWebSrv::EnableAllJobs},
    {"disable_all_jobs", &ZOT_SearchWebSrv::DisableAllJobs},
    {"delete_job", &ZOT_SearchWebSrv::DeleteJob},
    {"delete_all_jobs", &ZOT_SearchWebSrv::DeleteAllJobs},
    {"view_reports", &ZOT_SearchWebSrv::ViewReports},
    {"view_report", &ZOT_SearchWebSrv::ViewReport},
    {"search_result", &ZOT_SearchWebSrv::ViewSearchResult},
    {"delete_report", &ZOT_SearchWebSrv::DeleteReport},
    {"delete_reports", &ZOT_SearchWebSrv::DeleteReports},
    {"settings", &ZOT_SearchWebSrv::Settings},
    {"server_options", &ZOT_SearchWebSrv::ServerOptions},
    {"backup_configuration", &ZOT_SearchWebSrv::BackupConfiguration},
    {"restore_configuration", &ZOT_SearchWebSrv::RestoreConfiguration},
    {"setup_ports", &ZOT_SearchWebSrv::SetupPorts},
    {"setup_login", &ZOT_SearchWebSrv::SetupLogin},
    {"setup_smtp", &ZOT_SearchWebSrv::SetupSmtp},
    {"test_smtp", &ZOT_SearchWebSrv::TestSmtp},
    {"setup_odbc", &ZOT_SearchWebSrv::SetupOdbc},
    {"test_odbc", &ZOT_SearchWebSrv::TestOdbc},
    {"restart_server", &ZOT_SearchWebSrv::RestartServer},
    {"message_console", &ZOT_SearchWebSrv::ShowMessageConsole},
    {"save_message_log", &ZOT_SearchWebSrv::SaveMessageLog},
    {"clear_message_log", &ZOT_SearchWebSrv::ClearMessageLog},
    {"help", &ZOT_SearchWebSrv::ShowHelp},
    {"about", &ZOT_SearchWebSrv::ShowAbout},
    {"wtask", &ZOT_SearchWebSrv::ViewWebTask},
    {"wtask_status", &ZOT_SearchWebSrv::GetWebTaskStatus},
};
// A row added or removed must be matched in ROUTE_COUNT, or the build stops. The logout route is
// registered apart from the table and is not part of this count.
static_assert(sizeof(kRoutes) / sizeof(kRoutes[0]) == ZOT_SearchWebSrv::ROUTE_COUNT);

} // namespace

// Returns 0 at the first route that cannot be registered; the routes added before it are not taken
// back here, so a caller has to treat 0 as a failed setup.
int ZOT_SearchWebSrv::InitWebCommands() {
    if (!ZOT_GetHostName(m_hostName, sizeof(m_hostName)))
        snprintf(m_hostName, sizeof(m_hostName), "localhost");
    // Emptying the name on failure gives the comparison below a valid string, and the account then
    // counts as not SYSTEM.
    if (!ZOT_GetUserName(m_accountName, sizeof(m_accountName))) m_accountName[0] = '\0';
    m_runningAsSystem = strcmp(m_accountName, "SYSTEM") == 0 ? 1 : 0;

    // Generated downloads live in a private folder of the state directory, never in the static one.
    const std::string root = m_productConfig->GetRootDir();
    // Without a root directory no folder is made here, and the clean-up block below runs only if
    // m_downloadsDir is set.
    if (!root.empty()) {
        const std::string dir = root + "/" + DOWNLOADS_FOLDER;
        struct stat st;
        // EEXIST is the usual case once the folder has been made. What already stands there could
        // be anything, so lstat, which does not follow a symbolic link, must show a real directory
        // owned by the effective user, and chmod brings its mode to 0700, before the path is
        // accepted.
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
        // The callback captures this, so the sweeper must not go on calling it after this object
        // is gone.
        m_backupSweeper.Start(m_downloadsDir, "_backup_", ".qvk", BACKUP_LIFETIME_SECONDS,
                              [this] { m_downloads.DropEnded(); });
        // A restore's upload (a whole sealed configuration) lives only while its request runs: one that
        // a kill left is removed now, before any request can make another.
        if (DIR* dir = opendir(m_downloadsDir.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                struct stat st;
                // The prefix has 8 characters, so a length of 14 leaves exactly six behind it:
                // restore-a1B2c3 matches, restore-old with 11 does not. The entry is examined
                // without following links, so a symbolic link of a fitting name is left in place.
                if (strncmp(entry->d_name, "restore-", 8) == 0 && strlen(entry->d_name) == 14 &&
                    fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                    unlinkat(dirfd(dir), entry->d_name, 0);
            }
            closedir(dir);
        }
    }

    const auto add = [this](const char* name, ZOT_SearchWebHandler handler) {
        // A missing row is an error and not a default, so a handler cannot become reachable
        // without a stated session and permission demand.
        const tagZOT_WEB_GATE* gate = ZOT_FindWebGate(name);
        if (!gate) {
            ZOT_REPORT(5,
                       "ZOT_SearchWebSrv::InitWebCommands: the route %s has no row in the permission table",
                       name);
            return 0;
        }
        return AddWebCommand(name, handler, gate->session, gate->permission);
    };
    // The first failure ends the loop, so later rows and logout are then not registered.
    for (const RouteRow& row : kRoutes)
        if (!add(row.name, row.handler)) return 0;
    // Goes through the same lookup, so logout needs a permission row too; its outcome is the
    // outcome of the whole setup.
    return add("logout", &ZOT_SearchWebSrv::Logout);
}
