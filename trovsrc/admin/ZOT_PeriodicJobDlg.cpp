/*
 * Builds the editor for one periodic job and moves values between its controls and the borrowed
 * job object. The constructor makes the controls without reading the job; FillDialog loads them,
 * and Accept writes them back through UpdateJob before it runs the save step. The command list
 * takes another path: the add, edit and delete slots change the job at once and rebuild the view
 * from it. Unit and day values travel as combo box item data, while the start mode is the plain
 * combo index.
 */
#include "trovsrc/admin/ZOT_PeriodicJobDlg.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/dialogs/ZOT_SaveStepEnd.h"
#include "libqeg/labels/ZOT_CheckBox.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/picker/ZOT_CommandSelectDlg.h"
#include "trovsrc/admin/ZOT_AdminList.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

namespace {

QFrame* PeriodicJobDlgLine(QWidget* parent) {
    QFrame* line = ZOT_MakeDialogLine(parent);
    return line;
}

QToolButton* PeriodicJobDlgSideButton(QWidget* parent, const char* name, const char* icon, const char* tip) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(24, 24);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(16, 16));
    button->setToolTip(tip);
    return button;
}

} // namespace

// Reads nothing from the job, so FillDialog must run before the editor is shown; until then the
// period is 24 and the other controls hold their defaults.
ZOT_PeriodicJobDlg::ZOT_PeriodicJobDlg(QWidget* parent, ZOT_SearchConfigUser* userConfig,
                                       ZOT_PeriodicJob* job, const char* title)
    : QDialog(parent), m_userConfig(userConfig), m_job(job) {
    setModal(true);
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    auto* main = new QVBoxLayout(this);

    auto* schedule = new QHBoxLayout();
    auto label = [&](const char* text) {
        auto* l = new QLabel(text, this);
        l->setFixedHeight(24);
        schedule->addWidget(l);
    };
    label("Execute Every:");
    m_period = new QSpinBox(this);
    m_period->setObjectName("period");
    m_period->setFixedHeight(24);
    m_period->setRange(1, 100);
    m_period->setValue(24);
    schedule->addWidget(m_period);
    m_units = new QComboBox(this);
    m_units->setObjectName("units");
    m_units->setFixedHeight(24);
    const char* units[] = {"Minutes", "Hours", "Days", "Weeks"};
    // The item data is the stored unit, one more than the index: "Days" has index 2 and data 3.
    // Loading and saving go through the data, so the two must stay in step with the ZOT_JOB_UNITS
    // values.
    for (int i = 0; i < 4; ++i)
        m_units->addItem(units[i], i + 1);
    // Connected after the items are added, because the first addItem changes the current index
    // from -1 to 0. The slot would then run before m_time and m_weekDay exist.
    connect(m_units, &QComboBox::currentIndexChanged, this, &ZOT_PeriodicJobDlg::TimeUnitsChanged);
    schedule->addWidget(m_units);
    label("At:");
    m_time = new QTimeEdit(this);
    m_time->setObjectName("time");
    m_time->setFixedHeight(24);
    m_time->setDisplayFormat(TimeDisplayFormat());
    schedule->addWidget(m_time);
    label("On:");
    m_weekDay = new QComboBox(this);
    m_weekDay->setObjectName("weekDay");
    m_weekDay->setFixedHeight(24);
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Days are stored as 1 for Sunday up to 7 for Saturday, which leaves 0 free for "no day
    // selected" in UpdateJob.
    for (int i = 0; i < 7; ++i)
        m_weekDay->addItem(days[i], i + 1);
    schedule->addWidget(m_weekDay);
    main->addLayout(schedule);
    main->addWidget(PeriodicJobDlgLine(this), 1);

    auto* commandsRow = new QHBoxLayout();
    m_commands = new ZOT_AdminList(
        this, "commands", [this](QContextMenuEvent* event) { ShowContextMenu(event); },
        QAbstractItemView::SingleSelection);
    m_commands->UseRowGradient();
    m_commands->SetColumns({{"", 24}, {"Add File Search Commands To Execute", 200}});
    connect(m_commands, &QTreeWidget::itemDoubleClicked, this, &ZOT_PeriodicJobDlg::CommandClicked);
    commandsRow->addWidget(m_commands, 1);
    auto* side = new QVBoxLayout();
    QToolButton* add = PeriodicJobDlgSideButton(this, "addCommand", ":/images/plus_16px.png", "Add Command");
    connect(add, &QToolButton::clicked, this, &ZOT_PeriodicJobDlg::AddCommand);
    side->addWidget(add);
    side->addStretch();
    QToolButton* edit =
        PeriodicJobDlgSideButton(this, "editCommand", ":/images/options_16px.png", "Edit Command");
    connect(edit, &QToolButton::clicked, this, &ZOT_PeriodicJobDlg::EditCommand);
    side->addWidget(edit);
    side->addStretch();
    QToolButton* del =
        PeriodicJobDlgSideButton(this, "deleteCommand", ":/images/close_16px.png", "Delete Command");
    connect(del, &QToolButton::clicked, this, &ZOT_PeriodicJobDlg::DeleteCommand);
    side->addWidget(del);
    commandsRow->addLayout(side);
    main->addLayout(commandsRow, 1);
    main->addWidget(PeriodicJobDlgLine(this), 1);

    auto* bottom = new QHBoxLayout();
    m_enabled = new ZOT_CheckBox(this, "Enable Job");
    m_enabled->setObjectName("enabled");
    m_enabled->setFixedHeight(24);
    bottom->addWidget(m_enabled);
    bottom->addStretch();
    m_startMode = new QComboBox(this);
    m_startMode->setObjectName("startMode");
    m_startMode->setFixedHeight(24);
    // These two entries carry no item data: their index is the stored start mode, 0 for sequential
    // and 1 for parallel, so their order matters.
    m_startMode->addItem("Start Commands Sequentially");
    m_startMode->addItem("Start Commands In Parallel");
    bottom->addWidget(m_startMode);
    bottom->addStretch();
    auto* save = new QToolButton(this);
    save->setObjectName("save");
    save->setText("Save");
    save->setMinimumWidth(60);
    save->setFixedHeight(24);
    save->setIcon(QIcon(":/images/save_16px.png"));
    save->setIconSize(QSize(16, 16));
    save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(save, &QToolButton::clicked, this, &ZOT_PeriodicJobDlg::Accept);
    bottom->addWidget(save);
    auto* cancel = new QToolButton(this);
    cancel->setObjectName("cancel");
    cancel->setText("Cancel");
    cancel->setMinimumWidth(60);
    cancel->setFixedHeight(24);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    main->addLayout(bottom);

    cancel->setFocus();
    // The row of schedule controls needs more than 440 pixels once the time shows AM/PM.
    setFixedSize(qMax(440, sizeHint().width()), 220);
    // Brings the time and day controls in line with the initial unit, Minutes, under which both
    // are disabled.
    TimeUnitsChanged(m_units->currentIndex());
}

