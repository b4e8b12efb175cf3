/*
 * Edits a search command in a tabbed dialog that works on a private copy. The constructor builds
 * the pages chosen by the caller's mask; a page left out keeps its widget pointers null, and the
 * later methods test these to skip it. The caller then runs FillDialog to load the copy into the
 * widgets, shows the dialog, and calls UpdateSearchCommand to write the result to a target. Action
 * edits go into the private copy at once, while the general, option, exclude and report settings
 * stay in their widgets until UpdateSearchCommand reads them.
 */
#include "libtrovg/editor/ZOT_SearchCommandDlg.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Field.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libqeg/rules/ZOT_InputsWidget.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <climits>

namespace {

// The position is the stored value: BuildOptions attaches the index to each entry and
// UpdateSearchCommand passes it to SetPerfMode. Reordering the words would change what existing
// commands show.
constexpr const char* kPerfModes[3] = {"Full Speed", "Medium", "Low"};
// Stored by position too, as the operator of an action, so the order must not change.
constexpr const char* kTriggerOperators[3] = {"Greater Than", "Less Than", "Equals"};

QSpinBox* NewSpin(QWidget* parent, const char* name, int min, int max) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    return spin;
}

QLineEdit* NewLine(QWidget* parent, const char* name) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    return line;
}

// Each entry carries its format code as item data. Reading and selecting go by that code, so the
// order of the vocabulary does not matter here.
QComboBox* FormatCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (uint32_t i = 0; i < QEL_REPORT_FORMATS.count; ++i)
        combo->addItem(QEL_REPORT_FORMATS.words[i].word, QEL_REPORT_FORMATS.words[i].code);
    return combo;
}

