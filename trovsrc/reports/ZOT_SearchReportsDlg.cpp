/*
 * Builds the reports window and turns the server's report index into a filterable list. The
 * constructor lays out the widgets and connects their signals; FillDialog then reads the index
 * into m_index, and RefreshView replaces it later, reopening a broken link first. Both end in
 * FillView, which applies the three filter controls to that local copy and rebuilds the rows, so
 * the filter slots call FillView alone. Each row carries its report id in column 0, and the
 * actions find the report in m_index by that id. DropAfterCancel and KeepConnected work as a pair:
 * the first closes a link in doubt, and the second opens a new one before the next server call.
 */
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include "libqeg/window/ZOT_FontScale.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/dialogs/ZOT_ListDlg.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/reports/ZOT_SearchReportsView.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One entry of the field box. The code travels as the combo item's data, so FillView and
// SelectFilter read it back without depending on the item's position or text.
struct ReportsFilterField {
    const char* text;
    const char* icon;
    uint32_t code;
};

// The order here is the order in the box, and the first entry is the field in force when the
// dialog opens.
constexpr ReportsFilterField kReportsFilterFields[] = {
    {"Command Name", ":/images/text_16px.png", ZOT_REPORT_FILTER_LABEL},
    {"Report Title", ":/images/attr_16px.png", ZOT_REPORT_FILTER_TITLE},
    {"Report Date", ":/images/date_16px.png", ZOT_REPORT_FILTER_DATE},
    {"Report Time", ":/images/time_16px.png", ZOT_REPORT_FILTER_TIME},
    {"Report ID", ":/images/select_16px.png", ZOT_REPORT_FILTER_GLOBAL_ID},
    {"Host Name", ":/images/system_16px.png", ZOT_REPORT_FILTER_HOST},
    {"Input Dirs", ":/images/folder_16px.png", ZOT_REPORT_FILTER_INPUTS},
};

// One entry of the match box, read back by its code in the same way as the fields.
struct ReportsFilterMatch {
    const char* text;
    uint32_t code;
};

constexpr ReportsFilterMatch kReportsFilterMatches[] = {
    {"Equals", ZOT_REPORT_MATCH_EQUALS},
    {"Contains", ZOT_REPORT_MATCH_CONTAINS},
    {"Begins With", ZOT_REPORT_MATCH_BEGINS},
    {"Ends With", ZOT_REPORT_MATCH_ENDS},
};

const char* const kReportsFilterButtonStyle =
    "QToolButton { border: 1px solid #88A4B8; border-radius: 2px; background-color: qlineargradient(x1: 0, y1: "
    "0, x2: 0, y2: 1, stop: 0.0 #f8fdff, stop: 0.5 #d8dddf, stop: 0.7 #d8dddf, stop: 1.0 #f8fdff); } "
    "QToolButton:hover { background-color: #f4f8fd; } QToolButton:disabled { background-color: #d0d0d0; "
    "border: 1px solid #a0a0a0; }";

// Makes a small icon button of fixed size for the filter row. The Qt parent owns the button, so
// nobody deletes it by hand.
QToolButton* NewFilterButton(QWidget* parent, const char* name, const char* icon, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setToolTip(tip);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(16, 16));
    button->setIcon(QIcon(icon));
    button->setStyleSheet(kReportsFilterButtonStyle);
    return button;
}

// Makes a button for the bottom row. A null icon skips the icon setup, and the tool button then
// shows its text alone. minWidth is a lower bound, so a longer text or a larger font can still
// widen the button.
QToolButton* NewRowButton(QWidget* parent, const char* name, const char* text, int minWidth, const char* icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setMinimumWidth(minWidth);
    if (icon) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setIcon(QIcon(icon));
    }
    // 24 px at the least; a larger font makes the row taller instead of cutting the texts.
    button->ensurePolished();
    button->setMinimumHeight(std::max(24, button->minimumSizeHint().height()));
    return button;
}

