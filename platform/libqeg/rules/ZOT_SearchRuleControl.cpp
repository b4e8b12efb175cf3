/*
 * Edits one search rule in a row of widgets and keeps a private rule object, m_rule, behind them.
 * Choosing a type makes TypeChanged create a fresh rule, refill the operators and bring up the
 * stacked page for that kind of value; SetRule does the same for a clone of a given rule and then
 * has ShowValue spread its value over the editors. ComposeRule is the way back: GetRule, Validate
 * and AddRule all start with it, since edits reach m_rule only there. While m_filling is set, the
 * type and operator slots ignore the signals that refilling the boxes sends.
 */
#include "libqeg/rules/ZOT_SearchRuleControl.h"

#include "libkor/text/ZOT_FormText.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/classify/ZOT_ClsClass.h"
#include "libqel/classify/ZOT_ClsClassGroup.h"
#include "libqel/classify/ZOT_ClsModule.h"
#include "libqel/classify/ZOT_ClsModuleList.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleCategory.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libqel/rules/ZOT_RuleProgram.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>

#include <grp.h>
#include <pwd.h>

#include <cstring>
#include <functional>
#include <set>

namespace {

// Used both for what the date editors display and for the text ComposeRule hands to the rule.
// ShowValue takes the parts of a date as year, month, day, so a change of order here has to be
// matched there.
constexpr const char* kDateFormat = "yyyy/MM/dd";

// Common EXIF tags offered in the tag box; any other tag name may be typed.
constexpr const char* kExifTags[] = {"Make",         "Model",       "DateTimeOriginal", "DateTime",
                                     "Artist",       "Copyright",   "ISOSpeedRatings",  "FNumber",
                                     "ExposureTime", "FocalLength", "PixelXDimension",  "PixelYDimension",
                                     "Orientation",  "Software"};

// The index of the unit page's editors for a value kind (size 0, age 1, number 2).
int RangeSlot(ZOT_SearchRuleControl::ValueKind kind) {
    // Every kind other than size and age gives 2, so this is meant for the three range kinds only;
    // the callers reach it from their size, age and number cases.
    return kind == ZOT_SearchRuleControl::VALUE_SIZE ? 0 : kind == ZOT_SearchRuleControl::VALUE_AGE ? 1 : 2;
}

int IsRangeOperator(uint32_t op) {
    // These two operators take a pair of values: they bring up the second editor, and ComposeRule
    // then writes "first...second".
    return op == ZOT_OP_IN || op == ZOT_OP_NI;
}

QString FromUtf8(const std::string& text) {
    // The length is passed on, so a zero byte inside the text does not end it. Bytes that are not
    // UTF-8 would become replacement characters, which is why the text value goes through
    // ZOT_FormShown before it gets here.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Local account or group names for the completer of the owner and group rules.
QStringList AccountNames(bool groups) {
    // The set sorts the names and drops repeats, which occur when several account sources list the
    // same entry: "root", "bin", "root" gives "bin", "root".
    std::set<std::string> names;
    if (groups) {
        setgrent();
        // getgrent may reuse its storage on the next call, so the name is copied into the set at
        // once. The enumeration has one position for the whole process, hence the rewind before
        // the loop and the close after it; the user branch works the same way.
        while (const group* g = getgrent())
            names.insert(g->gr_name);
        endgrent();
    } else {
        setpwent();
        while (const passwd* p = getpwent())
            names.insert(p->pw_name);
        endpwent();
    }
    QStringList list;
    for (const std::string& name : names)
        list << QString::fromStdString(name);
    return list;
}

} // namespace

ZOT_SearchRuleControl::ZOT_SearchRuleControl(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                                             ZOT_ConfigObj* options)
    : QWidget(parent), m_config(config), m_userOptions(userOptions), m_options(options) {
    BuildWidgets();
    // Leaves the line with a rule from the start, so that the operator box and the value page are
    // filled before the owner calls anything.
    SetRuleType(ZOT_RULE_NAME);
}

// Defined here and not in the header because deleting m_rule needs the complete ZOT_SearchRule
// type, which the header only declares.
ZOT_SearchRuleControl::~ZOT_SearchRuleControl() = default;

// Decides which page a type gets, and with it how ShowValue and ComposeRule read and write the
// value. The A, C and M times share the age editors and the corresponding dates share the date
// editors; a type without a case is edited as plain text.
ZOT_SearchRuleControl::ValueKind ZOT_SearchRuleControl::GetValueKind(uint32_t ruleType) {
    switch (ruleType) {
    case ZOT_RULE_SIZE:
        return VALUE_SIZE;
    case ZOT_RULE_ATIME:
    case ZOT_RULE_CTIME:
    case ZOT_RULE_MTIME:
        return VALUE_AGE;
    case ZOT_RULE_ADATE:
    case ZOT_RULE_CDATE:
    case ZOT_RULE_MDATE:
        return VALUE_DATE;
    case ZOT_RULE_NAME_LENGTH:
        return VALUE_NUMBER;
    case ZOT_RULE_ATTR:
        return VALUE_ATTR;
    case ZOT_RULE_HASH:
        return VALUE_HASH;
    case ZOT_RULE_BINARY:
        return VALUE_BINARY;
    case ZOT_RULE_EXIF:
        return VALUE_EXIF;
    case ZOT_RULE_CATEGORY:
        return VALUE_CATEGORY;
    default:
        return VALUE_TEXT;
    }
}

int ZOT_SearchRuleControl::CanShowRule(const ZOT_SearchRule* rule) {
    // Tested before the cast, so null is answered with 0. ShowValue and ComposeRule cast m_rule to
    // ZOT_SearchRuleOp without a check, so the dynamic_cast below is what keeps other rule classes
    // passed to SetRule away from them.
    if (!rule || rule->GetRuleType() == ZOT_RULE_LIST) return 0;
    return dynamic_cast<const ZOT_SearchRuleOp*>(rule) != nullptr &&
           ZOT_SearchRuleFactory::FindRuleType(rule->GetRuleType()) != nullptr;
}

QLineEdit* ZOT_SearchRuleControl::NewLine(QWidget* parent, const char* name, int width) {
    auto* line = new QLineEdit(parent);
    line->setObjectName(name);
    if (width > 0) line->setMinimumWidth(width);
    // Signal to signal: Enter in any field made here comes out as the control's own ReturnPressed,
    // so the owner need not know the single editors. A width of 0 leaves the size to the layout.
    connect(line, &QLineEdit::returnPressed, this, &ZOT_SearchRuleControl::ReturnPressed);
    return line;
}

QComboBox* ZOT_SearchRuleControl::NewCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    return combo;
}

