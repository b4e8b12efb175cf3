#include "trovsrs/program/ZOT_SearchCtrl.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/net/ZOT_NetCertificate.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/tool/ZOT_Console.h"
#include "libtrov/protocol/ZOT_SearchServer.h"
#include "trovsrs/agent/ZOT_SearchAgentServer.h"
#include "trovsrs/agent/ZOT_SearchFact.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/core/ZOT_PrivateFolder.h"
#include "trovsrs/core/ZOT_ServerFolders.h"
#include "trovsrs/program/ZOT_ConfigReload.h"
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <sys/stat.h>

namespace {

// 1 when SIGINT or SIGTERM is pending (the console program blocks both before any thread starts, so
// they wait here instead of killing the process); the signal is taken and the stop logged.
int ConsoleSignalPending() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    const timespec now{0, 0};
    const int signal = sigtimedwait(&stops, nullptr, &now);
    if (signal <= 0) return 0;
    ZOT_REPORT(3, "%s received: stopping the server", strsignal(signal));
    return 1;
}

} // namespace

ZOT_SearchCtrl::ZOT_SearchCtrl() {
    SetValid(0);
    if (m_productConfig.IsValid() && m_userConfig.IsValid() && m_params.IsValid() && m_messageLog.IsValid() &&
        m_batchCommandLock.IsValid() && m_systemMonitor.IsValid() && m_spaceMonCtrl.IsValid() &&
        GetStopEvent()->IsValid())
        SetValid(1);
}

ZOT_SearchCtrl::~ZOT_SearchCtrl() {
    // The thread uses every member: it ends before any of them goes.
    StopThread("ZOT_SearchCtrl::~ZOT_SearchCtrl");
    StopServer();
}

// ---- Start parameters ------------------------------------------------------------------------------------

int ZOT_SearchCtrl::ParseArgs(int count, char** words) {
    if (count < 2) return 1;
    ZOT_Field* current = nullptr;
    for (int i = 1; i < count; ++i) {
        const char* word = words[i] ? words[i] : "";
        if (word[0] == '-') {
            const char* name = word + 1;
            if (strlen(name) > kMaxParamLength) {
                ZOT_REPORT(5, "ZOT_SearchCtrl::ParseArgs: an option name is longer than %zu bytes",
                           kMaxParamLength);
                return 0;
            }
            ZOT_Field* field = nullptr;
            if (!m_params.GetFieldByName(name, &field)) m_params.AddField(name, "", 1);
            if (!m_params.GetFieldByName(name, &field)) {
                printf("Internal error 1123.\n");
                fflush(stdout);
                return 0;
            }
            current = field;
            continue;
        }
        if (!current) {
            ZOT_REPORT(5, "ZOT_SearchCtrl::ParseArgs: the value %s comes before any option", word);
            return 0;
        }
        const char* old = current->GetValue() ? current->GetValue() : "";
        // Joined as "old word"; a value that would not fit the 1024-byte buffer is refused, never cut.
        const size_t joined = *old ? strlen(old) + 1 + strlen(word) : strlen(word);
        if (joined > kMaxParamLength) {
            ZOT_REPORT(5, "ZOT_SearchCtrl::ParseArgs: the value of -%s is longer than %zu bytes",
                       current->GetName(), kMaxParamLength);
            return 0;
        }
        std::string value = *old ? std::string(old) + " " + word : std::string(word);
        if (!current->SetValue(value.c_str())) return 0;
    }
    return 1;
}

int ZOT_SearchCtrl::GetParam(const char* name, std::string* value) const {
    ZOT_Field* field = nullptr;
    if (!m_params.GetFieldByName(name, &field) || field->IsConfigObj()) return 0;
    if (value) *value = field->GetValue() ? field->GetValue() : "";
    return 1;
}

int ZOT_SearchCtrl::GetPortParam(const char* name, uint16_t* port) const {
    std::string text;
    if (!GetParam(name, &text)) return 0;
    uint32_t value = 0;
    if (text.empty() || text[0] == '-' || !ZOT_ParseUInt32(text.c_str(), &value) || value > 65535) return -1;
    *port = static_cast<uint16_t>(value);
    return 1;
}

// ---- Init ------------------------------------------------------------------------------------------------

