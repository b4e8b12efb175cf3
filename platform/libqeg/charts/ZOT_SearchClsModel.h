// ZOT_SearchClsModel: the item model of a categories view — one row per category of a classifier.
#pragma once

#include "libqel/classify/ZOT_ClsCategory.h"

#include <QAbstractItemModel>

#include <cstdint>
#include <vector>

class QTreeView;
class ZOT_CategoryColors;
class ZOT_SearchClassifier;

// Columns: 0 the category's colour (as in its charts) with a check while it is marked for the
// filter, 1 label, 2 results, 3 space, 4 share of the results. Rows point at the classifier's
// category records, which live until the classifier runs again: UpdateCategories reads them only
// once the classifier has stopped (while it runs, and after Clear, the model is empty), so a row never
// outlives its record as long as the owner calls Clear or UpdateCategories before restarting the
// classifier. Built without the classifier or any icon: SetClassifier comes later.
class ZOT_SearchClsModel : public QAbstractItemModel {
    Q_OBJECT
public:
    static constexpr int COLUMNS = 5;

    explicit ZOT_SearchClsModel(QObject* parent = nullptr);

    // The classifier to read (borrowed; null detaches and empties the model).
    void SetClassifier(ZOT_SearchClassifier* classifier);
    // The window's category colours (borrowed): a row shows its category's colour there, the
    // categories getting theirs in row order when first shown. Null: colours by row.
    void SetColors(ZOT_CategoryColors* colors) { m_colors = colors; }
    // Re-reads the classifier's categories: in the mode's own order for bar modes (sizes, dates,
    // years, hours), else most results first. 1, or 0 (and empty) while the classifier runs.
    int UpdateCategories();
    // Forgets every row.
    void Clear();

    [[nodiscard]] uint32_t GetCategoryCount() const { return static_cast<uint32_t>(m_categories.size()); }
    [[nodiscard]] tagZOT_CLS_CATEGORY* GetCategory(int row) const;
    [[nodiscard]] tagZOT_CLS_CATEGORY* GetCategory(const QModelIndex& index) const {
        return GetCategory(index.row());
    }
    // The index (column 0) of a category record, invalid when it has no row.
    [[nodiscard]] QModelIndex IndexOf(const tagZOT_CLS_CATEGORY* category) const;
    // Clears the filter mark of every category.
    void ClearMarks();
    // Clears every mark, then marks the categories of the view's selected rows. 1.
    int MarkSelected(QTreeView* view);
    // Refreshes view from the classifier and selects again the categories that were selected. 1.
    int UpdateView(QTreeView* view);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ZOT_SearchClassifier* m_classifier = nullptr;
    std::vector<tagZOT_CLS_CATEGORY*> m_categories;
    std::vector<uint32_t> m_colorIndexes; // per row
    ZOT_CategoryColors* m_colors = nullptr;
    uint32_t m_totalFiles = 0;
};
