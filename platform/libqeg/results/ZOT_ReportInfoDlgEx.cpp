/*
 * Lays out the header of a search report as captioned, read-only lines. The constructor builds the
 * empty form, and InitDialog appends the rows in a fixed order through AddRow, with numbers
 * passing through the two formatting helpers and the last row coming from StatusText. GetValue
 * reads a row back from the widgets by its caption. InitDialog does not clear earlier rows, so it
 * is meant to be called once per dialog.
 */
#include "libqeg/results/ZOT_ReportInfoDlgEx.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/gui/QEL_GuiVocabulary.h"
#include "libqel/report/ZOT_SearchReportInfo.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Formats into a local buffer and returns a QString with its own copy, so nothing points at the
// buffer afterwards.
QString ReportInfoCount(uint64_t value) {
    char text[64] = {};
    ZOT_FormatCount(value, text, sizeof(text));
    return QString::fromUtf8(text);
}
QString ReportInfoSize(uint64_t value) {
    char text[64] = {};
    ZOT_FormatSize(value, text, sizeof(text));
    return QString::fromUtf8(text);
}
} // namespace

ZOT_ReportInfoDlgEx::ZOT_ReportInfoDlgEx(QWidget* parent, const char* title) : QDialog(parent) {
    // A null title and an empty one both fall back to the default.
    setWindowTitle(QString::fromUtf8(title && *title ? title : "Report Information"));
    auto* layout = new QVBoxLayout(this);
    m_form = new QFormLayout();
    layout->addLayout(m_form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

void ZOT_ReportInfoDlgEx::AddRow(const QString& caption, const QString& value) {
    auto* line = new QLineEdit(value, this);
    line->setReadOnly(true);
    // m_rows counts up with each row, so names run from "info0" in row order; inserting a row in
    // InitDialog shifts the names of those after it.
    line->setObjectName(QString("info%1").arg(m_rows++));
    // Keeps the beginning of a long value in view instead of its end.
    line->setCursorPosition(0);
    m_form->addRow(caption, line);
}

// Without a report no row is added, and the form stays empty.
int ZOT_ReportInfoDlgEx::InitDialog(ZOT_SearchReportInfo* info) {
    if (!info) return 0;
    // Names and folders in their one spelling: two that are not UTF-8 never read alike.
    const auto shown = [](const char* text) { return QString::fromStdString(ZOT_ShownName(text)); };
    AddRow("Title:", shown(info->GetReportTitle()));
    AddRow("Command:", shown(info->GetCommandName()));
    AddRow("Date:", QString::fromUtf8(info->GetDate()));
    AddRow("Time:", QString::fromUtf8(info->GetTime()));
    AddRow("Host Name:", shown(info->GetHostName()));
    AddRow("User Name:", shown(info->GetUserName()));
    AddRow("Inputs:", shown(info->GetInputDescription()));
    AddRow("Scanned Dirs:", ReportInfoCount(info->GetTotalDirs()));
    AddRow("Scanned Files:", ReportInfoCount(info->GetTotalFiles()));
    AddRow("Scanned Space:", ReportInfoSize(info->GetTotalSpace()));
    AddRow("Results:", ReportInfoCount(info->GetResultCount()));
    // The folders the results lie in, not folders found: "200" beside "6,000" reads right this way.
    AddRow("Folders Holding Results:", ReportInfoCount(info->GetResultDirs()));
    AddRow("Result Files:", ReportInfoCount(info->GetResultFiles()));
    AddRow("Result Space:", ReportInfoSize(info->GetResultSpace()));
    AddRow("Excluded Dirs:", ReportInfoCount(info->GetExcludedDirs()));
    AddRow("Errors:", ReportInfoCount(info->GetErrorCount()));
    AddRow("Status:", StatusText(info));
    return 1;
}

// Three sources in falling priority, the first that applies winning. It is static and reads only
// info, so it needs no open dialog; info must not be null.
QString ZOT_ReportInfoDlgEx::StatusText(const ZOT_SearchReportInfo* info) {
    // The search's own words when it left some; else how it ended; else what it found.
    if (info->GetStatusString()[0]) return QString::fromUtf8(info->GetStatusString());
    // Status 0 has no text of its own here and falls through to the text built from the report.
    if (info->GetProcessStatus() != 0) return QString::fromUtf8(QEL_GetCommandStatusText(info->GetProcessStatus()));
    // Zeroed first, so the result is an empty string if nothing gets written.
    char text[260] = {};
    info->BuildStatusString(nullptr, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Compares the whole caption, so "Result Files:" does not match "Results:". The first matching row
// wins.
QString ZOT_ReportInfoDlgEx::GetValue(const QString& caption) const {
    for (int i = 0; i < m_form->rowCount(); ++i) {
        // A row may lack a label or field item, so each is tested before its widget is asked for.
        // The cast gives null for a widget of another class, and such a row is skipped.
        auto* label = qobject_cast<QLabel*>(m_form->itemAt(i, QFormLayout::LabelRole)
                                                ? m_form->itemAt(i, QFormLayout::LabelRole)->widget()
                                                : nullptr);
        auto* field = qobject_cast<QLineEdit*>(m_form->itemAt(i, QFormLayout::FieldRole)
                                                   ? m_form->itemAt(i, QFormLayout::FieldRole)->widget()
                                                   : nullptr);
        if (label && field && label->text() == caption) return field->text();
    }
    return QString();
}