int ZOT_SearchCtrl::Init(int count, char** words, uint32_t* exitCode) {
    auto fail = [exitCode](uint32_t code) {
        if (exitCode) *exitCode = code;
        return 0;
    };
    if (!ZOT_GetHostName(m_hostName, sizeof(m_hostName))) QEL_SetText(m_hostName, "localhost");
    if (!ParseArgs(count, words)) return fail(ZOT_SEARCHCTRL_EXIT_ARGS);
    for (const char* name : {"control_port", "web_access_port"}) {
        uint16_t port = 0;
        if (GetPortParam(name, &port) < 0) {
            std::string text;
            GetParam(name, &text);
            ZOT_REPORT(5, "ZOT_SearchCtrl::Init: -%s needs a port number (0-65535), not \"%s\"", name,
                       text.c_str());
            return fail(ZOT_SEARCHCTRL_EXIT_ARGS);
        }
    }
    std::string stateDir;
    const int hasStateDir = GetParam("state_dir", &stateDir);
    // Every path the server builds from it must name the same folder from any working folder (a
    // download, a child process): a relative one is made absolute once, here.
    if (hasStateDir && !stateDir.empty() && stateDir[0] != '/') {
        char absolute[4096];
        stateDir = ZOT_NormalizePath(stateDir.c_str(), absolute, sizeof(absolute), ZOT_NORMALIZE_ABSOLUTE)
                       ? absolute
                       : std::string();
    }
    if (hasStateDir && (stateDir.empty() || stateDir.size() >= QEL_Config::kTextSize)) {
        ZOT_REPORT(5, "ZOT_SearchCtrl::Init: -state_dir needs a folder of at most %u bytes",
                   QEL_Config::kTextSize - 1);
        return fail(ZOT_SEARCHCTRL_EXIT_ARGS);
    }
    m_console.store(GetParam("console", nullptr));
    // A folder another account owns or may write could swap links in under the server's files.
    const auto unsafe = [&](const std::string& folder, const char* what) {
        const std::string fault = ZOT_PrivateFolder::Fault(folder.c_str());
        if (fault.empty()) return false;
        ZOT_REPORT(5, "%s", ZOT_ServerFolders::ReportsRefusal(what, folder, fault).c_str());
        return true;
    };
    if (hasStateDir && unsafe(stateDir, "state folder")) return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
    // A named state folder is taken before anything is read or written: a second server on it changes
    // nothing, not even a missing product configuration.
    if (hasStateDir && !TakeStateDir(stateDir.c_str(), exitCode)) return 0;

    std::string confName = kDefaultConfName;
    GetParam("conf_name", &confName);
    uint32_t error = 0;
    if (!m_productConfig.Init(confName.c_str(), &error)) {
        ZOT_REPORT(5, "Unable to load product configuration.");
        return fail(ZOT_SEARCHCTRL_EXIT_PRODUCT);
    }
    // The server's key and certificate are written beside the configuration: a folder that is not there
    // is named now, before a user configuration or a first password is written for a start that must fail.
    {
        std::string folder = m_productConfig.GetConfigFileName();
        folder.resize(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/'));
        struct stat st {};
        int missing = 0;
        if (!folder.empty() && stat(folder.c_str(), &st) != 0)
            missing = errno;
        else if (!folder.empty() && !S_ISDIR(st.st_mode))
            missing = ENOTDIR;
        if (missing) {
            ZOT_REPORT(5,
                       "The configuration folder %s cannot be used (%s): create it for the server's account, "
                       "or name another configuration file with -conf_name.",
                       folder.c_str(), strerror(missing));
            return fail(ZOT_SEARCHCTRL_EXIT_PRODUCT);
        }
    }
    if (!m_productConfig.LoadConfig(&error)) {
        ZOT_REPORT(5, "Unable to load product configuration.");
        return fail(ZOT_SEARCHCTRL_EXIT_PRODUCT);
    }
    const uint32_t productId = m_productConfig.GetProductType();
    if (productId != QEL_PRODUCT_SERVER && productId != QEL_PRODUCT_SERVER_ENTERPRISE) {
        ZOT_REPORT(5, "Product configuration file is invalid.");
        return fail(ZOT_SEARCHCTRL_EXIT_PRODUCT_ID);
    }
    // The state folder of this run replaces the configured root (it is not written back).
    if (hasStateDir)
        m_productConfig.SetRootDir(stateDir.c_str());
    else if (unsafe(m_productConfig.GetRootDir(), "state folder"))
        return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
    else if (!TakeStateDir(m_productConfig.GetRootDir(), exitCode))
        return 0;
    {
        const std::string root = m_productConfig.GetRootDir();
        if (unsafe(root + "/web-downloads", "downloads folder") || unsafe(root + "/exports", "exports folder"))
            return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
        // Post-search actions write their files below it, as the server's account.
        std::string outputRoot;
        if (GetParam("actions_output_root", &outputRoot) && !outputRoot.empty() &&
            unsafe(outputRoot, "output folder of post-search actions"))
            return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
        // The web's pages and the plug-ins are code the server runs or hands to browsers.
        const ZOT_ServerFolders folders(m_productConfig);
        for (const auto& [what, folder] : {std::pair<const char*, std::string>{"web files folder",
                                                                                m_productConfig.GetHttpdDir()},
                                           {"plug-ins folder", m_productConfig.GetPluginsDir()}})
            if (const std::string fault = folders.CodeFault(folder); !fault.empty()) {
                ZOT_REPORT(5, "%s", ZOT_ServerFolders::CodeRefusal(what, folder, fault).c_str());
                return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
            }
    }

    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        if (!m_userConfig.Init(&m_productConfig, nullptr)) {
            ZOT_REPORT(5, "Unable to load user configuration file.");
            return fail(ZOT_SEARCHCTRL_EXIT_USER_INIT);
        }
        m_newUserConfig = false;
        if (!m_userConfig.LoadOrInitConfig(&m_productConfig, nullptr, &error, &m_newUserConfig)) {
            ZOT_REPORT(5, "ZOT_SearchCtrl::Init: the user configuration %s cannot be used: %s",
                       m_userConfig.GetConfigFileName(), ZOT_ConfigFile::GetErrorText(error).c_str());
            return fail(ZOT_SEARCHCTRL_EXIT_USER_RESET);
        }
        const std::string reports = m_userConfig.GetReportsDirectory();
        if (const std::string fault = ZOT_ServerFolders(m_productConfig).ReportsFault(reports); !fault.empty()) {
            ZOT_REPORT(5, "%s", ZOT_ServerFolders::ReportsRefusal("reports folder", reports, fault).c_str());
            return fail(ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE);
        }
        if (m_newUserConfig) SetDefaultReportDatabase();
        ZOT_FirstStartPassword::Ensure(&m_userConfig, m_productConfig.GetRootDir());
    }
    // Outside the owner lock: the batch command lock comes first.
    LoadBatchCommands();
    return 1;
}

