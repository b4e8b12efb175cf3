// ZOT_ClientAboutDlg: names the server's product and version, and where updates come from.
#pragma once

#include <QDialog>

#include <cstdint>

// Labels "product", "version", "updates"; button "ok".
class ZOT_ClientAboutDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_ClientAboutDlg(QWidget* parent, const char* iconName, uint32_t productType, const char* productName,
                       const char* version);
};
