// ZOT_SearchResultsDlg: the Charts menu and the export of the category table.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libqeg/charts/ZOT_CategoryCharts.h"
#include "libqeg/charts/ZOT_CategoryExport.h"
#include "libqeg/charts/ZOT_ChartsMenu.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QMenu>
#include <QToolButton>

void ZOT_SearchResultsDlg::InitChartsButton() {
    // The charts come first in the tool row (after its leading spacing), then a separator.
    QToolButton* button = AddToolButton("charts", "Charts", ":/images/chart_32px.png");
    // AddToolButton has already placed the button in the row. This takes it out of the layout
    // only; the button itself lives on and is inserted again at the front.
    m_toolLayout->removeWidget(button);
    m_toolLayout->insertWidget(1, button, 0);
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setFixedWidth(6);
    m_toolLayout->insertWidget(2, line, 0);
    button->setPopupMode(QToolButton::InstantPopup);
    m_chartsMenu = new QMenu(button);
    m_chartsMenu->setObjectName("chartsMenu");
    ZOT_ChartsMenu::InitChartsMenu(m_chartsMenu);
    button->setMenu(m_chartsMenu);
    connect(m_chartsMenu, &QMenu::triggered, this, &ZOT_SearchResultsDlg::ChartsMenuTriggered);
}

void ZOT_SearchResultsDlg::ChartsMenuTriggered(QAction* action) {
    if (!action || !m_report) return;
    const uint32_t mode = action->data().toUInt();
    // A report without files has no owners to load, so it goes straight to the charts.
    if (mode == QEL_CLS_User && m_report->GetTotalFiles() != 0 && !m_report->GetShowUsers()) {
        // The loader writes the owners that the window's classification reads: that run ends first.
        const int classifying = m_clsRunning;
        StopClassification();
        const int loaded = LoadUserNames();
        // Attempted before the result of the load is looked at, so that a failed or cancelled load
        // costs the chart but does not by itself leave the category tree empty.
        if (classifying) StartClassification();
        if (!loaded) return;
    }
    ZOT_CategoryCharts charts(this, m_config, m_userConfig, m_params);
    // Charts and category tree share one palette.
    charts.SetColors(&m_categoryColors);
    charts.ShowCharts(m_report, mode, m_filterActive);
}

// Returns 0 without exporting if the user leaves the wait dialog while the run is still going.
// With no classification running the wait returns at once.
int ZOT_SearchResultsDlg::ClsExportCategories(uint32_t format) {
    // The table is read once the window's classification has ended.
    if (!ClsWaitClassification()) return 0;
    return ZOT_CategoryExport::ExportCategories(this, m_config, m_userConfig, &m_classifier, format);
}

// This and the six exports after it differ only in the format number. They exist because the
// entries of BuildClsMenu need slots without arguments.
int ZOT_SearchResultsDlg::ClsExportCategoriesPdf() {
    return ClsExportCategories(6);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesCsv() {
    return ClsExportCategories(2);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesText() {
    return ClsExportCategories(1);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesHtml() {
    return ClsExportCategories(0);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesXml() {
    return ClsExportCategories(5);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesExcel() {
    return ClsExportCategories(9);
}

int ZOT_SearchResultsDlg::ClsExportCategoriesJson() {
    return ClsExportCategories(14);
}
