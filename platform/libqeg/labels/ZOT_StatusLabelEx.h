// ZOT_StatusLabelEx: the larger status line of progress and wait dialogs (32 px icon, bold text).
#pragma once

#include "libqeg/labels/ZOT_StatusLabel.h"

class ZOT_StatusLabelEx : public ZOT_StatusLabel {
    Q_OBJECT
public:
    explicit ZOT_StatusLabelEx(QWidget* parent = nullptr);
};
