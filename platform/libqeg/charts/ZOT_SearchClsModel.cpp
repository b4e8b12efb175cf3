/*
 * Presents a classifier's categories as a flat table for a tree view. UpdateCategories takes the
 * record pointers from a classifier that is not running, sorts them and gives each row a colour
 * index; data then formats cells straight from those records. Filter marks live in the records
 * themselves, not in the model, and show as a check on the colour swatch. UpdateView wraps a
 * refresh so that the selection survives it.
 */
#include "libqeg/charts/ZOT_SearchClsModel.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/charts/ZOT_CategoryColors.h"
#include "libqeg/charts/ZOT_ChartPainter.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/classify/ZOT_SortCategories.h"
#include "libqel/gui/QEL_GuiVocabulary.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPixmap>
#include <QTreeView>

#include <unordered_map>

ZOT_SearchClsModel::ZOT_SearchClsModel(QObject* parent) : QAbstractItemModel(parent) {}

void ZOT_SearchClsModel::SetClassifier(ZOT_SearchClassifier* classifier) {
    // The rows point into the old classifier's records, so they go before the pointer is replaced.
    Clear();
    m_classifier = classifier;
}

// Only the rows are dropped; the classifier stays attached, so a later UpdateCategories can fill
// the model again.
void ZOT_SearchClsModel::Clear() {
    beginResetModel();
    m_categories.clear();
    m_colorIndexes.clear();
    m_totalFiles = 0;
    endResetModel();
}

int ZOT_SearchClsModel::UpdateCategories() {
    beginResetModel();
    m_categories.clear();
    m_colorIndexes.clear();
    m_totalFiles = 0;
    // A running classifier may still change its records, so the model then stays empty. The reset
    // is completed on this path too, which keeps attached views in step.
    const bool readable = m_classifier && m_classifier->GetProcessStatus() != ZOT_CLS_STATUS_RUNNING;
    if (readable) {
        const ZOT_ClsCatHash* table = m_classifier->GetCatHash();
        m_categories = table->GetCategories();
        m_totalFiles = m_classifier->GetTotalFiles();
        const uint32_t order = QEL_GetClsModeChartType(m_classifier->GetClsMode()) == 1 ? ZOT_CAT_SORT_NATURAL
                                                                                        : ZOT_CAT_SORT_COUNT;
        // Sorted before the colours are asked for, because new categories get their colours in row
        // order.
        ZOT_SortCategories(m_categories.data(), static_cast<uint32_t>(m_categories.size()), order);
        const uint32_t mode = m_classifier->GetClsMode();
        for (size_t row = 0; row < m_categories.size(); ++row) {
            const char* name = m_categories[row]->name ? m_categories[row]->name : "";
            // One entry per row, in step with m_categories: data indexes this vector with the row
            // and no check of its own.
            m_colorIndexes.push_back(m_colors ? m_colors->GetIndex(mode, name) : static_cast<uint32_t>(row));
        }
    }
    endResetModel();
    return readable ? 1 : 0;
}

tagZOT_CLS_CATEGORY* ZOT_SearchClsModel::GetCategory(int row) const {
    return row >= 0 && static_cast<size_t>(row) < m_categories.size() ? m_categories[static_cast<size_t>(row)]
                                                                      : nullptr;
}

// Compares addresses in a linear search, so it costs more the further down the row is; UpdateView
// builds a hash instead for its many lookups.
QModelIndex ZOT_SearchClsModel::IndexOf(const tagZOT_CLS_CATEGORY* category) const {
    for (size_t i = 0; i < m_categories.size(); ++i)
        if (m_categories[i] == category) return createIndex(static_cast<int>(i), 0);
    return {};
}

void ZOT_SearchClsModel::ClearMarks() {
    for (tagZOT_CLS_CATEGORY* category : m_categories)
        category->mark = 0;
    // The mark shows only in column 0, so only that column is reported as changed. An empty model
    // has no last row to name and sends nothing.
    if (!m_categories.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_categories.size()) - 1, 0));
}

// The selection replaces the earlier marks. With no view or no selection model the marks are still
// cleared and the result is 1.
int ZOT_SearchClsModel::MarkSelected(QTreeView* view) {
    ClearMarks();
    if (!view || !view->selectionModel()) return 1;
    for (const QModelIndex& row : view->selectionModel()->selectedRows())
        if (tagZOT_CLS_CATEGORY* category = GetCategory(row)) category->mark = 1;
    if (!m_categories.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(m_categories.size()) - 1, 0));
    return 1;
}

