/*
 * Gives the check box a minimum height and accepts a null caption.
 */
#include "libqeg/labels/ZOT_CheckBox.h"

ZOT_CheckBox::ZOT_CheckBox(QWidget* parent, const char* text)
    : QCheckBox(QString::fromUtf8(text ? text : ""), parent) {
    setMinimumHeight(24);
}