// Looks for the AM/PM marker in the locale's short format: "h:mm AP" gives the 12-hour form and
// "H:mm" the 24-hour one. This affects the display alone, as UpdateJob writes 24-hour time either
// way.
QString ZOT_PeriodicJobDlg::TimeDisplayFormat() {
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    return format.contains("AP", Qt::CaseInsensitive) ? QString("hh:mm AP") : QString("HH:mm");
}

// Loads the job into the controls, then sets which of them are enabled and lists the commands.
int ZOT_PeriodicJobDlg::FillDialog() {
    m_enabled->SetCheck(m_job->IsEnabled());
    m_startMode->setCurrentIndex(static_cast<int>(m_job->GetStartMode()));
    // The spin box clamps to its range of 1 to 100, so a stored 250 shows as 100, and 100 is what
    // a later save writes.
    m_period->setValue(static_cast<int>(m_job->GetTimeValue()));
    const uint32_t units = m_job->GetTimeUnits();
    if (units >= ZOT_JOB_UNITS_MINUTES && units <= ZOT_JOB_UNITS_WEEKS) {
        m_units->setCurrentIndex(m_units->findData(static_cast<int>(units)));
    } else {
        m_units->setCurrentIndex(m_units->findData(static_cast<int>(ZOT_JOB_UNITS_MINUTES)));
        ZOT_GuiPrompts::Get()->Warning(
            this, QString("The job's time unit (%1) is not valid: it is set to minutes.").arg(units));
    }
    // findData answers -1 for a day outside 1 to 7. The combo box then has no selection, and
    // UpdateJob writes 0 for the day.
    m_weekDay->setCurrentIndex(m_weekDay->findData(static_cast<int>(m_job->GetDayOfWeek())));

    char token[260];
    uint32_t position = 0;
    int hour = 0, minute = 0;
    // The position carries over from the first call to the second, so "07:30" yields hour 7 and
    // then minute 30. Without a first token both stay 0 and the editor shows midnight.
    if (ZOT_GetToken2(m_job->GetTimeOfDay(), &position, token, sizeof(token), ':')) {
        hour = atoi(token);
        if (ZOT_GetToken2(m_job->GetTimeOfDay(), &position, token, sizeof(token), ':')) minute = atoi(token);
    }
    m_time->setTime(QTime(hour, minute, 0));

    // The combo box signals a change of index and stays silent when it is set to the index it
    // already has, so the enabled states are set here explicitly.
    TimeUnitsChanged(m_units->currentIndex());
    UpdateCommandsView();
    return 1;
}