// Selects by item data, not by position. A value that no entry carries leaves the combo on its
// current entry.
void SelectData(QComboBox* combo, uint32_t value) {
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

// Caps a value for a spin box, which holds an int: 3000000000 becomes 2147483647. A plain cast
// would turn it negative, the box would clamp that to 0, and a large limit would read "No limit".
int ToInt(uint32_t value) {
    return value > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(value);
}

// The buffer starts zeroed, so the text is empty if the action writes nothing into it.
QString Describe(const ZOT_SearchAction* action) {
    char text[1024] = {};
    action->BuildDescription(text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace

// One wording for three places: the label under the action tree, the tooltip of a command row and
// the note in the action dialog.
const char* ZOT_SearchCommandDlg::GetCommandActionNote() {
    return "The command runs on the server, as the server's user. The server decides whether you may store "
           "it.";
}

// Builds the widgets but loads no settings into the pages made here; that is left to FillDialog.
// With a null command the private copy stays as the user options construct it.
ZOT_SearchCommandDlg::ZOT_SearchCommandDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                           ZOT_ConfigObj* options, const ZOT_SearchCommand* command,
                                           uint32_t pages)
    : QDialog(parent), m_config(config), m_userOptions(userOptions), m_options(options),
      m_command(userOptions), m_pages(pages) {
    setObjectName("ZOT_SearchCommandDlg");
    setModal(true);
    setWindowTitle("Search Command Options");
    setWindowIcon(QIcon(":/images/trovsr_16px.png"));
    // Comes before the pages are built, because the rules page is handed the rule set of this
    // copy.
    if (command) m_command.SetContent(command);

    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName("optionTabs");
    // The order of these tests is the order of the tabs, whatever the bit values: PAGE_RULES is
    // the highest bit yet comes second. PAGES_EDITOR (0x1F) gives the five other tabs and no
    // rules.
    if (pages & PAGE_GENERAL) m_tabs->addTab(BuildGeneral(), "General");
    if (pages & PAGE_RULES) {
        // The widget receives the copy's own rule set. UpdateSearchCommand later reads the rules
        // from the copy, not from the widget.
        m_rules = new ZOT_SearchRules(m_tabs, m_config, m_userOptions, m_options, m_command.GetSearchRules(),
                                      "Search Files Matching Criteria", 1);
        m_tabs->addTab(m_rules, "Rules");
    }
    if (pages & PAGE_OPTIONS) m_tabs->addTab(BuildOptions(), "Search Options");
    if (pages & PAGE_EXCLUDE) m_tabs->addTab(BuildExclude(), "Exclude Directories");
    if (pages & PAGE_ACTIONS) m_tabs->addTab(BuildActions(), "Actions");
    if (pages & PAGE_REPORTS) m_tabs->addTab(BuildReports(), "Reports");
    layout->addWidget(m_tabs, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->button(QDialogButtonBox::Ok)->setObjectName("okButton");
    box->button(QDialogButtonBox::Cancel)->setObjectName("cancelButton");
    layout->addWidget(box);
    // OK goes to the dialog's own Accept, which can refuse to close; Cancel closes at once.
    connect(box, &QDialogButtonBox::accepted, this, &ZOT_SearchCommandDlg::Accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(520, 380);
}

ZOT_SearchCommandDlg::~ZOT_SearchCommandDlg() = default;

// m_name stands for the whole page: FillDialog and UpdateSearchCommand test it alone and then use
// m_title as well, so both must be created together. m_perfMode plays the same part for the
// options page.
QWidget* ZOT_SearchCommandDlg::BuildGeneral() {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    m_name = NewLine(page, "commandName");
    m_name->setMaxLength(259);
    m_title = NewLine(page, "reportTitle");
    m_title->setMaxLength(259);
    form->addRow("Command name:", m_name);
    form->addRow("Report title:", m_title);
    return page;
}

QWidget* ZOT_SearchCommandDlg::BuildOptions() {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    m_perfMode = new QComboBox(page);
    m_perfMode->setObjectName("perfMode");
    for (uint32_t i = 0; i < 3; ++i)
        m_perfMode->addItem(kPerfModes[i], i);
    // Qt shows the special text in place of the minimum, so 0 reads "Automatic" here and "No
    // limit" in the two boxes below. A different minimum would move the words to another number.
    m_threads = NewSpin(page, "dirScanThreads", 0, 256);
    m_threads->setSpecialValueText("Automatic");
    m_maxResults = NewSpin(page, "maxSearchResults", 0, INT_MAX);
    m_maxResults->setSpecialValueText("No limit");
    m_maxDisplay = NewSpin(page, "maxDisplayResults", 0, INT_MAX);
    m_maxDisplay->setSpecialValueText("No limit");
    m_showUsers = new QCheckBox("Show user names", page);
    m_showUsers->setObjectName("showUserNames");
    m_showRule = new QCheckBox("Show the matching rule", page);
    m_showRule->setObjectName("showMatchingRule");
    m_showData = new QCheckBox("Show the matching data", page);
    m_showData->setObjectName("showMatchingData");
    form->addRow("Performance:", m_perfMode);
    form->addRow("Directory scan threads:", m_threads);
    form->addRow("Maximum search results:", m_maxResults);
    form->addRow("Maximum results shown:", m_maxDisplay);
    form->addRow(m_showUsers);
    form->addRow(m_showRule);
    form->addRow(m_showData);
    return page;
}

// The list widget itself holds the edited directories. The buttons do not touch the private
// command; UpdateSearchCommand collects the rows.
QWidget* ZOT_SearchCommandDlg::BuildExclude() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    m_excludePath = NewLine(page, "excludePath");
    m_excludePath->setPlaceholderText("Directory or regular expression");
    auto* add = new QPushButton("Add", page);
    add->setObjectName("addExclude");
    auto* browse = new QPushButton("Browse...", page);
    browse->setObjectName("browseExclude");
    auto* remove = new QPushButton("Remove", page);
    remove->setObjectName("removeExclude");
    row->addWidget(m_excludePath, 1);
    row->addWidget(add);
    row->addWidget(browse);
    row->addWidget(remove);
    m_exclude = new QListWidget(page);
    m_exclude->setObjectName("excludeList");
    layout->addLayout(row);
    layout->addWidget(m_exclude, 1);
    // The input box is emptied even when AddExcludeDir finds the path already listed.
    connect(add, &QPushButton::clicked, this, [this] {
        AddExcludeDir(m_excludePath->text().trimmed());
        m_excludePath->clear();
    });
    // The chosen directory goes straight to the list without passing through the input box. An
    // empty path is dropped by AddExcludeDir.
    connect(browse, &QPushButton::clicked, this, [this] {
        AddExcludeDir(
            ZOT_GuiPrompts::Get()->GetExistingDirectory(this, "Select Directory to Exclude", QString()));
    });
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a list of
    // its own, so the deletions do not disturb the loop over it.
    connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(m_exclude->selectedItems()); });
    return page;
}

// Refuses empty text and exact duplicates. The comparison is on the text as shown, so "/data" and
// "/data/" are two entries. Rows loaded by FillDialog do not pass through this check.
void ZOT_SearchCommandDlg::AddExcludeDir(const QString& path) {
    if (path.isEmpty() || !m_exclude->findItems(path, Qt::MatchExactly).isEmpty()) return;
    m_exclude->addItem(path);
}

QWidget* ZOT_SearchCommandDlg::BuildActions() {
    auto* page = new QWidget(m_tabs);
    auto* layout = new QHBoxLayout(page);
    m_actions = new QTreeWidget(page);
    m_actions->setObjectName("actionsTree");
    m_actions->setHeaderLabels({"Action", "Enabled"});
    m_actions->setRootIsDecorated(false);
    // Stretching of the last column is switched off so that the description takes the spare width
    // and "Enabled" keeps the width FillActions gives it.
    m_actions->header()->setStretchLastSection(false);
    m_actions->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_commandNote = new QLabel(GetCommandActionNote(), page);
    m_commandNote->setObjectName("commandNote");
    m_commandNote->setWordWrap(true);
    auto* left = new QVBoxLayout;
    left->addWidget(m_actions, 1);
    left->addWidget(m_commandNote);
    auto* buttons = new QVBoxLayout;
    auto* add = new QPushButton("Add...", page);
    add->setObjectName("addAction");
    auto* edit = new QPushButton("Edit...", page);
    edit->setObjectName("editAction");
    auto* remove = new QPushButton("Delete", page);
    remove->setObjectName("deleteAction");
    buttons->addWidget(add);
    buttons->addWidget(edit);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    // The new action lives in a local object, enabled from the start, and joins the list only when
    // its dialog is accepted.
    connect(add, &QPushButton::clicked, this, [this] {
        ZOT_SearchAction action;
        action.SetEnable(1);
        if (!RunActionDialog(&action)) return;
        ZOT_SearchActionList* list = m_command.GetActionList();
        // The new id is one above the highest in use, and 0 for an empty list. Counting entries
        // would not do: after a deletion the ids 0 and 2 may remain, and the count 2 is already
        // taken, while this loop gives 3.
        uint32_t id = 0;
        for (auto* item = list->GetHead(); item; item = item->GetNext())
            id = std::max(id, item->GetId() + 1);
        list->AddActionCopy(&action, id);
        FillActions();
    });
    // Shared by the Edit button and a double click. The row leads to its action through the id
    // that FillActions stored in column 0.
    auto editCurrent = [this] {
        QTreeWidgetItem* current = m_actions->currentItem();
        ZOT_SearchAction* action = nullptr;
        // The null test must come first, since the lookup reads the current row. A row whose id is
        // no longer in the list gets the same message as no row at all.
        if (!current ||
            !m_command.GetActionList()->GetAction(current->data(0, Qt::UserRole).toUInt(), &action)) {
            ZOT_GuiPrompts::Get()->Information(this, "Select an action");
            return;
        }
        // The dialog works on a copy, and the list entry is overwritten in place only after OK, so
        // it keeps its id.
        ZOT_SearchAction copy = *action;
        if (RunActionDialog(&copy)) *action = copy;
        // Runs after Cancel as well. It replaces the row items, so a row pointer such as current
        // must not be used past this call.
        FillActions();
    };
    connect(edit, &QPushButton::clicked, this, editCurrent);
    connect(m_actions, &QTreeWidget::itemDoubleClicked, this, editCurrent);
    // Deletes by id without asking. The change stays in the private copy until UpdateSearchCommand
    // carries it to a target.
    connect(remove, &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* current = m_actions->currentItem();
        if (!current) {
            ZOT_GuiPrompts::Get()->Information(this, "Select an action");
            return;
        }
        m_command.GetActionList()->DeleteAction(current->data(0, Qt::UserRole).toUInt());
        FillActions();
    });
    return page;
}