void ZOT_SearchCtrl::LoadBatchCommands() {
    // Taken from the configuration first: the batch command lock comes before the owner lock.
    ZOT_ConfigObj stored("BatchCommands");
    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        stored.SetContent(m_userConfig.GetStoredBatchCommands());
    }
    ZOT_MutexLock lock(m_batchCommandLock);
    if (!m_batchCommands.Deserialize(&stored))
        ZOT_REPORT(4, "ZOT_SearchCtrl: the stored batch commands of %s do not read; none are listed",
                   m_userConfig.GetConfigFileName());
}

int ZOT_SearchCtrl::TakeStateDir(const char* folder, uint32_t* exitCode) {
    pid_t holder = 0;
    int error = 0;
    switch (m_stateLock.Take(folder, &holder, &error)) {
    case ZOT_StateDirLock::TAKEN:
        return 1;
    case ZOT_StateDirLock::IN_USE:
        if (holder > 0)
            ZOT_REPORT(5,
                       "The state folder %s is in use by another Trovix Server (process %ld): one server per "
                       "state folder; stop that one or start with another -state_dir.",
                       folder, static_cast<long>(holder));
        else
            ZOT_REPORT(5,
                       "The state folder %s is in use by another Trovix Server: one server per state folder; "
                       "stop that one or start with another -state_dir.",
                       folder);
        if (exitCode) *exitCode = ZOT_SEARCHCTRL_EXIT_STATE_IN_USE;
        return 0;
    case ZOT_StateDirLock::FAILED:
        break;
    }
    ZOT_REPORT(5, "ZOT_SearchCtrl::Init: cannot make or lock the state folder %s (%s)", folder,
               strerror(error));
    if (exitCode) *exitCode = ZOT_SEARCHCTRL_EXIT_STATE_FOLDER;
    return 0;
}

