#include "libqeg/results/ZOT_SearchResultsView.h"

#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqel/report/QEL_ResultColumns.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>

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

void ZOT_SearchResultsView::ApplyColumnWidths() {
    header()->resizeSection(0, 22);
    const std::vector<uint32_t>& columns = m_model->GetColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const QEL_ResultColumn* column = QEL_FindResultColumn(columns[i]);
        if (column) header()->resizeSection(static_cast<int>(i) + 1, column->width);
    }
}

void ZOT_SearchResultsView::FitColumnsToContent(int maxWidth) {
    const std::vector<uint32_t>& columns = m_model->GetColumns();
    const QFontMetrics metrics(font());
    const int margins = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (size_t i = 0; i + 1 < columns.size(); ++i) {
        const QEL_ResultColumn* column = QEL_FindResultColumn(columns[i]);
        const int section = static_cast<int>(i) + 1;
        // Measured on the texts of the first rows: sizeHintForColumn sees only rows already laid out.
        int need = header()->sectionSizeHint(section);
        for (int row = 0; row < std::min(model()->rowCount(), 200); ++row)
            need = std::max(need, metrics.horizontalAdvance(model()->index(row, section).data().toString()) + margins);
        header()->resizeSection(section, std::max(column ? int(column->width) : 0, std::min(need, maxWidth)));
    }
}

std::vector<int> ZOT_SearchResultsView::SelectedRows() const {
    std::vector<int> rows;
    if (!selectionModel()) return rows;
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int ZOT_SearchResultsView::IsCurrentSelected() const {
    const QModelIndex current = currentIndex();
    return current.isValid() && selectionModel() &&
                   selectionModel()->isRowSelected(current.row(), QModelIndex())
               ? 1
               : 0;
}

void ZOT_SearchResultsView::contextMenuEvent(QContextMenuEvent* event) {
    emit contextMenuRequested(event);
}
