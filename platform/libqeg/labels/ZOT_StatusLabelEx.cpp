/*
 * Finds the base class's text label by object name, since the member is private, to make it bold.
 */
#include "libqeg/labels/ZOT_StatusLabelEx.h"

#include <QLabel>

ZOT_StatusLabelEx::ZOT_StatusLabelEx(QWidget* parent) : ZOT_StatusLabel(parent, 32) {
    if (auto* text = findChild<QLabel*>("statusText")) {
        QFont font = text->font();
        font.setBold(true);
        text->setFont(font);
    }
    setMinimumHeight(48);
}
