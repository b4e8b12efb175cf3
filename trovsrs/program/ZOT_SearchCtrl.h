// ZOT_SearchCtrl: the one controller of the search server process — owns the configurations, the start
// parameters, the message log and the server's long-lived parts, and starts, restarts and stops the
// agent factory and the remote-call server in its run loop.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/system/ZOT_SystemMonitor.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libkor/threads/ZOT_ThreadObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_UpdateManager.h"
#include "libqel/admin/ZOT_BatchCommandList.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqelsmb/network/ZOT_NetShareCtrl.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "trovsrs/agent/ZOT_SearchStatusSnapshot.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/program/ZOT_StateDirLock.h"
#include "trovsrs/tasks/ZOT_SearchSpaceMonCtrl.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/ZOT_WebLoginThrottle.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class ZOT_ConfigReload;
class ZOT_SearchFact;
class ZOT_SearchServer;
class ZOT_SearchWebSrv;

// Exit codes of a start that failed (the process's exit status in daemon mode).
enum : uint32_t {
    ZOT_SEARCHCTRL_EXIT_EXISTS = 101,       // a controller exists already
    ZOT_SEARCHCTRL_EXIT_CREATE = 102,       // the controller cannot be created
    ZOT_SEARCHCTRL_EXIT_THREAD = 103,       // its thread cannot be started
    ZOT_SEARCHCTRL_EXIT_ARGS = 104,         // invalid command line
    ZOT_SEARCHCTRL_EXIT_PRODUCT = 105,      // the product configuration does not load
    ZOT_SEARCHCTRL_EXIT_PRODUCT_ID = 106,   // it names another product
    ZOT_SEARCHCTRL_EXIT_USER_INIT = 107,    // the user configuration cannot be initialised
    ZOT_SEARCHCTRL_EXIT_USER_RESET = 108,   // nor loaded, nor reset to defaults and saved
    ZOT_SEARCHCTRL_EXIT_STATE_IN_USE = 109, // another server holds the state folder
    ZOT_SEARCHCTRL_EXIT_FOLDER_UNSAFE = 110, // a state, reports or downloads folder is another account's
    ZOT_SEARCHCTRL_EXIT_STATE_FOLDER = 111,  // the state folder cannot be made or locked
};

// Start parameters ("Params", one text field per "-name value..." of the command line): console
// (presence only), conf_name (the product configuration: a name in the configuration folder, or a path;
// "trovsr" when absent), control_port and web_access_port (0-65535; control_port 0 lets the system pick
// a free port), state_dir (the root directory of this run: user configuration, reports, key file),
// bind_address (the address the control port listens on; every interface when absent), web_bind_address
// (the web port's own; 127.0.0.1 when absent) and web_https (1: the web port speaks HTTPS with the
// control port's certificate).
//
// Lifecycle: Init, then either Run on the calling thread (console) or StartProcess (the controller's
// thread runs Run) and later StopProcess. Run is the only code that starts and stops the server's
// parts; other threads only set the request flags (atomics) or the factory's stop event, which Run
// reads every 100 ms. The owned members are shared with the agent threads under the locks of
// ZOT_SearchLockOrder.h. A controller is deleted only once its thread has ended.
class ZOT_SearchCtrl : public ZOT_ThreadObj, public ZOT_SearchServices {
public:
    static constexpr const char* kDefaultConfName = "trovsr";
    // The longest value (and option name) of a start parameter, in bytes.
    static constexpr size_t kMaxParamLength = 1023;

    ZOT_SearchCtrl();
    ~ZOT_SearchCtrl() override;

    // Fills "Params" from the words after the program name. 0 for a value before the first option or a
    // value (or name) longer than kMaxParamLength.
    int ParseArgs(int count, char** words);
    // Host name, start parameters, the state folder's lock, product and user configuration. On failure
    // *exitCode gets 104-109 (109: another server holds the state folder; nothing was written).
    int Init(int count, char** words, uint32_t* exitCode);
    // Starts the controller's thread (only from the idle state). 1 when it runs.
    int StartProcess();
    // Asks a running controller thread to stop and waits for it to end. 1.
    int StopProcess();
    uint32_t ThreadFunc() override;
    // The run loop: 1 after a normal end (a client's stop, a stop request, Esc or a signal in the
    // console), 0 when the server cannot be started or restarted.
    int Run();