// Remembers the selected records by address, since sorting may move them to other rows. After the
// refresh the addresses serve only as lookup keys and are not read through, so a record that has
// gone is simply not selected again.
int ZOT_SearchClsModel::UpdateView(QTreeView* view) {
    std::vector<const tagZOT_CLS_CATEGORY*> selected;
    QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
    if (selection) {
        for (const QModelIndex& row : selection->selectedRows())
            if (const tagZOT_CLS_CATEGORY* category = GetCategory(row)) selected.push_back(category);
        // Cleared while its indexes still match the rows, before the reset.
        selection->clear();
    }
    UpdateCategories();
    // The view is reset before the rows are selected again: a reset clears the selection.
    if (view) view->reset();
    if (selection && !selected.empty()) {
        // Each row is found through a hash and the rows are selected at once, in the order they were
        // selected in, neighbours as one range: row by row, a select-all of tens of thousands of
        // categories took minutes.
        std::unordered_map<const tagZOT_CLS_CATEGORY*, int> rowOf;
        rowOf.reserve(m_categories.size());
        for (size_t i = 0; i < m_categories.size(); ++i)
            rowOf.emplace(m_categories[i], static_cast<int>(i));
        QItemSelection rows;
        int first = -1, last = -1;
        for (const tagZOT_CLS_CATEGORY* category : selected) {
            const auto found = rowOf.find(category);
            if (found == rowOf.end()) continue;
            // Joins rows that follow one another upwards. New rows 3, 4, 5, 9 give the ranges 3 to
            // 5 and 9 to 9; rows 5, 4 give two ranges of one row.
            if (first >= 0 && found->second == last + 1) {
                last = found->second;
                continue;
            }
            if (first >= 0) rows.select(index(first, 0), index(last, 0));
            first = last = found->second;
        }
        // The last range is still open when the loop ends; first stays -1 if no record was found
        // again.
        if (first >= 0) rows.select(index(first, 0), index(last, 0));
        // The ranges cover column 0 only; the Rows flag widens them to whole rows.
        if (!rows.isEmpty()) selection->select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    return 1;
}

QModelIndex ZOT_SearchClsModel::index(int row, int column, const QModelIndex& parent) const {
    // A valid parent gets no children, which keeps the table flat; rowCount answers 0 for the same
    // case.
    if (parent.isValid() || row < 0 || column < 0 || column >= COLUMNS ||
        static_cast<size_t>(row) >= m_categories.size())
        return {};
    return createIndex(row, column);
}

QModelIndex ZOT_SearchClsModel::parent(const QModelIndex&) const {
    return {};
}

int ZOT_SearchClsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_categories.size());
}

int ZOT_SearchClsModel::columnCount(const QModelIndex&) const {
    return COLUMNS;
}

QVariant ZOT_SearchClsModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which GetCategory gives null, so it ends here with an empty
    // value.
    const tagZOT_CLS_CATEGORY* category = GetCategory(index.row());
    if (!category || index.column() >= COLUMNS) return {};
    if (role == Qt::DecorationRole && index.column() == 0) {
        QPixmap swatch(12, 12);
        swatch.fill(ZOT_ChartPainter::GetItemColor(m_colorIndexes[static_cast<size_t>(index.row())],
                                                   QApplication::palette()));
        // The check is two strokes inside the 12 by 12 swatch: down to (5, 9), then up to (10, 2).
        if (category->mark) {
            QPainter painter(&swatch);
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(2, 6, 5, 9);
            painter.drawLine(5, 9, 10, 2);
        }
        return swatch;
    }
    if (role == Qt::TextAlignmentRole && index.column() >= 2)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    char text[64];
    switch (index.column()) {
    case 1:
        return QString::fromUtf8(category->name ? category->name : "");
    case 2:
        ZOT_FormatCount(category->count, text, sizeof(text));
        return QString::fromUtf8(text);
    case 3:
        ZOT_FormatSize(category->size, text, sizeof(text));
        return QString::fromUtf8(text);
    case 4:
        // The share is of the classifier's file total, not of the sum of the rows: 50 results of
        // 400 show as "12.5%", and a total of 0 shows "0.0%".
        return QStringLiteral("%1%").arg(
            m_totalFiles ? static_cast<double>(category->count) * 100.0 / m_totalFiles : 0.0, 0, 'f', 1);
    default:
        return {};
    }
}

QVariant ZOT_SearchClsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* const captions[COLUMNS] = {"", "Category", "Results", "Space", "Share"};
    return section >= 0 && section < COLUMNS ? QString::fromUtf8(captions[section]) : QVariant();
}
