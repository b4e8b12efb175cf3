// ZOT_BatchCommandDlg: edits one batch search command: which search commands it runs, on which servers
// and shares, and whether it makes one task per server or per share. It makes no remote call.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QEL_Config;
class QEL_ConfigUser;
class QTreeWidget;
class ZOT_BatchCommand;

// View "commands" (checkable rows: name, the command id under Qt::UserRole), view "hosts" (servers as
// top-level rows, their shares as children), buttons "addHost", "addShare", "remove", combo box
// "processMode", buttons "save" and "cancel".
class ZOT_BatchCommandDlg : public QDialog {
    Q_OBJECT
public:
    // commandInfo: the server's search commands (value the id, name the name); it and command are
    // borrowed. The configurations are kept for the caller's symmetry and not read.
    ZOT_BatchCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                        ZOT_List<uint32_t>* commandInfo, ZOT_BatchCommand* command, const char* title,
                        const char* icon);

    // Shows the command's choices; a command of the batch command that the server no longer has is
    // dropped. 1 on success.
    int FillDialog();
    // Writes the choices into the batch command (its name and run state are kept). 1 on success.
    int UpdateCommand();

public slots:
    void AddHost();
    void AddShare();
    void RemoveItem();
    void Accept();

private:
    // The name typed in a one-entry dialog, empty when cancelled.
    QByteArray AskName(const char* title, const char* label);

    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_List<uint32_t>* m_commandInfo;
    ZOT_BatchCommand* m_command;
    QTreeWidget* m_commands;
    QTreeWidget* m_hosts;
    QComboBox* m_processMode;
};
