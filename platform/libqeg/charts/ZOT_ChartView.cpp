/*
 * Keeps its own copy of a series and has the chart painter draw it, on screen or into an image.
 */
#include "libqeg/charts/ZOT_ChartView.h"

#include "libqeg/charts/ZOT_ChartPainter.h"

#include <QPainter>

ZOT_ChartView::ZOT_ChartView(QWidget* parent, const ZOT_ChartSeries& series, uint32_t kind)
    : QWidget(parent), m_series(series), m_kind(kind) {
    setMinimumSize(480, 300);
}

QImage ZOT_ChartView::Render() const {
    // expandedTo takes the larger of each dimension: with the minimum of 480 by 300, a 300 by 500
    // widget gives a 480 by 500 picture.
    return ZOT_ChartPainter::Render(m_series, m_kind, size().expandedTo(minimumSize()), palette());
}

void ZOT_ChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ZOT_ChartPainter::Paint(painter, m_series, m_kind, rect(), palette());
}
