// ClippedWidgets: the visible labels, buttons, combo boxes and line edits of a window that are smaller
// than their text needs (narrower or lower than their minimum size hint), and the columns of its tree
// views whose texts do not fit: what a user sees cut. Qt-only test code.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QWidget>

#include <string>
#include <vector>

namespace clipped_widgets {

inline std::string Describe(QWidget* w) {
    std::string name = w->objectName().toStdString();
    if (name.empty()) name = w->metaObject()->className();
    return name + " (" + std::to_string(w->width()) + "x" + std::to_string(w->height()) + " < " +
           std::to_string(w->minimumSizeHint().width()) + "x" +
           std::to_string(w->minimumSizeHint().height()) + ")";
}

// Widgets whose own text is cut; the window must be shown and laid out.
inline std::vector<std::string> ClippedControls(QWidget* window) {
    std::vector<std::string> cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // Qt's own parts (a spin box's editor) are sized by their owner, inside its frame.
        if (!w->isVisibleTo(window) || w->objectName().startsWith("qt_")) continue;
        const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                          qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
        if (!text) continue;
        // A label that wraps on purpose has no fixed need; an icon button has no text to cut.
        if (auto* label = qobject_cast<QLabel*>(w); label && (label->wordWrap() || label->text().isEmpty()))
            continue;
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->text().size() <= 1) continue;
        const QSize need = w->minimumSizeHint();
        // A pixel of the frame's padding less cuts nothing.
        if (w->width() < need.width() || w->height() < need.height() - 1) cut.push_back(Describe(w));
    }
    return cut;
}

// "view column: text" for every header and shown cell (first rows rows) wider than its column.
inline std::vector<std::string> ClippedCells(QTreeView* view, int rows = 50) {
    std::vector<std::string> cut;
    QAbstractItemModel* model = view->model();
    if (!model) return cut;
    const QFontMetrics metrics(view->font());
    for (int column = 0; column < model->columnCount(); ++column) {
        if (view->isColumnHidden(column)) continue;
        const int width = view->columnWidth(column);
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        if (!view->isHeaderHidden() && !title.isEmpty() && view->header()->sectionSizeHint(column) > width) {
            cut.push_back(view->objectName().toStdString() + " header " + std::to_string(column) + ": " +
                          title.toStdString());
            continue;
        }
        for (int row = 0; row < std::min(rows, model->rowCount()); ++row) {
            const QString text = model->index(row, column).data().toString();
            if (text.isEmpty()) continue;
            // The text, the cell's margins and, in the first column, an icon.
            const int need = metrics.horizontalAdvance(text) + 8 +
                             (model->index(row, column).data(Qt::DecorationRole).isNull() ? 0 : 20);
            if (need > width) {
                cut.push_back(view->objectName().toStdString() + " column " + std::to_string(column) + ": " +
                              text.toStdString());
                break;
            }
        }
    }
    return cut;
}

// The application font at a point size for one scope: the galleries look for cut texts at each size.
class AppFont {
public:
    explicit AppFont(int points) : m_saved(QApplication::font()) {
        QFont font = m_saved;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(m_saved); }
    AppFont(const AppFont&) = delete;
    AppFont& operator=(const AppFont&) = delete;

private:
    QFont m_saved;
};

} // namespace clipped_widgets
