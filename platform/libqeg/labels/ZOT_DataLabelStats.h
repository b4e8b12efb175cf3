// ZOT_DataLabelStats: the small statistics line under a data label's value.
#pragma once

#include <QLabel>

class ZOT_DataLabelStats : public QLabel {
    Q_OBJECT
public:
    explicit ZOT_DataLabelStats(QWidget* parent = nullptr);
};
