/*
 * Makes a sunken horizontal rule of fixed height, owned by its parent widget.
 */
#include "libqeg/labels/ZOT_DialogLine.h"

#include <QFrame>

QFrame* ZOT_MakeDialogLine(QWidget* parent, int height) {
    auto* line = new QFrame(parent);
    line->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    line->setFixedHeight(height);
    return line;
}
