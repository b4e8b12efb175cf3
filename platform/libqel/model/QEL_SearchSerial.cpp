/*
 * Reads typed values out of a configuration object and splits dotted rule ids. The QEL_ReadField
 * overloads share one path: ValueOf looks the field up, an absent field returns success with the
 * out-value untouched, and text that does not parse goes through Malformed, which logs it and
 * supplies the 0 to return. Callers therefore set their defaults before reading.
 */
#include "libqel/model/QEL_SearchSerial.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A null object or name, a missing field and a field holding a nested object all count as absent.
// A field without a value is present and reads as empty text, so the result is non-null whenever
// *present is true.
const char* ValueOf(const ZOT_ConfigObj* obj, const char* name, bool* present) {
    ZOT_Field* field = nullptr;
    *present = obj && name && obj->GetFieldByName(name, &field) && field && !field->IsConfigObj();
    if (!*present) return nullptr;
    const char* value = field->GetValue();
    return value ? value : "";
}

// Returns 0 so that a reader can log and fail in one expression. The value is copied to a small
// buffer, which bounds what reaches the log.
int Malformed(const char* name, const char* value) {
    char shown[64];
    QEL_CopyText(shown, sizeof(shown), value);
    ZOT_REPORT(5, "QEL_ReadField: malformed value of %s - %s", name, shown);
    return 0;
}

} // namespace

int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint32_t* value) {
    bool present;
    const char* text = ValueOf(obj, name, &present);
    if (!present) return 1;
    return ZOT_ParseUInt32(text, value) ? 1 : Malformed(name, text);
}

int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, int32_t* value) {
    bool present;
    const char* text = ValueOf(obj, name, &present);
    if (!present) return 1;
    return ZOT_ParseInt32(text, value) ? 1 : Malformed(name, text);
}

int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, uint64_t* value) {
    bool present;
    const char* text = ValueOf(obj, name, &present);
    if (!present) return 1;
    return ZOT_ParseUInt64(text, value) ? 1 : Malformed(name, text);
}

int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, double* value) {
    bool present;
    const char* text = ValueOf(obj, name, &present);
    if (!present) return 1;
    // strtod converts nothing from empty text and leaves end at the terminator, so the test for
    // trailing characters below would accept it as 0.
    if (!*text) return Malformed(name, text);
    // strtod sets errno on a range error but does not reset it on success, so an old value would
    // look like a failure.
    errno = 0;
    char* end = nullptr;
    double parsed = strtod(text, &end);
    if (errno != 0 || !end || *end != 0 || std::isnan(parsed)) return Malformed(name, text);
    *value = parsed;
    return 1;
}

int QEL_ReadField(const ZOT_ConfigObj* obj, const char* name, char* buffer, uint32_t capacity) {
    bool present;
    const char* text = ValueOf(obj, name, &present);
    if (!present) return 1;
    // Tested before the copy, so a text that is too long is refused and not cut short; the buffer
    // is then unchanged.
    if (!buffer || !QEL_TextFits(text, capacity)) return Malformed(name, text);
    QEL_CopyText(buffer, capacity, text);
    return 1;
}

int QEL_WriteField(ZOT_ConfigObj* obj, const char* name, double value) {
    char text[64];
    snprintf(text, sizeof(text), "%.17g", value);
    return obj && obj->AddField(name, text);
}

// "0.2.5" gives 0, 2, 5. Each round needs at least one digit, which rejects "1..2" and a trailing
// dot. Null or empty text leaves ids as it was, while text that fails later leaves the parts read
// so far ("1.x" leaves 1), so use ids after a 1 only.
int QEL_SplitFullId(const char* text, std::vector<uint32_t>* ids) {
    if (!text || !*text || !ids) return 0;
    ids->clear();
    const char* p = text;
    for (;;) {
        const char* start = p;
        while (*p >= '0' && *p <= '9')
            ++p;
        uint32_t id = 0;
        // A lone "0" is a valid id but "01" is not, so each id has a single spelling. 0xFFFFFFFF
        // fits the type and still needs its own test.
        if (p == start || (p - start > 1 && *start == '0') ||
            !ZOT_ParseUInt32(start, static_cast<uint32_t>(p - start), &id) || id == 0xFFFFFFFF)
            return 0;
        ids->push_back(id);
        if (*p == 0) return 1;
        if (*p != '.') return 0;
        ++p;
    }
}
