// ZOT_ToolButton: a tool button with its text beside a 16 px icon, as the dialogs' button rows use it.
#pragma once

#include <QToolButton>

class ZOT_ToolButton : public QToolButton {
    Q_OBJECT
public:
    ZOT_ToolButton(QWidget* parent, const char* text, const char* iconName);
};
