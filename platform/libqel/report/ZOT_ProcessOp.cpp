/*
 * Keeps the date and time of one logged operation in fixed arrays and its name and description on
 * the heap; an allocation that fails is logged and leaves that text unset.
 */
#include "libqel/report/ZOT_ProcessOp.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// A heap copy of text (masked when asked), or null for a null or empty text and when memory runs out.
std::unique_ptr<char[]> CopyText(const char* text, int mask, int* ok) {
    *ok = 1;
    // ok is still 1 here: having no text is a valid value, not a failure.
    if (!text || !*text) return nullptr;
    size_t size = strlen(text) + 1;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[size]);
    if (!copy) {
        ZOT_REPORT(5, "Cannot alloc %zu bytes of memory - %d", size, ENOMEM);
        *ok = 0;
        return nullptr;
    }
    memcpy(copy.get(), text, size);
    if (mask)
        for (char* p = copy.get(); *p; ++p)
            if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) *p = 'X';
    return copy;
}

} // namespace

ZOT_ProcessOp::ZOT_ProcessOp(const ZOT_ProcessOp& other) : ZOT_Object(other) {
    *this = other;
}

ZOT_ProcessOp& ZOT_ProcessOp::operator=(const ZOT_ProcessOp& other) {
    if (this == &other) return *this;
    ZOT_Object::operator=(other);
    memcpy(m_date, other.m_date, DATE_SIZE);
    memcpy(m_time, other.m_time, TIME_SIZE);
    // No mask is passed: a name masked in other already holds its X letters and is copied as it
    // stands.
    SetName(other.m_name.get());
    SetDescription(other.m_description.get());
    return *this;
}

void ZOT_ProcessOp::SetDate(const char* date) {
    ZOT_StrnCpy(m_date, date, DATE_SIZE);
}
void ZOT_ProcessOp::SetTime(const char* time) {
    ZOT_StrnCpy(m_time, time, TIME_SIZE);
}

int ZOT_ProcessOp::SetName(const char* text, int mask) {
    int ok;
    // The new copy is complete before the old text is freed, so text may point into the current
    // name.
    m_name = CopyText(text, mask, &ok);
    return ok;
}

int ZOT_ProcessOp::SetDescription(const char* text) {
    int ok;
    m_description = CopyText(text, 0, &ok);
    return ok;
}
