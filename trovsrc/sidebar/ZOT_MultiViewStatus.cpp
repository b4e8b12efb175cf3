/*
 * Shows the server's counters in a list with one row per entry of kProcessStatusRows. The
 * constructor creates the rows with ids counted from 1 in table order, and UpdateStatus and Clear
 * reach the cells by the same count, so the table alone fixes order, ids and fields. FitRows sizes
 * the list for the current font, first when the rows exist and again on font and style changes.
 */
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"

#include "libqeg/labels/ZOT_StatusList.h"
#include "trovsrc/sidebar/ZOT_StatusViewText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

struct ProcessStatusRow {
    const char* icon;
    const char* label;
    const char* field;
};

// The position gives the id: "Commands" is 1 and "Search Errors" is 9. The loops below run over
// the table, so they must all start at 1 and step once per entry.
constexpr ProcessStatusRow kProcessStatusRows[] = {
    {":/images/file_attr_16px.png", "Commands", "CommandCount"},
    {":/images/file_attr_16px.png", "Reports", "Reports"},
    {":/images/file_attr_16px.png", "Jobs", "Jobs"},
    {":/images/file_attr_16px.png", "Tasks", "TaskCount"},
    {":/images/file_process_16px.png", "Running", "RunningTasks"},
    {":/images/file_pending_16px.png", "Pending", "PendingTasks"},
    {":/images/file_ready_16px.png", "Completed", "CompletedTasks"},
    {":/images/file_action_16px.png", "Failed Tasks", "ErrorTasks"},
    {":/images/file_action_16px.png", "Search Errors", "TotalErrors"},
};

} // namespace

ZOT_MultiViewStatus::ZOT_MultiViewStatus(ZOT_MultiView* panel) : ZOT_MultiViewTool(panel) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Wide enough for the icon and the longest label ("Search Errors").
    m_list = new ZOT_StatusList(this, 120, 1, "Status");
    m_list->setStyleSheet(
        "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, x2: "
        "0, "
        "y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_list->header()->hide();
    uint32_t id = 1;
    for (const ProcessStatusRow& row : kProcessStatusRows)
        m_list->SetStatus(id++, row.icon, row.label, "");
    layout->addWidget(m_list, 1);
    // Comes last, because it measures the rows added above.
    FitRows();
}

void ZOT_MultiViewStatus::FitRows() {
    // The splitter shares out only what the nine rows and their labels leave: at a large font the last
    // row would otherwise be cut, or hidden behind a scroll bar, and "Commands" shortened.
    m_list->ensurePolished();
    // The frame takes its width once above and once below the rows.
    int height = 2 * m_list->frameWidth();
    int label = 0;
    const QFontMetrics metrics(m_list->font());
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        height += m_list->sizeHintForRow(i);
        label = std::max(label, metrics.horizontalAdvance(m_list->topLevelItem(i)->text(0)));
    }
    m_list->setMinimumHeight(height);
    const int icon = m_list->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_list);
    // Column 0 holds icon and label, with three average characters for the gaps around them. A
    // label of 90, an icon of 16 and an average of 7 give 90 + 16 + 21 = 127, which wins over the
    // floor of 120.
    m_list->setColumnWidth(0, std::max(120, label + icon + 3 * metrics.averageCharWidth()));
}

void ZOT_MultiViewStatus::changeEvent(QEvent* event) {
    ZOT_MultiViewTool::changeEvent(event);
    // Both events alter what FitRows measures: the font sets row heights and label widths, the
    // style the frame and the icon size.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) FitRows();
}

int ZOT_MultiViewStatus::SetDisconnected() {
    return Clear();
}

int ZOT_MultiViewStatus::UpdateStatus(ZOT_ConfigObj* serverStatus) {
    // A null status puts "0" in each cell, while Clear leaves them blank, so a lost connection
    // does not look like a server with nothing to count.
    uint32_t id = 1;
    for (const ProcessStatusRow& row : kProcessStatusRows)
        m_list->SetValue(id++, ZOT_StatusViewText::Count(serverStatus, row.field).c_str());
    return 1;
}

int ZOT_MultiViewStatus::Clear() {
    for (uint32_t id = 1; id <= std::size(kProcessStatusRows); ++id)
        m_list->SetValue(id, "");
    return 1;
}
