// ZOT_TrovixCln: the copies of the server's configuration and what the window keeps in the profile.
#include "trovsrc/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/ZOT_SideBar.h"

// The product configuration comes first because the user configuration is requested with it as an
// argument. A failure of the second request does not undo the first.
int ZOT_TrovixCln::LoadServerConfig() {
    if (!IsConnected(1)) return 0;
    if (!m_interface->GetProductConfig(&m_serverConfig)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::LoadServerConfig: cannot get the server's product configuration");
        return 0;
    }
    if (!m_interface->GetUserConfig(&m_serverConfig, &m_serverUser)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::LoadServerConfig: cannot get the server's user configuration");
        return 0;
    }
    return 1;
}

// The layout id is stored only with its option on; the geometry is saved either way.
int ZOT_TrovixCln::SaveConfig() {
    if (m_sideBar) m_sideBar->SaveConfig();
    if (m_profile.GetAdvancedOption("Save Last GUI Layout")) m_profile.SetLayoutId(m_layoutId);
    SaveGeometry();
    return 1;
}
