/*
 * Implements what the concrete rules share: checking, describing, storing and running an operator
 * with its value. The catalogue entry found by rule type supplies the XML name, default and
 * permitted operators and needed file facts, while virtual hooks supply the value. Setting,
 * importing or deserializing a rule only stores its parts; whether they fit together is decided by
 * IsValid, which Init calls before it compiles the program that DoProcess runs. Init must
 * therefore come before DoProcess, and again after a change to the rule.
 */
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/rules/ZOT_RuleMatcher.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"

// Must precede the include: it maps the generic pcre2_ names to the 8-bit library, which matches
// the char strings used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cinttypes>
#include <cstring>

ZOT_SearchRuleOp::ZOT_SearchRuleOp(uint32_t ruleType, QEL_ConfigUser* userOptions)
    : ZOT_SearchRule(ruleType, userOptions) {
    // A type outside the catalogue still gives a usable object with operator EQ; IsValid is what
    // refuses it.
    const tagZOT_SEARCH_RULE_FACTORY* entry = ZOT_SearchRuleFactory::FindRuleType(ruleType);
    m_operator = entry ? entry->defaultOperator : ZOT_OP_EQ;
}

const tagZOT_SEARCH_RULE_FACTORY* ZOT_SearchRuleOp::GetTypeInfo() const {
    return ZOT_SearchRuleFactory::FindRuleType(m_ruleType);
}

int ZOT_SearchRuleOp::IsValuelessOperator(uint32_t op) {
    // The range test relies on the time window codes lying side by side from TODAY to FUTURE.
    return op == ZOT_OP_EMPTY || op == ZOT_OP_NOTEMPTY || (op >= ZOT_OP_TODAY && op <= ZOT_OP_FUTURE);
}

int ZOT_SearchRuleOp::BuildDescription(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    std::string description = GetRuleTypeCaption();
    description += ' ';
    const char* caption = GetOpDescriptor(m_operator);
    description += *caption ? caption : "(invalid operator)";
    if (!IsValuelessOperator(m_operator)) {
        std::string value;
        BuildValueDescription(&value);
        description += ' ';
        description += value;
    }
    return QEL_CopyText(text, capacity, description.c_str());
}

int ZOT_SearchRuleOp::BuildRuleDescriptor(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    const tagZOT_SEARCH_RULE_FACTORY* entry = GetTypeInfo();
    std::string descriptor = entry ? entry->xmlName : QEL_XML_RULE_OTHER;
    descriptor += ' ';
    const char* keyword = GetOpDescriptorEx(m_operator);
    // An operator without a keyword appears as its number, so a descriptor can be built for an
    // invalid rule too.
    descriptor += *keyword ? std::string(keyword) : std::to_string(m_operator);
    std::string value;
    if (!IsValuelessOperator(m_operator)) BuildValueText(&value);
    if (!value.empty()) {
        descriptor += ' ';
        descriptor += value;
    }
    return QEL_CopyText(text, capacity, descriptor.c_str());
}

int ZOT_SearchRuleOp::Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) {
    ZOT_SearchRule::Init(config, userOptions, params);
    // Reset comes before the check, so a rule that now fails does not keep a program made from its
    // earlier settings.
    m_program.Reset();
    char message[260];
    if (!IsValid(message, sizeof(message))) {
        ZOT_REPORT(5, "ZOT_SearchRule::Init: %s", message);
        return 0;
    }
    // A rule evaluated on its own is prepared here; a list prepares its members.
    if (!m_parent && !m_program.Compile(this, m_userOptions, nullptr, nullptr)) return 0;
    return 1;
}