// The order matters. The pages are children of m_pages, so that comes before BuildPage, and the
// type and operator signals are connected last, so that adding items cannot run slots that use
// widgets not yet made.
void ZOT_SearchRuleControl::BuildWidgets() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    m_type = NewCombo(this, "ruleType");
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    for (uint32_t i = 0; i < count; ++i) {
        const tagZOT_SEARCH_RULE_FACTORY& entry = catalog[i];
        // Lists have their own editor; aliases and reserved types are shown only for rules that hold them.
        if (entry.ruleType == ZOT_RULE_LIST || entry.baseType != entry.ruleType ||
            (entry.flags & ZOT_RULE_TYPE_RESERVED))
            continue;
        // The type number travels as item data. Entries are skipped above, so a position in the
        // box is not a position in the catalog.
        m_type->addItem(QString::fromUtf8(entry.caption), entry.ruleType);
    }
    m_type->setMaxVisibleItems(count);
    m_operator = NewCombo(this, "ruleOperator");
    // One width per combo for every line keeps the value editors of stacked lines in one column: the
    // given widths at the least, wider when the font needs it for the longest type or operator.
    m_type->setMinimumWidth(132);
    m_type->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    int operatorText = 0;
    const QFontMetrics metrics(m_operator->font());
    // Measures every operator, not just those of the current type, so the box keeps its width when
    // the type changes. The style then adds frame and arrow: a longest text of 110 pixels with 30
    // more for these gives 140, which wins over the minimum of 128.
    for (uint32_t op = 0; op < ZOT_OP_COUNT; ++op)
        operatorText = std::max(operatorText, metrics.horizontalAdvance(ZOT_SearchRule::GetOpDescriptor(op)));
    QStyleOptionComboBox frame;
    frame.initFrom(m_operator);
    const int operatorWidth =
        m_operator->style()
            ->sizeFromContents(QStyle::CT_ComboBox, &frame, QSize(operatorText, metrics.height()), m_operator)
            .width();
    m_operator->setMinimumWidth(std::max(128, operatorWidth));
    // Polishing applies the style's final font first; the size hint taken next depends on that
    // font and on the items added above.
    m_type->ensurePolished();
    m_type->setMinimumWidth(std::max(132, m_type->minimumSizeHint().width()));
    m_operator->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pages = new QStackedWidget(this);
    for (int kind = 0; kind < VALUE_KIND_COUNT; ++kind) {
        m_page[kind] = BuildPage(static_cast<ValueKind>(kind));
        m_pages->addWidget(m_page[kind]);
    }
    layout->addWidget(m_type);
    layout->addWidget(m_operator);
    layout->addWidget(m_pages, 1);

    connect(m_type, &QComboBox::currentIndexChanged, this, &ZOT_SearchRuleControl::TypeChanged);
    connect(m_operator, &QComboBox::currentIndexChanged, this, &ZOT_SearchRuleControl::OperatorChanged);
}

