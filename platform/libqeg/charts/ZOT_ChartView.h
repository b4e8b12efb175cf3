// ZOT_ChartView: a widget that shows one category chart in the colours of its palette.
#pragma once

#include "libqeg/charts/ZOT_ChartSeries.h"

#include <QImage>
#include <QWidget>

#include <cstdint>

class ZOT_ChartView : public QWidget {
    Q_OBJECT
public:
    ZOT_ChartView(QWidget* parent, const ZOT_ChartSeries& series, uint32_t kind);

    [[nodiscard]] const ZOT_ChartSeries& GetSeries() const { return m_series; }
    [[nodiscard]] uint32_t GetKind() const { return m_kind; }
    // The chart at the widget's current size (at least its minimum size).
    [[nodiscard]] QImage Render() const;

    QSize sizeHint() const override { return {760, 440}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZOT_ChartSeries m_series;
    uint32_t m_kind;
};
