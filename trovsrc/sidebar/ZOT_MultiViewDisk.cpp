/*
 * Shows one disk figure in a single label that fills the view. The mode given at construction
 * picks the caption and, on each update, the texts that ZOT_StatusViewText makes from the server
 * status.
 */
#include "trovsrc/sidebar/ZOT_MultiViewDisk.h"

#include "trovsrc/sidebar/ZOT_DiskStatusLabel.h"
#include "trovsrc/sidebar/ZOT_StatusViewText.h"

#include <QVBoxLayout>

ZOT_MultiViewDisk::ZOT_MultiViewDisk(ZOT_MultiView* panel, uint32_t mode)
    : ZOT_MultiViewTool(panel), m_mode(mode) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new ZOT_DiskStatusLabel(this, this, ZOT_StatusViewText::DiskCaption(mode));
    layout->addWidget(m_label, 1);
}

int ZOT_MultiViewDisk::SetDisconnected() {
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::Disconnected();
    // Passing the text through "%s" keeps a percent sign in it from being read as a format.
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}

int ZOT_MultiViewDisk::UpdateStatus(ZOT_ConfigObj* serverStatus) {
    ZOT_StatusViewText::Texts texts = ZOT_StatusViewText::Disk(m_mode, serverStatus);
    m_label->SetValueString(texts.kind, "%s", texts.value.c_str());
    m_label->SetStatsString("%s", texts.stats.c_str());
    return 1;
}
