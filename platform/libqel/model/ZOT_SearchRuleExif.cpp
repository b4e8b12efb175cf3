/*
 * Stores an image tag's name and the value to compare it with, and carries the pair through config
 * fields and XML child elements. The value has one checked entry point, SetValueText, which the
 * XML import shares, while the tag name is checked in ImportChild itself. ValidateValue then
 * judges the pair against the operator held by the base, since some operators need no value.
 */
#include "libqel/model/ZOT_SearchRuleExif.h"
#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <cstring>
#include <new>

ZOT_SearchRule* ZOT_SearchRuleExif::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleExif(*this);
}

int ZOT_SearchRuleExif::SetTagName(const char* tag) {
    return QEL_CopyText(m_tag, sizeof(m_tag), tag);
}
int ZOT_SearchRuleExif::SetTagValue(const char* value) {
    return QEL_CopyText(m_value, sizeof(m_value), value);
}

int ZOT_SearchRuleExif::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Tag", m_tag) && obj->AddField("Value", m_value);
}

int ZOT_SearchRuleExif::Deserialize(ZOT_ConfigObj* obj) {
    // Sized from the members, so both grow together; preloaded so that a field left untouched by
    // the read keeps its current text.
    char tag[sizeof(m_tag)], value[sizeof(m_value)];
    QEL_CopyText(tag, sizeof(tag), m_tag);
    QEL_CopyText(value, sizeof(value), m_value);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Tag", tag, sizeof(tag)) ||
        !QEL_ReadField(obj, "Value", value, sizeof(value)))
        return 0;
    // The members change only once every read has succeeded.
    SetTagName(tag);
    SetTagValue(value);
    return 1;
}

int ZOT_SearchRuleExif::SetValueText(const char* text, std::string* why) {
    // Refuses an overlong value with a reason, where SetTagValue alone would cut it at 4095 bytes
    // and return just 0.
    if (!QEL_TextFits(text, sizeof(m_value))) {
        *why = "tag value longer than 4095 bytes";
        return 0;
    }
    return SetTagValue(text);
}

void ZOT_SearchRuleExif::BuildValueDescription(std::string* text) const {
    *text = std::string(m_tag) + " " + m_value;
}

int ZOT_SearchRuleExif::ValidateValue(std::string* why) const {
    if (!m_tag[0]) {
        *why = "Tag Value rule needs a tag name";
        return 0;
    }
    // Must precede the empty-value test, or a rule whose operator takes no value would be refused.
    if (IsValuelessOperator(m_operator)) return 1;
    if (!m_value[0]) {
        *why = "Tag Value rule needs a value";
        return 0;
    }
    // The pattern's syntax is examined only for REGEX; for other operators the same characters are
    // plain text.
    if (m_operator == ZOT_OP_REGEX && !CheckRegexSyntax(m_value, why)) return 0;
    return 1;
}

int ZOT_SearchRuleExif::ImportChild(ZOT_XmlElement* child, std::string* why) {
    const char* name = child->GetName() ? child->GetName() : "";
    if (strcmp(name, QEL_XML_TAG) == 0) {
        // Checked before the copy so that a long tag name is reported and not cut to a different
        // name.
        if (!QEL_TextFits(child->GetText(), sizeof(m_tag))) {
            *why = "tag name longer than 259 bytes";
            return 0;
        }
        return SetTagName(child->GetText());
    }
    // Goes through SetValueText to apply the same limit and message as for typed values.
    if (strcmp(name, QEL_XML_VALUE) == 0) return SetValueText(child->GetText(), why);
    *why = "unexpected element";
    return 0;
}

int ZOT_SearchRuleExif::ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const {
    // The tag is written first, and a failure there skips the value; both texts are escaped so
    // that characters such as '<' do not break the XML.
    return exporter->AddString(level, "<%s>%s</%s>", QEL_XML_TAG, ZOT_EscapeXml(m_tag, ZOT_XML_EXACT).c_str(),
                               QEL_XML_TAG) &&
           exporter->AddString(level, "<%s>%s</%s>", QEL_XML_VALUE,
                               ZOT_EscapeXml(m_value, ZOT_XML_EXACT).c_str(), QEL_XML_VALUE);
}