// Rebuilds the tree from the private action list. It must follow each change to that list, because
// the tree is only a view of it.
void ZOT_SearchCommandDlg::FillActions() {
    m_actions->clear();
    bool program = false;
    for (auto* item = m_command.GetActionList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchAction* action = item->GetData();
        // An entry without data gets no row, so row numbers and list positions can differ.
        if (!action) continue;
        auto* row = new QTreeWidgetItem(m_actions);
        row->setText(0, Describe(action));
        row->setText(1, action->GetEnable() ? "Yes" : "No");
        // The id ties the row to its list entry for Edit and Delete; the row number could not,
        // given the skipped entries.
        row->setData(0, Qt::UserRole, item->GetId());
        if (action->GetActionType() == ZOT_ACTION_COMMAND) {
            row->setToolTip(0, GetCommandActionNote());
            program = true;
        }
    }
    // One action that runs a program is enough to show the note, even if that action is disabled.
    m_commandNote->setVisible(program);
    m_actions->resizeColumnToContents(1);
}

// Fills a modal dialog from the action and writes back only after OK; on Cancel it returns 0 with
// the action untouched. Both adding and editing use it, so the caller's object supplies the
// starting values.
int ZOT_SearchCommandDlg::RunActionDialog(ZOT_SearchAction* action) {
    QDialog dialog(this);
    dialog.setObjectName("actionDialog");
    dialog.setWindowTitle("Post-Search Action");
    auto* form = new QFormLayout(&dialog);
    auto* type = new QComboBox(&dialog);
    type->setObjectName("actionType");
    // The type code is the position in ZOT_ACTION_TYPES, unlike the trigger modes below, which
    // bring codes of their own.
    for (uint32_t i = 0; i < ZOT_ACTION_TYPE_COUNT; ++i)
        type->addItem(ZOT_ACTION_TYPES[i].caption, i);
    SelectData(type, action->GetActionType());
    auto* value = NewLine(&dialog, "actionValue");
    value->setMaxLength(4095);
    value->setText(QString::fromUtf8(action->GetActionValue()));
    auto* mode = new QComboBox(&dialog);
    mode->setObjectName("triggerMode");
    for (uint32_t i = 0; i < QEL_TRIGGER_MODES.count; ++i)
        mode->addItem(QEL_TRIGGER_MODES.words[i].word, QEL_TRIGGER_MODES.words[i].code);
    SelectData(mode, action->GetTriggerMode());
    auto* op = new QComboBox(&dialog);
    op->setObjectName("triggerOperator");
    for (uint32_t i = 0; i < 3; ++i)
        op->addItem(kTriggerOperators[i], i);
    SelectData(op, action->GetActionOperator());
    QSpinBox* trigger = NewSpin(&dialog, "triggerValue", 0, INT_MAX);
    trigger->setValue(ToInt(action->GetActionTrigger()));
    auto* enable = new QCheckBox("Enabled", &dialog);
    enable->setObjectName("actionEnabled");
    enable->setChecked(action->GetEnable());
    auto* note = new QLabel(GetCommandActionNote(), &dialog);
    note->setObjectName("commandNote");
    note->setWordWrap(true);
    auto showNote = [type, note] { note->setVisible(type->currentData().toUInt() == ZOT_ACTION_COMMAND); };
    connect(type, &QComboBox::currentIndexChanged, &dialog, showNote);
    // Called once by hand: the type was selected before the signal was connected, so nothing else
    // would set the note's first state.
    showNote();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow("Action:", type);
    form->addRow("Value:", value);
    form->addRow(note);
    form->addRow("Measure:", mode);
    form->addRow("When it is:", op);
    form->addRow("Trigger value:", trigger);
    form->addRow(enable);
    form->addRow(box);
    // Captures by reference, which holds because exec below runs while these locals are alive. An
    // early return leaves the dialog open with the input kept.
    connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        const uint32_t kind = type->currentData().toUInt();
        // ZOT_ACTION_REPORT_SQL is the one type that may have an empty value; spaces alone count
        // as empty for the others.
        if (value->text().trimmed().isEmpty() && kind != ZOT_ACTION_REPORT_SQL) {
            ZOT_GuiPrompts::Get()->Information(&dialog, "Please, enter the value of the action.");
            return;
        }
        // Only a command line is checked for quotes; for other types the empty string means there
        // is no complaint. The trimmed text is checked because the trimmed text is what gets
        // stored.
        const std::string unpaired =
            kind == ZOT_ACTION_COMMAND ? ZOT_FindUnpairedQuote(value->text().trimmed().toStdString()) : "";
        if (!unpaired.empty()) {
            ZOT_GuiPrompts::Get()->Information(
                &dialog, QString::fromStdString("The command cannot run as written: " + unpaired + "."));
            return;
        }
        dialog.accept();
    });
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Blocks until the user closes the dialog. The widgets are still alive afterwards, so their
    // values can be read below.
    if (dialog.exec() != QDialog::Accepted) return 0;
    action->SetActionType(type->currentData().toUInt());
    action->SetActionValue(value->text().trimmed().toUtf8().constData());
    action->SetTriggerMode(mode->currentData().toUInt());
    action->SetActionOperator(op->currentData().toUInt());
    // The box starts at 0, so the cast does not meet a negative number.
    action->SetActionTrigger(static_cast<uint32_t>(trigger->value()));
    action->SetEnable(enable->isChecked() ? 1 : 0);
    return 1;
}