// Makes the editors for one kind of value and stores them in the members that ShowValue,
// ComposeRule and UpdateValueVisibility use later. It runs once per kind, so switching types swaps
// pages and creates no widgets.
QWidget* ZOT_SearchRuleControl::BuildPage(ValueKind kind) {
    auto* page = new QWidget(m_pages);
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    switch (kind) {
    case VALUE_TEXT:
        m_text = NewLine(page, "ruleValue", 0);
        layout->addWidget(m_text);
        break;
    case VALUE_SIZE:
    case VALUE_AGE:
    case VALUE_NUMBER: {
        const int slot = RangeSlot(kind);
        // Rows follow RangeSlot: size, age, number. The length row has no unit name because no
        // unit box is made for it.
        static constexpr const char* kNames[3][3] = {{"sizeValue", "sizeSecond", "sizeUnit"},
                                                     {"ageValue", "ageSecond", "ageUnit"},
                                                     {"lengthValue", "lengthSecond", ""}};
        m_first[slot] = NewLine(page, kNames[slot][0], 0);
        m_second[slot] = NewLine(page, kNames[slot][1], 0);
        layout->addWidget(m_first[slot], 1);
        layout->addWidget(m_second[slot], 1);
        if (kind != VALUE_NUMBER) {
            QComboBox* unit = NewCombo(page, kNames[slot][2]);
            const tagQEL_VOCABULARY& words = kind == VALUE_SIZE ? QEL_SIZE_UNITS : QEL_TIME_UNITS;
            for (uint32_t i = 0; i < words.count; ++i)
                unit->addItem(words.words[i].word, words.words[i].code);
            m_unit[slot] = unit;
            layout->addWidget(unit);
        }
        break;
    }
    case VALUE_DATE:
        // Goes through the addresses of the two members, so one loop body creates both editors and
        // can still tell by the address which name to give.
        for (QDateEdit** edit : {&m_date, &m_secondDate}) {
            *edit = new QDateEdit(QDate::currentDate(), page);
            (*edit)->setObjectName(edit == &m_date ? "ruleDate" : "ruleSecondDate");
            (*edit)->setCalendarPopup(true);
            (*edit)->setDisplayFormat(kDateFormat);
            layout->addWidget(*edit, 1);
        }
        break;
    case VALUE_ATTR: {
        m_attributes = NewLine(page, "ruleAttributes", 0);
        m_attributes->setPlaceholderText("Read-Only Hidden");
        auto* choose = new QToolButton(page);
        choose->setObjectName("ruleAttributesMenu");
        choose->setText("...");
        choose->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(choose);
        for (uint32_t i = 0; i < QEL_FILE_ATTRIBUTES.count; ++i) {
            QAction* action = menu->addAction(QEL_FILE_ATTRIBUTES.words[i].word);
            action->setCheckable(true);
        }
        // The menu shows the words of the line and writes the chosen ones back in vocabulary order.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            // Words are compared exactly, so a word typed in other letter case shows as unchecked.
            // Words outside the vocabulary have no menu entry and are therefore left out when a
            // choice rewrites the line.
            const QStringList words = m_attributes->text().split(' ', Qt::SkipEmptyParts);
            for (QAction* action : menu->actions())
                action->setChecked(words.contains(action->text()));
        });
        connect(menu, &QMenu::triggered, this, [this, menu] {
            QStringList words;
            for (QAction* action : menu->actions())
                if (action->isChecked()) words << action->text();
            m_attributes->setText(words.join(' '));
        });
        choose->setMenu(menu);
        layout->addWidget(m_attributes, 1);
        layout->addWidget(choose);
        break;
    }
    case VALUE_HASH:
        m_hashKind = NewCombo(page, "ruleHashKind");
        for (uint32_t i = 0; i < QEL_HASH_KINDS.count; ++i)
            m_hashKind->addItem(QEL_HASH_KINDS.words[i].word, QEL_HASH_KINDS.words[i].code);
        m_digest = NewLine(page, "ruleValue", 0);
        m_digest->setObjectName("ruleDigest");
        // The items were added before the signal below is connected, so the limit for the first
        // entry has to be set by hand.
        m_digest->setMaxLength(static_cast<int>(QEL_HASH_HEX_LENGTH[0]));
        connect(m_hashKind, &QComboBox::currentIndexChanged, this, [this](int index) {
            const uint32_t hashKind = m_hashKind->itemData(index).toUInt();
            // The limit follows the chosen hash. QLineEdit cuts text that is longer than a new
            // limit, so going to a shorter hash shortens a digest already typed. Codes from 3 up
            // leave the limit as it is.
            if (hashKind < 3) m_digest->setMaxLength(static_cast<int>(QEL_HASH_HEX_LENGTH[hashKind]));
        });
        layout->addWidget(m_hashKind);
        layout->addWidget(m_digest, 1);
        break;
    case VALUE_BINARY:
        m_pattern = NewLine(page, "rulePattern", 0);
        m_pattern->setPlaceholderText("4D 5A");
        m_position = NewLine(page, "rulePosition", 60);
        m_position->setPlaceholderText("Any");
        layout->addWidget(m_pattern, 1);
        layout->addWidget(m_position);
        break;
    case VALUE_EXIF:
        m_tag = NewCombo(page, "ruleTag");
        m_tag->setEditable(true);
        for (const char* tag : kExifTags)
            m_tag->addItem(tag);
        m_tag->setMinimumWidth(110);
        m_tagValue = NewLine(page, "ruleTagValue", 0);
        layout->addWidget(m_tag);
        layout->addWidget(m_tagValue, 1);
        break;
    case VALUE_CATEGORY:
        m_plugin = NewCombo(page, "rulePlugin");
        m_category = NewCombo(page, "ruleCategory");
        m_plugin->setMinimumWidth(96);
        // Keeps long category names from widening the whole line: the box asks for room for about
        // 8 characters and takes the rest from the layout's stretch.
        m_category->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_category->setMinimumContentsLength(8);
        layout->addWidget(m_plugin);
        layout->addWidget(m_category, 1);
        connect(m_plugin, &QComboBox::currentIndexChanged, this, &ZOT_SearchRuleControl::PluginChanged);
        break;
    case VALUE_KIND_COUNT:
        break;
    }
    return page;
}

