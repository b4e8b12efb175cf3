/*
 * Collects chart series and shows them as tabs with buttons for saving, copying and closing.
 * AddChart turns a category table into a series and passes it to AddSeries, which stores a copy;
 * FillDialog then creates one view per stored series. The save and copy actions work on whichever
 * view is in front, so they do nothing until FillDialog has run.
 */
#include "libqeg/charts/ZOT_ChartDlg.h"

#include "libqeg/charts/ZOT_CategoryColors.h"
#include "libqeg/charts/ZOT_ChartPainter.h"
#include "libqeg/charts/ZOT_ChartView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <string>

ZOT_ChartDlg::ZOT_ChartDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions)
    : QDialog(parent), m_config(config), m_userOptions(userOptions) {
    setWindowTitle(QStringLiteral("Charts"));
}

int ZOT_ChartDlg::AddChart(const char* title, const char* text, const char* date, const char* time,
                           const char* host, const char* chartTitle,
                           const ZOT_NameHashTable<tagZOT_CLS_CATEGORY*>* table, const char* caption,
                           uint32_t mode, int countValues, const char* name) {
    if (!table) return 0;
    ZOT_ChartSeries series;
    // The chart's own title wins, then the dialog title, then an empty string.
    series.title = chartTitle && *chartTitle ? chartTitle : (title ? title : "");
    std::string subtitle = text ? text : "";
    // Null and empty parts are skipped, so no stray gaps appear. Without text, the parts "10:30"
    // and "alpha" give "10:30  alpha".
    for (const char* part : {date, time, host}) {
        if (!part || !*part) continue;
        if (!subtitle.empty()) subtitle += "  ";
        subtitle += part;
    }
    series.subtitle = subtitle;
    series.caption = caption ? caption : "";
    series.name = name ? name : "";
    series.mode = mode;
    series.countValues = countValues ? 1 : 0;
    // Order and limit come from protected fields, which lets a derived class change them without
    // its own copy of this method.
    if (!series.Fill(table, m_naturalOrder, m_limit)) return 0;
    // Colours go on after Fill, because Apply walks the items that Fill has produced.
    if (m_colors) m_colors->Apply(&series);
    // Only the first chart names the window. The test works because the series is not stored until
    // the next statement.
    if (m_series.empty() && title && *title) setWindowTitle(QString::fromUtf8(title));
    return AddSeries(series);
}

int ZOT_ChartDlg::AddSeries(const ZOT_ChartSeries& series) {
    m_series.push_back(series);
    return 1;
}

uint32_t ZOT_ChartDlg::GetChartKind() const {
    return ZOT_CHART_PIE;
}

int ZOT_ChartDlg::FillDialog() {
    // The tabs are built once: a second call returns 0, and a chart added after the first call
    // gets no tab.
    if (m_series.empty() || m_tabs) return 0;
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("charts"));
    // GetChartKind is virtual, so a derived dialog switches every tab to its own kind of chart. A
    // series without a name uses its title as the tab text.
    for (const ZOT_ChartSeries& series : m_series)
        m_tabs->addTab(new ZOT_ChartView(m_tabs, series, GetChartKind()),
                       QString::fromUtf8(series.name.empty() ? series.title.c_str() : series.name.c_str()));
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QHBoxLayout();
    auto* save = new QPushButton(QStringLiteral("Save as PNG"), this);
    save->setObjectName(QStringLiteral("save"));
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("copy"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);
    buttons->addWidget(save);
    buttons->addWidget(copy);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, [this] { SaveAsPng(); });
    connect(copy, &QPushButton::clicked, this, [this] { CopyToClipboard(); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    resize(820, 540);
    return 1;
}

ZOT_ChartView* ZOT_ChartDlg::GetCurrentView() const {
    return m_tabs ? qobject_cast<ZOT_ChartView*>(m_tabs->currentWidget()) : nullptr;
}

int ZOT_ChartDlg::SaveAsPng() {
    ZOT_ChartView* view = GetCurrentView();
    if (!view) return 0;
    QString name = QString::fromUtf8(view->GetSeries().title.c_str());
    // A slash in the title would be taken as a folder separator, so "Read/Write" is suggested as
    // "Read-Write.png".
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty()) name = QStringLiteral("Chart");
    const QString start = QDir(ZOT_GuiPrompts::DefaultDirectory()).filePath(name + QStringLiteral(".png"));
    QString path = ZOT_GuiPrompts::Get()->GetSaveFileName(this, QStringLiteral("Save Chart"), start,
                                                          QStringLiteral("PNG Files (*.png)"));
    if (path.isEmpty()) return 0;
    // The name "sales" becomes "sales.png", while "SALES.PNG" is kept because the comparison
    // ignores case.
    if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) path += QStringLiteral(".png");
    if (!view->Render().save(path, "PNG")) {
        ZOT_GuiPrompts::Get()->Critical(this, QStringLiteral("Cannot save the chart to %1.").arg(path));
        return 0;
    }
    return 1;
}

int ZOT_ChartDlg::CopyToClipboard() {
    ZOT_ChartView* view = GetCurrentView();
    if (!view) return 0;
    QApplication::clipboard()->setImage(view->Render());
    return 1;
}
