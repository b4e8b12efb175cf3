/*
 * Builds the strip with a kind's icon, its title and a menu button, and turns a menu choice into a
 * switch of the panel. The choice goes to the panel's SetViewType, which calls back into this
 * header's SetViewType to change icon and title. The constructor leaves both blank, so the panel
 * has to set a kind before anything is named.
 */
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"

#include "trovsrc/sidebar/ZOT_MultiView.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

ZOT_MultiViewHeader::ZOT_MultiViewHeader(ZOT_MultiView* panel) : QFrame(panel), m_panel(panel) {
    setObjectName("viewHeader");
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFixedHeight(26);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QFrame(this);
    inner->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    outer->addWidget(inner);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 3, 0);
    row->setSpacing(1);
    m_icon = new QLabel(inner);
    m_icon->setObjectName("viewIcon");
    m_icon->setFixedWidth(20);
    m_icon->setAlignment(Qt::AlignCenter);
    m_title = new QLabel(inner);
    m_title->setObjectName("viewTitle");
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setTextFormat(Qt::PlainText);
    m_button = new QToolButton(inner);
    m_button->setObjectName("viewType");
    m_button->setFixedSize(20, 15);
    m_button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_button->setIcon(QIcon(":/images/menu_down_12px.png"));
    m_button->setIconSize(QSize(16, 12));
    m_button->setToolTip("Select View Type");
    // The menu opens on a plain press, so the button needs no click handler of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setStyleSheet(
        "QToolButton { border: 1px solid #88A4B8; border-radius: 2px; background-color: qlineargradient(x1: "
        "0, "
        "y1: 0, x2: 0, y2: 1, stop: 0.0 #f8fdff, stop: 0.3 #d8dddf, stop: 0.7 #d8dddf, stop: 1.0 #f8fdff); } "
        "QToolButton:hover { background-color: #f4f8fd; } QToolButton::menu-indicator { background: none; }");
    row->addWidget(m_icon);
    row->addWidget(m_title, 1);
    row->addWidget(m_button);
    auto* menu = new QMenu(m_button);
    // The tasks kind is not offered: a panel shows it only when a stored profile names it.
    for (uint32_t kind : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) {
        QAction* action =
            menu->addAction(QIcon(ZOT_MultiView::GetKindIcon(kind)), ZOT_MultiView::GetKindTitle(kind));
        // The kind travels in the action's data, because the menu skips 2 and an entry's position
        // is therefore not its kind: the third entry carries 3.
        action->setData(static_cast<int>(kind));
    }
    m_button->setMenu(menu);
    // One connection on the menu serves all its entries.
    connect(menu, &QMenu::triggered, this, &ZOT_MultiViewHeader::ViewSelected);
}

int ZOT_MultiViewHeader::SetViewType(uint32_t kind) {
    m_icon->setPixmap(QIcon(ZOT_MultiView::GetKindIcon(kind)).pixmap(16, 16));
    m_title->setText(ZOT_MultiView::GetKindTitle(kind));
    return 1;
}

// Choosing "Disk Transfer Rate" reads 6 from the action and asks the panel for kind 6; data that
// is no number falls back to kind 0. The panel replaces its view and not this header, so the menu
// that sent the signal outlives the call.
void ZOT_MultiViewHeader::ViewSelected(QAction* action) {
    if (!action) return;
    bool ok = false;
    int kind = action->data().toInt(&ok);
    m_panel->SetViewType(ok ? static_cast<uint32_t>(kind) : 0u, nullptr);
}
