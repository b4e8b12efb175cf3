/*
 * Shows a disk space monitor's state text and, when it has usable figures, a pie of used and free
 * space. The constructor takes a private copy of the monitor and sets the title; FillDialog builds
 * the content from that copy, so later changes to the original do not show here.
 */
#include "libqeg/admin/ZOT_SpaceMonChartDlg.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/charts/ZOT_ChartPainter.h"
#include "libqeg/charts/ZOT_ChartView.h"
#include "libqel/admin/ZOT_SpaceMon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

ZOT_SpaceMonChartDlg::ZOT_SpaceMonChartDlg(QWidget* parent, QEL_Config* config, const ZOT_SpaceMon* monitor)
    : QDialog(parent), m_config(config), m_monitor(monitor ? new ZOT_SpaceMon(*monitor) : nullptr) {
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle(monitor ? QString("Disk Space Monitor - %1").arg(QString::fromUtf8(monitor->GetPath()))
                           : QString("Disk Space Monitor"));
}

ZOT_SpaceMonChartDlg::~ZOT_SpaceMonChartDlg() {
    delete m_monitor;
}

int ZOT_SpaceMonChartDlg::FillDialog() {
    // The layout doubles as the "already built" mark: a second call finds it and returns 0 without
    // adding widgets again.
    if (!m_monitor || layout()) return 0;
    auto* main = new QVBoxLayout(this);
    auto* state = new QLabel(QString::fromUtf8(m_monitor->GetStatusString()), this);
    state->setObjectName("state");
    main->addWidget(state);
    const uint64_t total = m_monitor->GetTotalDiskSpace();
    const uint64_t freeBytes = m_monitor->GetFreeDiskSpace();
    // Both conditions are needed for a chart; a total of 0 would leave the pie nothing to divide.
    if (m_monitor->GetStatus() == 1 && total > 0) {
        char totalText[260] = {};
        ZOT_FormatSize(total, totalText, sizeof(totalText));
        ZOT_ChartSeries series;
        series.title = "Disk Space Usage";
        series.subtitle = std::string(m_monitor->GetPath()) + " - Total: " + totalText;
        series.caption = "Disk Space";
        series.name = "Disk Space Usage";
        series.countValues = 0;
        // Free space is capped at the total because the subtraction below is unsigned. With a
        // total of 100 and 120 free, used becomes 0 instead of wrapping round to a huge number.
        const uint64_t shownFree = freeBytes > total ? total : freeBytes;
        series.items.push_back({"Used Space", total - shownFree, 0, total - shownFree});
        series.items.push_back({"Free Space", shownFree, 0, shownFree});
        m_chart = new ZOT_ChartView(this, series, ZOT_CHART_PIE);
        m_chart->setObjectName("chart");
        main->addWidget(m_chart, 1);
    } else {
        auto* none = new QLabel("No disk space data yet.", this);
        none->setObjectName("noData");
        none->setAlignment(Qt::AlignCenter);
        main->addWidget(none, 1);
    }
    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* close = new QPushButton("Close", this);
    close->setObjectName("close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    main->addLayout(row);
    close->setFocus();
    // m_chart is still null when no chart was made, which selects the small size for the message
    // alone.
    resize(m_chart ? 640 : 360, m_chart ? 460 : 160);
    return 1;
}
