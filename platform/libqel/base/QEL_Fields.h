// QEL_Fields: reading the optional fields of a serialized record (absent keeps, malformed fails).
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each reader returns 1 when the field is absent (the value is kept) or was read, 0 when it is present
// but does not parse (the value is kept). Numbers parse strictly; 32-bit fields take "-1" as 0xFFFFFFFF.
inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint32_t* value) {
    return !obj->IsFieldExists(name) || obj->GetField(name, value);
}

inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint64_t* value) {
    return !obj->IsFieldExists(name) || obj->GetField(name, value);
}

inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, int* value) {
    int32_t v = *value;
    if (obj->IsFieldExists(name) && !obj->GetField(name, &v)) return 0;
    *value = v;
    return 1;
}

inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint16_t* value) {
    uint32_t v = *value;
    if (obj->IsFieldExists(name) && (!obj->GetField(name, &v) || v > 0xFFFF)) return 0;
    *value = static_cast<uint16_t>(v);
    return 1;
}

inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, double* value) {
    std::string text;
    if (!obj->GetField(name, &text)) return 1;
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (text.empty() || !end || *end) return 0;
    *value = v;
    return 1;
}

// Texts are cut to the array's size.
template <size_t N> inline int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, char (&field)[N]) {
    std::string text;
    if (obj->GetField(name, &text)) QEL_SetText(field, text.c_str());
    return 1;
}

// Writes a double so that it reads back exactly.
inline int QEL_WriteField(ZOT_ConfigObj* obj, const char* name, double value) {
    char text[40];
    snprintf(text, sizeof(text), "%.17g", value);
    return obj->AddField(name, text);
}
