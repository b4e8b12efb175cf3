/*
 * Edits a set of named rule lists on a private copy, m_set. FillDialog copies the caller's set in,
 * the user works on the copy, and UpdateSet writes it out after the dialog. The names on the left
 * choose a list, and ShowCurrent makes a new ZOT_SearchRules over it that points straight into
 * m_set. DeleteList and the destructor therefore delete that editor before the rules it points to.
 */
#include "libqeg/rules/ZOT_SearchRulesSetDlg.h"

#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/rules/ZOT_SearchRules.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ZOT_SearchRulesSetDlg::ZOT_SearchRulesSetDlg(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                             ZOT_ConfigObj* options, const char* title,
                                             const char* itemCaption)
    : QDialog(parent), m_config(config), m_userOptions(userOptions), m_options(options),
      m_caption(QString::fromUtf8(itemCaption ? itemCaption : "")),
      m_set(std::make_unique<ZOT_SearchRuleSet>(userOptions)) {
    setWindowTitle(QString::fromUtf8(title ? title : ""));
    auto* main = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    main->addLayout(row, 1);
    auto* left = new QVBoxLayout();
    row->addLayout(left, 0);
    m_names = new QListWidget(this);
    m_names->setObjectName("ruleLists");
    m_names->setFixedWidth(200);
    left->addWidget(m_names, 1);
    auto* add = new QPushButton(QString("Add %1 ...").arg(m_caption), this);
    add->setObjectName("addList");
    auto* remove = new QPushButton(QString("Delete %1").arg(m_caption), this);
    remove->setObjectName("deleteList");
    left->addWidget(add);
    left->addWidget(remove);
    m_editorBox = new QVBoxLayout();
    row->addLayout(m_editorBox, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    main->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ZOT_SearchRulesSetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ZOT_SearchRulesSetDlg::reject);
    connect(add, &QPushButton::clicked, this, &ZOT_SearchRulesSetDlg::AskAddList);
    connect(remove, &QPushButton::clicked, this, &ZOT_SearchRulesSetDlg::DeleteList);
    // The slot drops the row number and reads the current item itself, so FillNames can call it
    // directly as well.
    connect(m_names, &QListWidget::currentRowChanged, this, &ZOT_SearchRulesSetDlg::ShowCurrent);
    resize(760, 420);
}

ZOT_SearchRulesSetDlg::~ZOT_SearchRulesSetDlg() {
    // The editor points into the set: it goes first.
    delete m_editor;
    m_editor = nullptr;
}

int ZOT_SearchRulesSetDlg::FillDialog(const ZOT_SearchRuleSet* set) {
    if (!set || !m_set->SetContent(set)) return 0;
    // No list can be added under an empty name, so this selects the first row.
    FillNames(QString());
    return 1;
}

int ZOT_SearchRulesSetDlg::UpdateSet(ZOT_SearchRuleSet* set) const {
    return set && set->SetContent(m_set.get()) ? 1 : 0;
}

// Rebuilds the names from the set and makes current the selected one. With three lists and current
// naming the third, row becomes 2; a name not found leaves row 0, and an empty set selects
// nothing.
void ZOT_SearchRulesSetDlg::FillNames(const QString& current) {
    // Blocked so that clear and setCurrentRow do not reach ShowCurrent halfway through; it is
    // called once at the end instead.
    const QSignalBlocker block(m_names);
    m_names->clear();
    int row = 0;
    for (uint32_t i = 0; i < m_set->Count(); ++i) {
        const QString name = QString::fromUtf8(m_set->GetItemNameByPos(i));
        m_names->addItem(name);
        if (name == current) row = static_cast<int>(i);
    }
    m_names->setCurrentRow(m_set->Count() ? row : -1);
    ShowCurrent();
}

void ZOT_SearchRulesSetDlg::ShowCurrent() {
    delete m_editor;
    // Cleared at once, because the return below may leave without a new editor and the next call
    // deletes m_editor again.
    m_editor = nullptr;
    QListWidgetItem* item = m_names->currentItem();
    ZOT_SearchRuleList* list = nullptr;
    // The row's text is the key into the set, so it must stay exactly the name the set knows.
    if (!item || !m_set->GetRuleList(item->text().toUtf8().constData(), &list) || !list) return;
    m_editor = new ZOT_SearchRules(this, m_config, m_userOptions, m_options, list,
                                   item->text().toUtf8().constData(), 1);
    m_editor->setObjectName("rules");
    m_editorBox->addWidget(m_editor);
}

int ZOT_SearchRulesSetDlg::AddList(const QString& name) {
    // Trimmed before the checks, so " Mail " is stored as "Mail" and refused if "Mail" is there.
    const QByteArray text = name.trimmed().toUtf8();
    if (text.isEmpty() || m_set->IsRuleListExists(text.constData())) return 0;
    ZOT_SearchRuleList empty(m_userOptions);
    if (!m_set->AddRuleList(text.constData(), &empty)) return 0;
    // Selects the new list by the trimmed name, which also opens the editor on it.
    FillNames(QString::fromUtf8(text));
    return 1;
}

void ZOT_SearchRulesSetDlg::AskAddList() {
    // Only a suggestion: with two lists and the caption "Custom Filter" it reads "Custom Filter
    // 3". AddList still checks what the user enters.
    const QString defaultName = QString("%1 %2").arg(m_caption).arg(m_set->Count() + 1);
    ZOT_EntryDlg entry(this, QString("Add %1").arg(m_caption).toUtf8().constData(), 0);
    entry.AddEntry(QString("%1 Name:").arg(m_caption).toUtf8().constData(), defaultName.toUtf8().constData(),
                   255);
    char name[260] = {};
    if (entry.exec() != QDialog::Accepted || !entry.GetData(0, name, sizeof(name))) return;
    if (!AddList(QString::fromUtf8(name)))
        ZOT_GuiPrompts::Get()->Critical(
            this, QString("Invalid or duplicate %1 name - %2.").arg(m_caption, QString::fromUtf8(name)));
}

void ZOT_SearchRulesSetDlg::DeleteList() {
    QListWidgetItem* item = m_names->currentItem();
    if (!item) return;
    delete m_editor;
    m_editor = nullptr;
    // The name is read from the item before FillNames clears the rows; afterwards the first
    // remaining list is selected.
    m_set->DeleteRuleList(item->text().toUtf8().constData());
    FillNames(QString());
}

// Stops at the first empty list and returns without the base call, which keeps the dialog open. A
// set without lists passes.
void ZOT_SearchRulesSetDlg::accept() {
    // An empty list would match nothing and cannot be classified by.
    for (uint32_t i = 0; i < m_set->Count(); ++i) {
        ZOT_SearchRuleList* list = nullptr;
        if (m_set->GetItemByPos(i, &list) && list && list->GetRuleCount() == 0) {
            ZOT_GuiPrompts::Get()->Critical(
                this, QString("%1 \"%2\" has no rules.")
                          .arg(m_caption, QString::fromUtf8(m_set->GetItemNameByPos(i))));
            // Moving to the row runs ShowCurrent through the signal, so the user lands on the list
            // that needs a rule.
            m_names->setCurrentRow(static_cast<int>(i));
            return;
        }
    }
    QDialog::accept();
}
