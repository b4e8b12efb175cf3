/*
 * Stores a byte pattern as hex text and turns it into bytes only when GetPatternBytes is called.
 * Text from a value or a pattern element goes through SetValueText, which checks the length alone;
 * ValidateValue later judges the digits, the emptiness and the byte count. XML carries pattern and
 * position as child elements, and a position of ANY_POSITION is left out.
 */
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libkor/text/ZOT_Escape.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"
#include "libqel/model/QEL_SearchXmlNames.h"
#include "libqel/xml/ZOT_XmlElement.h"
#include "libqel/xml/ZOT_XmlExporter.h"

#include <cstring>
#include <new>

ZOT_SearchRule* ZOT_SearchRuleBinary::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleBinary(*this);
}

int ZOT_SearchRuleBinary::SetPattern(const char* hex) {
    return QEL_CopyText(m_pattern, sizeof(m_pattern), hex);
}

int ZOT_SearchRuleBinary::GetPatternBytes(std::string* bytes) const {
    std::string out;
    // Holds the first digit of a byte until the second comes, and is -1 between bytes. "4D 5A"
    // gives 4 * 16 + 13 = 77 and 5 * 16 + 10 = 90.
    int high = -1;
    for (const char* p = m_pattern; *p; ++p) {
        if (*p == ' ' || *p == '\t') {
            if (high >= 0) return 0; // a blank inside a byte
            continue;
        }
        int digit = ZOT_HexDigitValue(*p);
        if (digit < 0) return 0;
        if (high < 0) {
            high = digit;
        } else {
            out += static_cast<char>(high * 16 + digit);
            high = -1;
        }
    }
    // A digit is left over, as in "4D5". The caller's bytes stay untouched on every failure.
    if (high >= 0) return 0;
    if (bytes) *bytes = std::move(out);
    return 1;
}

int ZOT_SearchRuleBinary::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Pattern", m_pattern) &&
           obj->AddField("Position", m_position);
}

int ZOT_SearchRuleBinary::Deserialize(ZOT_ConfigObj* obj) {
    // Locals take the reads, so a failed one leaves pattern and position unchanged.
    char pattern[sizeof(m_pattern)];
    QEL_CopyText(pattern, sizeof(pattern), m_pattern);
    uint32_t position = m_position;
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Pattern", pattern, sizeof(pattern)) ||
        !QEL_ReadField(obj, "Position", &position))
        return 0;
    SetPattern(pattern);
    m_position = position;
    return 1;
}

int ZOT_SearchRuleBinary::SetValueText(const char* text, std::string* why) {
    // Checked first so that SetPattern does not cut the text: 4095 characters fit beside the
    // terminator.
    if (!QEL_TextFits(text, sizeof(m_pattern))) {
        *why = "pattern longer than " + std::to_string(sizeof(m_pattern) - 1) + " characters";
        return 0;
    }
    return SetPattern(text);
}

void ZOT_SearchRuleBinary::BuildValueDescription(std::string* text) const {
    *text = m_pattern;
    if (m_position != ANY_POSITION) *text += " at position " + std::to_string(m_position);
}

int ZOT_SearchRuleBinary::ValidateValue(std::string* why) const {
    std::string bytes;
    if (!GetPatternBytes(&bytes)) {
        *why = "The binary pattern must be hex digits, two per byte";
        return 0;
    }
    // Blanks alone parse to no bytes, so they are refused here like an empty pattern.
    if (bytes.empty()) {
        *why = "Binary Pattern rule needs a value";
        return 0;
    }
    // 1024 bytes need 2048 digits, so the 4096-byte buffer leaves room for blanks and this limit
    // can be reached.
    if (bytes.size() > MAX_PATTERN_BYTES) {
        *why = "The binary pattern is longer than " + std::to_string(MAX_PATTERN_BYTES) + " bytes";
        return 0;
    }
    return 1;
}

int ZOT_SearchRuleBinary::ImportChild(ZOT_XmlElement* child, std::string* why) {
    const char* name = child->GetName() ? child->GetName() : "";
    if (strcmp(name, QEL_XML_PATTERN) == 0) return SetValueText(child->GetText(), why);
    if (strcmp(name, QEL_XML_POSITION) == 0) {
        uint64_t position = 0;
        // The highest position accepted is 4294967294, because the next value is ANY_POSITION and
        // would mean no position.
        if (!QEL_ParseDecimal(child->GetText(), ANY_POSITION - 1, &position)) {
            *why = std::string("invalid position '") + child->GetText() + "'";
            return 0;
        }
        m_position = static_cast<uint32_t>(position);
        return 1;
    }
    *why = "unexpected element";
    return 0;
}

int ZOT_SearchRuleBinary::ExportChildren(uint32_t level, ZOT_XmlExporter* exporter) const {
    if (!exporter->AddString(level, "<%s>%s</%s>", QEL_XML_PATTERN,
                             ZOT_EscapeXml(m_pattern, ZOT_XML_EXACT).c_str(), QEL_XML_PATTERN))
        return 0;
    // Leaving the element out keeps the meaning on import, since a new rule starts at
    // ANY_POSITION.
    if (m_position != ANY_POSITION &&
        !exporter->AddString(level, "<%s>%u</%s>", QEL_XML_POSITION, m_position, QEL_XML_POSITION))
        return 0;
    return 1;
}