QFrame* NewSeparator(QWidget* parent) {
    QFrame* line = ZOT_MakeDialogLine(parent);
    return line;
}

// Makes a sunken count field. The text given here is a placeholder that stays until FillView
// writes the first numbers.
QLabel* NewCountLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setMinimumHeight(22);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

} // namespace

// Sets up the widgets without asking the server for anything: the list stays empty until
// FillDialog is called. The window flags depend on the parent, since a dialog without one stands
// alone and gets a minimize button too. The pointers are stored as given, and m_index is built
// from the same configuration objects.
ZOT_SearchReportsDlg::ZOT_SearchReportsDlg(QWidget* parent, QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                           ZOT_SearchConfigUser* profile, ZOT_ConfigObj* params,
                                           const char* configName, ZOT_SearchInterface* connection,
                                           const char* serverHostName)
    : QDialog(parent, parent ? Qt::WindowMaximizeButtonHint : Qt::WindowMinMaxButtonsHint), m_config(config),
      m_userConfig(userConfig), m_profile(profile), m_params(params), m_connection(connection),
      m_index(config, userConfig, params) {
    // Kept as a copy because BuildDetachedArgs needs the name long after the constructor returns.
    // A null name becomes an empty one.
    ZOT_StrnCpy(m_configName, configName ? configName : "", sizeof(m_configName));
    setObjectName("reportsDialog");
    setModal(true);
    setSizeGripEnabled(true);
    setWindowTitle(QString("File Search Reports @ %1").arg(QString::fromUtf8(serverHostName ? serverHostName : "")));

    auto* layout = new QVBoxLayout(this);
    auto* filterRow = new QHBoxLayout();
    m_filterField = new QComboBox(this);
    m_filterField->setObjectName("filterField");
    for (const ReportsFilterField& field : kReportsFilterFields)
        m_filterField->addItem(QIcon(field.icon), field.text, field.code);
    // The style and font must be applied before the size hint is read, or the height would be
    // measured for another font. With a hint of 18 the box stays 24 high; with a hint of 30 it
    // becomes 30.
    m_filterField->ensurePolished();
    m_filterField->setMinimumSize(153, std::max(24, m_filterField->minimumSizeHint().height()));
    m_filterMatch = new QComboBox(this);
    m_filterMatch->setObjectName("filterMatch");
    for (const ReportsFilterMatch& match : kReportsFilterMatches)
        m_filterMatch->addItem(match.text, match.code);
    m_filterMatch->ensurePolished();
    m_filterMatch->setMinimumSize(134, std::max(24, m_filterMatch->minimumSizeHint().height()));
    m_filterText = new QLineEdit(this);
    m_filterText->setObjectName("filterText");
    m_filterText->ensurePolished();
    m_filterText->setMinimumHeight(std::max(24, m_filterText->minimumSizeHint().height()));
    m_filterText->setMaxLength(130);
    m_selectFilter = NewFilterButton(this, "selectFilter", ":/images/select_16px.png", "Select Report Filter");
    m_resetFilter = NewFilterButton(this, "resetFilter", ":/images/clear_16px.png", "Reset Report Filter");
    filterRow->addWidget(m_filterField);
    filterRow->addWidget(m_filterMatch);
    filterRow->addWidget(m_filterText, 1);
    filterRow->addWidget(m_selectFilter);
    filterRow->addWidget(m_resetFilter);
    layout->addLayout(filterRow);
    layout->addWidget(NewSeparator(this), 1);

    m_view = new ZOT_SearchReportsView(this);
    layout->addWidget(m_view, 0);
    layout->addWidget(NewSeparator(this), 1);

    auto* buttons = new QHBoxLayout();
    QToolButton* search = NewRowButton(this, "search", "Search", 68, ":/images/search_16px.png");
    QToolButton* summary = NewRowButton(this, "summary", "Save Summary", 106, ":/images/reports_16px.png");
    QToolButton* exportButton = NewRowButton(this, "export", "Export", 68, ":/images/save_16px.png");
    QToolButton* importButton = NewRowButton(this, "import", "Import", 68, ":/images/add_blue_16px.png");
    QToolButton* deleteButton = NewRowButton(this, "delete", "Delete", 60, nullptr);
    m_reportsLabel = NewCountLabel(this, "reportsLabel", "Reports:");
    m_displayedLabel = NewCountLabel(this, "displayedLabel", "Displayed:");
    QToolButton* refresh = NewRowButton(this, "refresh", "Refresh", 60, nullptr);
    QToolButton* close = NewRowButton(this, "close", "Close", 60, nullptr);
    auto* summaryMenu = new QMenu(summary);
    FillSummaryMenu(summaryMenu, "To ");
    summary->setMenu(summaryMenu);
    // With InstantPopup a press opens the menu at once, so the button needs no clicked connection;
    // the menu's actions do the work. The export and delete buttons follow the same pattern.
    summary->setPopupMode(QToolButton::InstantPopup);

    auto* exportMenu = new QMenu(exportButton);
    FillExportMenu(exportMenu);
    exportButton->setMenu(exportMenu);
    exportButton->setPopupMode(QToolButton::InstantPopup);
    connect(exportMenu, &QMenu::triggered, this, qOverload<QAction*>(&ZOT_SearchReportsDlg::ExportReports));

    auto* deleteMenu = new QMenu(deleteButton);
    deleteMenu->addAction(QIcon(":/images/dir_16px.png"), "Archive Old Reports ...", this,
                          &ZOT_SearchReportsDlg::ArchiveOldReports);
    deleteMenu->addSeparator();
    deleteMenu->addAction(QIcon(":/images/clear_16px.png"), "Delete Old Reports", this,
                          &ZOT_SearchReportsDlg::DeleteOldReports);
    deleteMenu->addAction(QIcon(":/images/close_16px.png"), "Delete All Reports", this,
                          &ZOT_SearchReportsDlg::DeleteAllReports);
    deleteButton->setMenu(deleteMenu);
    deleteButton->setPopupMode(QToolButton::InstantPopup);

    buttons->addWidget(search);
    buttons->addWidget(summary);
    buttons->addWidget(exportButton);
    buttons->addWidget(importButton);
    buttons->addWidget(deleteButton);
    buttons->addWidget(m_reportsLabel, 1);
    buttons->addWidget(m_displayedLabel, 1);
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // Connected after the boxes were filled. Adding the first item to an empty combo box changes
    // its current index, and a slot connected earlier would have run FillView before m_view and
    // the count labels existed.
    connect(m_filterField, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZOT_SearchReportsDlg::FilterModeChanged);
    connect(m_filterMatch, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZOT_SearchReportsDlg::FilterOperatorChanged);
    // Typing alone does not filter: the text is applied on Return. The dialog's buttons are tool
    // buttons, so QDialog has no default push button that Return could press as well.
    connect(m_filterText, &QLineEdit::returnPressed, this, &ZOT_SearchReportsDlg::FilterReports);
    connect(m_selectFilter, &QToolButton::clicked, this, &ZOT_SearchReportsDlg::SelectFilter);
    connect(m_resetFilter, &QToolButton::clicked, this, &ZOT_SearchReportsDlg::ResetFilter);
    // A double click selects the row and makes it current first, which is what OpenReport looks
    // at.
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, &ZOT_SearchReportsDlg::ItemClicked);
    connect(search, &QToolButton::clicked, this, &ZOT_SearchReportsDlg::SearchFiles);
    connect(importButton, &QToolButton::clicked, this, &ZOT_SearchReportsDlg::ImportReports);
    connect(refresh, &QToolButton::clicked, this, &ZOT_SearchReportsDlg::RefreshView);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    // Drawn for the 9 pt font; a larger one grows the window with it.
    resize(ZOT_FontScaled(this, QSize(840, 396)));
    // The minimum equals the starting size, so the window can be enlarged but not made smaller
    // than its layout was drawn for.
    setMinimumSize(ZOT_FontScaled(this, QSize(840, 396)));
    close->setFocus();
}

