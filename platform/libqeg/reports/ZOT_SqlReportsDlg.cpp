/*
 * Lists the reports of one type stored in an SQL database and lets the user choose one. Refresh
 * loads them into m_reports, FillRows makes the rows, ApplyFilter hides those whose chosen field
 * lacks the filter text, and UpdateButtons decides whether OK is enabled. ApplyFilter and accept
 * get from a row to its report by walking m_reports to the same position. The constructor loads
 * nothing, so the caller runs FillDialog first and, after OK, takes the choice with
 * GetSelectedReport.
 */
#include "libqeg/reports/ZOT_SqlReportsDlg.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The order here is the order in the combo box, and the first type is the one used when the
// requested type is not offered.
const uint32_t kSqlReportsDlgTypes[] = {ZOT_SQL_REPORT_FILE_SEARCH, ZOT_SQL_REPORT_DUPLICATE_FILES,
                                        ZOT_SQL_REPORT_DISK_SPACE, ZOT_SQL_REPORT_CLASSIFICATION,
                                        ZOT_SQL_REPORT_CHANGE_MONITOR};
} // namespace

ZOT_SqlReportsDlg::ZOT_SqlReportsDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userConfig,
                                     ZOT_ConfigObj* params, ZOT_SqlManager* manager,
                                     ZOT_SqlReporter* reporter, uint32_t reportType)
    : QDialog(parent), m_config(config), m_userConfig(userConfig), m_params(params), m_manager(manager),
      m_reporter(reporter) {
    setObjectName("sqlReportsDialog");
    setWindowTitle("SQL Database Reports");
    setWindowIcon(QIcon(":/images/database_16px.png"));
    setModal(true);
    resize(860, 460);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout();
    m_type = new QComboBox(this);
    m_type->setObjectName("reportType");
    for (uint32_t type : kSqlReportsDlgTypes)
        m_type->addItem(QString::fromUtf8(ZOT_SqlReportInfo::GetTypeDescription(type)), type);
    // findData gives -1 for a type that is not in the box; the first entry is then chosen.
    const int start = m_type->findData(reportType);
    m_type->setCurrentIndex(start < 0 ? 0 : start);
    m_field = new QComboBox(this);
    m_field->setObjectName("filterField");
    // The order has to match the Field enum, because ApplyFilter casts the combo index straight to
    // Field.
    m_field->addItems({"Label", "Report Title", "Host Name", "Date", "User Name", "Input Description"});
    m_filter = new QLineEdit(this);
    m_filter->setObjectName("filterText");
    m_filter->setPlaceholderText("contains ...");
    m_filter->setClearButtonEnabled(true);
    auto* refresh = new QPushButton("Refresh", this);
    refresh->setObjectName("refresh");
    top->addWidget(new QLabel("Report Type:", this));
    top->addWidget(m_type);
    top->addSpacing(12);
    top->addWidget(new QLabel("Filter:", this));
    top->addWidget(m_field);
    top->addWidget(m_filter, 1);
    top->addWidget(refresh);
    layout->addLayout(top);

    m_list = new QTreeWidget(this);
    m_list->setObjectName("reports");
    m_list->setColumnCount(COL_COUNT);
    // The labels follow the COL_ order that FillRows writes by, so a new column needs a change in
    // both places.
    m_list->setHeaderLabels({"Id", "Date", "Time", "Host Name", "User Name", "Label", "Report Title",
                             "Results", "Files", "Size", "Input Description"});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->header()->setStretchLastSection(true);
    layout->addWidget(m_list, 1);

    auto* bottom = new QHBoxLayout();
    m_count = new QLabel("Reports: 0", this);
    m_count->setObjectName("reportsLabel");
    bottom->addWidget(m_count);
    bottom->addStretch(1);
    m_ok = new QPushButton(QIcon(":/images/select_16px.png"), "OK", this);
    m_ok->setObjectName("ok");
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QIcon(":/images/close_16px.png"), "Cancel", this);
    cancel->setObjectName("cancel");
    bottom->addWidget(m_ok);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    connect(m_ok, &QPushButton::clicked, this, &ZOT_SqlReportsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(refresh, &QPushButton::clicked, this, &ZOT_SqlReportsDlg::Refresh);
    // Connected after the box is filled and set, so building the dialog does not query the
    // database.
    connect(m_type, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    // Filtering works on the reports already loaded and does not query the database again.
    connect(m_field, &QComboBox::currentIndexChanged, this, &ZOT_SqlReportsDlg::ApplyFilter);
    connect(m_filter, &QLineEdit::textChanged, this, &ZOT_SqlReportsDlg::ApplyFilter);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &ZOT_SqlReportsDlg::UpdateButtons);
    // A double click passes through the same checks as the OK button.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
    UpdateButtons();
}

ZOT_SqlReportsDlg::~ZOT_SqlReportsDlg() = default;

int ZOT_SqlReportsDlg::FillDialog() {
    return Refresh();
}

int ZOT_SqlReportsDlg::Refresh() {
    const auto type = m_type->currentData().toUInt();
    // A choice made earlier does not outlive a reload: GetSelectedReport answers 0 until accept
    // succeeds again.
    m_haveSelected = 0;
    // Newest first: the report a user looks for is mostly the last one stored.
    if (!m_reports.Load(m_manager, type, 0, 1)) {
        // Empties the list and the rows before the message, so the previous type's reports do not
        // stay on screen under the new type.
        m_reports.ClearAll();
        FillRows();
        QString text = "Cannot read the list of reports from the SQL database.";
        if (m_manager && !m_manager->GetLastErrorText().empty())
            text += "\n" + QString::fromStdString(m_manager->GetLastErrorText());
        ZOT_GuiPrompts::Get()->Critical(this, text);
        return 0;
    }
    FillRows();
    return 1;
}

