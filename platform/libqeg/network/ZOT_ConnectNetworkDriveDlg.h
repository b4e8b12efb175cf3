// ZOT_ConnectNetworkDriveDlg: asks for one network share to connect on the server — the share, an
// optional mount name, and the login to use.
#pragma once

#include <QDialog>

#include <cstdint>

class QCheckBox;
class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QLineEdit;
class ZOT_ConfigObj;

// Widgets by object name: "remoteName", "mountName" (editable combo box), "customLogin", "userName",
// "password", "reconnect", buttons "ok", "cancel". OK checks the texts first: the share must be
// "//host/share" (or "\\host\share", "smb://host/share") with a share name free of ',', '=' and line
// breaks; a mount name has at most 63 bytes and no '/', '\', ',', '=' or control character.
// The password is never shown back: an entry edited with an empty password keeps its stored one.
class ZOT_ConnectNetworkDriveDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_ConnectNetworkDriveDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig);

    // The free mount names the server offers (the field names of letters); the combo box stays
    // editable. 1.
    int UpdateAvailableDiskLetters(const ZOT_ConfigObj* letters);
    // Presets the fields (editing a stored share); the password field stays empty.
    void SetData(const char* localName, const char* remoteName, const char* userName, int customLogin,
                 int reconnect);
    // The answer: mount name, share (in the one form), user and password (empty without a custom
    // login); flags. Buffers: 260 bytes for the names and the login, 4096 for the share. 1.
    int GetData(char* localName, char* remoteName, char* userName, char* password, int* customLogin,
                int* reconnect) const;

    // The checks OK makes; 1 when the text is acceptable.
    static int IsValidShareName(const char* text);
    static int IsValidMountName(const char* text);

public slots:
    void accept() override;

private slots:
    void UpdateLoginFields();

private:
    QLineEdit* m_remoteName;
    QComboBox* m_mountName;
    QCheckBox* m_customLogin;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QCheckBox* m_reconnect;
};
