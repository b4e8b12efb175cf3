/*
 * Shows a borrowed rule list as a tree and edits that list directly. A tree row holds the raw
 * pointer of its rule, so the current row leads to the rule, and the rule to the list it sits in.
 * The buttons work from that row, run a modal dialog where input is needed, change the list and
 * then rebuild the tree through UpdateWidget, so that no row keeps pointing at a replaced or
 * deleted rule. Code that changes the list from outside must call UpdateWidget too.
 */
#include "libqeg/rules/ZOT_SearchRules.h"

#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// Indexed by the rule logic code, so the order must follow the codes. GetLogicCaption and the
// combo box of RunListDialog both read it.
constexpr const char* kLogicCaptions[ZOT_LOGIC_COUNT] = {
    "Match Any Rules", "Match All Rules", "Match One Only", "Exclude Any Rules", "Exclude All Rules"};

QString Describe(ZOT_SearchRule* rule) {
    // Zeroed first, so that the text is empty if BuildDescription writes nothing.
    char text[1024] = {};
    rule->BuildDescription(text, sizeof(text));
    return QString::fromUtf8(text);
}

} // namespace

const char* ZOT_SearchRules::GetLogicCaption(uint32_t logic) {
    return logic < ZOT_LOGIC_COUNT ? kLogicCaptions[logic] : "";
}

ZOT_SearchRules::ZOT_SearchRules(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                 ZOT_ConfigObj* options, ZOT_SearchRuleList* rules, const char* title,
                                 int flags)
    : QGroupBox(QString::fromUtf8(title ? title : ""), parent), m_config(config), m_userOptions(userOptions),
      m_options(options), m_rules(rules), m_tree(new QTreeWidget(this)) {
    setObjectName("searchRules");
    m_tree->setObjectName("rulesTree");
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(4);
    layout->addWidget(m_tree, 1);
    // Two by two, so that the buttons fit beside a tree of three lines.
    auto* buttons = new QGridLayout;
    buttons->setSpacing(2);
    QToolButton* add = ZOT_MakeDialogButton(this, "addRule", "Add...", 0, nullptr, 22);
    QToolButton* addList = ZOT_MakeDialogButton(this, "addList", "Add List...", 0, nullptr, 22);
    QToolButton* edit = ZOT_MakeDialogButton(this, "editRule", "Edit...", 0, nullptr, 22);
    QToolButton* remove = ZOT_MakeDialogButton(this, "deleteRule", "Delete", 0, nullptr, 22);
    int position = 0;
    // The grid fills column by column: position % 2 is the row and position / 2 the column. Add
    // lands at (0,0), Edit at (1,0), Add List at (0,1) and Delete at (1,1).
    for (QToolButton* button : {add, edit, addList, remove}) {
        button->setMinimumWidth(70);
        buttons->addWidget(button, position % 2, position / 2);
        ++position;
    }
    addList->setVisible(flags & 1);
    // Row 2 holds no button; it takes the spare height and keeps the others together at the top.
    buttons->setRowStretch(2, 1);
    layout->addLayout(buttons);
    connect(add, &QToolButton::clicked, this, &ZOT_SearchRules::AddRule);
    connect(addList, &QToolButton::clicked, this, &ZOT_SearchRules::AddList);
    connect(edit, &QToolButton::clicked, this, &ZOT_SearchRules::EditRule);
    connect(remove, &QToolButton::clicked, this, &ZOT_SearchRules::DeleteRule);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &ZOT_SearchRules::EditRule);
}

// Adds a row for each rule of list, under parent or at the top level when parent is null. It calls
// itself for a nested list, with that list's row as the parent, so the tree takes the shape of the
// rules.
void ZOT_SearchRules::AddItems(QTreeWidgetItem* parent, ZOT_SearchRuleList* list) {
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchRule* rule = item->GetData();
        if (!rule) continue;
        auto* row = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        row->setText(0, Describe(rule));
        // Stored as the address of the ZOT_SearchRule base. GetCurrentRule casts back to that same
        // type and Select compares with it, so a list must not be stored through its derived
        // pointer.
        row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(rule)));
        if (auto* nested = dynamic_cast<ZOT_SearchRuleList*>(rule)) AddItems(row, nested);
    }
}

int ZOT_SearchRules::UpdateWidget() {
    // This deletes the rows and the current item with them; a caller that wants a rule to stay
    // selected calls Select after the rebuild.
    m_tree->clear();
    if (!m_rules) return 0;
    AddItems(nullptr, m_rules);
    m_tree->expandAll();
    return 1;
}

// Finds the row by the rule's address, not its content, and walks nested rows as well. When no row
// holds the rule, the current item stays as it is.
void ZOT_SearchRules::Select(const ZOT_SearchRule* rule) {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).value<void*>() == rule) {
            m_tree->setCurrentItem(*it);
            return;
        }
}

ZOT_SearchRule* ZOT_SearchRules::GetCurrentRule() const {
    QTreeWidgetItem* item = m_tree->currentItem();
    return item ? static_cast<ZOT_SearchRule*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

ZOT_SearchRuleList* ZOT_SearchRules::GetTargetList() const {
    ZOT_SearchRule* rule = GetCurrentRule();
    if (!rule) return m_rules;
    if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) return list;
    // A rule that names no parent is taken to sit in the top list.
    return rule->GetParent() ? rule->GetParent() : m_rules;
}