// Leaves the scheduled commands alone, since the command slots have already changed them in the
// job.
int ZOT_PeriodicJobDlg::UpdateJob() {
    m_job->SetEnabled(m_enabled->GetCheck());
    // Without a selection the index is -1, which would become a huge unsigned number; qMax turns
    // it into 0, the sequential mode.
    m_job->SetStartMode(static_cast<uint32_t>(qMax(0, m_startMode->currentIndex())));
    m_job->SetTimeValue(static_cast<uint32_t>(m_period->value()));
    m_job->SetTimeUnits(m_units->currentIndex() < 0 ? 0 : m_units->currentData().toUInt());
    m_job->SetDayOfWeek(m_weekDay->currentIndex() < 0 ? 0 : m_weekDay->currentData().toUInt());
    char text[16];
    // Both parts are padded to two digits, and hour() counts from 0 to 23 whatever the display
    // format: 7:05 PM becomes "19:05".
    snprintf(text, sizeof(text), "%.2d:%.2d", m_time->time().hour(), m_time->time().minute());
    m_job->SetTimeOfDay(text);
    return 1;
}

// Enables the controls that matter for the unit: none for minutes and hours, the time for days,
// the time and the day for weeks. A disabled control keeps its value, and UpdateJob still writes
// it. The unit comes from the combo box rather than from the argument, so direct calls and signals
// act alike.
void ZOT_PeriodicJobDlg::TimeUnitsChanged(int index) {
    (void)index;
    if (m_units->currentIndex() < 0) return;
    switch (m_units->currentData().toUInt()) {
    case ZOT_JOB_UNITS_MINUTES:
    case ZOT_JOB_UNITS_HOURS:
        m_time->setEnabled(false);
        m_weekDay->setEnabled(false);
        break;
    case ZOT_JOB_UNITS_DAYS:
        m_time->setEnabled(true);
        m_weekDay->setEnabled(false);
        break;
    case ZOT_JOB_UNITS_WEEKS:
        m_time->setEnabled(true);
        m_weekDay->setEnabled(true);
        break;
    default:
        break;
    }
}

// Rebuilds the rows from the job's list, which drops the selection. A command that the
// configuration no longer has still gets a row, so that the user can see it and replace or delete
// it.
void ZOT_PeriodicJobDlg::UpdateCommandsView() {
    m_commands->clear();
    const QIcon known(":/images/trovsr_16px.png");
    const QIcon unknown(":/images/errors_16px.png");
    for (auto* item = m_job->GetScheduledCommands()->GetHead(); item; item = item->GetNext()) {
        const uint32_t id = item->GetData();
        ZOT_SearchCommand* command = nullptr;
        auto* row = new QTreeWidgetItem(m_commands);
        // Without a user configuration no name can be looked up, and each command is shown as
        // invalid.
        if (m_userConfig && m_userConfig->GetCommandList()->GetCommand(id, &command)) {
            row->setIcon(0, known);
            row->setText(1, QString::fromUtf8(command->GetName()));
        } else {
            row->setIcon(0, unknown);
            row->setText(1, QString("Invalid Command ID (%1) - Command Does Not Exist").arg(id));
        }
        // EditCommand and DeleteCommand find their target by this id and not by the text of the
        // row.
        row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(id));
    }
}

