// ZOT_TrovixCln: the client's main window — the connection to one server, its command list with live
// status, its message log, the side bar, menus, tool bar, shortcuts and layouts.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/containers/ZOT_List.h"
#include "libqeg/window/QEL_MainWindow.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/reports/ZOT_ClnReportsGui.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QApplication;
class QContextMenuEvent;
class QKeyEvent;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class ZOT_ClientLogView;
class ZOT_ClnSingleInstance;
class ZOT_SearchCmdView;
class ZOT_SearchDlg;
class ZOT_NetEnumBackend;
class ZOT_SearchCommand;
class ZOT_SearchInterface;
class ZOT_SearchReport;
class ZOT_SideBar;

// The client's own version, compared with what an update check offers.
inline constexpr const char* ZOT_TROVSRC_VERSION = "18.4.12";

// GUI thread only. Owns the server interface (null: disconnected), the profile and the copies of the
// server's configuration; every dialog borrows them for the run of one slot, which holds a
// ZOT_ClientUpdateLock so that no poll or reconnect deletes them meanwhile.
class ZOT_TrovixCln : public QEL_MainWindow {
    Q_OBJECT
public:
    ZOT_TrovixCln();
    ~ZOT_TrovixCln() override;

    // ---- Start (see ZOT_TrovixClnInit.cpp) ------------------------------------------------------------
    int Run(QApplication* app, int argc, char** argv);
    int ParseArgs(int argc, char** argv);
    int LoadConfig();
    int ActivateRunningInstance();
    int Start(QApplication* app);

    // ---- Widgets --------------------------------------------------------------------------------------
    void InitGui();
    void InitMenus();
    void InitToolBar();
    void AddWizardAction(QMenu* menu, uint32_t wizardType);
    void InitCommandView();
    void InitStatusBar();
    int InitLayout(uint32_t layoutId);
    int UpdateToolBarButtons();
    int ProcessShortcut(QKeyEvent* event);
    void ShowCommandMenu(QContextMenuEvent* event);
    void ClearSelection();
    int RestoreWindow();
    int GetTextEntry(const char* title, const char* label, const char* defaultText, char* out,
                     uint32_t maxLength);
    int WarnSystemAccount();

    // ---- Connection and poll (see ZOT_TrovixClnNetwork.cpp) --------------------------------------------
    int ConnectServer(const char* host, uint16_t port, const char* user, const char* password, int showErrors,
                      uint32_t connectTimeout);
    // The TCP connect time-out of a silent connect (first: the one at start).
    [[nodiscard]] uint32_t SilentConnectPatience(bool first) const;
    int Disconnect();
    int IsConnected(int showMessage);
    // One status poll, waited for (the window serving events meanwhile); 1 when it was read.
    int UpdateStatus();
    // One status poll in the background, as the tick runs it: its answer is shown when it comes.
    void PollStatus();
    void FillCommandView(ZOT_ConfigObj* commandsStatus);
    void UpdateCommandView(ZOT_ConfigObj* commandsStatus);
    void UpdateCommandItem(QTreeWidgetItem* row, ZOT_ConfigObj* status, int rebuild);
    int RefreshCommandView();
    int RefreshCommandStatus();
    // Copies the server's product and user configuration into the window's copies.
    int LoadServerConfig();
    // Writes the side bar, the layout (when "Save Last GUI Layout" is on) and the geometry to the
    // profile; the profile file itself is saved by the caller.
    int SaveConfig();
    // ---- Server administration (see ZOT_TrovixClnConfig.cpp and ZOT_TrovixClnAdmin.cpp) -------------
    // Copies the GUI's own advanced options from source onto those target has; none is added. Returns 1.
    static int CopyGuiOptions(QEL_ConfigUser* source, QEL_ConfigUser* target);

    Q_INVOKABLE const char* GetCommandStatusString(uint32_t status);
    Q_INVOKABLE const char* GetWizardFilesDescription(uint32_t wizardType);
    Q_INVOKABLE const char* GetWizardIconName(uint32_t wizardType);

    // ---- Server file system and network drives (see ZOT_TrovixClnShares.cpp) ----------------------------
    // Asks for one share and connects it on the server; 1 when it was connected.
    int DoConnectNetworkDrive();
    // The way the network search reaches SMB hosts (borrowed; null: libsmbclient).
    void SetNetEnumBackend(ZOT_NetEnumBackend* backend) { m_netEnumBackend = backend; }

