// ZOT_SizeAction: one condition of a disk space analysis and the action it triggers, with the names
// of their codes.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

// A plain value record: copies are independent.
class ZOT_SizeAction : public ZOT_Object {
public:
    // The object deletes itself, so it must have been created with new and must not be used
    // afterwards.
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    void SetActionId(uint32_t value) { m_actionId = value; }
    [[nodiscard]] uint32_t GetCondMode() const { return m_condMode; }
    // Codes are stored unchecked, here and in the setters for type, units and action type; one
    // outside its table is kept and shows up as "INV".
    void SetCondMode(uint32_t value) { m_condMode = value; }
    [[nodiscard]] const char* GetCondDirectory() const { return m_condDirectory; }
    void SetCondDirectory(const char* text) { QEL_SetText(m_condDirectory, text); }
    [[nodiscard]] uint32_t GetCondType() const { return m_condType; }
    void SetCondType(uint32_t value) { m_condType = value; }
    [[nodiscard]] uint32_t GetCondValue() const { return m_condValue; }
    void SetCondValue(uint32_t value) { m_condValue = value; }
    [[nodiscard]] uint32_t GetCondUnits() const { return m_condUnits; }
    void SetCondUnits(uint32_t value) { m_condUnits = value; }
    [[nodiscard]] uint32_t GetActionType() const { return m_actionType; }
    void SetActionType(uint32_t value) { m_actionType = value; }
    [[nodiscard]] const char* GetActionValue() const { return m_actionValue; }
    void SetActionValue(const char* text) { QEL_SetText(m_actionValue, text); }

    // Names of the codes; "INV" for a code without one.
    [[nodiscard]] const char* GetCondModeName() const { return GetCondModeName(m_condMode); }
    [[nodiscard]] const char* GetCondTypeName() const { return GetCondTypeName(m_condType); }
    [[nodiscard]] const char* GetUnitsName() const { return GetUnitsName(m_condUnits); }
    [[nodiscard]] const char* GetActionTypeName() const { return GetActionTypeName(m_actionType); }
    // The static forms name a bare code without needing an action object; the member forms above
    // pass their stored code to them.
    static const char* GetCondModeName(uint32_t mode);
    static const char* GetCondTypeName(uint32_t type);
    static const char* GetUnitsName(uint32_t units);
    static const char* GetActionTypeName(uint32_t type);

private:
    uint32_t m_actionId = 0;
    // The zero defaults are valid codes, not an "unset" mark: a fresh action reads as "EID", "GT",
    // "FILES" and "EMAIL-HTML".
    uint32_t m_condMode = 0;
    // Both text arrays lie inside the object, which therefore takes more than 8 KB; that matters
    // for locals and for copies.
    char m_condDirectory[4096] = {};
    uint32_t m_condType = 0;
    uint32_t m_condValue = 0;
    uint32_t m_condUnits = 0;
    uint32_t m_actionType = 0;
    char m_actionValue[4096] = {};
};
