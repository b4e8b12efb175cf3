/*
 * Holds a size condition as byte counts and converts to and from a 1024-based unit only at the
 * text boundary. SetValueText scales the written numbers up to bytes, and the two Build methods
 * scale them down again with the unit UnitFor picks. ValidateValue checks what the setters and
 * Deserialize accept unchecked.
 */
#include "libqel/model/ZOT_SearchRuleSize.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/QEL_SearchVocabulary.h"

#include <new>

namespace {

// The unit to write: the rule's own when both values are whole multiples of it, else bytes.
uint32_t UnitFor(uint32_t unit, uint64_t first, uint64_t second) {
    // A unit above 3 can arrive through SetUnit or Deserialize; falling back to bytes keeps the
    // shifts below 64 bits.
    if (unit > 3) return 0;
    // The mask covers the bits a shift by the unit would drop. For KBytes it is 1023: 2048 leaves
    // nothing and shows as 2 KBytes, while 1536 leaves 512 and is written in bytes. Both values
    // must pass, because they share one unit.
    uint64_t mask = (uint64_t{1} << (10 * unit)) - 1;
    return (first & mask) == 0 && (second & mask) == 0 ? unit : 0;
}

} // namespace

ZOT_SearchRule* ZOT_SearchRuleSize::Clone() const {
    return new (std::nothrow) ZOT_SearchRuleSize(*this);
}

int ZOT_SearchRuleSize::Serialize(ZOT_ConfigObj* obj) {
    return ZOT_SearchRuleOp::Serialize(obj) && obj->AddField("FirstValue", m_firstValue) &&
           obj->AddField("SecondValue", m_secondValue) && obj->AddField("Unit", m_unit);
}

int ZOT_SearchRuleSize::Deserialize(ZOT_ConfigObj* obj) {
    // Reading into locals keeps the three members unchanged when one of the reads fails.
    uint64_t first = m_firstValue, second = m_secondValue;
    uint32_t unit = m_unit;
    if (!ZOT_SearchRuleOp::Deserialize(obj) || !QEL_ReadField(obj, "FirstValue", &first) ||
        !QEL_ReadField(obj, "SecondValue", &second) || !QEL_ReadField(obj, "Unit", &unit))
        return 0;
    m_firstValue = first;
    m_secondValue = second;
    m_unit = unit;
    return 1;
}

void ZOT_SearchRuleSize::BuildValueText(std::string* text) const {
    uint32_t unit = UnitFor(m_unit, m_firstValue, m_secondValue);
    *text = QEL_GetWord(QEL_SIZE_UNITS, unit);
    *text += '(';
    *text += std::to_string(m_firstValue >> (10 * unit));
    // A nonzero second value is written even without a range operator, so that the text doesn't
    // lose it.
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI || m_secondValue != 0) {
        *text += "...";
        *text += std::to_string(m_secondValue >> (10 * unit));
    }
    *text += ')';
}

void ZOT_SearchRuleSize::BuildValueDescription(std::string* text) const {
    uint32_t unit = UnitFor(m_unit, m_firstValue, m_secondValue);
    *text = std::to_string(m_firstValue >> (10 * unit));
    if (m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI)
        *text += " - " + std::to_string(m_secondValue >> (10 * unit));
    *text += ' ';
    *text += QEL_GetWord(QEL_SIZE_UNITS, unit);
}

int ZOT_SearchRuleSize::SetValueText(const char* text, std::string* why) {
    std::string word, first, second;
    int range = 0;
    uint32_t unit = 0;
    if (!QEL_SplitUnitText(text, &word, &first, &second, &range) ||
        !QEL_FindWord(QEL_SIZE_UNITS, word.c_str(), &unit)) {
        *why = std::string("size must be written as Bytes(n), KBytes(n), MBytes(n) or GBytes(n), not '") +
               (text ? text : "") + "'";
        return 0;
    }
    // The largest number that still fits 64 bits after scaling: for GBytes the limit is 2^34 - 1,
    // so the shifts below cannot overflow.
    uint64_t max = UINT64_MAX >> (10 * unit);
    uint64_t a = 0, b = 0;
    if (!QEL_ParseDecimal(first, max, &a) || (range && !QEL_ParseDecimal(second, max, &b))) {
        *why = std::string("invalid size number in '") + text + "'";
        return 0;
    }
    m_firstValue = a << (10 * unit);
    // Without a range b is still 0, which clears an earlier second value. KBytes(1...2) stores
    // 1024 and 2048.
    m_secondValue = b << (10 * unit);
    m_unit = unit;
    return 1;
}

int ZOT_SearchRuleSize::ValidateValue(std::string* why) const {
    if (m_unit > 3) {
        *why = "Invalid size unit - " + std::to_string(m_unit);
        return 0;
    }
    // Equal ends are accepted, giving a range of one size.
    if ((m_operator == ZOT_OP_IN || m_operator == ZOT_OP_NI) && m_firstValue > m_secondValue) {
        *why = "The size range starts above its end";
        return 0;
    }
    return 1;
}
