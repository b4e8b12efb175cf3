// The reports browser's summary report over several stored reports.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/reports/ZOT_SummaryReportDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"
#include "libtrov/summary/ZOT_SummarySection.h"
#include "trovsrc/reports/ZOT_SearchReportsView.h"

#include <QIcon>
#include <QMenu>
#include <QTreeWidgetItemIterator>

namespace {

// One format a summary can be saved in. The code is what the menu slots hand to SaveSummaryReport
// and what goes on to the loader; the filter and the extension serve the save prompt only.
struct ReportsSummaryFormat {
    uint32_t code;
    const char* filter;
    const char* extension;
};

// The codes have gaps, so a row is found by comparing codes, never by using the code as an index:
// 5 finds the XML row, 3 finds none. A new format needs a row here as well as its slot and menu
// entry.
constexpr ReportsSummaryFormat kReportsSummaryFormats[] = {
    {0, "HTML Files (*.html)", "html"}, {1, "Text Files (*.txt)", "txt"},    {2, "CSV Files (*.csv)", "csv"},
    {5, "XML Files (*.xml)", "xml"},    {6, "PDF Files (*.pdf)", "pdf"},     {9, "Excel Files (*.xlsx)", "xlsx"},
    {14, "JSON Files (*.json)", "json"},
};

} // namespace

// Joins directory, kind, time stamp and extension: "Summary Report" with "pdf" gives
// "<directory>/Trovix Summary Report <stamp>.pdf". All four values go in with one arg call, so a
// percent sign followed by a digit in the directory name is not taken for a place marker.
QString ZOT_SearchReportsDlg::DefaultReportName(const char* kind, const char* extension) {
    char stamp[260] = "";
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    return QString("%1/Trovix %2 %3.%4").arg(DefaultDirectory(), kind, QString::fromLatin1(stamp), extension);
}

// Checks the format, asks for the sections and the file name, collects the reports and then runs
// the loader's job. A 0 does not always mean a failure: backing out of either prompt gives 0 too,
// without a message.
int ZOT_SearchReportsDlg::SaveSummaryReport(uint32_t format) {
    const ReportsSummaryFormat* chosen = nullptr;
    for (const ReportsSummaryFormat& f : kReportsSummaryFormats)
        if (f.code == format) chosen = &f;
    if (!chosen) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::SaveSummaryReport: invalid report format - %lu",
                   static_cast<unsigned long>(format));
        return 0;
    }
    if (m_view->topLevelItemCount() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "No data to save a summary report.");
        return 0;
    }
    // The selection when the current row is part of it, else every row the filter shows.
    const bool selectionOnly = CurrentSelectedRow() != nullptr;
    std::vector<ZOT_SummaryReportDlg::Section> sections;
    // The options dialog gets the bit of each section along with its title. Its answer, mask and
    // days, is passed to the loader unchanged.
    for (const tagZOT_SUMMARY_SECTION& section : ZOT_SUMMARY_SECTIONS)
        sections.push_back({section.bit, QString::fromLatin1(section.title)});
    uint32_t mask = 0, days = 0;
    {
        // The inner block destroys the options dialog before the file prompt opens; only mask and
        // days outlive it.
        ZOT_SummaryReportDlg options(this, sections);
        options.UpdateDialog(1);
        if (options.exec() != 1 || !options.GetReportData(&mask, &days)) return 0;
    }
    const QString file = ZOT_GuiPrompts::Get()->GetSaveFileName(
        this, "Enter Report File Name", DefaultReportName("Summary Report", chosen->extension), chosen->filter);
    if (file.isEmpty()) return 0;
    // The job gets a bare pointer into these bytes, so the array has to live until RunReportJob is
    // back.
    const QByteArray path = file.toUtf8();
    ZOT_List<ZOT_SearchReportInfo*> reports;
    QTreeWidgetItemIterator::IteratorFlags flags =
        selectionOnly ? QTreeWidgetItemIterator::Selected : QTreeWidgetItemIterator::All;
    for (QTreeWidgetItemIterator it(m_view, flags); *it; ++it) {
        const uint32_t id = (*it)->data(0, Qt::UserRole).toUInt();
        ZOT_SearchReportInfo* info = nullptr;
        // One report that cannot be found ends the whole save, so no summary is written that lacks
        // a chosen report. This is only logged, with the id taken from column 0 of the row.
        if (!m_index.GetReportInfo(0, id, &info) || !info) {
            ZOT_REPORT(5, "ZOT_SearchReportsDlg::SaveSummaryReport: cannot access report info - %lu",
                       static_cast<unsigned long>(id));
            return 0;
        }
        reports.AddItemToTail(info, id);
    }
    // The job's callback refers to reports, path, mask and days on this stack frame. It must not
    // be kept or called after this method has returned.
    const uint32_t status = RunReportJob(
        "Saving Summary Report ...",
        [&](ZOT_SearchReportLoader* loader) {
            return loader->SaveSummaryReport(&reports, path.constData(), format, mask, days);
        },
        "ZOT_SearchReportsDlg::SaveSummaryReport: Cannot start operation",
        "ZOT_SearchReportsDlg::SaveSummaryReport: Cannot save summary report");
    return TellSaved(status);
}

// A menu action calls its slot without a format, so each format has a slot of its own that fixes
// the code and drops the result. The code must be one listed in kReportsSummaryFormats, or the
// click ends in a log line.
void ZOT_SearchReportsDlg::SaveSummaryReportHtml() {
    SaveSummaryReport(0);
}
void ZOT_SearchReportsDlg::SaveSummaryReportText() {
    SaveSummaryReport(1);
}
void ZOT_SearchReportsDlg::SaveSummaryReportCsv() {
    SaveSummaryReport(2);
}
void ZOT_SearchReportsDlg::SaveSummaryReportXml() {
    SaveSummaryReport(5);
}
void ZOT_SearchReportsDlg::SaveSummaryReportPdf() {
    SaveSummaryReport(6);
}
void ZOT_SearchReportsDlg::SaveSummaryReportExcel() {
    SaveSummaryReport(9);
}
void ZOT_SearchReportsDlg::SaveSummaryReportJson() {
    SaveSummaryReport(14);
}

// The summary entries, in menu order: (icon, text, slot); prefix "To " on the button's menu.
void ZOT_SearchReportsDlg::FillSummaryMenu(QMenu* menu, const char* prefix) {
    struct Entry {
        const char* icon;
        const char* text;
        void (ZOT_SearchReportsDlg::*slot)();
    };
    // The order here is the order in the menu and is independent of the format codes. The slots
    // share one signature, which lets a single member pointer type hold them all.
    static const Entry entries[] = {
        {":/images/file_html_16px.png", "HTML Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportHtml},
        {":/images/file_excel_16px.png", "Excel Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportExcel},
        {":/images/file_pdf_16px.png", "PDF Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportPdf},
        {":/images/file_text_16px.png", "Text Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportText},
        {":/images/file_json_16px.png", "JSON Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportJson},
        {":/images/file_csv_16px.png", "CSV Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportCsv},
        {":/images/file_xml_16px.png", "XML Format ...", &ZOT_SearchReportsDlg::SaveSummaryReportXml},
    };
    // With the prefix "To " the first entry reads "To HTML Format ..."; an empty prefix leaves the
    // text as it stands. The actions belong to the menu, while the dialog receives their clicks.
    for (const Entry& entry : entries)
        menu->addAction(QIcon(entry.icon), QString(prefix) + entry.text, this, entry.slot);
}
