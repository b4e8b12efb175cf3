// ZOT_ColumnFit: the column widths of a list drawn for the 9 pt font cut dates, sizes, paths and even
// the header texts under a larger font; the columns grow to what they show.
#pragma once

#include <vector>

class QString;
class QTreeView;

class ZOT_ColumnFit {
public:
    // Columns first..last (-1: the last one) of view as wide as their header and the texts of the first
    // 200 rows, never below their given width (minWidths[column], 0 when not given) nor, for the texts,
    // above maxWidth.
    static void Fit(QTreeView* view, const std::vector<int>& minWidths, int maxWidth, int first = 1,
                    int last = -1);
    // Fit with the present widths as the given ones: a list that is filled again widens the columns
    // whose new texts do not fit and keeps every other width (the user's own too).
    static void Widen(QTreeView* view, int maxWidth, int first = 1);
    // What one text needs in a cell of view, margins and an icon of the view's size included.
    static int Need(const QTreeView* view, const QString& text, bool icon);
};
