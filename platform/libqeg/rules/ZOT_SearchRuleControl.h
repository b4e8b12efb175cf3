// ZOT_SearchRuleControl: one line that edits one search rule: rule type, operator and a value editor
// fitting the type. The rule is composed through the rule's own text form and checked by the rule itself,
// so what the line accepts is exactly what the engine searches for.
#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class QComboBox;
class QCompleter;
class QDateEdit;
class QLineEdit;
class QStackedWidget;
class QEL_Config;
class QEL_ConfigUser;
class ZOT_ConfigObj;
class ZOT_SearchRule;
class ZOT_SearchRuleList;

// The borrowed objects (configuration, user options, options) must outlive the control. The control owns
// a private rule; AddRule hands a copy to a list. Child widgets carry object names ("ruleType",
// "ruleOperator", "ruleValue", "sizeValue", "sizeSecond", "sizeUnit", "ageValue", "ageSecond", "ageUnit",
// "lengthValue", "lengthSecond", "ruleDate", "ruleSecondDate", "ruleAttributes", "ruleHashKind",
// "ruleDigest", "rulePattern", "rulePosition", "ruleTag", "ruleTagValue", "rulePlugin", "ruleCategory")
// so that tests and accessibility tools reach them.
class ZOT_SearchRuleControl : public QWidget {
    Q_OBJECT
public:
    ZOT_SearchRuleControl(QWidget* parent, QEL_Config* config, QEL_ConfigUser* userOptions,
                          ZOT_ConfigObj* options);
    ~ZOT_SearchRuleControl() override;

    // Shows a copy of the rule. 0 when a line cannot show it (a nested rule list, a type outside the
    // catalogue); the line is then unchanged.
    int SetRule(const ZOT_SearchRule* rule);
    // 1 when a rule line can show rules of this type.
    static int CanShowRule(const ZOT_SearchRule* rule);
    // Composes the rule from the widgets and checks it. With interactive set, a refusal is told to the
    // user through the prompt seam (parent for the box) and the value editor takes the focus.
    int Validate(QWidget* parent, int interactive);
    // Appends a copy of the composed rule to the list (next id). 0 when the widgets do not make a rule
    // (a malformed number, for example) or the list refuses it.
    int AddRule(ZOT_SearchRuleList* list);
    // The rule as composed from the widgets now; null when they do not make one. Owned by the control.
    ZOT_SearchRule* GetRule();
    // Why the last compose or check failed ("" when it did not).
    [[nodiscard]] const std::string& GetLastError() const { return m_error; }

    // Selects a rule type (a fresh rule of the type); 0 for a type the line does not offer.
    int SetRuleType(uint32_t ruleType);
    [[nodiscard]] uint32_t GetRuleType() const;

    // What each rule type's value editor is.
    enum ValueKind : int {
        VALUE_TEXT,     // one text: names, paths, owners, groups, content
        VALUE_SIZE,     // number(s) and a size unit
        VALUE_AGE,      // number(s) and a time unit, or no value for the time windows
        VALUE_DATE,     // calendar date(s)
        VALUE_NUMBER,   // number(s): file-name length
        VALUE_ATTR,     // attribute words, chosen from a menu
        VALUE_HASH,     // hash kind and digest
        VALUE_BINARY,   // hex pattern and position
        VALUE_EXIF,     // tag and value
        VALUE_CATEGORY, // plug-in and category
        VALUE_KIND_COUNT
    };
    static ValueKind GetValueKind(uint32_t ruleType);

signals:
    void ReturnPressed();

private slots:
    void TypeChanged(int index);
    void OperatorChanged(int index);
    void PluginChanged(int index);

private:
    void BuildWidgets();
    QWidget* BuildPage(ValueKind kind);
    void FillOperators();
    void FillPlugins();
    void UpdateValueVisibility();
    void ShowValue();
    int ComposeRule();
    QWidget* ValueFocusWidget() const;
    QLineEdit* NewLine(QWidget* parent, const char* name, int width);
    QComboBox* NewCombo(QWidget* parent, const char* name);

    QEL_Config* m_config;
    QEL_ConfigUser* m_userOptions;
    ZOT_ConfigObj* m_options;
    std::unique_ptr<ZOT_SearchRule> m_rule;
    std::string m_error;
    // The text value's bytes as the rule held them when shown: the editor, which holds UTF-8 only,
    // shows their one spelling (ZOT_FormShown), and gives them back when its text is still that.
    std::string m_shownValue;
    bool m_filling = false;

    QComboBox* m_type = nullptr;
    QComboBox* m_operator = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_page[VALUE_KIND_COUNT] = {};
    QLineEdit* m_text = nullptr;
    QLineEdit* m_first[3] = {};  // size, age, number
    QLineEdit* m_second[3] = {}; // size, age, number
    QComboBox* m_unit[2] = {};   // size, age
    QDateEdit* m_date = nullptr;
    QDateEdit* m_secondDate = nullptr;
    QLineEdit* m_attributes = nullptr;
    QComboBox* m_hashKind = nullptr;
    QLineEdit* m_digest = nullptr;
    QLineEdit* m_pattern = nullptr;
    QLineEdit* m_position = nullptr;
    QComboBox* m_tag = nullptr;
    QLineEdit* m_tagValue = nullptr;
    QComboBox* m_plugin = nullptr;
    QComboBox* m_category = nullptr;
    QCompleter* m_userCompleter = nullptr;
    QCompleter* m_groupCompleter = nullptr;
};