void ZOT_SearchCtrl::SetDefaultReportDatabase() {
    if (m_userConfig.GetOdbcDataSource()[0]) return;
    const std::string source =
        std::string("Driver=SQLite3;Database=") + m_productConfig.GetRootDir() + "/reports.db";
    if (source.size() >= 260) {
        ZOT_REPORT(4, "ZOT_SearchCtrl::Init: the state folder's name is too long for a report database name");
        return;
    }
    m_userConfig.SetOdbcDataSource(source.c_str());
    uint32_t error = 0;
    if (!m_userConfig.SaveConfig(&error))
        ZOT_REPORT(4, "ZOT_SearchCtrl::Init: cannot save the user configuration (%s)",
                   ZOT_ConfigFile::GetErrorText(error).c_str());
}

// ---- Thread ----------------------------------------------------------------------------------------------

int ZOT_SearchCtrl::StartProcess() {
    uint32_t expected = ZOT_THREAD_IDLE;
    if (!m_processState.compare_exchange_strong(expected, ZOT_THREAD_RUNNING)) {
        ZOT_REPORT(5, "ZOT_SearchCtrl::StartProcess: already running");
        return 0;
    }
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SearchCtrl::StartProcess: cannot start process thread (ERR:%lu)",
                   static_cast<unsigned long>(error));
        m_processState.store(0);
        return 0;
    }
    return 1;
}

int ZOT_SearchCtrl::StopProcess() {
    if (m_processState.load() == ZOT_THREAD_RUNNING) Unlock("ZOT_SearchCtrl");
    return 1;
}

uint32_t ZOT_SearchCtrl::ThreadFunc() {
    const int result = Run();
    m_processState.store(result ? 1 : 0);
    return static_cast<uint32_t>(result);
}

// ---- Run loop --------------------------------------------------------------------------------------------

int ZOT_SearchCtrl::Run() {
    uint32_t error = 0;
    m_updateManager.CheckUpdates(&error);
    if (!DoStartServer()) {
        StopServer();
        return 0;
    }
    if (m_startedNotice) m_startedNotice();
    // Keys are read only in the console, and only from a terminal.
    std::optional<ZOT_ConsoleKeys> keys;
    if (IsConsole()) keys.emplace();
    while (m_factory->GetStopEvent()->Wait(100) == ZOT_WAIT_TIMEOUT) {
        if (IsStopRequested()) break;
        if (keys && (keys->IsEscPressed() || ConsoleSignalPending())) break;
        if (m_restartRequest.exchange(0)) {
            ZOT_REPORT(4, "------------ SERVER RESTART COMMAND ------------");
            // A reload (SIGHUP) reads the file while the server still serves; a client's restart lets its
            // answer go out before the ports close.
            ZOT_ConfigReload reload(&m_productConfig, &m_params, &m_userConfig);
            const bool reloading = m_reloadRequest.exchange(0) != 0;
            if (reloading)
                reload.Read();
            else
                ZOT_Sleep(1000);
            StopServer();
            if (reloading) ReloadUserConfig(&reload);
            if (!DoStartServer()) {
                StopServer();
                return 0;
            }
            if (m_startedNotice) m_startedNotice();
        }
        if (m_webStartRequest.exchange(0)) StartWebServer();
        if (m_webStopRequest.exchange(0)) StopWebServer();
        m_loginThrottle.LogLeftOutLines(false);
    }
    StopServer();
    m_updateManager.StopAll();
    m_userConfig.SaveConfig(&error);
    return 1;
}

void ZOT_SearchCtrl::ReloadUserConfig(ZOT_ConfigReload* reload) {
    if (!reload->TakeOver()) return;
    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        ZOT_FirstStartPassword::Ensure(&m_userConfig, m_productConfig.GetRootDir());
    }
    LoadBatchCommands();
}

// ---- Server start and stop -------------------------------------------------------------------------------