// Supplies both the cell text and the text the filter searches, so a filter matches what the user
// sees in that column.
QString ZOT_SqlReportsDlg::FieldText(ZOT_SqlReportInfo* info, Field field) {
    // Names and folders in their one spelling: two that are not UTF-8 never read alike.
    const auto shown = [](const char* text) { return QString::fromStdString(ZOT_ShownName(text)); };
    switch (field) {
    case FILTER_LABEL:
        return shown(info->GetLabel());
    case FILTER_TITLE:
        return shown(info->GetReportTitle());
    case FILTER_HOST:
        return shown(info->GetHostName());
    case FILTER_DATE:
        // As the report wrote it, in its user's date format: the report files' list shows the same text.
        return QString::fromUtf8(info->GetDateText());
    case FILTER_USER:
        return shown(info->GetUserName());
    case FILTER_INPUTS:
        return shown(info->GetInputDescription());
    }
    return {};
}

void ZOT_SqlReportsDlg::FillRows() {
    // Deletes the old rows, and with them the current item, so no earlier selection carries over
    // to the new list.
    m_list->clear();
    for (auto* item = m_reports.GetHead(); item; item = item->GetNext()) {
        ZOT_SqlReportInfo* info = item->GetData();
        if (!info) continue;
        auto* row = new QTreeWidgetItem(m_list);
        char size[32] = {};
        // The column shows the formatted size rather than the plain byte count.
        ZOT_FormatSize(info->GetTotalSpace(), size, sizeof(size));
        row->setText(COL_ID, QString::number(info->GetReportId()));
        row->setData(COL_ID, Qt::UserRole, info->GetReportId());
        row->setText(COL_DATE, FieldText(info, FILTER_DATE));
        row->setText(COL_TIME, QString::fromUtf8(info->GetTimeText()));
        row->setText(COL_HOST, FieldText(info, FILTER_HOST));
        row->setText(COL_USER, FieldText(info, FILTER_USER));
        row->setText(COL_LABEL, FieldText(info, FILTER_LABEL));
        row->setText(COL_TITLE, FieldText(info, FILTER_TITLE));
        // Every result (folders too), as the report files' list counts them; then the files among them.
        row->setText(COL_RESULTS, QString::number(info->GetResultCount()));
        row->setText(COL_FILES, QString::number(info->GetTotalFiles()));
        row->setText(COL_SIZE, QString::fromUtf8(size));
        row->setText(COL_INPUTS, FieldText(info, FILTER_INPUTS));
        row->setTextAlignment(COL_RESULTS, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(COL_FILES, Qt::AlignRight | Qt::AlignVCenter);
        row->setTextAlignment(COL_SIZE, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The last column is left out because it stretches to fill the remaining width.
    for (int column = 0; column < COL_COUNT - 1; ++column)
        m_list->resizeColumnToContents(column);
    // A filter already typed applies to the new rows too; this call also brings the count and the
    // OK button up to date.
    ApplyFilter();
}

void ZOT_SqlReportsDlg::ApplyFilter() {
    // Blanks around the text do not count, so a filter of spaces shows every row.
    const QString wanted = m_filter->text().trimmed();
    const auto field = static_cast<Field>(m_field->currentIndex());
    int shown = 0;
    // Rows and list items are in the same order.
    auto* item = m_reports.GetHead();
    for (int k = 0; k < m_list->topLevelItemCount() && item; ++k, item = item->GetNext()) {
        QTreeWidgetItem* row = m_list->topLevelItem(k);
        const bool match =
            wanted.isEmpty() || FieldText(item->GetData(), field).contains(wanted, Qt::CaseInsensitive);
        row->setHidden(!match);
        // A hidden row must not stay selected, or it would be selected again, unseen by the user,
        // once the filter is cleared.
        if (!match) row->setSelected(false);
        shown += match;
    }
    // Counts the visible rows, not the loaded ones: with 12 loaded and 3 matching it reads
    // "Reports: 3".
    QString count = QString("Reports: %1").arg(shown);
    // Rows whose id no report of this product can have are not offered: say how many, the log names them.
    if (const auto left = m_reports.GetLeftOut().size())
        count += QString(" (%1 row%2 left out: report id out of range, see the log)")
                     .arg(left)
                     .arg(left == 1 ? "" : "s");
    m_count->setText(count);
    UpdateButtons();
}

// The current item can be deselected or hidden and still be current, so all three conditions are
// needed.
void ZOT_SqlReportsDlg::UpdateButtons() {
    QTreeWidgetItem* row = m_list->currentItem();
    m_ok->setEnabled(row && row->isSelected() && !row->isHidden());
}

void ZOT_SqlReportsDlg::accept() {
    QTreeWidgetItem* row = m_list->currentItem();
    // Repeats the test of UpdateButtons, because a double click gets here without the button.
    if (!row || !row->isSelected() || row->isHidden()) return;
    // m_reports is a linked list, so the row's index becomes a number of steps from the head: the
    // third row has index 2 and takes two.
    const int index = m_list->indexOfTopLevelItem(row);
    auto* item = m_reports.GetHead();
    for (int k = 0; item && k < index; ++k)
        item = item->GetNext();
    if (!item || !item->GetData()) return;
    // A copy, not a pointer, so the choice does not depend on what m_reports holds later.
    m_selected = *item->GetData();
    m_haveSelected = 1;
    m_resultFlag = 0;
    QDialog::accept();
}

// Returns 0 and leaves info untouched when no report was accepted since the last load.
int ZOT_SqlReportsDlg::GetSelectedReport(ZOT_SqlReportInfo* info) const {
    if (!m_haveSelected || !info) return 0;
    *info = m_selected;
    return 1;
}