void ZOT_PeriodicJobDlg::ShowContextMenu(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QIcon(":/images/plus_16px.png"), "Add Command ...", this, &ZOT_PeriodicJobDlg::AddCommand);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/options_16px.png"), "Edit Command ...", this,
                   &ZOT_PeriodicJobDlg::EditCommand);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/close_16px.png"), "Delete Command", this,
                   &ZOT_PeriodicJobDlg::DeleteCommand);
    menu.addAction("Delete All Commands", this, &ZOT_PeriodicJobDlg::DeleteAllCommands);
    // exec returns once the menu has closed, so the menu can live on the stack; the chosen slot
    // runs before that.
    menu.exec(event->globalPos());
}

void ZOT_PeriodicJobDlg::CommandClicked(QTreeWidgetItem* item, int column) {
    (void)item;
    (void)column;
    EditCommand();
}

// A cancelled picker, or one that cannot be filled, leaves the job as it was. When the job refuses
// the id, the refusal is logged and the view is not rebuilt.
void ZOT_PeriodicJobDlg::AddCommand() {
    ZOT_CommandSelectDlg picker(this, m_userConfig);
    if (!picker.UpdateDialog() || picker.exec() != QDialog::Accepted) return;
    uint32_t id = 0;
    char name[260];
    if (!picker.GetData(&id, name, sizeof(name))) return;
    if (!m_job->AddCommand(id)) {
        ZOT_REPORT(5, "ZOT_PeriodicJobDlg::AddCommand: Cannot add command - %s", name);
        return;
    }
    UpdateCommandsView();
}

// Replaces the selected command with the one picked, by deleting the old id and adding the new
// one.
void ZOT_PeriodicJobDlg::EditCommand() {
    QTreeWidgetItem* row = m_commands->currentItem();
    // A row can stay current after its selection is cleared, so both are checked before anything
    // acts on it.
    if (!row || !row->isSelected()) return;
    const uint32_t oldId = static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong());
    ZOT_CommandSelectDlg picker(this, m_userConfig);
    picker.UpdateDialog();
    picker.SelectCommand(oldId);
    if (picker.exec() != QDialog::Accepted) return;
    uint32_t id = 0;
    char name[260];
    // Picking the same command again ends here, which spares a needless delete and add.
    if (!picker.GetData(&id, name, sizeof(name)) || id == oldId) return;
    m_job->DeleteCommand(oldId);
    if (!m_job->AddCommand(id)) ZOT_REPORT(5, "ZOT_JobDlg::EditCommand: Cannot add command - %s", name);
    UpdateCommandsView();
}

void ZOT_PeriodicJobDlg::DeleteCommand() {
    QTreeWidgetItem* row = m_commands->currentItem();
    if (!row || !row->isSelected()) return;
    m_job->DeleteCommand(static_cast<uint32_t>(row->data(0, Qt::UserRole).toULongLong()));
    UpdateCommandsView();
}

// Asks for no confirmation: the change stays in the edited job object until the save step stores
// it.
void ZOT_PeriodicJobDlg::DeleteAllCommands() {
    m_job->DeleteAllCommands();
    UpdateCommandsView();
}

// Refuses a job without commands before anything is written, and the editor stays open. Otherwise
// the controls go into the job first, because the save step stores the job object and not the
// controls.
void ZOT_PeriodicJobDlg::Accept() {
    if (m_job->GetScheduledCommands()->Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(this, "Add at least one command to execute.");
        return;
    }
    UpdateJob();
    std::string why;
    // Without a save step the job counts as stored, and the caller finds the result in its own job
    // object.
    ZOT_EndSaveStep(this, !m_saveStep || m_saveStep(m_job, &why), why);
}