    // ---- Stored reports (see ZOT_TrovixClnReports.cpp) ------------------------------------------------
    // Fetches a stored report of the server into report; 1 when it holds it.
    int LoadReport(uint32_t reportId, ZOT_SearchReport* report);

    // ---- Command management (see ZOT_TrovixClnCommands.cpp) ---------------------------------------------
    // A new command named through the entry dialog, with presets (type, path) as its first inputs, edited
    // and stored on the server. 1 when added and stored.
    int DoAddCommand(const ZOT_List<uint32_t>* presets);
    // Selects, focuses and shows the row of the command; 1 when found.
    int SelectCommand(uint32_t commandId);
    // The command list's name column keeps each command's name bytes under this role; its text shows them
    // in their one spelling.
    static constexpr int COMMAND_NAME_ROLE = Qt::UserRole + 1;
    // The current row when it is selected: 1 with its id and name (its bytes).
    int GetCurrentCommand(uint32_t* id, std::string* name);
    // The selected rows in view order as (id, name).
    std::vector<std::pair<uint32_t, std::string>> GetSelectedCommands();

    // ---- The search road (see ZOT_TrovixClnProc.cpp) ----------------------------------------------------
    // A search of the given locations (type, path) made in the editor, started and followed; 1 once its
    // final status was read.
    int DoNetworkSearch(const ZOT_List<uint32_t>* inputs);
    // Starts the selected commands (mode 0 queued, 1 at once); one started command is followed in the
    // progress dialog. 1 when every one was started.
    int StartSelectedCommands(uint32_t startMode);
    // The progress dialog of one command, modal, the poll suspended. Always 1.
    int RunSearchProcess(uint32_t commandId, const char* title);
    // The report downloaded into the results window, the custom rules stored back afterwards. 1 when the
    // window ran and the rules were stored.
    int ViewSearchResults(uint32_t reportId);
    // Keeps the results window's column choice in the profile (saved when it changed).
    void KeepSearchColumns(uint32_t columns);

    // ---- Batch searches over shares (see ZOT_TrovixClnBatch.cpp) -----------------------------------------
    // The search flag that marks a command DoBatchSearch made: only such a command is ever reused; a
    // command of the same name without it belongs to the user and is left alone.
    static constexpr uint32_t BATCH_SEARCH_MARK = 0x100;
    // The criteria dialog, then one queued search per share (item name the share path). 1 when the
    // criteria were accepted.
    int BatchSearchShares(const ZOT_List<uint32_t>* shares);
    // The share's own command (named from the criteria and the share) stored and queued, with criteria
    // made to search the share only. 1 when that command runs, waits or was started.
    int DoBatchSearch(ZOT_SearchCommand* criteria, const char* sharePath);

    // ---- File search wizard (see ZOT_TrovixClnWizard.cpp) -------------------------------------------------
    // Fills command with the rules and report title of wizard type 0-23 and name (260 bytes) with its
    // command name. 0 when a rule cannot be added or the user cancelled a name entry.
    int WizardSetupCommand(uint32_t wizardType, ZOT_SearchCommand* command, char* name);

    // The update lock's counter (ZOT_ClientUpdateLock); never below 0.
    void AddSuspend(int delta);

