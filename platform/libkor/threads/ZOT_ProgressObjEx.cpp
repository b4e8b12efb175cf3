// ZOT_ProgressObjEx: bounded status text under its lock.
#include "libkor/threads/ZOT_ProgressObjEx.h"

#include <cstring>

void ZOT_ProgressObjEx::SetStatusString(const char* text) {
    std::lock_guard lock(m_textLock);
    // At most 259 bytes count, so the terminator below still fits at index 259; null counts as
    // empty.
    size_t len = text ? strnlen(text, kTextSize - 1) : 0;
    if (len) memcpy(m_statusText, text, len);
    m_statusText[len] = 0;
}

void ZOT_ProgressObjEx::GetStatusString(char* buffer, uint32_t capacity) const {
    if (!buffer || !capacity) return;
    std::lock_guard lock(m_textLock);
    size_t len = strnlen(m_statusText, capacity - 1);
    memcpy(buffer, m_statusText, len);
    buffer[len] = 0;
}

std::string ZOT_ProgressObjEx::GetStatusText() const {
    std::lock_guard lock(m_textLock);
    // The string is built before the lock's destructor runs, so no SetStatusString can change the
    // text mid-copy.
    return m_statusText;
}
