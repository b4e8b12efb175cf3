/*
 * Gives the views their defaults: saving, loading and both updates return 1 and leave their
 * arguments alone, so a view overrides just the update it needs. The main window is looked up
 * through the panel on each call.
 */
#include "trovsrc/sidebar/ZOT_MultiViewTool.h"

#include "trovsrc/sidebar/ZOT_MultiView.h"

ZOT_MultiViewTool::ZOT_MultiViewTool(ZOT_MultiView* panel) : QWidget(panel), m_panel(panel) {}

ZOT_MultiViewTool::~ZOT_MultiViewTool() = default;

int ZOT_MultiViewTool::SaveConfig(ZOT_ConfigObj*) {
    return 1;
}

int ZOT_MultiViewTool::LoadConfig(ZOT_ConfigObj*) {
    return 1;
}

int ZOT_MultiViewTool::UpdateStatus(ZOT_ConfigObj*) {
    return 1;
}

int ZOT_MultiViewTool::UpdateMonitors(ZOT_ConfigObj*, ZOT_ConfigObj*) {
    return 1;
}

ZOT_TrovixCln* ZOT_MultiViewTool::GetMainWindow() const {
    return m_panel ? m_panel->GetMainWindow() : nullptr;
}