ZOT_SearchReportsDlg::~ZOT_SearchReportsDlg() = default;

// First load of the index. It uses the connection as it stands, without KeepConnected, and a null
// connection counts as a failed read. The answer tells whether the index was read; the result of
// FillView does not change it.
int ZOT_SearchReportsDlg::FillDialog() {
    uint32_t status = 0;
    if (!m_connection || !m_connection->GetReportIndex(0, &status, &m_index)) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::FillDialog: cannot get report index");
        return 0;
    }
    FillView();
    return 1;
}

// Called before each step that needs the server. It answers 1 when the step may go ahead and 0
// when there is no connection object or reopening failed.
int ZOT_SearchReportsDlg::KeepConnected() {
    if (!m_connection) return 0;
    ZOT_NetTransport* transport = m_connection->GetNetTransport();
    // A server that restarted has closed its end while the browser stood open: a call on that link would
    // only fail, so a new one is opened first.
    if (m_reconnect && transport->IsClosedByPeer()) transport->Disconnect();
    // After the Disconnect above, IsConnected no longer holds, so a link closed by the server
    // reaches m_reconnect below. Without a reconnect function the answer is 1 even on a broken
    // link, and the caller's own server call then reports the failure.
    if (transport->IsConnected() || !m_reconnect) return 1;
    return m_reconnect();
}