void ZOT_SearchCtrl::StartFailure(const char* format, ...) {
    char text[272];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The daemon's log lines reach the journal through standard error; the system log gets the failure
    // under the product's name as well.
    if (!IsConsole()) SystemLog(5, "%s", text);
    ZOT_REPORT(5, "%s", text);
}

int ZOT_SearchCtrl::DoStartServer() {
    uint16_t port = 0;
    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        port = m_userConfig.GetServerControlPort();
    }
    GetPortParam("control_port", &port);
    // A port the system picked (0 asked) is kept by a restart, so that clients find the server again.
    const bool picked = port == 0;
    if (picked) port = m_pickedControlPort;

    char root[260] = "/";
    ZOT_GetSystemDisk(root, sizeof(root));
    uint32_t error = 0;
    if (!m_systemMonitor.StartProcess(0, root, &error))
        ZOT_REPORT(5, "ZOT_SearchCtrl::DoStartServer: cannot start the system monitor (ERR:%lu)",
                   static_cast<unsigned long>(error));

    // No client reads a share as connected by what the file says of an earlier run.
    m_netShareCtrl = std::make_unique<ZOT_NetShareCtrl>(m_userConfig.GetNetShares(), m_userConfig.GetMutex());
    m_netShareCtrl->MarkForStart();

    if (!m_reportManager.Init()) {
        StartFailure("Cannot initialize report manager.");
        return 0;
    }
    if (!m_taskManager.Start()) {
        StartFailure("Cannot start task manager.");
        return 0;
    }

    m_factory.reset(new (std::nothrow) ZOT_SearchFact(&m_productConfig, &m_userConfig, &m_messageLog, this));
    if (!ZOT_IsCreated(m_factory.get())) {
        m_factory.reset();
        StartFailure("Cannot create server factory");
        return 0;
    }

    tagZOT_NET_SERVER_OPTIONS options;
    // The control port's key and certificate live beside the product configuration file.
    char folder[4096] = "";
    if (ZOT_GetDirName(m_productConfig.GetConfigFileName(), folder, sizeof(folder)))
        options.configDir = folder;
    GetParam("bind_address", &options.bindAddress);
    error = 0;
    m_server.reset(new (std::nothrow) ZOT_SearchAgentServer(m_factory.get(), port, &error, options));
    if (!ZOT_IsCreated(m_server.get()) && picked && port != 0) {
        ZOT_REPORT(4, "ZOT_SearchCtrl::DoStartServer: port %lu is taken now; the system picks another",
                   static_cast<unsigned long>(port));
        port = 0;
        error = 0;
        m_server.reset(new (std::nothrow) ZOT_SearchAgentServer(m_factory.get(), port, &error, options));
    }
    if (!ZOT_IsCreated(m_server.get())) {
        m_server.reset();
        StartFailure("Cannot start server on port - %lu", static_cast<unsigned long>(port));
        return 0;
    }
    m_factory->SetServer(m_server.get());
    m_listeningPort.store(m_server->GetPort());
    if (picked) m_pickedControlPort = static_cast<uint16_t>(m_server->GetPort());

    int enableWeb = 0;
    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        enableWeb = m_userConfig.GetEnableWebServer();
    }
    if (enableWeb) StartWebServer();

    ZOT_REPORT(3, "%s v%s Started on - %s:%ld", m_productConfig.GetProductName(), QEL_PRODUCT_VERSION,
               m_hostName, static_cast<long>(m_server->GetPort()));

    // The shares marked for automatic connection are connected on the controller's own thread: a host
    // that does not answer never holds up the start.
    if (!m_netShareCtrl->StartProcess())
        ZOT_REPORT(4, "ZOT_SearchCtrl::DoStartServer: the network shares cannot be connected");

    if (!m_spaceMonCtrl.StartProcess(1, 1, 1))
        ZOT_REPORT(4, "ZOT_SearchCtrl::DoStartServer: the disk space monitors cannot be started");

    ZOT_REPORT(3, "%s Initialization Completed", m_productConfig.GetProductName());
    m_serverStarted.store(1);
    return 1;
}

