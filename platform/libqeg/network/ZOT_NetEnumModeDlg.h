// ZOT_NetEnumModeDlg: asks how to search the network — which hosts (typed, those of the stored network
// shares, those mDNS discovery finds), the login to use, and whether to show servers or shares.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

// Widgets by object name: "serversView", "sharesView" (radio buttons), "hosts" (text), "storedShares",
// "discover" (check boxes), "userName", "password", buttons "ok", "cancel".
// The password stays in the widget until the dialog goes; it is never stored or logged.
class ZOT_NetEnumModeDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZOT_NetEnumModeDlg(QWidget* parent);

    // view: 1 servers, 0 shares; options: ZOT_NETENUM_* bits of ZOT_NetEnumManager.h. 1.
    int FillDialog(uint32_t view, uint32_t options);
    // Discovery can only be chosen when the program was built with it.
    void SetDiscoveryAvailable(int available);
    // The number of stored network shares shown beside their check box.
    void SetStoredShareCount(uint32_t count);
    void SetHostText(const char* text);

    // The view choice and the enumeration options. 1.
    int GetData(uint32_t* view, uint32_t* options) const;
    // The hosts as typed (UTF-8), for ZOT_NetEnumManager::AddHostList.
    [[nodiscard]] QByteArray GetHostText() const;
    // The login (empty user: guest). Cut to the capacities. 1.
    int GetLogin(char* user, uint32_t userCapacity, char* password, uint32_t passwordCapacity) const;

public slots:
    void accept() override;

private:
    QRadioButton* m_serversView;
    QRadioButton* m_sharesView;
    QPlainTextEdit* m_hosts;
    QCheckBox* m_storedShares;
    QCheckBox* m_discover;
    QLineEdit* m_userName;
    QLineEdit* m_password;
};
