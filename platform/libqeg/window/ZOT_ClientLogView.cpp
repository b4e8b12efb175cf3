/*
 * Shows log messages as rows of a flat list, either pushed one by one through AddMessage or pulled
 * from a ZOT_DebugLog by Update. Both ways end in AddMessage, which also enforces the row limit.
 * The caller of Update keeps the last message id between calls, while the view remembers the
 * session.
 */
#include "libqeg/window/ZOT_ClientLogView.h"

#include "libkor/threads/ZOT_MutexLock.h"
#include "libqeg/window/ZOT_GuiLook.h"
#include "libqel/admin/ZOT_DebugLog.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>

// A limit of 0 is raised to 1, so that the newest row survives the trimming in AddMessage.
ZOT_ClientLogView::ZOT_ClientLogView(QWidget* parent, uint32_t maxRows)
    : QTreeWidget(parent), m_maxRows(maxRows ? maxRows : 1) {
    setObjectName("logView");
    setColumnCount(4);
    setHeaderLabels({"Date", "Time", "Type", "Message"});
    setRootIsDecorated(false);
    // Spares Qt from measuring each row, which matters with up to 100000 of them by default.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setStyleSheet(ZOT_GuiLook::GetTreeStyleSheet());
    header()->setStretchLastSection(true);
    setColumnWidth(0, 115);
    setColumnWidth(1, 70);
    setColumnWidth(2, 90);
}

const char* ZOT_ClientLogView::GetLevelName(uint32_t level) {
    switch (level) {
    case 2:
        return "Debug";
    case 3:
        return "Information";
    case 4:
        return "Warning";
    // Levels 0 and 1 have no name of their own and also read Debug.
    default:
        return level >= 5 ? "Error" : "Debug";
    }
}

void ZOT_ClientLogView::AddMessage(const tagZOT_ERROR_DESCR* record) {
    if (!record) return;
    auto* item = new QTreeWidgetItem();
    item->setText(0, QString::fromUtf8(record->date));
    item->setText(1, QString::fromUtf8(record->time));
    item->setText(2, GetLevelName(record->level));
    item->setText(3, QString::fromUtf8(record->message));
    const char* icon = record->level >= 5   ? ":/images/error_16px.png"
                       : record->level == 4 ? ":/images/warning_16px.png"
                                            : ":/images/bullet_16px.png";
    item->setIcon(0, QIcon(icon));
    addTopLevelItem(item);
    // takeTopLevelItem hands the row over to the caller, so it must be deleted here.
    while (uint32_t(topLevelItemCount()) > m_maxRows)
        delete takeTopLevelItem(0);
}

int ZOT_ClientLogView::Update(ZOT_DebugLog* log, uint32_t sessionId, uint32_t* lastMessageId) {
    if (!log || !lastMessageId) return 0;
    if (sessionId != m_sessionId) {
        clear();
        m_sessionId = sessionId;
        *lastMessageId = 0xFFFFFFFF;
    }
    // Held while the list is walked, because the items are read in place.
    ZOT_MutexLock lock(*log->GetMutex());
    for (auto* item = log->GetMessageList()->GetHead(); item; item = item->GetNext()) {
        const uint32_t id = item->GetId();
        // Relies on ids rising along the list: with 7 as the last id, 6 and 7 are skipped and 8
        // and 9 appended.
        if (*lastMessageId != 0xFFFFFFFF && id <= *lastMessageId) continue;
        AddMessage(item->GetData());
        *lastMessageId = id;
    }
    if (topLevelItemCount() > 0) scrollToItem(topLevelItem(topLevelItemCount() - 1));
    return 1;
}

void ZOT_ClientLogView::ClearDebugLog() {
    // The session is kept, so the next Update goes on after the last id instead of bringing the
    // old rows back.
    clear();
}

void ZOT_ClientLogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/clear_16px.png"), "Clear Log", this, &ZOT_ClientLogView::ClearLog);
    menu.exec(event->globalPos());
}