void ZOT_SearchReportsDlg::DropAfterCancel() {
    // A transfer cancelled on its way may leave the rest of its answer on the connection, which a server
    // that stalled never sends: the next step opens a new one, as after a time-out.
    if (m_connection && m_reconnect) m_connection->GetNetTransport()->Disconnect();
}

void ZOT_SearchReportsDlg::RefreshView() {
    // On failure the rows stay; an action on a row whose report the index no longer holds says so.
    uint32_t status = 0;
    // KeepConnected comes first for two reasons: it may reopen the link, and it answers 0 for a
    // null m_connection, which keeps the call after it from using that pointer.
    if (!KeepConnected() || !m_connection->GetReportIndex(0, &status, &m_index)) {
        ZOT_REPORT(5, "ZOT_SearchReportsDlg::RefreshView: cannot get report index");
        return;
    }
    FillView();
}

// Reads the filter from the widgets, so callers change those first and then call this. The rows
// are rebuilt from nothing, which also drops the selection and the current row. When the index
// refuses the filter, the list stays empty and the count labels keep their former numbers.
int ZOT_SearchReportsDlg::FillView() {
    const uint32_t field = m_filterField->currentData().toUInt();
    const uint32_t match = m_filterMatch->currentData().toUInt();
    m_view->clear();
    const QByteArray pattern = m_filterText->text().toUtf8();
    ZOT_List<ZOT_SearchReportInfo*> found;
    // The second argument is 0 for an empty text and 1 for any other. The pattern's bytes belong
    // to the local array, which outlives the call.
    if (!m_index.FilterReports(0, pattern.isEmpty() ? 0 : 1, field, match, pattern.constData(), &found)) return 0;
    const QIcon icon(":/images/trovsr_16px.png");
    unsigned long shown = 0;
    for (auto* item = found.GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* info = item->GetData();
        // A list entry without a report makes no row and is not counted, so the number under
        // "Displayed" matches the rows on screen.
        if (!info) continue;
        char status[260] = "";
        info->BuildStatusString(nullptr, status, sizeof(status));
        auto* row = new QTreeWidgetItem(m_view);
        row->setIcon(0, icon);
        // The link from a row back to its report: RowReportId reads this value. The id is stored
        // rather than the pointer, because a refresh replaces the index and an id can be looked up
        // again.
        row->setData(0, Qt::UserRole, info->GetReportId());
        row->setText(1, QString::fromLatin1(info->GetDate()));
        row->setText(2, QString::fromLatin1(info->GetTime()));
        // Names and folders in their one spelling: two that are not UTF-8 never read alike.
        row->setText(3, QString::fromStdString(ZOT_ShownName(info->GetLabel())));
        row->setText(4, QString::fromStdString(ZOT_ShownName(info->GetHostName())));
        row->setText(5, QString::fromStdString(ZOT_ShownName(info->GetInputDescription())));
        row->setText(6, QString::fromLatin1(status));
        row->setText(7, QString::fromStdString(ZOT_ShownName(info->GetReportTitle())));
        ++shown;
    }
    // This is the size of the whole index, while the next label counts the rows that passed the
    // filter. With 40 stored reports and 7 matches they read "Reports: 40" and "Displayed: 7".
    m_reportsLabel->setText(QString("Reports: %1").arg(static_cast<unsigned long>(m_index.Count())));
    m_displayedLabel->setText(QString("Displayed: %1").arg(shown));
    m_view->FitColumnsToContent(ZOT_FontScaled(this, 320));
    return 1;
}

