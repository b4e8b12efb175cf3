// ZOT_NetShareListDlg: edits the server's stored list of network shares, and connects or disconnects
// single shares through the caller's callback.
#pragma once

#include <QDialog>

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QTreeWidget;
class ZOT_ConfigObj;
class ZOT_NetShareInfo;
class ZOT_NetShareList;
class ZOT_StatusLabel;

// Codes of the callback; it answers 1 on success.
enum : uint32_t {
    ZOT_NETSHARE_CTRL_CONNECT = 0,
    ZOT_NETSHARE_CTRL_DISCONNECT = 1,
};
using ZOT_NetShareCtrlFunc = int (*)(ZOT_NetShareInfo* share, uint32_t code, void* context);

// Widgets by object name: "status", "shareList" (rows in list order: network share, mount name, user,
// reconnect, state; the share id as item data of column 0 under Qt::UserRole), buttons "add", "edit",
// "delete", "connect", "disconnect", "ok", "cancel". Edits change the list given (the caller stores it
// only when the dialog is accepted); passwords are never shown, and an entry edited with an empty
// password keeps the one it has. The list, letters and context are borrowed.
class ZOT_NetShareListDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_NetShareListDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                        ZOT_NetShareList* shares, const ZOT_ConfigObj* letters, ZOT_NetShareCtrlFunc control,
                        void* context);

    // Lists the shares. 0 without a list.
    int FillDialog();

public slots:
    void AddShare();
    void EditShare();
    void DeleteShare();
    void ConnectShare();
    void DisconnectShare();

private:
    [[nodiscard]] ZOT_NetShareInfo* CurrentShare(const char* action);
    // Asks for one entry with the drive dialog; fills share. 1 when accepted.
    int EditEntry(ZOT_NetShareInfo* share, const char* title);
    void Control(uint32_t code);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_NetShareList* m_shares;
    const ZOT_ConfigObj* m_letters;
    ZOT_NetShareCtrlFunc m_control;
    void* m_context;
    ZOT_StatusLabel* m_status;
    QTreeWidget* m_view;
};