uint32_t ZOT_SearchRuleControl::GetRuleType() const {
    return m_rule ? m_rule->GetRuleType() : ZOT_RULE_NAME;
}

// Makes the type current and sees to it that a rule of that type is created. Asking for the type
// already shown changes nothing, so the rule and its value stay.
int ZOT_SearchRuleControl::SetRuleType(uint32_t ruleType) {
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(ruleType);
    if (!entry || ruleType == ZOT_RULE_LIST) return 0;
    int index = m_type->findData(ruleType);
    if (index < 0) {
        // A type kept only for rules that hold it: offered while such a rule is shown.
        m_type->addItem(QString::fromUtf8(entry->caption), ruleType);
        index = m_type->count() - 1;
    }
    if (m_type->currentIndex() == index && m_rule && m_rule->GetRuleType() == ruleType) return 1;
    m_type->setCurrentIndex(index);
    // setCurrentIndex sends its signal only when the index changes. In the constructor the wanted
    // entry may already be current with no rule yet, so the slot is called directly when the
    // signal has not done the work.
    if (!m_rule || m_rule->GetRuleType() != ruleType) TypeChanged(index);
    return m_rule != nullptr;
}

// Replaces the private rule by a new one of the chosen type. The editors are not cleared, so a
// text typed for one text type is still there after switching to another, as they share m_text.
void ZOT_SearchRuleControl::TypeChanged(int index) {
    if (m_filling || index < 0) return;
    const uint32_t ruleType = m_type->itemData(index).toUInt();
    // The same type again keeps the rule and the value in it.
    if (m_rule && m_rule->GetRuleType() == ruleType) return;
    ZOT_SearchRuleFactory factory(m_userOptions, 1);
    ZOT_SearchRule* created = nullptr;
    // Nothing has been touched up to here, so a type the factory cannot create leaves the former
    // rule in place.
    if (!factory.CreateRule(ruleType, &created)) return;
    m_rule.reset(created);
    // Clearing and refilling the operator box sends index changes. The flag holds OperatorChanged
    // back until the page is right, and visibility is then updated once at the end.
    m_filling = true;
    FillOperators();
    if (GetValueKind(ruleType) == VALUE_CATEGORY) FillPlugins();
    if (GetValueKind(ruleType) == VALUE_TEXT) {
        // The account lists are read once per line, when first needed: a directory service may be slow.
        QCompleter* completer = nullptr;
        if (ruleType == ZOT_RULE_USER || ruleType == ZOT_RULE_GROUP) {
            const bool groups = ruleType == ZOT_RULE_GROUP;
            QCompleter*& cached = groups ? m_groupCompleter : m_userCompleter;
            // The control is the parent, not m_text: a line edit deletes a completer that is its
            // own child when another is set, and the cached one must survive a switch to another
            // type and back.
            if (!cached) cached = new QCompleter(AccountNames(groups), this);
            completer = cached;
        }
        // Null for the other text types, which takes the account names away from a field that no
        // longer holds an account.
        m_text->setCompleter(completer);
    }
    m_filling = false;
    m_pages->setCurrentWidget(m_page[GetValueKind(ruleType)]);
    UpdateValueVisibility();
}

// Needs m_rule to be set. Callers set m_filling around it, because the box sends index changes
// while it is refilled.
void ZOT_SearchRuleControl::FillOperators() {
    m_operator->clear();
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(m_rule->GetRuleType());
    for (uint32_t op = 0; op < ZOT_OP_COUNT; ++op)
        if (entry && (entry->operators & ZOT_OpBit(op)))
            m_operator->addItem(ZOT_SearchRule::GetOpDescriptor(op), op);
    // findData gives -1 when the rule's operator is not among those listed; the first entry is
    // selected then.
    m_operator->setCurrentIndex(std::max(0, m_operator->findData(m_rule->GetRuleOperator())));
}