// Setting the text from code does not emit returnPressed, so the list does not follow by itself.
// Callers run FillView afterwards.
void ZOT_SearchReportsDlg::SetFilterText(const QString& text) {
    m_filterText->setText(text);
}

// A value typed for one field rarely fits another, so the text is emptied and the list is built
// anew for the new field.
void ZOT_SearchReportsDlg::FilterModeChanged(int) {
    SetFilterText(QString());
    FillView();
}

void ZOT_SearchReportsDlg::FilterOperatorChanged(int) {
    SetFilterText(QString());
    FillView();
}

// Empties the text but leaves the field and match boxes as the user set them.
void ZOT_SearchReportsDlg::ResetFilter() {
    SetFilterText(QString());
    FillView();
}

void ZOT_SearchReportsDlg::FilterReports() {
    FillView();
}

// Offers the values found in the index for the chosen field and filters by the one picked. The
// switch decides the title and icon alone; the values come from FillFilterValues, which gets the
// field code itself.
void ZOT_SearchReportsDlg::SelectFilter() {
    const uint32_t field = m_filterField->currentData().toUInt();
    ZOT_ConfigObj values("FilterValues");
    const char* title = "Select Filter Value";
    const char* icon = ":/images/profile_16px.png";
    switch (field) {
    case ZOT_REPORT_FILTER_LABEL:
        title = "Select Command Name";
        break;
    case ZOT_REPORT_FILTER_TITLE:
        title = "Select Report Title";
        icon = ":/images/filter_16px.png";
        break;
    case ZOT_REPORT_FILTER_HOST:
        title = "Select Host Name";
        icon = ":/images/system_16px.png";
        break;
    case ZOT_REPORT_FILTER_DATE:
        title = "Select Report Date";
        icon = ":/images/date_16px.png";
        break;
    case ZOT_REPORT_FILTER_TIME:
        title = "Select Report Time";
        icon = ":/images/time_16px.png";
        break;
    case ZOT_REPORT_FILTER_INPUTS:
        title = "Select Input Dirs";
        icon = ":/images/folder_16px.png";
        break;
    // Fields without a case of their own, such as the report id, keep the general title and icon
    // set above.
    default:
        break;
    }
    m_index.FillFilterValues(0, field, &values, 0);
    ZOT_ListDlg dialog(this, title, icon);
    dialog.UpdateDialog(&values);
    char chosen[260] = "";
    // 1 is QDialog::Accepted. On a cancelled dialog, or when no value can be read from it, the
    // filter and the rows stay as they were.
    if (dialog.exec() != 1 || !dialog.GetData(chosen, sizeof(chosen))) return;
    // The match kind stays: the value is applied with it.
    SetFilterText(QString::fromUtf8(chosen));
    FillView();
}