// Saving and e-mailing share this page, and m_saveReport stands for all of it: FillDialog and
// UpdateSearchCommand test that pointer and then use the e-mail widgets too.
QWidget* ZOT_SearchCommandDlg::BuildReports() {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    m_saveReport = new QCheckBox("Save a report after each search", page);
    m_saveReport->setObjectName("saveReport");
    m_saveFormat = FormatCombo(page, "saveReportFormat");
    auto* fileRow = new QHBoxLayout;
    m_saveFile = NewLine(page, "saveReportFile");
    m_saveFile->setMaxLength(4095);
    auto* browse = new QPushButton("Browse...", page);
    browse->setObjectName("browseReportFile");
    fileRow->addWidget(m_saveFile, 1);
    fileRow->addWidget(browse);
    m_sendReport = new QCheckBox("E-mail a report after each search", page);
    m_sendReport->setObjectName("sendReport");
    m_sendFormat = FormatCombo(page, "sendReportFormat");
    m_sendAddress = NewLine(page, "sendReportAddress");
    m_sendAddress->setMaxLength(259);
    form->addRow(m_saveReport);
    form->addRow("Format:", m_saveFormat);
    form->addRow("File:", fileRow);
    form->addRow(m_sendReport);
    form->addRow("Format:", m_sendFormat);
    form->addRow("Recipients:", m_sendAddress);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path =
            ZOT_GuiPrompts::Get()->GetSaveFileName(this, "Save Report As", QString(), QString());
        // An empty answer keeps the file name already entered.
        if (!path.isEmpty()) m_saveFile->setText(path);
    });
    return page;
}

