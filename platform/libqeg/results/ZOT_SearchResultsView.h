// ZOT_SearchResultsView: the results tree of the results window, a flat QTreeView over
// ZOT_SearchResultsModel.
#pragma once

#include <QTreeView>

class QContextMenuEvent;
class ZOT_SearchResultsModel;

// The view only shows: sorting is the window's (it sorts the report), so Qt's sorting is off, and the
// context menu is handed to the window through contextMenuRequested.
class ZOT_SearchResultsView : public QTreeView {
    Q_OBJECT
public:
    ZOT_SearchResultsView(QWidget* parent, ZOT_SearchResultsModel* model);
    [[nodiscard]] ZOT_SearchResultsModel* GetModel() const { return m_model; }
    // Section widths from the model's columns: 22 for the icon column, the table's width for the rest.
    void ApplyColumnWidths();
    // Widens the columns (never below their given widths, at most maxWidth each) so that the texts of
    // the rows shown fit; the last column stretches.
    void FitColumnsToContent(int maxWidth);
    // Selected rows in view order.
    [[nodiscard]] std::vector<int> SelectedRows() const;
    // 1 when there is a current row and it is selected.
    [[nodiscard]] int IsCurrentSelected() const;

signals:
    void contextMenuRequested(QContextMenuEvent* event);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SearchResultsModel* m_model;
};
