// QEL_MainWindow: the base of the product's main windows: saved geometry, the message console fed by
// the platform's error callback, the help and web page slots, the update record.
#pragma once

#include "libkor/log/ZOT_ErrorDescr.h"
#include "libqel/admin/QEL_Update.h"

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <memory>

class QApplication;
class QDialog;
class QEL_Config;
class QEL_ConfigUser;
class QEL_UpdateManager;
class QUrl;
class ZOT_ClientLogView;
class ZOT_ConfigObj;

// GUI thread only, except for the error callback, which any thread may trigger: the records are
// queued to the GUI thread and reach ErrorCallback there, in logging order.
// The configuration, profile and options are not owned; the update manager is.
class QEL_MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Only stores the pointers: no window content, no callback, no file is touched.
    QEL_MainWindow(QEL_Config* config, QEL_ConfigUser* profile, ZOT_ConfigObj* params,
                   QWidget* parent = nullptr);
    ~QEL_MainWindow() override;

    // Restores the profile's saved geometry, clamped to the screens present now; without a usable saved
    // one the window takes two thirds of the primary screen, centred. 1, or 0 without a profile.
    int SetupGeometry(QApplication* app, int* maximized);
    // Stores the window's normal geometry and maximized state in the profile. 0 without a profile.
    int SaveGeometry();

    // Routes the platform's log messages of minLevel and above to ErrorCallback on the GUI thread.
    void InstallErrorCallback(uint32_t minLevel = 2);
    void RemoveErrorCallback();

    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetProfile() const { return m_profile; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    [[nodiscard]] QEL_Update* GetUpdate() { return &m_update; }
    [[nodiscard]] QEL_UpdateManager* GetUpdateManager() const { return m_updateManager.get(); }
    void SetUpdateManager(std::unique_ptr<QEL_UpdateManager> manager);
    // Error messages (level 5 and above) received, and how many of them the console has shown.
    [[nodiscard]] uint32_t GetErrorCount() const { return m_errorCount; }
    [[nodiscard]] uint32_t GetErrorShown() const { return m_errorShown; }
    // While held back, errors do not open the console by themselves.
    void SetHoldConsole(bool hold) { m_holdConsole = hold; }
    [[nodiscard]] bool GetHoldConsole() const { return m_holdConsole; }
    void SetStarted(bool started) { m_started = started; }
    [[nodiscard]] bool IsStarted() const { return m_started; }

    // The console's view (created on first use) and whether the console is open.
    ZOT_ClientLogView* GetConsoleView();
    [[nodiscard]] bool IsConsoleVisible() const;

    virtual void SetStatusString(const char* text);
    virtual void PlayNotificationSound();
    // On the GUI thread: appends the record to the console; an error opens it unless held back or the
    // window has not started yet.
    virtual void ErrorCallback(const tagZOT_ERROR_DESCR* record);

public slots:
    void ViewMessageConsole();
    void OnlineHelp();
    void ProductWebPage();
    void ReleaseNotes();

protected:
    // Hands a URL to the desktop; tests replace it. false when none could open it.
    virtual bool OpenUrl(const QUrl& url);

private:
    void OpenConfiguredUrl(const char* url, const char* what);
    QDialog* GetConsole();

    QEL_Config* m_config;
    QEL_ConfigUser* m_profile;
    ZOT_ConfigObj* m_params;
    std::unique_ptr<QEL_UpdateManager> m_updateManager;
    QEL_Update m_update;
    uint32_t m_errorCount = 0;
    uint32_t m_errorShown = 0;
    bool m_holdConsole = false;
    bool m_started = false;
    bool m_callbackInstalled = false;
    QPointer<QDialog> m_console;
    ZOT_ClientLogView* m_consoleView = nullptr;
};
