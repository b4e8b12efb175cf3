/*
 * Keeps a hash kind and a digest in hex and carries the pair to and from config fields and the
 * text form. Neither Deserialize nor SetValueText counts the hex digits; that check is in
 * ValidateValue.
 */
#include "libqel/model/ZOT_SearchRuleHash.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <cstring>
#include <new>

ZOT_SearchRule* ZOT_SearchRuleHash::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleHash(*this);
}

int ZOT_SearchRuleHash::SetHashValue(const char* hex) {
    return QEL_CopyText(m_hashValue, sizeof(m_hashValue), hex);
}

int ZOT_SearchRuleHash::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("HashKind", m_hashKind) &&
           obj->AddField("HashValue", m_hashValue);
}

int ZOT_SearchRuleHash::Deserialize(ZOT_ConfigObj* obj) {
    // Both values are read into locals first, so a field that fails to read leaves the kind and
    // digest as they were.
    uint32_t kind = m_hashKind;
    char value[sizeof(m_hashValue)];
    QEL_CopyText(value, sizeof(value), m_hashValue);
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "HashKind", &kind) ||
        !QEL_ReadField(obj, "HashValue", value, sizeof(value)))
        return 0;
    m_hashKind = kind;
    SetHashValue(value);
    return 1;
}

void ZOT_SearchRuleHash::BuildValueText(std::string* text) const {
    // A kind outside the word table is shown by its number: kind 7 gives "7(...)".
    const char* kind = QEL_GetWord(QEL_HASH_KINDS, m_hashKind);
    *text = kind ? kind : std::to_string(m_hashKind);
    *text += '(';
    *text += m_hashValue;
    *text += ')';
}

int ZOT_SearchRuleHash::SetValueText(const char* text, std::string* why) {
    std::string word, first, second;
    int range = 0;
    uint32_t kind = 0;
    // "MD5(ab12)" splits into the word MD5 and the value ab12; a range of two values is refused.
    if (!QEL_SplitUnitText(text, &word, &first, &second, &range) || range ||
        !QEL_FindWord(QEL_HASH_KINDS, word.c_str(), &kind)) {
        *why = std::string("hash must be written as SHA-256(hex), SHA-1(hex) or MD5(hex), not '") +
               (text ? text : "") + "'";
        return 0;
    }
    if (!QEL_TextFits(first.c_str(), sizeof(m_hashValue))) {
        *why = "hash value too long";
        return 0;
    }
    m_hashKind = kind;
    SetHashValue(first.c_str());
    return 1;
}

int ZOT_SearchRuleHash::ValidateValue(std::string* why) const {
    // The kind must be checked first, because it indexes the length table below.
    if (m_hashKind > 2) {
        *why = "Invalid hash kind - " + std::to_string(m_hashKind);
        return 0;
    }
    size_t len = strlen(m_hashValue);
    // An empty digest passes this test (0 == 0) and is refused by its length.
    bool hex = strspn(m_hashValue, "0123456789abcdefABCDEF") == len;
    if (!hex || len != QEL_HASH_HEX_LENGTH[m_hashKind]) {
        *why = std::string("A ") + QEL_GetWord(QEL_HASH_KINDS, m_hashKind) + " digest is " +
               std::to_string(QEL_HASH_HEX_LENGTH[m_hashKind]) + " hex digits";
        return 0;
    }
    return 1;
}
