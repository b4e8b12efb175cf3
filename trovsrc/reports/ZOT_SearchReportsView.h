// ZOT_SearchReportsView: the reports browser's list of stored reports; its context menu is the
// browser's.
#pragma once

#include <QTreeWidget>

class ZOT_SearchReportsDlg;

// Eight columns; column 0 keeps the report id under Qt::UserRole.
class ZOT_SearchReportsView : public QTreeWidget {
    Q_OBJECT
public:
    explicit ZOT_SearchReportsView(ZOT_SearchReportsDlg* dialog);
    // Widens the columns (never below their given widths, at most maxWidth each) so that the texts of
    // the rows shown fit: done once, when the first rows come.
    void FitColumnsToContent(int maxWidth);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ZOT_SearchReportsDlg* m_dialog;
    bool m_fitted = false;
};