// Lists the modules from the user's plug-in list and then those found in the search directories,
// leaving out nameless ones. The former choice is looked up by name afterwards, since its position
// may have changed.
void ZOT_SearchRuleControl::FillPlugins() {
    const QString current = m_plugin->currentText();
    m_plugin->clear();
    ZOT_ClsModuleList modules;
    if (m_userOptions) modules.SetContent(*m_userOptions->GetPluginList());
    for (const std::string& dir :
         ZOT_ClsPluginRegistry::GetSearchDirs(m_config ? m_config->GetPluginsDir() : ""))
        modules.AddModulesFromDir(dir.c_str());
    for (auto* item = modules.GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->GetModuleName()[0])
            m_plugin->addItem(QString::fromUtf8(item->GetData()->GetModuleName()));
    const int index = m_plugin->findText(current);
    if (index >= 0) m_plugin->setCurrentIndex(index);
    // Called directly so that the categories match the final choice whether or not the box sent a
    // signal. With no plug-ins the index is -1 and the category box ends up empty.
    PluginChanged(m_plugin->currentIndex());
}

// Rebuilds the category box for one plug-in. Each entry carries the pair {group, class} as its
// data; ComposeRule reads that pair and never the caption.
void ZOT_SearchRuleControl::PluginChanged(int index) {
    m_category->clear();
    if (index < 0) return;
    const QByteArray name = m_plugin->itemText(index).toUtf8();
    // Held until the end of the function, because the group and class lists walked below belong to
    // the module.
    std::shared_ptr<const ZOT_ClsModule> module =
        ZOT_ClsPluginRegistry::GetModule(name.constData(), m_config ? m_config->GetPluginsDir() : "");
    if (!module) return;
    // Groups first (a whole group is a category), then each class under its group.
    char full[1024];
    // A std::function, so that the lambda can call itself for subgroups. All levels share the
    // buffer "full": the name is copied into the item before the recursion overwrites it.
    std::function<void(const ZOT_List<ZOT_ClsClassGroup*>*)> addGroups =
        [&](const ZOT_List<ZOT_ClsClassGroup*>* groups) {
            for (auto* item = groups->GetHead(); item; item = item->GetNext()) {
                ZOT_ClsClassGroup* group = item->GetData();
                if (!group || !group->BuildFullName(full, sizeof(full), 0)) continue;
                // An empty second part marks the whole group. Group "G" gives {"G", ""}, and a
                // class "C" inside it gives {"G", "C"} further down.
                m_category->addItem(QString::fromUtf8(full), QStringList{QString::fromUtf8(full), QString()});
                addGroups(group->GetGroupList());
            }
        };
    addGroups(module->GetGroupList());
    for (auto* item = module->GetClassList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ClsClass* cls = item->GetData();
        if (!cls) continue;
        QString group;
        if (cls->GetGroup() && cls->GetGroup()->BuildFullName(full, sizeof(full), 0))
            group = QString::fromUtf8(full);
        const QString className = QString::fromUtf8(cls->GetClassName());
        // A class without a group appears under its bare name and has an empty first part in its
        // data.
        m_category->addItem(group.isEmpty() ? className : group + " / " + className,
                            QStringList{group, className});
    }
}

void ZOT_SearchRuleControl::OperatorChanged(int) {
    if (!m_filling) UpdateValueVisibility();
}

// Shows just the fields the operator uses: none for a valueless operator, one normally, two for a
// range. Hidden fields keep their text, so going back to the earlier operator brings the entry
// back.
void ZOT_SearchRuleControl::UpdateValueVisibility() {
    const uint32_t op = m_operator->currentData().toUInt();
    const ValueKind kind = GetValueKind(GetRuleType());
    const bool range = IsRangeOperator(op);
    const bool valueless = ZOT_SearchRuleOp::IsValuelessOperator(op);
    m_page[kind]->setVisible(true);
    switch (kind) {
    case VALUE_SIZE:
    case VALUE_AGE:
    case VALUE_NUMBER: {
        const int slot = RangeSlot(kind);
        m_first[slot]->setVisible(!valueless);
        m_second[slot]->setVisible(!valueless && range);
        if (m_unit[slot] && kind != VALUE_NUMBER) m_unit[slot]->setVisible(!valueless);
        break;
    }
    case VALUE_DATE:
        m_secondDate->setVisible(range);
        break;
    case VALUE_TEXT:
        m_text->setVisible(!valueless);
        break;
    default:
        break;
    }
}

