/*
 * Computes column widths from header and cell texts. Fit does the work and uses Need to measure
 * each text; Widen calls Fit with the present widths as lower limits, so it can only enlarge.
 */
#include "libqeg/window/ZOT_ColumnFit.h"

#include <QAbstractItemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace {

// Bounds the cost on long lists; a longer text further down does not influence the width.
constexpr int kMeasuredRows = 200;

} // namespace

int ZOT_ColumnFit::Need(const QTreeView* view, const QString& text, bool icon) {
    // With a focus margin of 2 the margins come to 12; a text of 100 pixels beside a 16 pixel icon
    // then needs 100 + 12 + 20 = 132.
    const int margins = 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 8;
    const int iconWidth = icon ? view->iconSize().width() > 0 ? view->iconSize().width() + 4 : 20 : 0;
    return QFontMetrics(view->font()).horizontalAdvance(text) + margins + iconWidth;
}

void ZOT_ColumnFit::Fit(QTreeView* view, const std::vector<int>& minWidths, int maxWidth, int first,
                        int last) {
    QAbstractItemModel* model = view->model();
    if (!model) return;
    QHeaderView* header = view->header();
    if (last < 0 || last >= model->columnCount()) last = model->columnCount() - 1;
    // Measured on the texts themselves: sizeHintForColumn sees only the rows already laid out.
    const int rows = std::min(model->rowCount(), kMeasuredRows);
    for (int column = std::max(first, 0); column <= last; ++column) {
        int need = 0;
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column);
            const QString text = index.data().toString();
            if (!text.isEmpty())
                need = std::max(need, Need(view, text, !index.data(Qt::DecorationRole).isNull()));
        }
        // minWidths is indexed by the column itself, not counted from first.
        const int given = column < static_cast<int>(minWidths.size()) ? minWidths[column] : 0;
        const int headerNeed = model->headerData(column, Qt::Horizontal).toString().isEmpty()
                                   ? 0
                                   : header->sectionSizeHint(column);
        // Only the cell texts are capped: given 80, header 60, texts 500 and maxWidth 300 yield
        // 300, but a given width of 350 stays 350.
        header->resizeSection(column, std::max({given, headerNeed, std::min(need, maxWidth)}));
    }
}

void ZOT_ColumnFit::Widen(QTreeView* view, int maxWidth, int first) {
    std::vector<int> widths;
    for (int column = 0; view->model() && column < view->model()->columnCount(); ++column)
        widths.push_back(view->columnWidth(column));
    Fit(view, widths, maxWidth, first);
}
