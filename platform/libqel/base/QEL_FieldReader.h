// QEL_FieldReader: reads a record's fields back from a configuration object (see QEL_FieldWriter).
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_Fields.h"

#include <cmath>
#include <cstdint>

// Reads with QEL_ReadField: a field that is absent leaves the member as it was (older writers,
// defaults); one that is present but does not read as its type is an error: it is logged at level 5
// with the owner's name ("Class::Deserialize"), the member keeps its value, and IsOk() answers 0 once
// the record is read. Texts are copied bounded by the array (NUL-terminated).
class QEL_FieldReader {
public:
    QEL_FieldReader(const ZOT_ConfigObj* object, const char* owner) : m_object(object), m_owner(owner) {
        if (!object) {
            ZOT_REPORT(5, "%s: no configuration object", m_owner);
            m_ok = false;
        }
    }
    QEL_FieldReader(const QEL_FieldReader&) = delete;
    QEL_FieldReader& operator=(const QEL_FieldReader&) = delete;

    void Field(const char* name, uint32_t& value) {
        Check(name, m_object && QEL_ReadField(m_object, name, &value));
    }
    void Field(const char* name, int32_t& value) {
        Check(name, m_object && QEL_ReadField(m_object, name, &value));
    }
    void Field(const char* name, uint64_t& value) {
        Check(name, m_object && QEL_ReadField(m_object, name, &value));
    }
    // Infinities and NaN are refused too: no writer produces them.
    void Field(const char* name, double& value) {
        double read = value;
        if (Check(name, m_object && QEL_ReadField(m_object, name, &read) && std::isfinite(read)))
            value = read;
    }
    template <size_t N> void Field(const char* name, char (&text)[N]) {
        if (m_object) QEL_ReadField(m_object, name, text);
    }
    // The value of a text field, or null when absent (the object keeps it); a field without value
    // reads as "".
    [[nodiscard]] const char* Text(const char* name) {
        ZOT_Field* field = nullptr;
        if (!m_object || !m_object->GetFieldByName(name, &field) || !field || field->IsConfigObj())
            return nullptr;
        return field->HasValue() ? field->GetValue() : "";
    }

    [[nodiscard]] const ZOT_ConfigObj* GetObject() const { return m_object; }
    [[nodiscard]] int IsOk() const { return m_ok ? 1 : 0; }

private:
    bool Check(const char* name, bool read) {
        if (!read && m_object) {
            ZOT_REPORT(5, "%s: invalid value of field %s", m_owner, name);
            m_ok = false;
        }
        return read;
    }

    const ZOT_ConfigObj* m_object;
    const char* m_owner;
    bool m_ok = true;
};
