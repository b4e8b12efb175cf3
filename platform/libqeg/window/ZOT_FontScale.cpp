/*
 * Derives a growth factor from the height of a widget's font against the same font at 9 points,
 * and applies it to lengths and sizes.
 */
#include "libqeg/window/ZOT_FontScale.h"

#include <QFont>
#include <QFontMetricsF>
#include <QWidget>

#include <algorithm>
#include <cmath>

double ZOT_FontScale(const QWidget* widget) {
    if (!widget) return 1.0;
    QFont reference = widget->font();
    if (reference.pointSizeF() <= 0) return 1.0; // a pixel-sized font: the sizes were made for it
    reference.setPointSizeF(9.0);
    const double base = QFontMetricsF(reference).height();
    const double now = QFontMetricsF(widget->font()).height();
    return base > 0 ? std::max(1.0, now / base) : 1.0;
}

int ZOT_FontScaled(const QWidget* widget, int length) {
    // The small deduction absorbs floating-point noise: 100 * 1.1 comes out just above 110 and
    // would otherwise round up to 111.
    return static_cast<int>(std::ceil(length * ZOT_FontScale(widget) - 1e-9));
}

QSize ZOT_FontScaled(const QWidget* widget, const QSize& size) {
    return QSize(ZOT_FontScaled(widget, size.width()), ZOT_FontScaled(widget, size.height()));
}
