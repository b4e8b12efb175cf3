/*
 * Keeps the rule's value as a bit mask and turns it into words and back through
 * QEL_FILE_ATTRIBUTES. The bits no result can have are refused by one helper, which text input,
 * validation and the store check share. Loading and SetAttributes take the mask unchecked, so
 * ValidateValue has to judge it again.
 */
#include "libqel/model/ZOT_SearchRuleAttr.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <cstdio>
#include <new>

namespace {

// Built from the vocabulary table, so a word added there becomes a known bit without a change
// here.
uint32_t KnownBits() {
    uint32_t known = 0;
    for (uint32_t i = 0; i < QEL_FILE_ATTRIBUTES.count; ++i)
        known |= QEL_FILE_ATTRIBUTES.words[i].code;
    return known;
}

} // namespace

int ZOT_SearchRuleAttr::RefuseNeverSet(uint32_t mask, std::string* why) {
    // A bit no file can have would make the rule find nothing and its negation everything.
    std::string names;
    // Shifting past the top bit gives 0, which ends the loop after all 32 bits.
    for (uint32_t bit = 1; bit; bit <<= 1)
        if (mask & bit & NEVER_SET)
            names += (names.empty() ? "" : ", ") + std::string(QEL_GetWord(QEL_FILE_ATTRIBUTES, bit));
    if (names.empty()) return 0;
    *why = "No file found here has the attribute " + names +
           ": searches list files, never folders, and Linux keeps no archive, temporary or offline mark";
    return 1;
}

std::string ZOT_SearchRuleAttr::GetStoreRefusal() const {
    std::string why;
    return RefuseNeverSet(m_attributes, &why) ? why : std::string();
}

ZOT_SearchRule* ZOT_SearchRuleAttr::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleAttr(*this);
}

int ZOT_SearchRuleAttr::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("Attributes", m_attributes);
}

int ZOT_SearchRuleAttr::Deserialize(ZOT_ConfigObj* obj) {
    uint32_t mask = m_attributes;
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "Attributes", &mask)) return 0;
    m_attributes = mask;
    return 1;
}

void ZOT_SearchRuleAttr::BuildValueText(std::string* text) const {
    text->clear();
    for (uint32_t bit = 1; bit; bit <<= 1) {
        if (!(m_attributes & bit)) continue;
        if (!text->empty()) *text += ' ';
        const char* word = QEL_GetWord(QEL_FILE_ATTRIBUTES, bit);
        *text += word ? std::string(word) : std::to_string(bit);
    }
}

int ZOT_SearchRuleAttr::SetValueText(const char* text, std::string* why) {
    uint32_t mask = 0;
    const char* p = text ? text : "";
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        std::string word(start, static_cast<size_t>(p - start));
        uint32_t bit = 0;
        uint64_t number = 0;
        // Words are tried before numbers. A number may carry several bits: "3" gives the same mask
        // as "Read-Only Hidden", 1 | 2.
        if (QEL_FindWord(QEL_FILE_ATTRIBUTES, word.c_str(), &bit))
            mask |= bit;
        else if (QEL_ParseDecimal(word, UINT32_MAX, &number))
            mask |= static_cast<uint32_t>(number);
        else {
            *why = "unknown file attribute '" + word + "'";
            return 0;
        }
    }
    // The old mask stays until every word has been read and the result accepted. Empty text passes
    // here as mask 0, which ValidateValue refuses.
    if (RefuseNeverSet(mask, why)) return 0;
    m_attributes = mask;
    return 1;
}

int ZOT_SearchRuleAttr::ValidateValue(std::string* why) const {
    if (m_attributes == 0) {
        *why = "Select at least one file attribute.";
        return 0;
    }
    // A decimal number in the value text can set bits that have no word; they are stored and
    // caught here.
    uint32_t unknown = m_attributes & ~KnownBits();
    if (unknown) {
        char text[64];
        snprintf(text, sizeof(text), "Unknown file attribute bits 0x%X", unknown);
        *why = text;
        return 0;
    }
    // The helper returns 1 for a refusal, so its result is turned round.
    return RefuseNeverSet(m_attributes, why) ? 0 : 1;
}
