// ZOT_AdminList: the list of an administration dialog: rows of the server's objects selected whole, a
// flat header at given widths, no sorting, and the dialog's own context menu.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <vector>

class QContextMenuEvent;

class ZOT_AdminList : public QTreeWidget {
    Q_OBJECT
public:
    struct Column {
        const char* title; // empty for an icon column
        int width;
    };
    // Shows the dialog's menu; a list without one takes the event and shows nothing.
    using MenuHandler = std::function<void(QContextMenuEvent*)>;

    ZOT_AdminList(QWidget* parent, const char* name, MenuHandler menu,
                  QAbstractItemView::SelectionMode selection = QAbstractItemView::ExtendedSelection);

    // A new header of these titles at these widths.
    void SetColumns(const std::vector<Column>& columns);
    // The widths SetColumns gave, the least the columns are fitted to.
    [[nodiscard]] const std::vector<int>& GivenWidths() const { return m_widths; }
    // Selected rows in the blue gradient the administration lists share.
    void UseRowGradient();
    // The selected rows in list order; empty unless the current row is one of them (a click elsewhere
    // leaves no row to act on).
    [[nodiscard]] std::vector<QTreeWidgetItem*> SelectedRows() const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MenuHandler m_menu;
    std::vector<int> m_widths;
};
