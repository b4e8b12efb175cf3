/*
 * Builds a side bar panel from a fixed header and one exchangeable view. The constructor makes the
 * header only; SetViewType then creates the view, and the header's menu calls it again to switch.
 * Status polls and the disconnected state are passed to the current view, and without one they
 * answer 0. SaveConfig records the kind and size first and then lets the view add its own fields.
 */
#include "trovsrc/sidebar/ZOT_MultiView.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "trovsrc/sidebar/ZOT_MultiViewDisk.h"
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"
#include "trovsrc/sidebar/ZOT_MultiViewMonitors.h"
#include "trovsrc/sidebar/ZOT_MultiViewSpace.h"
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"
#include "trovsrc/sidebar/ZOT_MultiViewSystem.h"
#include "trovsrc/sidebar/ZOT_MultiViewTasks.h"
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"
#include "trovsrc/window/ZOT_TrovixCln.h"

#include <QVBoxLayout>

#include <algorithm>

namespace {

struct MultiViewKindRow {
    const char* title;
    const char* icon;
};

// The row number is the kind, so the order must not change: kind 2 gives "Tasks", and kind 8, one
// past the end, gives the fallback title and icon.
constexpr MultiViewKindRow kMultiViewKinds[] = {
    {"Process Status", ":/images/options_16px.png"},
    {"Disk Space Monitor", ":/images/chart_16px.png"},
    {"Tasks", ":/images/welkor_16px.png"},
    {"System Status Monitor", ":/images/performance_16px.png"},
    {"Disks and Network Shares", ":/images/hard_disk_16px.png"},
    {"Disk Activity Monitor", ":/images/disk_activity_16px.png"},
    {"Disk Transfer Rate", ":/images/disk_transfer_16px.png"},
    {"Disk IOPS Monitor", ":/images/disk_iops_16px.png"},
};

} // namespace

ZOT_MultiView::ZOT_MultiView(QWidget* parent, ZOT_TrovixCln* mainWindow, ZOT_SideBar* sideBar, uint32_t kind)
    : QWidget(parent), m_mainWindow(mainWindow), m_sideBar(sideBar), m_kind(kind) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
    m_header = new ZOT_MultiViewHeader(this);
    m_layout->addWidget(m_header);
}

// A base hint of 90 is raised to 140, while one of 210 stays 210; the height is left alone.
QSize ZOT_MultiView::minimumSizeHint() const {
    QSize size = QWidget::minimumSizeHint();
    size.setWidth(std::max(size.width(), 140));
    return size;
}

// The view goes while the panel's own members still exist. Left to QWidget's child cleanup, it
// would be destroyed after them.
ZOT_MultiView::~ZOT_MultiView() {
    delete m_view;
    m_view = nullptr;
}

const char* ZOT_MultiView::GetKindTitle(uint32_t kind) {
    return kind < std::size(kMultiViewKinds) ? kMultiViewKinds[kind].title : "INV View Mode";
}

const char* ZOT_MultiView::GetKindIcon(uint32_t kind) {
    return kind < std::size(kMultiViewKinds) ? kMultiViewKinds[kind].icon : ":/images/minus_16px.png";
}

// The old view is deleted before the new one is built, so pointers got from GetView end here. The
// kind is stored even when no view exists for it, and SaveConfig then writes that kind.
int ZOT_MultiView::SetViewType(uint32_t kind, ZOT_ConfigObj* config) {
    delete m_view;
    m_view = nullptr;
    m_kind = kind;
    m_header->SetViewType(kind);
    switch (kind) {
    case ZOT_SideBarPlan::KIND_PROCESS:
        m_view = new ZOT_MultiViewStatus(this);
        break;
    case ZOT_SideBarPlan::KIND_SPACE:
        m_view = new ZOT_MultiViewSpace(this);
        break;
    case ZOT_SideBarPlan::KIND_TASKS:
        m_view = new ZOT_MultiViewTasks(this);
        break;
    case ZOT_SideBarPlan::KIND_SYSTEM:
        m_view = new ZOT_MultiViewSystem(this);
        break;
    case ZOT_SideBarPlan::KIND_MONITORS:
        m_view = new ZOT_MultiViewMonitors(this);
        break;
    case ZOT_SideBarPlan::KIND_DISK_ACTIVITY:
        m_view = new ZOT_MultiViewDisk(this, 0);
        break;
    case ZOT_SideBarPlan::KIND_DISK_RATE:
        m_view = new ZOT_MultiViewDisk(this, 1);
        break;
    case ZOT_SideBarPlan::KIND_DISK_IOPS:
        m_view = new ZOT_MultiViewDisk(this, 2);
        break;
    default:
        break; // a kind out of range
    }
    if (!m_view) return 0;
    m_layout->addWidget(m_view, 1);
    // The saved fields are handed over before Init runs. A switch from the header's menu passes no
    // config, so this step is skipped.
    if (config) m_view->LoadConfig(config);
    m_view->Init();
    // Until a poll fills it, a view says the window is not connected rather than showing a bare caption.
    if (!m_mainWindow || !m_mainWindow->GetInterface()) m_view->SetDisconnected();
    return 1;
}

// Without a view the three panel fields alone count as success; with one, its own answer decides
// between 1 and 0.
int ZOT_MultiView::SaveConfig(ZOT_ConfigObj* config) {
    if (!config) return 0;
    config->AddField("ViewMode", m_kind);
    config->AddField("ViewWidth", static_cast<int32_t>(width()));
    config->AddField("ViewHeight", static_cast<int32_t>(height()));
    return m_view ? (m_view->SaveConfig(config) ? 1 : 0) : 1;
}

int ZOT_MultiView::SetDisconnected() {
    return m_view ? m_view->SetDisconnected() : 0;
}

int ZOT_MultiView::UpdateStatus(ZOT_ConfigObj* serverStatus) {
    return m_view && m_view->UpdateStatus(serverStatus) ? 1 : 0;
}

int ZOT_MultiView::UpdateMonitors(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus) {
    return m_view && m_view->UpdateMonitors(serverStatus, monitorsStatus) ? 1 : 0;
}
