// ZOT_ClientConnectDlg: asks where to connect and as whom (host, port, user, password).
#pragma once

#include <QDialog>

#include <cstdint>

class QLineEdit;
class QSpinBox;

// Fields "host", "port", "user", "password"; buttons "connect" and "cancel". The password is never
// shown in clear.
class ZOT_ClientConnectDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_ClientConnectDlg(QWidget* parent, const char* title, const char* iconName, const char* host,
                         uint16_t port, const char* user, const char* password);

    // The entered values (texts cut between characters). 0 when a buffer is unusable or the dialog was
    // not accepted.
    int GetData(char* host, uint32_t hostSize, uint16_t* port, char* user, uint32_t userSize, char* password,
                uint32_t passwordSize) const;

private slots:
    void Connect();

private:
    QLineEdit* m_host;
    QSpinBox* m_port;
    QLineEdit* m_user;
    QLineEdit* m_password;
    bool m_accepted = false;
};