// Loads the private copy into the pages that exist. Calling it again discards edits still held in
// the widgets, but not action changes, which are already in the copy.
int ZOT_SearchCommandDlg::FillDialog() {
    if (m_name) {
        m_name->setText(QString::fromUtf8(m_command.GetName()));
        m_title->setText(QString::fromUtf8(m_command.GetReportTitle()));
    }
    if (m_perfMode) {
        SelectData(m_perfMode, m_command.GetPerfMode());
        m_threads->setValue(ToInt(m_command.GetDirScanThreads()));
        m_maxResults->setValue(ToInt(m_command.GetMaxSearchResult()));
        m_maxDisplay->setValue(ToInt(m_command.GetMaxDisplayResult()));
        m_showUsers->setChecked(m_command.GetShowUserNames() != 0);
        m_showRule->setChecked(m_command.GetShowMatchingRule() != 0);
        m_showData->setChecked(m_command.GetShowMatchingData() != 0);
    }
    if (m_exclude) {
        // Without this, a second call would list the directories twice.
        m_exclude->clear();
        // Fields without a value are passed over. Rows made by AddPathRow are read back with
        // RowPath in UpdateSearchCommand, so the two calls belong together.
        for (ZOT_Field* field = m_command.GetExcludeDirs()->GetHead(); field; field = field->GetNext())
            if (field->GetValue()) ZOT_InputsWidget::AddPathRow(m_exclude, field->GetValue());
    }
    if (m_actions) FillActions();
    if (m_saveReport) {
        m_saveReport->setChecked(m_command.GetSaveReport() != 0);
        SelectData(m_saveFormat, m_command.GetSaveReportFormat());
        m_saveFile->setText(QString::fromUtf8(m_command.GetSaveReportFile()));
        // Taken from the box, not from the command: QLineEdit cuts text at its maximum length, and
        // the later comparisons must see a difference only when the user made one.
        m_saveFileShown = m_saveFile->text();
        m_sendReport->setChecked(m_command.GetSendReport() != 0);
        SelectData(m_sendFormat, m_command.GetSendReportFormat());
        m_sendAddress->setText(QString::fromUtf8(m_command.GetSendReportAddress()));
    }
    if (m_rules) m_rules->UpdateWidget();
    return 1;
}

