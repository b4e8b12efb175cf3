// QEL_FieldWriter: writes a record's fields into a configuration object, one named text field each.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Used with a record's field list (a template that calls Field(name, member) once per field), so that
// writing and reading follow one list of names. Numbers become decimal text; doubles keep every bit
// ("%.17g"). The first failed add (memory) sticks: IsOk() is 0 from then on and nothing more is written.
class QEL_FieldWriter {
public:
    explicit QEL_FieldWriter(ZOT_ConfigObj* object) : m_object(object), m_ok(object != nullptr) {}
    QEL_FieldWriter(const QEL_FieldWriter&) = delete;
    QEL_FieldWriter& operator=(const QEL_FieldWriter&) = delete;

    void Field(const char* name, uint32_t value) { Check(m_ok && m_object->AddField(name, value)); }
    void Field(const char* name, int32_t value) { Check(m_ok && m_object->AddField(name, value)); }
    void Field(const char* name, uint64_t value) { Check(m_ok && m_object->AddField(name, value)); }
    void Field(const char* name, double value) {
        char text[64];
        snprintf(text, sizeof(text), "%.17g", value);
        Check(m_ok && m_object->AddField(name, text));
    }
    // A fixed text array: written up to its NUL (never past the array).
    template <size_t N> void Field(const char* name, const char (&text)[N]) {
        Check(m_ok && m_object->AddField(name, text, static_cast<uint32_t>(strnlen(text, N)), 0));
    }
    // A heap text; null writes nothing (a reader then keeps its default).
    void Text(const char* name, const char* text) {
        if (text) Check(m_ok && m_object->AddField(name, text));
    }

    [[nodiscard]] ZOT_ConfigObj* GetObject() const { return m_object; }
    [[nodiscard]] int IsOk() const { return m_ok ? 1 : 0; }

private:
    void Check(bool added) { m_ok = added; }

    ZOT_ConfigObj* m_object;
    bool m_ok;
};
