/*
 * Shows the stored reports as a flat table of rows, built on a tree widget with expansion and
 * sorting turned off. One column table supplies the headers, the starting widths and the minimum
 * widths for the later fit. Right clicks are handed on to the dialog that owns the view.
 */
#include "trovsrc/reports/ZOT_SearchReportsView.h"

#include "libqeg/window/ZOT_ColumnFit.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include <QContextMenuEvent>
#include <QHeaderView>

#include <vector>

namespace {

struct ReportsViewColumn {
    const char* header;
    int width;
};

// The position in this table is the column number, so reordering entries moves the headers and
// widths but not the data that rows hold under fixed column numbers.
constexpr ReportsViewColumn kReportsViewColumns[] = {
    {"", 22},        {"Date", 72},  {"Time", 60},     {"Command", 140},
    {"Host", 80},    {"Inputs", 80}, {"Results", 140}, {"Title", 80},
};

} // namespace

ZOT_SearchReportsView::ZOT_SearchReportsView(ZOT_SearchReportsDlg* dialog)
    : QTreeWidget(dialog), m_dialog(dialog) {
    setObjectName("reports");
    setStyleSheet("QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, "
                  "y1: 0, x2: 0, y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 "
                  "#b0c8d8); }");
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    header()->setSectionsMovable(false);
    QStringList labels;
    for (const ReportsViewColumn& column : kReportsViewColumns)
        labels << column.header;
    setColumnCount(labels.size());
    setHeaderLabels(labels);
    int index = 0;
    for (const ReportsViewColumn& column : kReportsViewColumns)
        setColumnWidth(index++, column.width);
}

void ZOT_SearchReportsView::FitColumnsToContent(int maxWidth) {
    // An empty list returns before the flag is set, so an early call does not use up the one fit.
    if (m_fitted || topLevelItemCount() == 0) return;
    m_fitted = true;
    // The icon column keeps its width.
    std::vector<int> widths;
    for (const ReportsViewColumn& column : kReportsViewColumns)
        widths.push_back(column.width);
    ZOT_ColumnFit::Fit(this, widths, maxWidth);
}

void ZOT_SearchReportsView::contextMenuEvent(QContextMenuEvent* event) {
    m_dialog->ShowContextMenu(event);
}