    int DoStartServer();
    int StopServer();
    int StartWebServer();
    int StopWebServer();
    // Writes a message (at most 271 characters) to the system log under the product's name.
    int SystemLog(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // A closed connection's request record is no longer in use.
    int ReleaseAgentTaskData(uint32_t connectionId) override;

    // ---- Requests from other threads, acted on by Run within about 100 ms -------------------------------
    void RequestRestart() override { m_restartRequest.store(1); }
    // A restart that first reads the user configuration file again (the operator changed it).
    void RequestReload() {
        m_reloadRequest.store(1);
        m_restartRequest.store(1);
    }
    void RequestWebStart() override { m_webStartRequest.store(1); }
    void RequestWebStop() override { m_webStopRequest.store(1); }
    // Called on the controller's thread each time the server has started and its port listens.
    void SetStartedNotice(std::function<void()> notice) { m_startedNotice = std::move(notice); }

    // ---- Members (the services the server's parts reach) ----------------------------------------------
    QEL_Config* GetProductConfig() override { return &m_productConfig; }
    ZOT_SearchConfigUser* GetUserConfig() override { return &m_userConfig; }
    ZOT_ConfigObj* GetParams() override { return &m_params; }
    ZOT_DebugLog* GetMessageLog() override { return &m_messageLog; }
    ZOT_SearchReportManager* GetReportManager() override { return &m_reportManager; }
    ZOT_SearchTaskManager* GetTaskManager() override { return &m_taskManager; }
    ZOT_BatchCommandList* GetBatchCommands() override { return &m_batchCommands; }
    ZOT_Mutex* GetBatchCommandLock() override { return &m_batchCommandLock; }
    ZOT_SystemMonitor* GetSystemMonitor() override { return &m_systemMonitor; }
    ZOT_SearchStatusSnapshot* GetStatusSnapshot() override { return &m_statusSnapshot; }
    ZOT_WebLoginThrottle* GetLoginThrottle() override { return &m_loginThrottle; }
    // The agent factory while the server runs (null when stopped); only Run replaces it.
    ZOT_SearchFact* GetFactory() { return m_factory.get(); }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    [[nodiscard]] int IsConsole() const { return m_console.load(); }
    // The daemon clears it: a "-console" that is not the program's first word is only a parameter.
    void SetConsole(int console) { m_console.store(console); }
    [[nodiscard]] uint32_t IsServerStarted() const { return m_serverStarted.load(); }
    [[nodiscard]] uint32_t GetProcessState() const { return m_processState.load(); }
    // The port the control server listens on (0 while stopped).
    [[nodiscard]] uint16_t GetListeningPort() const { return m_listeningPort.load(); }
    // The web port, 0 while the web interface is stopped.
    [[nodiscard]] uint16_t GetWebPort() const override { return m_webPort.load(); }
    [[nodiscard]] uint16_t GetControlPort() const override { return m_listeningPort.load(); }
    void NoteServerAccountChanged() override { m_accountChanges.fetch_add(1); }
    [[nodiscard]] uint64_t GetServerAccountChanges() const override { return m_accountChanges.load(); }

private:
    // The value of a start parameter; 0 when it is absent.
    int GetParam(const char* name, std::string* value) const;
    // A port parameter: 1 with *port when present and valid, 0 when absent; -1 when present but invalid.
    int GetPortParam(const char* name, uint16_t* port) const;
    // A start step that failed: logged, and in daemon mode also written to the system log.
    void StartFailure(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Takes what reload read of the user configuration file (after the server stopped), when it loads.
    void ReloadUserConfig(ZOT_ConfigReload* reload);
    // Fills the batch command list from the user configuration's stored batch commands.
    void LoadBatchCommands();
    // A new configuration names a database file in the state folder for its reports.
    void SetDefaultReportDatabase();
    // Takes the state folder for this server: 0 with *exitCode when another holds it or it cannot be
    // locked.
    int TakeStateDir(const char* folder, uint32_t* exitCode);

    // First, so that it goes last: every member that writes into the state folder is gone by then.
    ZOT_StateDirLock m_stateLock; // held from Init to the controller's end
    QEL_Config m_productConfig{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser m_userConfig{&m_productConfig, &m_params};
    std::atomic<int> m_console{0};
    std::atomic<uint32_t> m_restartRequest{0};
    std::atomic<uint32_t> m_webStartRequest{0};
    std::atomic<uint32_t> m_webStopRequest{0};
    std::atomic<uint32_t> m_serverStarted{0};
    std::atomic<uint32_t> m_processState{ZOT_THREAD_IDLE};
    char m_hostName[260] = {};
    ZOT_ConfigObj m_params{"Params"};
    ZOT_DebugLog m_messageLog{&m_userConfig, 500};
    ZOT_SearchReportManager m_reportManager{&m_productConfig, &m_userConfig, &m_params};
    ZOT_BatchCommandList m_batchCommands;
    ZOT_Mutex m_batchCommandLock;
    // After the report store and the batch commands, which it uses.
    ZOT_SearchTaskManager m_taskManager{&m_productConfig, &m_userConfig, &m_params, this};
    std::unique_ptr<ZOT_NetShareCtrl> m_netShareCtrl;
    // After the task manager, through which it starts its commands.
    ZOT_SearchSpaceMonCtrl m_spaceMonCtrl{&m_productConfig, &m_userConfig, this};
    ZOT_SystemMonitor m_systemMonitor;
    ZOT_WebLoginThrottle m_loginThrottle;
    ZOT_SearchStatusSnapshot m_statusSnapshot{this};
    QEL_UpdateManager m_updateManager{&m_productConfig, &m_userConfig, &m_params};
    std::unique_ptr<ZOT_SearchFact> m_factory;
    std::unique_ptr<ZOT_SearchServer> m_server;
    std::unique_ptr<ZOT_SearchWebSrv> m_webServer;
    // Our additions: the SIGHUP reload, the readiness notice and the port actually bound.
    std::atomic<uint32_t> m_reloadRequest{0};
    std::function<void()> m_startedNotice;
    std::atomic<uint16_t> m_listeningPort{0};
    std::atomic<uint16_t> m_webPort{0};
    std::atomic<uint64_t> m_accountChanges{0};
    bool m_newUserConfig = false; // the user configuration was made from defaults at this start
    // The ports the system picked when 0 was asked: a restart binds them again (Run's thread only).
    uint16_t m_pickedControlPort = 0;
    uint16_t m_pickedWebPort = 0;
};
