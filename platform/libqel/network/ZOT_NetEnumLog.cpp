/*
 * Collects the messages of one search under a lock so that several threads can write while another
 * polls. Ids rise by one with each stored message, and a reader passes the last id it saw to get
 * only what is newer.
 */
#include "libqel/network/ZOT_NetEnumLog.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

uint32_t ZOT_NetEnumLog::GetErrorCount() {
    ZOT_MutexLock lock(m_lock);
    return m_errorCount;
}

uint32_t ZOT_NetEnumLog::GetLastMessageId() {
    ZOT_MutexLock lock(m_lock);
    return m_lastMessageId;
}

int ZOT_NetEnumLog::AddMessage(uint32_t level, const char* format, ...) {
    // Built and formatted before the lock is taken, which keeps the locked part short.
    auto message = std::make_unique<tagZOT_NET_ENUM_MESSAGE>();
    message->level = level;
    message->time = ZOT_GetAbsTime();
    va_list args;
    va_start(args, format);
    message->text[0] = '\0';
    if (format) vsnprintf(message->text, sizeof(message->text), format, args);
    va_end(args);
    // Host and share names come from the network: keep control characters out of the lines shown.
    for (char* c = message->text; *c; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = ' ';
    ZOT_MutexLock lock(m_lock);
    if (!lock.IsLocked()) return 0;
    message->id = m_lastMessageId + 1;
    if (!AddItemToTail(message.get(), message->id)) return 0;
    message.release();
    // Advanced only after the append succeeded, so a failed one leaves no gap in the ids.
    ++m_lastMessageId;
    if (level >= 5) ++m_errorCount;
    // Trimming does not lower m_errorCount, which counts the errors since the last Reset, not
    // those still kept.
    while (Count() > MAX_MESSAGES)
        DeleteListRecord(GetHead());
    return 1;
}

int ZOT_NetEnumLog::GetMessages(uint32_t afterId, std::vector<tagZOT_NET_ENUM_MESSAGE>* out) {
    if (!out) return 0;
    ZOT_MutexLock lock(m_lock);
    if (!lock.IsLocked()) return 0;
    for (auto* item = GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->id > afterId) out->push_back(*item->GetData());
    return 1;
}

void ZOT_NetEnumLog::Reset() {
    ZOT_MutexLock lock(m_lock);
    ClearAll();
    m_errorCount = 0;
    m_lastMessageId = 0;
    m_ready.Reset();
}
