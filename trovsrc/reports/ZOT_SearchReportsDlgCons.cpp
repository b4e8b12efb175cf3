// The reports browser's consolidated report: every selected report classified by several modes.
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/reports/ZOT_ConsReportDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libtrov/reports/ZOT_SearchReportLoader.h"

#include <QIcon>
#include <QMenu>

// Saves the selected reports as a single HTML, PDF or Excel file, classified by a list of modes.
// The menu entries lead to small slots that differ only in the format code they hand to
// SaveConsReport. That method seeds an options dialog with the default modes, reads back the
// modes, category limit and title, asks for a file name, and only then collects the reports and
// runs the job. Cancelling either dialog ends the save before any report is processed.
void ZOT_SearchReportsDlg::DefaultConsModes(ZOT_List<unsigned long>* modes) {
    static constexpr unsigned long kDefaultConsModes[] = {100, 101, 115, 102, 104, 105, 106,
                                                          107, 108, 109, 117, 118, 119, 103};
    // Clearing first means the list ends up with exactly the defaults, in table order, whatever it
    // held before.
    modes->Clear();
    for (unsigned long mode : kDefaultConsModes)
        modes->AddItemToTail(mode);
}

int ZOT_SearchReportsDlg::SaveConsReport(uint32_t format) {
    if (!CurrentSelectedRow()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more file search reports.");
        return 0;
    }
    const char* filter = nullptr;
    const char* extension = nullptr;
    // The format code picks the file filter and extension together, for example 6 gives "pdf" with
    // the PDF filter. An unknown code is reported and stops here, before any dialog opens.
    switch (format) {
    case 0:
        filter = "HTML Files (*.html)";
        extension = "html";
        break;
    case 6:
        filter = "PDF Files (*.pdf)";
        extension = "pdf";
        break;
    case 9:
        filter = "Excel Files (*.xlsx)";
        extension = "xlsx";
        break;
    default:
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::SaveConsReport: invalid report format - %lu",
                   static_cast<unsigned long>(format));
        return 0;
    }
    ZOT_List<unsigned long> modes;
    DefaultConsModes(&modes);
    uint32_t maxCategories = 0;
    char title[260] = "";
    {
        // The inner block destroys the options dialog before the file prompt opens. GetReportData
        // writes into the same list that supplied the defaults, so the job uses what the dialog
        // returned.
        ZOT_ConsReportDlg options(this);
        options.FillDialog(&modes, DEFAULT_CONS_CATEGORIES, DEFAULT_CONS_TITLE);
        if (options.exec() != 1 || !options.GetReportData(&modes, &maxCategories, title, sizeof(title))) return 0;
    }
    const QString file = ZOT_GuiPrompts::Get()->GetSaveFileName(
        this, "Enter Report File Name", DefaultReportName("Consolidated Report", extension), filter);
    if (file.isEmpty()) return 0;
    // The UTF-8 bytes need a named variable: the job takes a raw pointer into them, which would
    // dangle if the conversion were a temporary.
    const QByteArray path = file.toUtf8();
    ZOT_List<ZOT_SearchReportInfo*> reports;
    if (!CollectReports(&reports, "SaveConsReport", 0)) return 0;
    const uint32_t status = RunReportJob(
        "Processing File Search Reports ...",
        [&](ZOT_SearchReportLoader* loader) {
            return loader->SaveConsReport(&reports, &modes, path.constData(), format, maxCategories, title);
        },
        "ZOT_SearchReportsDlg::SaveConsReport: Cannot start operation",
        "ZOT_SearchReportsDlg::SaveConsReport: Cannot save consolidated report");
    return TellSaved(status);
}

void ZOT_SearchReportsDlg::SaveConsReportPdf() {
    SaveConsReport(6);
}
void ZOT_SearchReportsDlg::SaveConsReportHtml() {
    SaveConsReport(0);
}
void ZOT_SearchReportsDlg::SaveConsReportExcel() {
    SaveConsReport(9);
}

void ZOT_SearchReportsDlg::FillConsMenu(QMenu* menu) {
    menu->addAction(QIcon(":/images/file_html_16px.png"), "HTML Report ...", this,
                    &ZOT_SearchReportsDlg::SaveConsReportHtml);
    menu->addAction(QIcon(":/images/file_excel_16px.png"), "Excel Report ...", this,
                    &ZOT_SearchReportsDlg::SaveConsReportExcel);
    menu->addAction(QIcon(":/images/file_pdf_16px.png"), "PDF Report ...", this,
                    &ZOT_SearchReportsDlg::SaveConsReportPdf);
}
