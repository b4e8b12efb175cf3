// The main window's stored reports: loading one report and the reports browser.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/reports/ZOT_ServerReportLoad.h"

int ZOT_TrovixCln::LoadReport(uint32_t reportId, ZOT_SearchReport* report) {
    // A large report comes by a job thread over the window's connection: no poll may use it meanwhile.
    ZOT_ClientUpdateLock lock(this);
    if (!m_interface) return 0;
    uint32_t status = 0, resultCount = 0;
    char date[ZOT_SEARCH_TEXT_CAPACITY] = "", time[ZOT_SEARCH_TEXT_CAPACITY] = "";
    if (!m_interface->GetReportInfo(0, reportId, &status, date, time, &resultCount)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::LoadReport: Cannot get report status for - %lu",
                   static_cast<unsigned long>(reportId));
        return 0;
    }
    if (status != 1 || resultCount == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "No file search results to display.");
        return 0;
    }
    return ZOT_LoadServerReport(this, "ZOT_TrovixCln::LoadReport", &m_serverConfig, &m_serverUser, &m_options,
                                m_interface, reportId, resultCount, report);
}

void ZOT_TrovixCln::ViewSearchReports() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    ZOT_SearchReportsDlg dialog(this, &m_serverConfig, &m_serverUser, &m_profile, &m_options, m_configName,
                                m_interface, m_serverHostName);
    // A detached viewer logs in where this window is logged in, whatever the profile stores.
    dialog.SetViewerLogin(m_login.host.c_str(), m_login.port, m_login.user.c_str(), m_login.password.c_str());
    // The poll is suspended meanwhile: a connection a stalled transfer broke is opened again here.
    dialog.SetReconnect(
        [this] { return ZOT_ClnReportsGui::Reopen(m_interface, m_login, &m_clientUserId, &m_permissions); });
    if (dialog.FillDialog()) dialog.exec();
}