    // ---- State, for the lock, the side bar and tests ----------------------------------------------------
    [[nodiscard]] ZOT_SearchInterface* GetInterface() const { return m_interface; }
    [[nodiscard]] ZOT_SearchConfigUser* GetClientProfile() { return &m_profile; }
    [[nodiscard]] QEL_Config* GetServerProductConfig() { return &m_serverConfig; }
    [[nodiscard]] ZOT_SearchConfigUser* GetServerUserConfig() { return &m_serverUser; }
    [[nodiscard]] ZOT_ConfigObj* GetOptions() { return &m_options; }
    [[nodiscard]] ZOT_SideBar* GetSideBar() const { return m_sideBar; }
    [[nodiscard]] ZOT_SearchCmdView* GetCommandView() const { return m_commandView; }
    [[nodiscard]] ZOT_ClientLogView* GetLogView() const { return m_logView; }
    [[nodiscard]] QToolBar* GetToolBar() const { return m_toolBar; }
    [[nodiscard]] QLabel* GetConnectionIconLabel() const { return m_connectionIcon; }
    [[nodiscard]] QLabel* GetConnectionTextLabel() const { return m_connectionText; }
    [[nodiscard]] QString GetConnectionIconName() const { return m_connectionIconName; }
    [[nodiscard]] QToolButton* GetUpdateButton() const { return m_updateButton; }
    [[nodiscard]] uint32_t GetLayoutId() const { return m_layoutId; }
    [[nodiscard]] uint32_t GetTickCount() const { return m_tick; }
    [[nodiscard]] int GetSuspendCount() const { return m_suspend; }
    [[nodiscard]] int GetAutoConnect() const { return m_autoConnect; }
    [[nodiscard]] uint32_t GetClientUserId() const { return m_clientUserId; }
    [[nodiscard]] uint32_t GetCommandsStatusId() const { return m_commandsStatusId; }
    [[nodiscard]] int GetSystemAccount() const { return m_systemAccount; }
    [[nodiscard]] int IsProfileLoaded() const { return m_profileLoaded; }
    [[nodiscard]] int GetStatusTimerId() const { return m_timerId; }
    // A silent connect is on its way in the background.
    [[nodiscard]] bool IsConnecting() const { return m_connecting != nullptr; }
    // The host, port and user of the connection held now (the password stays inside).
    [[nodiscard]] const std::string& GetLoginHost() const { return m_login.host; }
    [[nodiscard]] uint16_t GetLoginPort() const { return m_login.port; }
    [[nodiscard]] const std::string& GetLoginUser() const { return m_login.user; }
    // The certificate pins of this window's connections (empty: the transport's default file).
    void SetPinFile(const std::string& path) { m_pinFile = path; }
    // Picture mode: no connection attempt; once the window has painted, its picture goes to file and
    // the window closes. SetScreenshotResult tells whether the picture was written.
    void SetScreenshotFile(const QString& file) { m_screenshotFile = file; }
    [[nodiscard]] int GetScreenshotResult() const { return m_screenshotResult; }

public slots:
    void ManageSpaceMonitors();
    void CommandClicked(QTreeWidgetItem* item, int column);
    void ClearServerDebugLog();
    void DefaultConnect();
    void ConnectToServer();
    void Exit();
    void SearchFiles();
    void SearchNetwork();
    void WizardActionTriggered(QAction* action);
    void ViewServer();
    void StartCommand();
    void StartInParallel();
    void PauseCommand();
    void StopCommand();
    void ViewCommandErrors();
    void ViewCommandReport();
    void ViewSearchReports();
    void ManageBatchCommands();
    void AddCommand();
    void EditCommand();
    void CopyCommand();
    void RenameCommand();
    void ExportCommand();
    void ImportCommand();
    void MoveCommandUp();
    void MoveCommandDown();
    void DeleteCommand();
    void SwitchLayout();
    void AdvancedOptions();
    void ViewDatabaseReports();
    void SchedulePeriodicJobs();
    void BackupConfiguration();
    void RestoreConfiguration();
    void ConnectNetworkDrive();
    void ManageNetworkShares();
    void AboutServer();
    void CheckServerUpdates();

protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    // What a login learns on a new connection (OpenSession), read in any thread.
    struct SessionFacts {
        enum Step { kNone, kReach, kLogin, kServerInfo, kServiceInfo };
        Step failedStep = kReach;
        uint32_t error = 0; // the transport's, when the server was not reached
        uint32_t loginStatus = 0;
        uint32_t userId = 0xFFFFFFFFu;
        uint32_t permissions = 0;
        uint32_t productType = 0;
        char version[260] = {};
        char hostName[260] = {};
        char serviceHost[260] = {};
        char serviceUser[260] = {};
    };
    // Connects link and logs in with login, then reads the server and service facts. Any thread.
    static int OpenSession(ZOT_SearchInterface* link, const ZOT_ClnReportsGui::Login& login,
                           uint32_t connectTimeout, SessionFacts* facts);
    // The window's side of a login on m_interface: the failure table, or the connection's state.
    int ApplySession(const ZOT_ClnReportsGui::Login& login, const SessionFacts& facts, int showErrors);
    // A silent connect (start, retries) made in the background on an interface of its own, taken
    // over when it succeeded and the window still wants it.
    void StartSilentConnect(const ZOT_ClnReportsGui::Login& login, int showErrors, uint32_t connectTimeout,
                            bool first);
    void StopSilentConnect();
    void SilentConnectEnded(bool first);
    // The first connection attempt and, when it connected, its first status poll have ended.
    void FirstLoginEnded();
    // The answers of one status poll (ReadStatus, any thread), shown by ApplyStatus.
    struct StatusAnswers;
    static void ReadStatus(ZOT_SearchInterface* link, uint32_t lastDebugMessageId, uint32_t permissions,
                           StatusAnswers* answers);
    int ApplyStatus(StatusAnswers* answers);
    // A slot whose dialog is not part of this build says so (update lock held while the box is up).
    void NotAvailable(const char* what);
    void SetConnectionState(const char* icon, const QString& text);
    // The login silent connects use: the command line's while it holds, else the profile's.
    [[nodiscard]] ZOT_ClnReportsGui::Login ReconnectLogin() const;
    // The state of a window without a connection: reconnecting by itself, or waiting for the user.
    void ShowIdleState();
    // After the first paint in picture mode: writes the picture and closes the window.
    void TakeScreenshot();
    // A silent connect scheduled earlier, unless a connection was made or the retries stopped meanwhile.
    void RetryConnect();
    // ---- Command management helpers (see ZOT_TrovixClnCommands.cpp) ---------------------------------------
    // The name loop of the entry dialog: 1 with a valid, unused name; 0 cancelled; -1 the server could
    // not be asked (*name then holds what was typed). oldName: the name a copy or rename starts from
    // (null for a new command). proposed: the text the box starts with (else oldName).
    int AskCommandName(const char* title, const char* label, const char* oldName, std::string* name,
                       const char* proposed = nullptr);
    // A name typed on the editor's Options page in place of current: 1 when the server may take it (it
    // differs, is valid and free); otherwise says why and that current stays, and answers 0.
    int AcceptTypedName(const std::string& typed, const std::string& current);
    // A new command added by name whose content did not reach the server, while pending. id none: an add
    // the user cancelled, which the server may still have made.
    struct UnfinishedCommand {
        uint32_t id = 0xFFFFFFFFu;
        std::string name;
        bool pending = false;
    };
    // The editor's Save of a new command: stores what editor holds under *name (a name typed on the
    // Options page may replace it). 1 when added and stored; otherwise the editor says why.
    int AddEditedCommand(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, std::string* name,
                         UnfinishedCommand* left);
    // The editor's command read back (1) while the server is connected; otherwise the editor says why.
    int ReadEditorConnected(ZOT_SearchDlg* editor, ZOT_SearchCommand* command);
    // Stores command, read from editor, as the new command name: 1 with *id; otherwise the editor stays
    // open with what was typed and says why.
    int StoreFromEditor(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, const std::string& name,
                        UnfinishedCommand* left, uint32_t* id);
    // Adds a command under name and stores command as its content: 1 with *id. A command whose content
    // was not stored is taken back, or, where that cannot be done now, kept in *left: the next call with
    // its name completes it. 0 with *why saying what failed.
    int StoreNewCommand(ZOT_SearchCommand* command, const std::string& name, UnfinishedCommand* left,
                        uint32_t* id, QString* why);
    // The unfinished command in *found when it still is the one under its name (the id added, or after a
    // cancelled add an empty command of that name); none when it is not there. 0: the server was not asked.
    int FindUnfinished(const UnfinishedCommand& left, uint32_t* found);
    // Deletes the unfinished command, when it still is the one under its name; 1 once it is gone.
    int TakeBack(UnfinishedCommand* left);
    // The editor was left with an unfinished command on the server: one more try, else the user is told.
    void TakeBackOnLeave(UnfinishedCommand* left);
    // Why the last call to the server failed, in the user's words.
    QString CallFailure() const;
    // The editor stays open and tells why its Save did not store the command.
    static void ShowNotSaved(ZOT_SearchDlg* editor, const QString& why);
    // The first of "<name> (2)", "<name> (3)" ... that no command has; name itself when the server
    // cannot be asked.
    std::string ProposeFreeName(const std::string& name);
    // After a failed save of the command id edited as name: 1 when it is no longer on the server (deleted
    // or replaced meanwhile), which the editor is told so that it stays open with what was typed.
    int IsEditedCommandGone(ZOT_SearchDlg* editor, uint32_t id, const std::string& name);
    // The editor's Save of the command id: asks before saving a running one, stores, renames and restarts
    // as chosen. 1 when saved; *refused (optional) is set when the server refused or did not answer.
    int SaveEditedCommand(ZOT_SearchDlg* editor, ZOT_SearchCommand* command, uint32_t id,
                          const std::string& name, bool* refused = nullptr);
    // 1 when a save that did not end stays in its editor: the user cancelled one of its calls, or the
    // server refused it because another client saved the command since the editor opened.
    int KeepsEditorOpen();
    void CopyOrRenameCommand(int copy);
    // Editor, add, store, start, progress, results; caller names the slot in the log lines.
    int RunEditedSearch(const ZOT_List<uint32_t>* presets, const char* caller);
    void PauseOrStopSelected(int stop);
    void MoveCommand(int up);
    // 1 written, 2 left alone at the user's word, 0 failed.
    int WriteCommandFile(ZOT_SearchCommand* command, const std::string& path);
    // The connect dialog's note on where a new server keeps its first password.
    static QString FirstPasswordHint();

