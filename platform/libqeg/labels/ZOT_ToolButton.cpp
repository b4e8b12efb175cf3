/*
 * Puts a 16 px icon beside the text when an icon name is given; a null or empty name makes a
 * text-only button.
 */
#include "libqeg/labels/ZOT_ToolButton.h"

#include <QIcon>

ZOT_ToolButton::ZOT_ToolButton(QWidget* parent, const char* text, const char* iconName)
    : QToolButton(parent) {
    setText(QString::fromUtf8(text ? text : ""));
    if (iconName && *iconName) setIcon(QIcon(QString::fromUtf8(iconName)));
    setIconSize(QSize(16, 16));
    setToolButtonStyle(iconName && *iconName ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
    setMinimumHeight(24);
}
