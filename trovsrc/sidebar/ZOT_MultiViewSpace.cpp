/*
 * Shows one label whose texts come ready-made from ZOT_StatusViewText: Space() sums the enabled
 * monitors on each poll, and Disconnected() takes their place when the connection goes. The view
 * keeps no figures of its own between calls.
 */
#include "trovsrc/sidebar/ZOT_MultiViewSpace.h"

#include "trovsrc/sidebar/ZOT_DiskSpaceLabel.h"
#include "trovsrc/sidebar/ZOT_StatusViewText.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <QVBoxLayout>

ZOT_MultiViewSpace::ZOT_MultiViewSpace(ZOT_MultiView* panel) : ZOT_MultiViewTool(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new ZOT_DiskSpaceLabel(this, this, "Free Disk Space");
    layout->addWidget(m_label, 1);
}

int ZOT_MultiViewSpace::SetDisconnected() {
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::Disconnected();
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}

int ZOT_MultiViewSpace::UpdateMonitors(ZOT_ConfigObj*, ZOT_ConfigObj* monitorsStatus) {
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::Space(monitorsStatus);
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    // The statistics line holds a percent sign, so it goes in as an argument of "%s" and is not
    // used as a format itself.
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}

void ZOT_MultiViewSpace::ViewMonitors() {
    if (ZOT_TrovixCln* window = GetMainWindow()) window->ManageSpaceMonitors();
}