    QStackedWidget* m_cornerStack = nullptr;
    QToolButton* m_updateButton = nullptr;
    ZOT_ConfigObj m_options{"Options"};
    QEL_Config m_config;
    // The product configuration as the profile sees it: never a server's, so that the profile stays in
    // the user's own folder even where the installed configuration is the server's.
    QEL_Config m_profileProduct{0xFFFFFFFFu};
    ZOT_SearchConfigUser m_profile;
    int m_profileLoaded = 0;
    QEL_Config m_serverConfig{QEL_PRODUCT_SERVER};
    ZOT_SearchConfigUser m_serverUser;
    char m_configName[260] = "trovsr";
    int m_systemAccount = 0;
    char m_serviceHostName[260] = {};
    char m_serviceUserName[260] = {};
    char m_serverHostName[260] = {};
    int m_timerId = -1;
    uint32_t m_tick = 0;
    uint32_t m_commandsStatusId = 0xFFFFFFFFu;
    uint32_t m_lastDebugMessageId = 0xFFFFFFFFu;
    Qt::WindowStates m_previousState;
    int m_suspend = 0;
    int m_connectDialog = 0;
    int m_autoConnect = 1;
    uint32_t m_layoutId = 0;
    // None until a login tells.
    uint32_t m_clientUserId = 0xFFFFFFFFu;
    uint32_t m_permissions = 0;
    uint32_t m_serverProductType = 0;
    char m_serverProductName[260] = {};
    char m_serverVersion[260] = {};
    int m_serverOnThisComputer = 0;
    QLabel* m_connectionIcon = nullptr;
    QLabel* m_connectionText = nullptr;
    QString m_connectionIconName;
    QToolBar* m_toolBar = nullptr;
    QSplitter* m_hSplitter = nullptr;
    QSplitter* m_vSplitter = nullptr;
    ZOT_SideBar* m_sideBar = nullptr;
    ZOT_SearchCmdView* m_commandView = nullptr;
    ZOT_ClientLogView* m_logView = nullptr;
    ZOT_SearchInterface* m_interface = nullptr;
    // The interface a silent connect is making in the background (not yet the window's).
    ZOT_SearchInterface* m_connecting = nullptr;
    // ---- Network search
    ZOT_NetEnumBackend* m_netEnumBackend = nullptr;
    std::unique_ptr<ZOT_ClnSingleInstance> m_instance;
    std::string m_pinFile;
    int m_firstConnectDone = 0;
    // Why the last connect failed (ZOT_NET_ERR_*; 0 after one that reached the server).
    uint32_t m_lastConnectError = 0;
    // The login given on the command line (-user, the password on standard input), used for every
    // connection instead of the profile's until the user connects elsewhere through the connect dialog;
    // m_commandLoginDone once the first attempt ended and, when it connected, what it read is shown (the
    // picture mode's picture waits for that); m_firstPollPending while that first poll runs.
    std::optional<ZOT_ClnReportsGui::Login> m_commandLogin;
    int m_commandLoginDone = 0;
    bool m_firstPollPending = false;
    // The login of the connection held now (empty while disconnected): a detached viewer logs in with
    // it, and a connection that broke is opened again with it.
    ZOT_ClnReportsGui::Login m_login;
    QString m_screenshotFile;
    int m_screenshotResult = 0;
    int m_screenshotTaken = 0;
    int m_running = 0; // the event loop of Run is running
};

class ZOT_NetShareInfo;
// The share list dialog's control of one share on the server (0 connect, 1 disconnect); context is the
// connection's ZOT_SearchInterface. 1 when the server did it; failures are logged.
int TrovixClnNetShareCtrl(ZOT_NetShareInfo* share, uint32_t code, void* context);
