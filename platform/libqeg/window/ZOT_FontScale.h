// ZOT_FontScale: the window sizes of the dialogs were drawn for the 9 pt font; under a larger desktop
// font they grow in proportion, so that lists keep their rows and texts are not cut. Never smaller.
#pragma once

#include <QSize>

class QWidget;

// The ratio of the widget's font height to that of the same font at 9 pt; at least 1.
double ZOT_FontScale(const QWidget* widget);
// length or size times that ratio, rounded up.
int ZOT_FontScaled(const QWidget* widget, int length);
QSize ZOT_FontScaled(const QWidget* widget, const QSize& size);
