/*
 * Writes search rules as HTML, as list rows or as an edit form, and reads the posted form back
 * into a rule. GetRuleValue splits a rule's value into the texts of the value, second value and
 * units fields; SetRuleValue joins the posted fields into the text that the rule's SetValueText
 * parses, so the two must stay mirror images. SetRuleValue takes type and operator from the rule
 * itself, so the operator has to be set before the value. Which rows show is decided by style
 * functions of type and operator, while the types and operators on offer come from the rule
 * factory's catalogue.
 */
#include "libqel/pages/ZOT_HttpRules.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_FormText.h"
#include "libqel/http/ZOT_HttpServer.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleDate.h"
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"

#include <cstring>

namespace {

// A range test: it holds only while the codes of the three time rules stay next to each other,
// with no other type between them.
bool IsTimeType(uint32_t type) {
    return type >= ZOT_RULE_ATIME && type <= ZOT_RULE_MTIME;
}
// Relies on neighbouring codes in the same way as IsTimeType.
bool IsDateType(uint32_t type) {
    return type >= ZOT_RULE_ADATE && type <= ZOT_RULE_MDATE;
}
// With a time rule these operators stand alone: the form hides the value and units rows, and
// GetRuleValue returns empty fields.
bool IsWindowOperator(uint32_t op) {
    return op >= ZOT_OP_TODAY && op <= ZOT_OP_YEAR;
}
// The two operators that take a second end, written after "..." in the value text.
bool IsRangeOperator(uint32_t op) {
    return op == ZOT_OP_IN || op == ZOT_OP_NI;
}

// The unit words of a type (size or time rules), null for the others.
const tagQEL_VOCABULARY* UnitsOf(uint32_t type) {
    if (type == ZOT_RULE_SIZE) return &QEL_SIZE_UNITS;
    if (IsTimeType(type)) return &QEL_TIME_UNITS;
    return nullptr;
}

std::string Html(const char* text) {
    return ZOT_EscapeHtml(text ? text : "");
}

std::string Url(const char* text) {
    return ZOT_EscapeUrlComponent(text ? text : "");
}

// Names a rule in links; callers still have to pass the result through Url before it goes into a
// query string.
std::string FullId(const ZOT_SearchRule* rule) {
    char id[260] = "";
    uint32_t error = 0;
    const_cast<ZOT_SearchRule*>(rule)->BuildFullId(id, sizeof(id), &error);
    return id;
}

// Lists the operator codes whose bit is set, in rising order: the bits of operators 0 and 3 give
// "0,3". The form's script gets this as data-ops.
std::string OperatorList(uint32_t bits) {
    std::string text;
    for (uint32_t op = 0; op < ZOT_OP_COUNT; ++op)
        if (bits & ZOT_OpBit(op)) text += (text.empty() ? "" : ",") + std::to_string(op);
    return text;
}

std::string UnitList(uint32_t type) {
    const tagQEL_VOCABULARY* units = UnitsOf(type);
    std::string text;
    // A type without units has a null vocabulary, which ends the loop at once and leaves the list
    // empty.
    for (uint32_t i = 0; units && i < units->count; ++i)
        text += (text.empty() ? "" : ",") + std::string(units->words[i].word);
    return text;
}

// A posted field by its name with flag 0, or with "_<rule id>" appended with flag 1. Absent: empty.
std::string PostedValue(ZOT_ConfigObj* fields, const char* name, uint32_t flag, uint32_t ruleId) {
    std::string key = name;
    // With flag 1 and rule 7, "rule_value" is looked up as "rule_value_7", which keeps several
    // rules on one form apart.
    if (flag) key += "_" + std::to_string(ruleId);
    std::string value;
    if (fields) fields->GetField(key.c_str(), &value);
    return value;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Text of blanks alone has no first character to start from, so it is answered here. Otherwise
    // both ends are cut: in "  10 " the first kept position is 2 and the last 3, so the length is
    // 2.
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

ZOT_HttpRules::ZOT_HttpRules(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params,
                             ZOT_HttpServer* server, uint32_t flag)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_server(server), m_flag(flag) {
    // Without a server the object is still built but marked invalid, which the creator has to
    // check with IsValid.
    if (!server) SetValid(0);
}

ZOT_HttpRules::ZOT_HttpRules(const ZOT_HttpRules& other)
    : ZOT_Object(), m_config(other.m_config), m_userConfig(other.m_userConfig), m_params(other.m_params),
      m_server(other.m_server), m_flag(other.m_flag), m_formFields(other.m_formFields) {
    // The base part is built afresh rather than copied, so the validity has to be carried over by
    // hand. The pointers are shared with the other object, as neither owns them.
    SetValid(other.IsValid());
}

ZOT_HttpRules::~ZOT_HttpRules() = default;

// ---- Presentation
// ------------------------------------------------------------------------------------------

const char* ZOT_HttpRules::GetRuleValueDescription(uint32_t type) {
    // Used both for the label of the value row and, as data-label, for each entry of the type
    // list, so that the script can relabel the row. Codes without a case get the general caption.
    switch (type) {
    case 0:
        return "Nested Rules";
    case 1:
    case 5:
        return "File Name";
    case 2:
        return "File Path";
    case 3:
        return "Full File Name";
    case 4:
        return "Directory Name";
    case 6:
        return "Extensions";
    case 7:
        return "File Size";
    case 8:
        return "Last Access Time";
    case 9:
        return "Creation Time";
    case 10:
        return "Modification Time";
    case 11:
        return "File Attributes";
    case 12:
        return "Binary Pattern";
    case 13:
        return "Text String";
    case 14:
        return "File Category";
    case 15:
        return "Last Access Date";
    case 16:
        return "Creation Date";
    case 17:
        return "Modification Date";
    case 18:
        return "Tag Value";
    case 21:
        return "User Name";
    case 24:
        return "Directory";
    default:
        return "Rule Value";
    }
}

// The result is a file name under resources/. Codes 32 to 35 have icons here although
// GetRuleValueDescription gives them only the general caption.
const char* ZOT_HttpRules::GetRuleIcon(uint32_t type) {
    switch (type) {
    case 0:
        return "profiles_16px.png";
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return "name_16px.png";
    case 6:
        return "extension_16px.png";
    case 7:
        return "size_16px.png";
    case 8:
    case 9:
    case 10:
        return "time_16px.png";
    case 11:
        return "attr_16px.png";
    case 12:
        return "bin_16px.png";
    case 13:
        return "text_16px.png";
    case 14:
        return "plugin_16px.png";
    case 15:
    case 16:
    case 17:
        return "date_16px.png";
    case 18:
        return "image_16px.png";
    case 21:
    case 32:
    case 34:
    case 35:
        return "user_16px.png";
    case 24:
        return "folder_16px.png";
    case 33:
        return "options_16px.png";
    default:
        return "ask_16px.png";
    }
}

const char* ZOT_HttpRules::GetSecondValueDescription(uint32_t type) {
    // For a binary pattern the second field is a byte position, for the other types the end of a
    // range.
    return type == ZOT_RULE_BINARY ? "Position" : "To";
}

const char* ZOT_HttpRules::GetValueEntryStyle(uint32_t type) {
    // The narrower field goes with the types for which GetSelectValueStyle shows the button beside
    // it. Both functions test for the same three codes and have to change together, along with the
    // picked types in ShowRule.
    return type == 0 || type == 11 || type == 14 ? "width: 208px;" : "width: 275px;";
}

const char* ZOT_HttpRules::GetSelectValueStyle(uint32_t type) {
    return type == 0 || type == 11 || type == 14 ? "display: inline;" : "display: none;";
}

const char* ZOT_HttpRules::GetValueRowStyle(uint32_t type, uint32_t op) {
    return IsTimeType(type) && IsWindowOperator(op) ? "display: none;" : "display: table-row;";
}

const char* ZOT_HttpRules::GetUnitsRowStyle(uint32_t type, uint32_t op) {
    // Size rules need a unit with every operator, time rules only when the operator takes a typed
    // value.
    if (type == ZOT_RULE_SIZE || (IsTimeType(type) && !IsWindowOperator(op))) return "display: table-row;";
    return "display: none;";
}

const char* ZOT_HttpRules::GetSecondValueStyle(uint32_t type, uint32_t op) {
    if (type == ZOT_RULE_BINARY) return "display: table-row;";
    // Codes 7 to 10 are the size rule and the three time rules. Such a type shows the second row
    // only with a range operator: type 7 with ZOT_OP_IN shows it, with another operator outside
    // the IN and NI pair it stays hidden.
    const bool ranged = (type >= 7 && type <= 10) || IsDateType(type) || type == ZOT_RULE_DIR;
    return ranged && IsRangeOperator(op) ? "display: table-row;" : "display: none;";
}

int ZOT_HttpRules::IsOfferedRuleType(uint32_t type) {
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(type);
    // A type that is not in the catalogue has no entry and is not offered. An entry whose baseType
    // differs is a second number of another type and would show up as a duplicate choice.
    return entry && !(entry->flags & ZOT_RULE_TYPE_RESERVED) && entry->baseType == entry->ruleType;
}

// ---- Rule rows --------------------------------------------------------------------------------------------

int ZOT_HttpRules::ShowRuleList(ZOT_HttpPage* page, ZOT_SearchRuleList* list, const char* sessionId,
                                uint32_t commandId, uint32_t flag) {
    if (!page || !list) return 0;
    const std::string sid = Url(sessionId);
    // The list's own id is the parent id in the edit link, so that the form can lead back to the
    // list the rule belongs to.
    const std::string pid = Url(FullId(list).c_str());
    const uint32_t count = list->GetRuleCount();
    uint32_t position = 0;
    for (auto* item = list->GetRuleList()->GetHead(); item; item = item->GetNext(), ++position) {
        ZOT_SearchRule* rule = item->GetData();
        if (!rule) continue;
        // The class tells the style sheet where the row stands: a single rule gets qvr, three
        // rules get fr, mr and lr. The position also advances past items without data, so it
        // counts list items, not written rows.
        const char* rowClass = count == 1              ? "qvr"
                               : position == 0         ? "fr"
                               : position + 1 == count ? "lr"
                                                       : "mr";
        char description[4096] = "";
        rule->BuildDescription(description, sizeof(description));
        const std::string rid = Url(FullId(rule).c_str());
        // A nested list gets an extra link to its own rules in front of the edit and delete links
        // that each row has.
        const bool nested = rule->GetRuleType() == ZOT_RULE_LIST;
        int ok = page->AddString("<tr class='%s'><td%s><img src='resources/%s' alt=''></td>", rowClass,
                                 position == 0 ? " width=28" : "", GetRuleIcon(rule->GetRuleType()));
        ok = ok && page->AddString("<td class='rule_description'>%s</td><td class='tools'%s>",
                                   Html(description).c_str(), position == 0 ? " width=90" : "");
        if (nested)
            ok = ok &&
                 page->AddString("<a href='edit_command_rules?sid=%s&amp;cid=%lu&amp;rid=%s' "
                                 "title='Nested Rules'><img src='resources/profiles_16px.png' alt='Nested "
                                 "Rules'></a>",
                                 sid.c_str(), static_cast<unsigned long>(commandId), rid.c_str());
        ok = ok &&
             page->AddString("<a href='edit_command_rule?sid=%s&amp;cid=%lu&amp;pid=%s&amp;rid=%s' "
                             "title='Edit Rule'><img src='resources/options_16px.png' alt='Edit Rule'></a>",
                             sid.c_str(), static_cast<unsigned long>(commandId), pid.c_str(), rid.c_str());
        ok = ok && page->AddString("<a href='delete_command_rule?sid=%s&amp;cid=%lu&amp;rid=%s' "
                                   "title='Delete Rule'><img src='resources/delete_16px.png' alt='Delete "
                                   "Rule'></a></td></tr>",
                                   sid.c_str(), static_cast<unsigned long>(commandId), rid.c_str());
        // The first refused text ends the list; rows already written stay on the page.
        if (!ok) return 0;
    }
    (void)flag; // both lists show the same rows; nested rules carry their own link
    return 1;
}

// ---- The rule form ----------------------------------------------------------------------------------------

int ZOT_HttpRules::ShowRuleOperator(ZOT_HttpPage* page, ZOT_SearchRule* rule) {
    if (!page || !rule) return 0;
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(rule->GetRuleType());
    const uint32_t current = rule->GetRuleOperator();
    // A type missing from the catalogue offers no operators of its own, which leaves just the
    // rule's current one.
    uint32_t bits = entry ? entry->operators : 0;
    // The bound keeps a stored code beyond the known operators out of the bit mask; such a code is
    // not offered and no option is then selected.
    if (current < ZOT_OP_COUNT) bits |= ZOT_OpBit(current);
    for (uint32_t op = 0; op < ZOT_OP_COUNT; ++op)
        if ((bits & ZOT_OpBit(op)) &&
            !page->AddString("<option value='%lu'%s>%s</option>", static_cast<unsigned long>(op),
                             op == current ? " selected" : "", ZOT_SearchRule::GetOpDescriptor(op)))
            return 0;
    return 1;
}

int ZOT_HttpRules::ShowRuleValueUnits(ZOT_HttpPage* page, ZOT_SearchRule* rule) {
    if (!page || !rule) return 0;
    std::string value, second;
    uint32_t current = 0;
    // Only the unit is wanted here. GetRuleValue sets it to 0 first, so a rule without a value
    // selects the unit with code 0, if its type has units at all.
    GetRuleValue(rule, &value, &second, &current);
    return ShowUnitOptions(page, rule->GetRuleType(), current);
}

int ZOT_HttpRules::ShowUnitOptions(ZOT_HttpPage* page, uint32_t ruleType, uint32_t current) {
    const tagQEL_VOCABULARY* units = UnitsOf(ruleType);
    // No units is a normal case, not a failure: the select stays empty and its row is hidden by
    // GetUnitsRowStyle.
    if (!units) return 1;
    for (uint32_t i = 0; i < units->count; ++i)
        if (!page->AddString("<option value='%lu'%s>%s</option>",
                             static_cast<unsigned long>(units->words[i].code),
                             units->words[i].code == current ? " selected" : "", units->words[i].word))
            return 0;
    return 1;
}

int ZOT_HttpRules::ShowRule(ZOT_HttpPage* page, ZOT_SearchRule* rule, ZOT_ConfigObj* typed) {
    if (!page || !rule) return 0;
    const uint32_t type = rule->GetRuleType();
    const uint32_t op = rule->GetRuleOperator();
    int ok = page->AddString("<tr><td class='rule_label'>Rule Type:</td><td><select name='rule_type' "
                             "id='rule_type' class='rule_type'>");
    uint32_t count = 0;
    const tagZOT_SEARCH_RULE_FACTORY* catalog = ZOT_SearchRuleFactory::GetCatalog(&count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        const tagZOT_SEARCH_RULE_FACTORY& entry = catalog[i];
        // The rule's own type is listed even when it is not offered for new choices. Without it
        // the browser would preselect another entry, and saving would change the type.
        if (!IsOfferedRuleType(entry.ruleType) && entry.ruleType != type) continue;
        // The script rebuilds the operator and unit lists and the rows from these, without a round trip.
        ok =
            page->AddString("<option value='%lu' data-ops='%s' data-units='%s' data-label='%s' "
                            "data-second='%s'%s>%s</option>",
                            static_cast<unsigned long>(entry.ruleType), OperatorList(entry.operators).c_str(),
                            UnitList(entry.ruleType).c_str(), GetRuleValueDescription(entry.ruleType),
                            GetSecondValueDescription(entry.ruleType),
                            entry.ruleType == type ? " selected" : "", Html(entry.caption).c_str());
    }
    ok = ok && page->AddString("</select></td></tr>");
    // The captions of every operator, for the script that rebuilds the list on a type change.
    std::string captions;
    // Joined by "|" in code order from 0, so the piece at index n is the caption of operator n.
    // The numbers in data-ops can therefore be used as indexes into this list.
    for (uint32_t code = 0; code < ZOT_OP_COUNT; ++code)
        captions += (code ? "|" : "") + std::string(ZOT_SearchRule::GetOpDescriptor(code));
    ok = ok &&
         page->AddString("<tr id='operator_row'><td class='rule_label'>Operator:</td><td><select "
                         "name='rule_operator' id='rule_operator' class='rule_operator' data-captions='%s'>",
                         Html(captions.c_str()).c_str());
    ok = ok && ShowRuleOperator(page, rule);
    ok = ok && page->AddString("</select></td></tr>");
    if (!ok) return 0;

    std::string value, second;
    uint32_t units = 0;
    // The return value can be ignored: a rule without a value leaves all three outputs empty or 0,
    // which is what the form should show.
    GetRuleValue(rule, &value, &second, &units);
    // The one spelling of the value (a name that is not UTF-8 in the plain-text escape), which comes back
    // as the value it stands for.
    value = ZOT_FormShown(value);
    // Posted text replaces the rule's value as it was typed, without ZOT_FormShown, since it
    // already comes from the form. The unit is replaced only when the posted code is a number;
    // otherwise the rule's unit stays selected.
    if (typed) {
        value = PostedValue(typed, "rule_value", 0, 0);
        second = PostedValue(typed, "second_value", 0, 0);
        uint64_t code = 0;
        if (QEL_ParseDecimal(PostedValue(typed, "rule_units", 0, 0), 0xFFFFFFFF, &code))
            units = static_cast<uint32_t>(code);
    }
    // These types have a selection page behind the button, and data-mode names it. Nested rules
    // and categories can only be picked, so their field is read-only, while attributes may also be
    // typed. For the other types the mode is written empty, whatever the chain below yields.
    const bool picked = type == ZOT_RULE_LIST || type == ZOT_RULE_ATTR || type == ZOT_RULE_CATEGORY;
    const char* mode = type == ZOT_RULE_LIST   ? "SELECT-NESTED-RULES"
                       : type == ZOT_RULE_ATTR ? "SELECT-ATTRIBUTES"
                                               : "SELECT-CATEGORY";
    // This row and the tag, second value and units rows are written for every type and merely
    // hidden by style, because the script shows and hides them when the type or operator changes.
    ok = page->AddString("<tr id='value_row' style='%s'><td class='rule_label' id='value_label'>%s:</td><td>"
                         "<input type='text' name='rule_value' id='rule_value' class='rule_value' "
                         "style='%s' maxlength=4095 value='%s'%s> "
                         "<input type='button' id='select_value' class='select_value' value='Select...' "
                         "style='%s' data-mode='%s'></td></tr>",
                         GetValueRowStyle(type, op), GetRuleValueDescription(type), GetValueEntryStyle(type),
                         Html(value.c_str()).c_str(), picked && type != ZOT_RULE_ATTR ? " readonly" : "",
                         GetSelectValueStyle(type), picked ? mode : "");
    // Rules other than the Exif rule have no tag name; their hidden row carries an empty one.
    const char* tag = "";
    if (auto* exif = dynamic_cast<ZOT_SearchRuleExif*>(rule)) tag = exif->GetTagName();
    ok = ok &&
         page->AddString("<tr id='tag_row' style='%s'><td class='rule_label'>Tag Name:</td><td>"
                         "<span id='tag_name'>%s</span> <input type='button' id='select_tag' "
                         "class='select_value' value='Select Tag...' data-mode='SELECT-EXIF'></td></tr>",
                         type == ZOT_RULE_EXIF ? "display: table-row;" : "display: none;", Html(tag).c_str());
    ok = ok &&
         page->AddString("<tr id='second_row' style='%s'><td class='rule_label' id='second_label'>%s:</td>"
                         "<td><input type='text' name='second_value' id='second_value' class='rule_value' "
                         "style='width: 275px;' maxlength=260 value='%s'></td></tr>",
                         GetSecondValueStyle(type, op), GetSecondValueDescription(type),
                         Html(second.c_str()).c_str());
    ok = ok && page->AddString("<tr id='units_row' style='%s'><td class='rule_label'>Units:</td><td><select "
                               "name='rule_units' id='rule_units' class='rule_units'>",
                               GetUnitsRowStyle(type, op));
    ok = ok && ShowUnitOptions(page, type, units);
    ok = ok && page->AddString("</select></td></tr>");
    return ok ? 1 : 0;
}

// ---- Values -----------------------------------------------------------------------------------------------

int ZOT_HttpRules::GetRuleValue(ZOT_SearchRule* rule, std::string* value, std::string* secondValue,
                                uint32_t* units) {
    // Cleared first, so that each early return below leaves defined, empty outputs.
    value->clear();
    secondValue->clear();
    *units = 0;
    auto* ruleOp = dynamic_cast<ZOT_SearchRuleOp*>(rule);
    if (!ruleOp) return 0;
    const uint32_t type = rule->GetRuleType();
    const uint32_t op = rule->GetRuleOperator();
    // Date and binary rules are asked directly for their parts, so they have to be handled before
    // the general value text is built.
    if (auto* date = dynamic_cast<ZOT_SearchRuleDate*>(rule)) {
        *value = date->GetDate();
        *secondValue = date->GetSecondDate();
        return 1;
    }
    if (auto* binary = dynamic_cast<ZOT_SearchRuleBinary*>(rule)) {
        *value = binary->GetPattern();
        // A pattern that may stand anywhere is shown as an empty position field, which
        // SetRuleValue reads back as ANY_POSITION.
        if (binary->GetPosition() != ZOT_SearchRuleBinary::ANY_POSITION)
            *secondValue = std::to_string(binary->GetPosition());
        return 1;
    }
    std::string text;
    ruleOp->BuildValueText(&text);
    if (const tagQEL_VOCABULARY* vocabulary = UnitsOf(type)) {
        // A window has neither number nor unit to show; the outputs stay empty and the unit 0.
        if (IsTimeType(type) && IsWindowOperator(op)) return 1;
        std::string word;
        int range = 0;
        // Undoes the form that SetRuleValue builds: a text such as word(10...20) gives the unit
        // word, "10" and "20". The word is then looked up for its code, which is the value of the
        // option in the units list.
        if (QEL_SplitUnitText(text.c_str(), &word, value, secondValue, &range))
            QEL_FindWord(*vocabulary, word.c_str(), units);
        // Outside a range the second number has no meaning, so a 0 is not shown as if someone had
        // entered it.
        if (!IsRangeOperator(op) && *secondValue == "0") secondValue->clear();
        return 1;
    }
    *value = text;
    return 1;
}

int ZOT_HttpRules::SetRuleOperator(ZOT_SearchRule* rule, uint32_t op) {
    // A null rule counts as refused; otherwise the rule's own answer is passed on.
    return rule ? rule->SetRuleOperator(op) : 0;
}

int ZOT_HttpRules::SetRuleValue(ZOT_HttpPage* page, ZOT_SearchRule* rule, ZOT_ConfigObj* fields,
                                uint32_t flag) {
    auto* ruleOp = dynamic_cast<ZOT_SearchRuleOp*>(rule);
    // A nested list has no value of its own.
    if (!ruleOp) return rule ? 1 : 0;
    const uint32_t type = rule->GetRuleType();
    const uint32_t op = rule->GetRuleOperator();
    const uint32_t id = rule->GetRuleId();
    // Numbers, dates, positions and binary patterns are taken without surrounding blanks. The last
    // branch below reads the field again, because there the blanks belong to the value.
    const std::string value = Trim(PostedValue(fields, "rule_value", flag, id));
    const std::string second = Trim(PostedValue(fields, "second_value", flag, id));
    const std::string unitsText = PostedValue(fields, "rule_units", flag, id);
    std::string why;
    int ok = 1;
    if (const tagQEL_VOCABULARY* vocabulary = UnitsOf(type)) {
        if (IsTimeType(type) && op >= ZOT_OP_TODAY && op <= ZOT_OP_FUTURE)
            return 1; // a window takes no value
        uint64_t unit = 0;
        // An empty unit field means code 0. Text that is not a number is turned into the highest
        // code instead of 0, so that it is not silently taken for the first unit.
        if (!unitsText.empty() && !QEL_ParseDecimal(unitsText, 0xFFFFFFFF, &unit)) unit = 0xFFFFFFFF;
        const char* word = QEL_GetWord(*vocabulary, static_cast<uint32_t>(unit));
        if (!word) {
            why = "Invalid value units - " + unitsText;
            ok = 0;
        } else {
            // An empty number counts as 0, for the range's end too: value 5 with an empty second
            // field under a range operator becomes word(5...0). Whether that is acceptable is left
            // to the rule's parser.
            std::string text = std::string(word) + "(" + (value.empty() ? "0" : value);
            if (IsRangeOperator(op)) text += "..." + (second.empty() ? "0" : second);
            text += ")";
            ok = ruleOp->SetValueText(text.c_str(), &why);
        }
    } else if (IsDateType(type)) {
        // The second date is added only when the operator is a range and the field is filled;
        // otherwise the first date goes to the parser alone, and a stray second date is ignored.
        std::string text = value;
        if (IsRangeOperator(op) && !second.empty()) text += "..." + second;
        ok = ruleOp->SetValueText(text.c_str(), &why);
    } else if (auto* binary = dynamic_cast<ZOT_SearchRuleBinary*>(rule)) {
        uint64_t position = ZOT_SearchRuleBinary::ANY_POSITION;
        // An empty field keeps ANY_POSITION. A typed position may go up to 4294967294, one below
        // the largest 32-bit number.
        if (!second.empty() && !QEL_ParseDecimal(second, 0xFFFFFFFE, &position)) {
            why = "Invalid pattern position - " + second;
            ok = 0;
        } else {
            ok = ruleOp->SetValueText(value.c_str(), &why);
            // Set only after the pattern was accepted, so that a refused pattern does not leave
            // the rule with its old pattern at a new position.
            if (ok) binary->SetPosition(static_cast<uint32_t>(position));
        }
    } else {
        // Text values keep their blanks: a name may begin or end with one. A value sent back as the
        // field showed it is the value it was shown for, whatever its bytes.
        std::string before, unused;
        uint32_t noUnits = 0;
        // The rule's present value is needed for comparison: ShowRule displayed it through
        // ZOT_FormShown, and ZOT_FormTakeBack uses it to recognise a field that came back
        // unchanged.
        GetRuleValue(rule, &before, &unused, &noUnits);
        const std::string kept = ZOT_FormTakeBack(PostedValue(fields, "rule_value", flag, id), before);
        ok = ruleOp->SetValueText(kept.c_str(), &why);
    }
    if (ok) return 1;
    // A parser may refuse without giving a reason, and the page should still say something.
    if (why.empty()) why = "Invalid rule value";
    // The reason can contain posted text, so it is passed as an argument to "%s"; as the format
    // itself, a percent sign in it would be interpreted. Without a page or server the refusal
    // shows only in the return value.
    if (page && m_server) m_server->AddErrorMessage(page, 200, 1, "%s", why.c_str());
    return 0;
}