// Order matters: the clone is made first, so a failed copy leaves the line untouched. SetRuleType
// then prepares the page and may install an empty rule, which the clone replaces before the
// operators and editors are filled from it.
int ZOT_SearchRuleControl::SetRule(const ZOT_SearchRule* rule) {
    if (!CanShowRule(rule)) return 0;
    std::unique_ptr<ZOT_SearchRule> copy(rule->Clone());
    if (!copy) return 0;
    if (!SetRuleType(rule->GetRuleType())) return 0;
    m_rule = std::move(copy);
    m_filling = true;
    // Needed even after SetRuleType, which may have returned early or selected the operator of the
    // empty rule and not that of the clone.
    FillOperators();
    m_filling = false;
    ShowValue();
    UpdateValueVisibility();
    return 1;
}

// Shows the private rule's value in the editors of its kind, read back from its text form.
void ZOT_SearchRuleControl::ShowValue() {
    auto* op = static_cast<ZOT_SearchRuleOp*>(m_rule.get());
    std::string text;
    op->BuildValueText(&text);
    const ValueKind kind = GetValueKind(m_rule->GetRuleType());
    m_shownValue.clear();
    switch (kind) {
    case VALUE_TEXT:
        // The original bytes are kept beside the displayed form, so that ComposeRule can return
        // them unchanged when the field has not been edited.
        m_shownValue = text;
        m_text->setText(FromUtf8(ZOT_FormShown(text)));
        break;
    case VALUE_SIZE:
    case VALUE_AGE:
    case VALUE_NUMBER: {
        const int slot = RangeSlot(kind);
        std::string word, first, second;
        int range = 0;
        if (kind == VALUE_NUMBER) {
            QEL_SplitRangeText(text.c_str(), &first, &second, &range);
        } else if (!QEL_SplitUnitText(text.c_str(), &word, &first, &second, &range)) {
            first.clear(); // a time window: no value
        }
        m_first[slot]->setText(FromUtf8(first));
        m_second[slot]->setText(FromUtf8(second));
        if (m_unit[slot] && !word.empty()) m_unit[slot]->setCurrentText(FromUtf8(word));
        break;
    }
    case VALUE_DATE: {
        std::string first, second;
        int range = 0;
        QEL_SplitRangeText(text.c_str(), &first, &second, &range);
        // Dates with an "any" part (day 0) show the first day they cover.
        auto toDate = [](const std::string& value) {
            // Accepts ':' as well as '/' between the parts. "2024:05:00" splits into 2024, 5 and
            // 0; the day is raised to 1 and the editor shows 2024/05/01. Text without three parts,
            // or an impossible date such as 2023/02/30, shows today.
            QString t = FromUtf8(value).replace(':', '/');
            QStringList parts = t.split('/');
            if (parts.size() != 3) return QDate::currentDate();
            const int y = parts[0].toInt(), m = std::max(1, parts[1].toInt()),
                      d = std::max(1, parts[2].toInt());
            QDate date(y, m, d);
            return date.isValid() ? date : QDate::currentDate();
        };
        m_date->setDate(toDate(first));
        // With a single date the hidden second editor gets the same day, so switching to a range
        // operator starts from a one-day range.
        m_secondDate->setDate(range ? toDate(second) : m_date->date());
        break;
    }
    case VALUE_ATTR:
        m_attributes->setText(FromUtf8(text));
        break;
    case VALUE_HASH: {
        std::string word, first, second;
        int range = 0;
        if (QEL_SplitUnitText(text.c_str(), &word, &first, &second, &range)) {
            // The kind goes first: its signal sets the length limit of the digest field, and a
            // long digest set under the limit of a shorter hash would be cut.
            m_hashKind->setCurrentText(FromUtf8(word));
            m_digest->setText(FromUtf8(first));
        }
        break;
    }
    case VALUE_BINARY: {
        auto* binary = static_cast<ZOT_SearchRuleBinary*>(m_rule.get());
        m_pattern->setText(QString::fromUtf8(binary->GetPattern()));
        // An empty field stands for any position, here and in ComposeRule, so offset 0 is shown as
        // "0" and stays distinct from it.
        m_position->setText(binary->GetPosition() == ZOT_SearchRuleBinary::ANY_POSITION
                                ? QString()
                                : QString::number(binary->GetPosition()));
        break;
    }
    case VALUE_EXIF: {
        auto* exif = static_cast<ZOT_SearchRuleExif*>(m_rule.get());
        m_tag->setCurrentText(QString::fromUtf8(exif->GetTagName()));
        m_tagValue->setText(QString::fromUtf8(exif->GetTagValue()));
        break;
    }
    case VALUE_CATEGORY: {
        auto* category = static_cast<ZOT_SearchRuleCategory*>(m_rule.get());
        const QString plugin = QString::fromUtf8(category->GetPluginName());
        // A plug-in that is not in the list is added by name, so that showing the rule and
        // composing it again does not change it to another plug-in.
        if (m_plugin->findText(plugin) < 0 && !plugin.isEmpty()) m_plugin->addItem(plugin);
        // Has to come before the category lookup: a change of plug-in runs PluginChanged, which
        // empties and refills the category box.
        m_plugin->setCurrentText(plugin);
        const QStringList key{QString::fromUtf8(category->GetGroupName()),
                              QString::fromUtf8(category->GetClassName())};
        int index = m_category->findData(key);
        // A category the plug-in does not list is added with its own key so that it survives
        // composing. A rule that names neither group nor class leaves the index at -1, with
        // nothing selected.
        if (index < 0 && !(key[0].isEmpty() && key[1].isEmpty())) {
            m_category->addItem(QString::fromUtf8(category->GetDisplayName()), key);
            index = m_category->count() - 1;
        }
        m_category->setCurrentIndex(index);
        break;
    }
    case VALUE_KIND_COUNT:
        break;
    }
}