// Checks the report page and closes only if all is in order. The first problem brings that page to
// the front, shows one message and leaves the dialog open. No target is written here.
void ZOT_SearchCommandDlg::Accept() {
    if (m_saveReport && m_saveReport->isChecked() && m_saveFile->text().trimmed().isEmpty()) {
        // The check box was created with the page as its parent, so its parent widget is the tab
        // to show.
        m_tabs->setCurrentWidget(m_saveReport->parentWidget());
        ZOT_GuiPrompts::Get()->Information(this, "Please, enter the report file.");
        return;
    }
    // Changed, a name that still holds the stand-in for bytes the box could not show would be another file.
    if (m_saveReport && m_saveFile->text() != m_saveFileShown && m_saveFile->text().contains(QChar(0xFFFD))) {
        m_tabs->setCurrentWidget(m_saveReport->parentWidget());
        ZOT_GuiPrompts::Get()->Information(
            this, "The report file " + m_saveFile->text() +
                      " holds \uFFFD, which stands for bytes of a name this box cannot show. Keep the name "
                      "exactly as shown, or type it anew.");
        return;
    }
    // Recipients are required only while sending is switched on; with the box unchecked an empty
    // address passes.
    if (m_sendReport && m_sendReport->isChecked() && m_sendAddress->text().trimmed().isEmpty()) {
        m_tabs->setCurrentWidget(m_sendReport->parentWidget());
        ZOT_GuiPrompts::Get()->Information(this, "Please, enter the e-mail recipients.");
        return;
    }
    accept();
}

// Writes page by page and returns 0 for a null target or at the first copy that fails. The pages
// before that point have then already been written to the target.
int ZOT_SearchCommandDlg::UpdateSearchCommand(ZOT_SearchCommand* target) {
    if (!target) return 0;
    if (m_name) {
        target->SetName(m_name->text().toUtf8().constData());
        target->SetReportTitle(m_title->text().toUtf8().constData());
    }
    if (m_perfMode) {
        target->SetPerfMode(m_perfMode->currentData().toUInt());
        target->SetDirScanThreads(static_cast<uint32_t>(m_threads->value()));
        target->SetMaxSearchResult(static_cast<uint32_t>(m_maxResults->value()));
        target->SetMaxDisplayResult(static_cast<uint32_t>(m_maxDisplay->value()));
        // Clears just the three flags that have check boxes and keeps the target's other search
        // flags. With only the rule box checked, the user and data flags end up off and the rule
        // flag on.
        uint32_t flags =
            target->GetSearchFlags() &
            ~(ZOT_SEARCH_SHOW_USER_NAMES | ZOT_SEARCH_SHOW_MATCHING_RULE | ZOT_SEARCH_SHOW_MATCHING_DATA);
        if (m_showUsers->isChecked()) flags |= ZOT_SEARCH_SHOW_USER_NAMES;
        if (m_showRule->isChecked()) flags |= ZOT_SEARCH_SHOW_MATCHING_RULE;
        if (m_showData->isChecked()) flags |= ZOT_SEARCH_SHOW_MATCHING_DATA;
        target->SetSearchFlags(flags);
    }
    if (m_exclude) {
        // The widget holds the complete list, so the target's old entries go first; an empty
        // widget leaves the target with no excluded directories.
        target->GetExcludeDirs()->Clear();
        for (int i = 0; i < m_exclude->count(); ++i)
            if (!target->AddExcludeDir(ZOT_InputsWidget::RowPath(m_exclude->item(i)).constData())) return 0;
    }
    // Copied whole from the private command, where the action buttons made their changes; the tree
    // holds only descriptions and ids.
    if (m_actions && !target->GetActionList()->SetContent(m_command.GetActionList())) return 0;
    if (m_saveReport) {
        target->SetSaveReport(m_saveReport->isChecked() ? 1 : 0);
        target->SetSaveReportFormat(m_saveFormat->currentData().toUInt());
        // Left as shown, the file keeps its bytes (a name that is not UTF-8 shows with U+FFFD).
        target->SetSaveReportFile(m_saveFile->text() == m_saveFileShown
                                      ? m_command.GetSaveReportFile()
                                      : m_saveFile->text().toUtf8().constData());
        target->SetSendReport(m_sendReport->isChecked() ? 1 : 0);
        target->SetSendReportFormat(m_sendFormat->currentData().toUInt());
        target->SetSendReportAddress(m_sendAddress->text().toUtf8().constData());
    }
    // Without the rules page the target's own rules stay as they are, which matters to a caller
    // that edits them elsewhere.
    if (m_rules && !target->GetSearchRules()->SetContent(m_command.GetSearchRules())) return 0;
    return 1;
}
