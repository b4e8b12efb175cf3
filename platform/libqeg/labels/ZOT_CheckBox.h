// ZOT_CheckBox: a check box read and set as an int, as the configuration fields keep it.
#pragma once

#include <QCheckBox>

class ZOT_CheckBox : public QCheckBox {
    Q_OBJECT
public:
    ZOT_CheckBox(QWidget* parent, const char* text);

    [[nodiscard]] int GetCheck() const { return isChecked() ? 1 : 0; }
    void SetCheck(int checked) { setChecked(checked != 0); }
};