// Writes the operator and the editors' value into the private rule through its text form.
int ZOT_SearchRuleControl::ComposeRule() {
    m_error.clear();
    if (!m_rule) {
        m_error = "Select a rule type";
        return 0;
    }
    const uint32_t op = m_operator->currentData().toUInt();
    auto* rule = static_cast<ZOT_SearchRuleOp*>(m_rule.get());
    // Written before the value is checked. A compose that fails further down has therefore already
    // changed the operator of m_rule, so the rule is to be used only after a result of 1.
    rule->SetRuleOperator(op);
    const bool range = IsRangeOperator(op);
    const ValueKind kind = GetValueKind(m_rule->GetRuleType());
    std::string text;
    switch (kind) {
    case VALUE_TEXT: {
        QString value = m_text->text();
        const QByteArray typed = value.toUtf8();
        // Left as shown, the value is the one it was shown for, whatever its bytes.
        text = ZOT_FormTakeBack(std::string_view(typed.constData(), size_t(typed.size())), m_shownValue);
        // Leaves before the path clean-up below, so a directory that was shown and not edited
        // keeps its exact spelling.
        if (text == m_shownValue) break;
        // A directory compared as a path is kept in its plain form: one '/' between names, none at
        // the end; a '\' is an ordinary name byte here.
        if (m_rule->GetRuleType() == ZOT_RULE_DIR && op != ZOT_OP_REGEX && op != ZOT_OP_WILDCARD) {
            // Loops because one pass over "///" still leaves "//". "/srv//data///" ends as
            // "/srv/data", and the root "/" is kept by the size test. Regular expressions and
            // wildcards are skipped, since slashes there are part of the pattern.
            while (value.contains("//"))
                value.replace("//", "/");
            while (value.size() > 1 && value.endsWith('/'))
                value.chop(1);
        }
        text = value.toUtf8().toStdString();
        break;
    }
    case VALUE_SIZE:
    case VALUE_AGE:
    case VALUE_NUMBER: {
        // The time windows carry no value: the operator alone is the rule.
        if (ZOT_SearchRuleOp::IsValuelessOperator(op)) return 1;
        const int slot = RangeSlot(kind);
        const std::string first = m_first[slot]->text().trimmed().toStdString();
        const std::string second = m_second[slot]->text().trimmed().toStdString();
        // Only missing input is caught here, to name the rule in the message. Whether the text is
        // a proper number is decided by SetValueText at the end, which supplies its own reason.
        if (first.empty() || (range && second.empty())) {
            m_error = std::string("Please, enter a number for the ") + m_rule->GetRuleTypeCaption() + " rule";
            return 0;
        }
        const std::string inner = range ? first + "..." + second : first;
        // Mirrors what ShowValue splits. Entries 10 and 20 with the unit word W give "W(10...20)",
        // or "W(10)" for a single value; a length rule has no unit and gives "10...20".
        text = kind == VALUE_NUMBER ? inner : m_unit[slot]->currentText().toStdString() + "(" + inner + ")";
        break;
    }
    case VALUE_DATE:
        text = m_date->date().toString(kDateFormat).toStdString();
        if (range) text += "..." + m_secondDate->date().toString(kDateFormat).toStdString();
        break;
    case VALUE_ATTR:
        text = m_attributes->text().toUtf8().toStdString();
        if (text.empty()) {
            m_error = "Please, choose one or more file attributes";
            return 0;
        }
        break;
    case VALUE_HASH:
        text = m_hashKind->currentText().toStdString() + "(" + m_digest->text().trimmed().toStdString() + ")";
        break;
    case VALUE_BINARY: {
        auto* binary = static_cast<ZOT_SearchRuleBinary*>(m_rule.get());
        const QString position = m_position->text().trimmed();
        uint64_t value = ZOT_SearchRuleBinary::ANY_POSITION;
        // Empty text keeps ANY_POSITION. A failed parse returns before SetPosition, so the rule
        // keeps its former position.
        if (!position.isEmpty() && !QEL_ParseDecimal(position.toStdString(), 0xFFFFFFFE, &value)) {
            m_error = "The pattern position must be a byte offset (empty for any position)";
            return 0;
        }
        binary->SetPosition(static_cast<uint32_t>(value));
        text = m_pattern->text().toStdString();
        break;
    }
    case VALUE_EXIF: {
        auto* exif = static_cast<ZOT_SearchRuleExif*>(m_rule.get());
        const QByteArray tag = m_tag->currentText().trimmed().toUtf8();
        if (!exif->SetTagName(tag.constData())) {
            m_error = "The tag name is too long";
            return 0;
        }
        text = m_tagValue->text().toUtf8().toStdString();
        break;
    }
    case VALUE_CATEGORY: {
        auto* category = static_cast<ZOT_SearchRuleCategory*>(m_rule.get());
        const QStringList key = m_category->currentData().toStringList();
        const QByteArray plugin = m_plugin->currentText().toUtf8();
        // value() gives an empty string when the list is too short, so a box with nothing selected
        // yields an empty group and class instead of an index out of range.
        const QByteArray group = key.value(0).toUtf8();
        const QByteArray cls = key.value(1).toUtf8();
        category->SetPluginName(plugin.constData());
        category->SetGroupName(group.constData());
        category->SetClassName(cls.constData());
        // The value text is the most specific name chosen: {"G", "C"} gives "C", and the whole
        // group {"G", ""} gives "G".
        text = (cls.isEmpty() ? group : cls).toStdString();
        break;
    }
    case VALUE_KIND_COUNT:
        break;
    }
    std::string why;
    // The common end of the cases that produce a text: the rule parses it itself, and its reason
    // for refusing becomes the error of the line.
    if (!rule->SetValueText(text.c_str(), &why)) {
        m_error = why;
        return 0;
    }
    return 1;
}

