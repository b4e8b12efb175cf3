/*
 * Shows the result rows as a flat list with whole-row selection and takes its column widths from
 * the result column table. The constructor attaches the model; ApplyColumnWidths and
 * FitColumnsToContent read the model's current columns, so they have to be called again after
 * those change.
 */
#include "libqeg/results/ZOT_SearchResultsView.h"

#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/window/ZOT_ColumnFit.h"
#include "libqel/report/QEL_ResultColumns.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace {
const char* const kResultsViewStyle =
    "QTreeView { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, x2: 0, "
    "y2: 1, stop: 0.0 #b0c8d8, stop: 0.06 #dae8f4, stop: 0.87 #dae8f4, stop: 1.0 #b0c8d8); }";
}

ZOT_SearchResultsView::ZOT_SearchResultsView(QWidget* parent, ZOT_SearchResultsModel* model)
    : QTreeView(parent), m_model(model) {
    setObjectName("results");
    setStyleSheet(kResultsViewStyle);
    setRootIsDecorated(false);
    // Lets the view take one row's height for all, instead of asking the model to build texts just
    // to measure them.
    setUniformRowHeights(true);
    setSortingEnabled(false);
    setItemsExpandable(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setIconSize(QSize(16, 16));
    setModel(model);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(true);
}

// Model column i sits in section i + 1, behind the icon; a column missing from the table keeps its
// present width.
void ZOT_SearchResultsView::ApplyColumnWidths() {
    header()->resizeSection(0, 22);
    const std::vector<uint32_t>& columns = m_model->GetColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const QEL_ResultColumn* column = QEL_FindResultColumn(columns[i]);
        if (column) header()->resizeSection(static_cast<int>(i) + 1, column->width);
    }
}

void ZOT_SearchResultsView::FitColumnsToContent(int maxWidth) {
    // Section 0 is the icon; the last column keeps stretching to the window's edge.
    const std::vector<uint32_t>& columns = m_model->GetColumns();
    // One entry per section: 0 stands for the icon and for unknown columns, so that the positions
    // keep matching.
    std::vector<int> widths(1, 0);
    for (uint32_t id : columns) {
        const QEL_ResultColumn* column = QEL_FindResultColumn(id);
        widths.push_back(column ? int(column->width) : 0);
    }
    ZOT_ColumnFit::Fit(this, widths, maxWidth, 1, static_cast<int>(columns.size()) - 1);
}

std::vector<int> ZOT_SearchResultsView::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        rows.push_back(index.row());
    // The selection model reports rows in the order of its selection ranges, not from top to
    // bottom.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The two can differ: Ctrl+click on a selected row deselects it but leaves it current.
int ZOT_SearchResultsView::IsCurrentSelected() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel() &&
                   selectionModel()->isRowSelected(current.row(), QModelIndex())
               ? 1
               : 0;
}

void ZOT_SearchResultsView::contextMenuEvent(QContextMenuEvent* event) {
    // The event belongs to Qt and lives only during this call, so a receiver must be connected
    // directly and not keep the pointer.
    emit contextMenuRequested(event);
}
