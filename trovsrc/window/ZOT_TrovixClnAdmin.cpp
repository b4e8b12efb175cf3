// ZOT_TrovixCln: the server administration dialogs. Each runs with the status poll suspended, on fresh
// copies of the server's configuration, and takes the connection afresh for every step.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/admin/ZOT_PeriodicJobsDlg.h"
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"

void ZOT_TrovixCln::ManageBatchCommands() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    ZOT_BatchCommandsDlg dialog(this, &m_serverConfig, &m_serverUser, m_interface);
    dialog.SetInterfaceSource([this] { return GetInterface(); });
    if (dialog.FillDialog()) dialog.exec();
}

void ZOT_TrovixCln::SchedulePeriodicJobs() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    ZOT_PeriodicJobsDlg dialog(this, &m_serverUser, m_interface);
    dialog.SetInterfaceSource([this] { return GetInterface(); });
    if (dialog.FillDialog()) dialog.exec();
}

void ZOT_TrovixCln::ManageSpaceMonitors() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    ZOT_SpaceMonitorsDlg dialog(this, &m_serverConfig, &m_serverUser, &m_options, m_configName, m_interface,
                                m_serverHostName);
    dialog.SetInterfaceSource([this] { return GetInterface(); });
    // Shown also when the first fill failed: empty, without refresh.
    dialog.FillDialog();
    dialog.exec();
}