ZOT_SearchRule* ZOT_SearchRuleControl::GetRule() {
    // The pointer is to the private rule itself. It is gone once SetRule or a change of type
    // replaces that rule, so callers should not keep it.
    return ComposeRule() ? m_rule.get() : nullptr;
}

// Names the field a user would correct first: the value and not the tag for EXIF, the category and
// not the plug-in, the first field of a range.
QWidget* ZOT_SearchRuleControl::ValueFocusWidget() const {
    switch (GetValueKind(GetRuleType())) {
    case VALUE_TEXT:
        return m_text;
    case VALUE_SIZE:
    case VALUE_AGE:
    case VALUE_NUMBER:
        return m_first[RangeSlot(GetValueKind(GetRuleType()))];
    case VALUE_DATE:
        return m_date;
    case VALUE_ATTR:
        return m_attributes;
    case VALUE_HASH:
        return m_digest;
    case VALUE_BINARY:
        return m_pattern;
    case VALUE_EXIF:
        return m_tagValue;
    case VALUE_CATEGORY:
        return m_category;
    default:
        return m_type;
    }
}

// Three steps, each run only if the one before passed: compose from the widgets, the rule's own
// IsValid, then a trial compile. Each failing step leaves its reason in m_error, which is what the
// prompt shows.
int ZOT_SearchRuleControl::Validate(QWidget* parent, int interactive) {
    int ok = ComposeRule();
    if (ok) {
        // Zeroed so that a rule that refuses without writing a reason is noticed and gets the
        // general message.
        char message[1024] = {};
        ok = m_rule->IsValid(message, sizeof(message));
        if (!ok) m_error = message[0] ? message : "The rule cannot be used";
    }
    if (ok) {
        // Prepared as a search prepares it (patterns compiled in the engine's mode, plug-ins found), so
        // that what the line accepts the engine takes too. Nothing is matched here.
        std::string why;
        uint32_t error = 0;
        if (!ZOT_RuleProgram::Compile(m_rule.get(), m_userOptions, &why, &error)) {
            ok = 0;
            // One line holds one rule: the rule's id in front of the reason says nothing here.
            if (why.rfind("Rule ", 0) == 0 && why.find(": ") != std::string::npos)
                why.erase(0, why.find(": ") + 2);
            m_error = why.empty() ? "The rule cannot be used" : why;
        }
    }
    if (!ok && interactive) {
        ZOT_GuiPrompts::Get()->Information(parent ? parent : this, QString::fromUtf8(m_error.c_str()));
        // An operator without a value hides its field, and a hidden widget cannot usefully take
        // the focus.
        if (QWidget* focus = ValueFocusWidget(); focus && focus->isVisible()) focus->setFocus();
    }
    return ok;
}

int ZOT_SearchRuleControl::AddRule(ZOT_SearchRuleList* list) {
    // Composing is the only check made here; IsValid and the trial compile are run by Validate, so
    // a caller who wants those calls it first.
    if (!list || !ComposeRule()) return 0;
    std::unique_ptr<ZOT_SearchRule> copy(m_rule->Clone());
    if (!copy || !list->InsertRule(copy.get(), 0xFFFFFFFF, 0xFFFFFFFF)) return 0;
    // The list owns the copy once InsertRule has succeeded, so the local pointer must let go or
    // the rule would be deleted twice. When the list refuses, the early return above deletes the
    // copy.
    copy.release();
    return 1;
}