int ZOT_SearchCtrl::StopServer() {
    // The web server winds down (its request threads end) while the other parts stop; it is deleted
    // below.
    if (m_webServer) m_webServer->GetStopEvent()->Set();
    m_spaceMonCtrl.StopAll();
    if (m_netShareCtrl) m_netShareCtrl->StopAll();
    m_netShareCtrl.reset();
    // The server first: its connections end (and their agents with them) before the factory goes.
    m_server.reset();
    m_listeningPort.store(0);
    m_factory.reset();
    // Its pages reach the task manager: it goes before that stops.
    StopWebServer();
    // No login is tried any more: what the failed logins' budget left out is told now.
    m_loginThrottle.LogLeftOutLines(true);
    m_taskManager.Stop();
    m_taskManager.SetStatus(ZOT_THREAD_IDLE);
    // A report save that failed may have left the index files behind what the server listed.
    m_reportManager.SaveOwedIndex();
    m_reportManager.ClearAll();
    m_systemMonitor.StopAll();
    m_serverStarted.store(0);
    return 1;
}

int ZOT_SearchCtrl::StartWebServer() {
    uint16_t port = 0;
    {
        ZOT_MutexLock owner(*m_userConfig.GetMutex());
        port = m_userConfig.GetWebAccessPort();
    }
    GetPortParam("web_access_port", &port);
    const bool picked = port == 0;
    if (picked) port = m_pickedWebPort;
    StopWebServer();
    std::string address = "127.0.0.1";
    GetParam("web_bind_address", &address);
    std::string https;
    const bool tls = GetParam("web_https", &https) && https == "1";
    // The control port's certificate, made at its first start beside the product configuration.
    char folder[4096] = "";
    if (tls) ZOT_GetDirName(m_productConfig.GetConfigFileName(), folder, sizeof(folder));
    const std::string dir = folder;
    auto startOn = [&](uint16_t on) -> std::unique_ptr<ZOT_SearchWebSrv> {
        auto web = std::make_unique<ZOT_SearchWebSrv>(this);
        if (!web->IsValid() || !web->InitWebCommands()) return nullptr;
        web->SetBindAddress(address.c_str());
        if (tls)
            web->SetTlsFiles((dir + "/" + ZOT_NetCertificate::CERT_FILE).c_str(),
                             (dir + "/" + ZOT_NetCertificate::KEY_FILE).c_str());
        uint32_t error = 0;
        return web->StartProcess(on, &error) ? std::move(web) : nullptr;
    };
    auto web = startOn(port);
    if (!web && picked && port != 0) {
        ZOT_REPORT(4, "ZOT_SearchCtrl::StartWebServer: port %lu is taken now; the system picks another",
                   static_cast<unsigned long>(port));
        port = 0;
        web = startOn(port);
    }
    if (!web) {
        ZOT_REPORT(5, "Cannot start web server on port - %lu", static_cast<unsigned long>(port));
        return 0;
    }
    if (picked) m_pickedWebPort = static_cast<uint16_t>(web->GetPort());
    // A name or any address but loopback may reach further.
    if (!ZOT_IsLoopbackAddress(address.c_str()) && !tls)
        ZOT_REPORT(4,
                   "%s Web Interface listens on %s without HTTPS: passwords and sessions cross the network "
                   "in clear (start with -web_https 1)",
                   m_productConfig.GetProductName(), address.c_str());
    m_webPort.store(static_cast<uint16_t>(web->GetPort()));
    ZOT_REPORT(3, "%s Web Interface Started on - %s:%lu", m_productConfig.GetProductName(), m_hostName,
               static_cast<unsigned long>(web->GetPort()));
    m_webServer = std::move(web);
    return 1;
}

int ZOT_SearchCtrl::StopWebServer() {
    // Deleting it stops the HTTP server first, then ends the sessions.
    m_webServer.reset();
    m_webPort.store(0);
    return 1;
}

int ZOT_SearchCtrl::SystemLog(uint32_t level, const char* format, ...) {
    char text[272];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    const uint32_t productId = m_productConfig.GetProductType();
    return ZOT_SystemLog(QEL_GetProductName(productId), productId * 200 + 2, level, text);
}

int ZOT_SearchCtrl::ReleaseAgentTaskData(uint32_t connectionId) {
    return m_taskManager.ReleaseAgentTaskData(connectionId);
}