int ZOT_SearchRuleOp::Init(const char* valueText) {
    std::string why;
    if (!SetValueText(valueText ? valueText : "", &why)) {
        ZOT_REPORT(5, "ZOT_SearchRule::Init: %s: %s", GetRuleTypeCaption(), why.c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchRuleOp::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRule::Serialize(obj) && obj->AddField("Operator", m_operator);
}

int ZOT_SearchRuleOp::Deserialize(ZOT_ConfigObj* obj) {
    // Read into a local, so the operator stays as it was when the base or the field fails.
    uint32_t op = m_operator;
    if (!ZOT_SearchRule::Deserialize(obj) || !QEL_ReadField(obj, "Operator", &op)) return 0;
    m_operator = op;
    return 1;
}

int ZOT_SearchRuleOp::ImportFailed(const ZOT_XmlElement* element, const std::string& why) {
    ZOT_REPORT(5, "ZOT_SearchRule::ImportXml: line %" PRIu32 ": <%s>: %s", element ? element->GetLine() : 0,
               element && element->GetName() ? element->GetName() : "", why.c_str());
    // The constant 0 lets callers log and fail in a single return statement.
    return 0;
}

int ZOT_SearchRuleOp::ImportXml(ZOT_XmlElement* element) {
    if (!element) return 0;
    // Attributes are checked before anything is stored, so an unknown one leaves the rule
    // unchanged.
    for (ZOT_Field* attr = element->GetProperties()->GetHead(); attr; attr = attr->GetNext()) {
        const char* name = attr->GetName();
        if (strcmp(name, QEL_XML_ATTR_OP) != 0 && strcmp(name, QEL_XML_ATTR_NAME) != 0 &&
            strcmp(name, QEL_XML_ATTR_ID) != 0 && strcmp(name, QEL_XML_ATTR_TYPE) != 0 &&
            !IsExtraAttribute(name))
            return ImportFailed(element, std::string("unknown attribute '") + name + "'");
    }
    if (!ZOT_SearchRule::ImportXml(element)) return 0;
    if (const char* op = element->GetProperty(QEL_XML_ATTR_OP)) {
        // Keywords are tried first, then a plain number, which is how ExportXml writes an operator
        // that has no keyword. A number of ZOT_OP_COUNT or more is stored here and refused later
        // by IsValid. Without the attribute the rule keeps the operator it has.
        uint32_t code = FindOperator(op);
        if (code == 0xFFFFFFFF && !ZOT_ParseUInt32(op, &code))
            return ImportFailed(element, std::string("unknown operator '") + op + "'");
        m_operator = code;
    }
    std::string why;
    if (HasXmlChildren()) {
        // A refused child is reported with its own line and name, not those of the enclosing
        // element.
        for (ZOT_XmlElement::Item* item = element->GetHead(); item; item = item->GetNext())
            if (!ImportChild(item->GetData(), &why)) return ImportFailed(item->GetData(), why);
        const char* text = element->GetText();
        // Skips the white space used to lay out the children: "\n  " ends at the terminator and
        // passes, while "\n x" stops at x and is refused.
        if (text[strspn(text, " \t\r\n")] != 0) return ImportFailed(element, "unexpected text");
        return 1;
    }
    // The value of such a rule is plain text, so a nested element is an error, not something to
    // ignore.
    if (element->GetHead())
        return ImportFailed(
            element,
            std::string("unexpected element <") +
                (element->GetHead()->GetData()->GetName() ? element->GetHead()->GetData()->GetName() : "") +
                ">");
    if (!SetValueText(element->GetText(), &why)) return ImportFailed(element, why);
    return 1;
}

int ZOT_SearchRuleOp::ExportXml(uint32_t level, ZOT_XmlExporter* exporter) {
    if (!exporter) return 0;
    const tagZOT_SEARCH_RULE_FACTORY* entry = GetTypeInfo();
    const char* element = entry ? entry->xmlName : QEL_XML_RULE_OTHER;
    std::string attrs;
    // The attribute is left out only for a time window that the content already names; the same
    // rule with another operator still gets it.
    if (!(IsOperatorInContent() && m_operator >= ZOT_OP_TODAY && m_operator <= ZOT_OP_FUTURE)) {
        const char* keyword = GetOpDescriptorEx(m_operator);
        attrs += std::string(" ") + QEL_XML_ATTR_OP + "='";
        attrs += *keyword ? std::string(keyword) : std::to_string(m_operator);
        attrs += '\'';
    }
    // Looks up which type the element name alone leads to. If that is not this rule's type, or the
    // type is reserved or not in the catalogue, the number is written as well so the type is not
    // lost.
    const tagZOT_SEARCH_RULE_FACTORY* primary = ZOT_SearchRuleFactory::FindXmlName(element);
    if (!entry || !primary || primary->ruleType != m_ruleType || (entry->flags & ZOT_RULE_TYPE_RESERVED))
        attrs += std::string(" ") + QEL_XML_ATTR_TYPE + "='" + std::to_string(m_ruleType) + "'";
    // Ids are given by the list, so a rule without a parent writes none.
    if (m_parent && m_parent->IsXmlIdExplicit(this))
        attrs += std::string(" ") + QEL_XML_ATTR_ID + "='" + std::to_string(m_ruleId) + "'";
    if (m_ruleName[0])
        attrs += std::string(" ") + QEL_XML_ATTR_NAME + "='" + ZOT_EscapeXml(m_ruleName, ZOT_XML_EXACT) + "'";
    if (HasXmlChildren()) {
        // The && chain stops at the first failed write, and the children go one level deeper than
        // their element.
        return exporter->AddString(level, "<%s%s>", element, attrs.c_str()) &&
               ExportChildren(level + 1, exporter) && exporter->AddString(level, "</%s>", element);
    }
    std::string value;
    BuildValueText(&value);
    return exporter->AddString(level, "<%s%s>%s</%s>", element, attrs.c_str(),
                               ZOT_EscapeXml(value, ZOT_XML_EXACT).c_str(), element);
}

int ZOT_SearchRuleOp::DoProcess(ZOT_FileTask* task, ZOT_Event* stop, uint32_t flags,
                                tagZOT_SEARCH_RESULT* result, uint32_t* error) {
    // Runs the rule's own program, which Init compiles only for a rule without a parent.
    return m_program.Process(this, task, stop, flags, result, error);
}

int ZOT_SearchRuleOp::GetFileInfoFlags(uint32_t* flags) {
    if (!flags) return 0;
    // An unknown type asks for no facts yet still returns 1; only a null flags pointer fails.
    const tagZOT_SEARCH_RULE_FACTORY* entry = GetTypeInfo();
    *flags = entry ? entry->fileInfo : 0;
    return 1;
}

int ZOT_SearchRuleOp::IsForDirsOnly() {
    const tagZOT_SEARCH_RULE_FACTORY* entry = GetTypeInfo();
    return entry && (entry->flags & ZOT_RULE_TYPE_DIR_ONLY) ? 1 : 0;
}

int ZOT_SearchRuleOp::IsValid(char* message, uint32_t capacity) {
    // An empty reason means valid, which is why a ValidateValue that fails silently is given a
    // general message below.
    std::string why;
    const tagZOT_SEARCH_RULE_FACTORY* entry = GetTypeInfo();
    // The order matters: the later branches read entry, and the operator must be in range before
    // its bit is looked up in the mask.
    if (!entry)
        why = "Unknown rule type - " + std::to_string(m_ruleType);
    else if (entry->flags & ZOT_RULE_TYPE_RESERVED)
        why = "Rule type " + std::to_string(m_ruleType) + " is not supported: it has no defined meaning";
    else if (m_operator >= ZOT_OP_COUNT)
        why = "Invalid operator - " + std::to_string(m_operator);
    else if (!(entry->operators & ZOT_OpBit(m_operator)))
        why = std::string("The operator ") + GetOpDescriptorEx(m_operator) + " does not apply to " +
              entry->caption + " rules";
    else if (!ValidateValue(&why) && why.empty())
        why = "Invalid rule value";
    // Asked only once the type, operator and value have passed, so the matcher does not see a rule
    // already refused.
    if (why.empty()) ZOT_RuleMatcher::CheckAvailable(this, &why);
    if (why.empty()) {
        // Clears the caller's buffer on success, so no earlier message remains in it.
        if (message && capacity) message[0] = 0;
        return 1;
    }
    if (message && capacity) QEL_CopyText(message, capacity, why.c_str());
    return 0;
}

int ZOT_SearchRuleOp::CheckRegexSyntax(const char* pattern, std::string* why) {
    int code = 0;
    PCRE2_SIZE offset = 0;
    // A null pattern counts as the empty one, which compiles. The offset in the message counts
    // bytes, not characters, so it runs ahead after a multi-byte letter.
    pcre2_code* re =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern ? pattern : ""), PCRE2_ZERO_TERMINATED,
                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &code, &offset, nullptr);
    if (!re) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(code, text, sizeof(text));
        *why = "Invalid regular expression at offset " + std::to_string(offset) + ": " +
               reinterpret_cast<const char*>(text);
        return 0;
    }
    // Only the syntax was in question, so the compiled form is released at once.
    pcre2_code_free(re);
    return 1;
}
