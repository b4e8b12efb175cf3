/*
 * Sets up a plain-text label in grey at 85 % of the inherited font size, so it recedes beside the
 * value.
 */
#include "libqeg/labels/ZOT_DataLabelStats.h"

ZOT_DataLabelStats::ZOT_DataLabelStats(QWidget* parent) : QLabel(parent) {
    setObjectName("stats");
    setTextFormat(Qt::PlainText);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    QPalette muted = palette();
    muted.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    setPalette(muted);
}
