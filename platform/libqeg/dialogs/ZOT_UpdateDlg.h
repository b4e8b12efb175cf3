// ZOT_UpdateDlg: the server's product update: runs the update check and says what it found. Updates
// come from the system's packages, so the check never offers a download.
#pragma once

#include "libqel/admin/QEL_Update.h"

#include <QDialog>

class QEL_Config;
class QEL_ConfigUser;
class QLabel;
class ZOT_ConfigObj;

// Labels "status", "updates"; button "ok".
class ZOT_UpdateDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_UpdateDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, ZOT_ConfigObj* params,
                  const char* hostName);
    // Shows a finished check's record instead of running one.
    ZOT_UpdateDlg(QWidget* parent, const QEL_Update& update);

    // Runs the check (it ends at once). 1 only when the record offers an update to install (codes 3-5);
    // otherwise 0 and the dialog says the product is kept up to date by the system.
    int GetUpdate();
    [[nodiscard]] const QEL_Update& GetUpdateRecord() const { return m_update; }

private:
    void Build();
    void ShowRecord();

    QEL_Config* m_config = nullptr;
    QEL_ConfigUser* m_user = nullptr;
    ZOT_ConfigObj* m_params = nullptr;
    QString m_hostName;
    QEL_Update m_update;
    QLabel* m_status = nullptr;
};
