/*
 * Builds the stack of panels, saves it and passes each poll on. LoadConfig gets a list of kinds
 * and stored fields from ZOT_SideBarPlan and makes each a panel through AddView; SaveConfig writes
 * the panels back as children of "SideBar". UpdateStatus asks the plan which status objects a
 * panel's kind is fed. All of them work on m_panels, which keeps creation order.
 */
#include "trovsrc/sidebar/ZOT_SideBar.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_SideBarPlan.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

ZOT_SideBar::ZOT_SideBar(QWidget* parent, ZOT_TrovixCln* mainWindow, ZOT_SearchConfigUser* profile)
    : QSplitter(Qt::Vertical, parent), m_mainWindow(mainWindow), m_profile(profile) {
    setObjectName("sideBar");
    setChildrenCollapsible(false);
    setHandleWidth(4);
}

QSize ZOT_SideBar::minimumSizeHint() const {
    QSize size = QSplitter::minimumSizeHint();
    size.setWidth(std::max(size.width(), 240));
    return size;
}

ZOT_SideBar::~ZOT_SideBar() {
    // The panels are also Qt children of the splitter. A deleted child leaves its parent's list,
    // so the base destructor does not delete these a second time.
    for (ZOT_MultiView* panel : m_panels)
        delete panel;
    m_panels.clear();
}

int ZOT_SideBar::AddView(uint32_t kind, ZOT_ConfigObj* config, ZOT_MultiView** panel) {
    auto* view = new ZOT_MultiView(this, m_mainWindow, this, kind);
    // Name and id come from the same counter value, which moves on in the next line: the first
    // panel is "panel0" with id 0.
    view->setObjectName(QString("panel%1").arg(m_nextId));
    view->SetId(m_nextId++);
    m_panels.push_back(view);
    addWidget(view);
    view->SetViewType(kind, config);
    if (panel) *panel = view;
    return 1;
}

int ZOT_SideBar::AddDefaultViews() {
    return AddView(ZOT_SideBarPlan::KIND_PROCESS, nullptr, nullptr) &&
           AddView(ZOT_SideBarPlan::KIND_SPACE, nullptr, nullptr) &&
           AddView(ZOT_SideBarPlan::KIND_MONITORS, nullptr, nullptr);
}

int ZOT_SideBar::LoadConfig() {
    ZOT_ConfigObj* custom = m_profile ? m_profile->GetCustomConfigs() : nullptr;
    // Without a profile the plan gets null and returns its default kinds. The stored pointers
    // refer to children of the profile's "SideBar" object, which SaveConfig empties, so the list
    // must not be kept beyond this loop.
    for (const ZOT_SideBarPlan::Panel& panel : ZOT_SideBarPlan::Load(custom))
        AddView(panel.kind, const_cast<ZOT_ConfigObj*>(panel.stored), nullptr);
    QList<int> sizes;
    // QSplitter scales the sizes to the space it has, so equal numbers mean equal shares, as far
    // as the panels' minimum heights allow.
    for (size_t i = 0; i < m_panels.size(); ++i)
        sizes << 100;
    setSizes(sizes);
    return 1;
}

int ZOT_SideBar::SaveConfig() {
    if (!m_profile) return 0;
    ZOT_ConfigObj* custom = m_profile->GetCustomConfigs();
    ZOT_ConfigObj* sideBar = nullptr;
    if (!custom->GetField("SideBar", &sideBar) || !sideBar) sideBar = custom->AddConfigObj("SideBar", 1);
    if (!sideBar) {
        ZOT_REPORT(5, "ZOT_SideBar::SaveConfig: cannot add side bar config object");
        return 0;
    }
    // The object is rewritten whole; without this, entries of an earlier layout would stay beside
    // the new ones.
    sideBar->Clear();
    for (ZOT_MultiView* panel : m_panels) {
        char name[32];
        // The child's name is the id in decimal, such as "0". Loading goes by the order of the
        // children and ignores the names, so a panel's id need not survive a restart.
        snprintf(name, sizeof(name), "%" PRIu32, panel->GetId());
        ZOT_ConfigObj* child = sideBar->AddConfigObj(name, 1);
        if (!child) {
            ZOT_REPORT(5, "ZOT_SideBar::SaveConfig: cannot add side bar view config object");
            return 0;
        }
        panel->SaveConfig(child);
    }
    return 1;
}

int ZOT_SideBar::UpdateStatus(ZOT_ConfigObj* serverStatus, ZOT_ConfigObj* monitorsStatus) {
    for (ZOT_MultiView* panel : m_panels) {
        // A panel without a view (a kind out of range) is never fed.
        if (!panel->GetView()) continue;
        switch (ZOT_SideBarPlan::GetRoute(panel->GetKind())) {
        case ZOT_SideBarPlan::ROUTE_STATUS:
            panel->UpdateStatus(serverStatus);
            break;
        case ZOT_SideBarPlan::ROUTE_MONITORS:
            panel->UpdateMonitors(serverStatus, monitorsStatus);
            break;
        case ZOT_SideBarPlan::ROUTE_NONE:
            break;
        }
    }
    return 1;
}

int ZOT_SideBar::SetDisconnected() {
    for (ZOT_MultiView* panel : m_panels)
        panel->SetDisconnected();
    return 1;
}
