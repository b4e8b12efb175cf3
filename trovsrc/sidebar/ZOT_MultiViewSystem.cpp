/*
 * Shows the CPU and memory figures of each status poll in one label, with texts and kind built by
 * ZOT_StatusViewText.
 */
#include "trovsrc/sidebar/ZOT_MultiViewSystem.h"

#include "trovsrc/sidebar/ZOT_StatusViewText.h"
#include "trovsrc/sidebar/ZOT_SystemStatusLabel.h"

#include <QVBoxLayout>

ZOT_MultiViewSystem::ZOT_MultiViewSystem(ZOT_MultiView* panel) : ZOT_MultiViewTool(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new ZOT_SystemStatusLabel(this, this, "System Status");
    layout->addWidget(m_label, 1);
}

int ZOT_MultiViewSystem::SetDisconnected() {
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::Disconnected();
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}

int ZOT_MultiViewSystem::UpdateStatus(ZOT_ConfigObj* serverStatus) {
    // Until the status has a "SysStatus" field these are the waiting texts, so the label reads
    // "---" and not a false 0 %.
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::System(serverStatus);
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    // The "%s" keeps the percent sign of the memory text from being read as a conversion.
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}