ZOT_SearchRule* ZOT_SearchRules::RunRuleDialog(const ZOT_SearchRule* rule) {
    QDialog dialog(this);
    dialog.setWindowTitle(rule ? "Edit Search Rule" : "Add Search Rule");
    dialog.setObjectName("ruleDialog");
    auto* layout = new QVBoxLayout(&dialog);
    auto* control = new ZOT_SearchRuleControl(&dialog, m_config, m_userOptions, m_options);
    // A rule the control cannot take ends the edit before a dialog appears; the caller gets the
    // same null as for a cancel.
    if (rule && !control->SetRule(rule)) return nullptr;
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(control);
    layout->addWidget(box);
    dialog.resize(560, dialog.sizeHint().height());
    // The dialog stays open until the rule is valid or the user cancels.
    connect(box, &QDialogButtonBox::accepted, &dialog, [&] {
        if (control->Validate(&dialog, 1)) dialog.accept();
    });
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Return inside the rule line counts as OK and passes the same check. Capturing the locals by
    // reference works because exec returns before they go out of scope.
    connect(control, &ZOT_SearchRuleControl::ReturnPressed, &dialog, [&] {
        if (control->Validate(&dialog, 1)) dialog.accept();
    });
    if (dialog.exec() != QDialog::Accepted) return nullptr;
    // The control dies with the dialog at the end of this method, so the caller gets a clone made
    // while both still exist.
    ZOT_SearchRule* composed = control->GetRule();
    return composed ? composed->Clone() : nullptr;
}

int ZOT_SearchRules::RunListDialog(ZOT_SearchRuleList* list) {
    QDialog dialog(this);
    dialog.setWindowTitle("Nested Rules");
    dialog.setObjectName("listDialog");
    auto* layout = new QVBoxLayout(&dialog);
    auto* logic = new QComboBox(&dialog);
    logic->setObjectName("ruleLogic");
    for (uint32_t i = 0; i < ZOT_LOGIC_COUNT; ++i)
        logic->addItem(kLogicCaptions[i], i);
    // A logic code outside the table shows as entry 0, and OK then writes 0 in its place.
    logic->setCurrentIndex(
        static_cast<int>(list->GetRuleLogic() < ZOT_LOGIC_COUNT ? list->GetRuleLogic() : 0));
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(logic);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) return 0;
    // The list is touched only after OK, so a cancel has nothing to undo.
    list->SetRuleLogic(logic->currentData().toUInt());
    return 1;
}

void ZOT_SearchRules::AddRule() {
    ZOT_SearchRuleList* target = GetTargetList();
    if (!target) return;
    std::unique_ptr<ZOT_SearchRule> rule(RunRuleDialog(nullptr));
    if (!rule) return;
    // Kept apart because release() empties the smart pointer, while Select needs the address after
    // the rebuild.
    ZOT_SearchRule* added = rule.get();
    // Ownership moves to the target only when the insert succeeds; until release() the smart
    // pointer frees the rule on an early return.
    if (!target->InsertRule(rule.get(), 0xFFFFFFFF, 0xFFFFFFFF)) return;
    rule.release();
    UpdateWidget();
    Select(added);
}

void ZOT_SearchRules::AddList() {
    ZOT_SearchRuleList* target = GetTargetList();
    if (!target) return;
    auto list = std::make_unique<ZOT_SearchRuleList>(m_userOptions);
    // Set before the dialog runs, since the dialog opens on the logic the list has at that moment.
    list->SetRuleLogic(ZOT_LOGIC_AND);
    if (!RunListDialog(list.get())) return;
    ZOT_SearchRuleList* added = list.get();
    if (!target->InsertRule(list.get(), 0xFFFFFFFF, 0xFFFFFFFF)) return;
    list.release();
    UpdateWidget();
    // The new list becomes the current item, so GetTargetList answers it and the next Add puts its
    // rule inside.
    Select(added);
}

void ZOT_SearchRules::EditRule() {
    ZOT_SearchRule* rule = GetCurrentRule();
    if (!rule) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a rule");
        return;
    }
    // A nested list is changed in place and keeps its address, so it can be selected again whether
    // or not the dialog was cancelled.
    if (auto* list = dynamic_cast<ZOT_SearchRuleList*>(rule)) {
        if (RunListDialog(list)) UpdateWidget();
        Select(list);
        return;
    }
    ZOT_SearchRuleList* parent = rule->GetParent() ? rule->GetParent() : m_rules;
    std::unique_ptr<ZOT_SearchRule> edited(RunRuleDialog(rule));
    if (!edited) return;
    // The edited rule takes the old one's place and id.
    const uint32_t id = rule->GetRuleId();
    // Id and position are read while the rule is still in the list; once it is removed there is no
    // position to look up.
    const uint32_t position = parent->GetRuleList()->GetItemPos(id);
    // From here old owns the removed rule. It is freed on return when the edited rule goes in, and
    // handed back to the parent with the same position and id when that insert fails.
    std::unique_ptr<ZOT_SearchRule> old(parent->RemoveRule(id));
    if (!old) return;
    // Whatever name the dialog's clone carries is replaced by the old rule's name.
    edited->SetRuleName(old->GetRuleName());
    ZOT_SearchRule* placed = edited.get();
    if (parent->InsertRule(edited.get(), position, id)) {
        edited.release();
    } else {
        parent->InsertRule(old.release(), position, id);
        placed = nullptr;
    }
    // Rebuilt before old goes out of scope, because the row still holds the old rule's address.
    UpdateWidget();
    if (placed) Select(placed);
}

void ZOT_SearchRules::DeleteRule() {
    ZOT_SearchRule* rule = GetCurrentRule();
    if (!rule) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a rule");
        return;
    }
    ZOT_SearchRuleList* parent = rule->GetParent() ? rule->GetParent() : m_rules;
    parent->DeleteRule(rule->GetRuleId());
    // The row still points at the rule just deleted, so the tree is rebuilt at once.
    UpdateWidget();
}
