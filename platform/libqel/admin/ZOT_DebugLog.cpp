/*
 * Keeps a bounded, ordered list of log messages in memory and exchanges it with a peer or writes
 * it out as text. New messages go through the record form of AddMessage, which filters by level,
 * assigns the id, counts errors, trims the oldest entries and sets the event. m_mutex guards the
 * list; the counters are atomic but change together with the list under that mutex. Serialize
 * sends the part a reader lacks, and Deserialize replaces the local content with what was
 * received.
 */
#include "libqel/admin/ZOT_DebugLog.h"

#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/base/QEL_Fields.h"

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

#include <openssl/rand.h>

namespace {

// Uses local time, unlike the crash log, which writes UTC.
void StampNow(tagZOT_ERROR_DESCR* record) {
    time_t now = time(nullptr);
    struct tm tm {};
    localtime_r(&now, &tm);
    strftime(record->date, sizeof(record->date), "%Y-%m-%d", &tm);
    strftime(record->time, sizeof(record->time), "%H:%M:%S", &tm);
}

std::string FormatLine(const tagZOT_ERROR_DESCR& message) {
    std::string line = message.date;
    line += ' ';
    line += message.time;
    line += ' ';
    line += ZOT_GetLevelText(message.level);
    line += ' ';
    // A message read from a peer is shown as safely as one made here: one line, nothing a terminal acts on.
    ZOT_AppendLogText(line, message.message);
    line += '\n';
    return line;
}

} // namespace

ZOT_DebugLog::ZOT_DebugLog(QEL_ConfigUser* userOptions, uint32_t maxMessages)
    : m_userOptions(userOptions), m_messages(1), m_maxMessages(maxMessages) {
    uint32_t session = 0;
    // RAND_bytes returns 1 on success; otherwise the id is mixed from the clock and the process
    // id.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&session), sizeof(session)) != 1)
        session = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(getpid());
    m_sessionId.store(session);
    if (!m_mutex.IsValid() || !m_event.IsValid()) SetValid(0);
}

ZOT_DebugLog::~ZOT_DebugLog() = default;

uint32_t ZOT_DebugLog::GetMessageCount() {
    ZOT_MutexLock lock(m_mutex);
    return m_messages.Count();
}

int ZOT_DebugLog::GetMessageByPos(uint32_t position, tagZOT_ERROR_DESCR** message) {
    ZOT_MutexLock lock(m_mutex);
    if (position >= m_messages.Count()) return 0;
    return m_messages.GetItemByPos(position, message);
}

// The caller holds m_mutex. A delta of -1 becomes 0xFFFFFFFF, and the unsigned addition wraps, so
// 5 turns into 4.
void ZOT_DebugLog::CountLocked(const tagZOT_ERROR_DESCR* message, int delta) {
    if (message && message->level >= ZOT_LOG_ERROR) m_errorCount.fetch_add(static_cast<uint32_t>(delta));
}

// The caller holds m_mutex. Drops from the head, the oldest entry: with 5 messages and a limit of
// 3, the first two go; a limit of 0 empties the list.
void ZOT_DebugLog::TrimLocked(uint32_t maxMessages) {
    while (m_messages.Count() > maxMessages) {
        auto* head = m_messages.GetHead();
        // Must come before the deletion, since it reads the level from the record.
        CountLocked(head->GetData(), -1);
        m_messages.DeleteListRecord(head);
    }
}

void ZOT_DebugLog::SetMaxDebugMessage(uint32_t maxMessages) {
    ZOT_MutexLock lock(m_mutex);
    m_maxMessages.store(maxMessages);
    TrimLocked(maxMessages);
}

// With copy 0 the log takes the record over when it returns 1, and the caller keeps it on 0. With
// copy set, the caller keeps its record either way.
int ZOT_DebugLog::AddMessage(tagZOT_ERROR_DESCR* record, uint32_t messageId, int copy) {
    if (!record) return 0;
    if (m_userOptions && record->level < m_userOptions->GetDebugLevel()) {
        // A message below the debug level counts as handled, so a record handed over is freed here
        // and 1 returned.
        if (!copy) delete record;
        return 1;
    }
    std::unique_ptr<tagZOT_ERROR_DESCR> owned(copy ? new (std::nothrow) tagZOT_ERROR_DESCR(*record) : record);
    if (!owned) {
        if (!copy) owned.release();
        return 0;
    }
    // The arrays are later read as C strings, so termination is forced whatever the record held.
    owned->message[sizeof(owned->message) - 1] = 0;
    owned->date[sizeof(owned->date) - 1] = 0;
    owned->time[sizeof(owned->time) - 1] = 0;
    ZOT_MutexLock lock(m_mutex);
    uint32_t id = messageId == ZOT_NO_ID ? m_lastMessageId.load() + 1 : messageId;
    if (!m_messages.AddItemToTail(owned.get(), id)) {
        if (!copy) owned.release(); // stays the caller's
        return 0;
    }
    CountLocked(owned.get(), 1);
    owned.release();
    // The last id only moves up: after 10, an explicit 25 makes the next automatic id 26, while an
    // explicit 4 leaves it at 11.
    if (id > m_lastMessageId.load()) m_lastMessageId.store(id);
    TrimLocked(m_maxMessages.load());
    m_event.Set();
    return 1;
}

int ZOT_DebugLog::AddMessage(uint32_t level, const char* text) {
    auto record = std::make_unique<tagZOT_ERROR_DESCR>();
    record->level = level;
    StampNow(record.get());
    ZOT_ReplaceControlChars(text, record->message, sizeof(record->message), 1);
    // Passes copy 1 because the local unique_ptr still frees its record on return.
    return AddMessage(record.get(), ZOT_NO_ID, 1);
}

int ZOT_DebugLog::Clear() {
    ZOT_MutexLock lock(m_mutex);
    m_messages.ClearAll();
    // The last message id is left alone, so numbering continues and a reader asking for ids after
    // its last one still gets the new messages.
    m_errorCount.store(0);
    return 1;
}

int ZOT_DebugLog::Serialize(ZOT_ConfigObj* obj, uint32_t count, uint32_t lastMessageId) {
    if (!obj) return 0;
    ZOT_MutexLock lock(m_mutex);
    // The newest `count` messages after lastMessageId.
    uint32_t after = 0;
    // First pass counts the candidates. With ids 1 to 10, lastMessageId 4 and count 3, six qualify
    // and skip is 3, so 5 to 7 are passed over and 8 to 10 are sent, oldest first. ZOT_NO_ID makes
    // every message a candidate.
    for (auto* item = m_messages.GetHead(); item; item = item->GetNext())
        if (lastMessageId == ZOT_NO_ID || item->GetId() > lastMessageId) ++after;
    uint32_t skip = after > count ? after - count : 0;
    ZOT_ConfigObj* messages = obj->AddConfigObj("Messages");
    // These values describe the whole log, not just the messages sent.
    if (!messages || !obj->AddField("LastMessageId", m_lastMessageId.load()) ||
        !obj->AddField("ErrorCount", m_errorCount.load()) ||
        !obj->AddField("SessionId", m_sessionId.load()) ||
        !obj->AddField("MaxDebugMessage", m_maxMessages.load()))
        return 0;
    for (auto* item = m_messages.GetHead(); item; item = item->GetNext()) {
        if (lastMessageId != ZOT_NO_ID && item->GetId() <= lastMessageId) continue;
        if (skip) {
            --skip;
            continue;
        }
        const tagZOT_ERROR_DESCR* message = item->GetData();
        char name[16];
        snprintf(name, sizeof(name), "%" PRIu32, item->GetId());
        ZOT_ConfigObj* child = messages->AddConfigObj(name);
        if (!child || !child->AddField("Id", item->GetId()) || !child->AddField("Level", message->level) ||
            !child->AddField("Date", message->date) || !child->AddField("Time", message->time) ||
            !child->AddField("Text", message->message))
            return 0;
    }
    return 1;
}

int ZOT_DebugLog::Deserialize(const ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    // Read into locals first, so a header field that fails to read leaves both the members and the
    // messages as they were.
    uint32_t last = m_lastMessageId.load(), errors = m_errorCount.load(), session = m_sessionId.load(),
             max = m_maxMessages.load();
    if (!QEL_ReadField(obj, "LastMessageId", &last) || !QEL_ReadField(obj, "ErrorCount", &errors) ||
        !QEL_ReadField(obj, "SessionId", &session) || !QEL_ReadField(obj, "MaxDebugMessage", &max))
        return 0;
    ZOT_ConfigObj* messages = nullptr;
    ZOT_MutexLock lock(m_mutex);
    m_messages.ClearAll();
    // Without a "Messages" object the list ends up empty and the call still succeeds.
    if (obj->GetField("Messages", &messages)) {
        int ok = m_messages.ForEachChild(messages, [&](const ZOT_ConfigObj* child) {
            auto record = std::make_unique<tagZOT_ERROR_DESCR>();
            uint32_t id = ZOT_NO_ID;
            record->level = 0;
            record->date[0] = record->time[0] = record->message[0] = 0;
            // Appending is the last condition, so a record enters the list only after all its
            // fields were read; until release() the unique_ptr frees it on failure.
            if (!QEL_ReadField(child, "Id", &id) || !QEL_ReadField(child, "Level", &record->level) ||
                !QEL_ReadField(child, "Date", record->date) || !QEL_ReadField(child, "Time", record->time) ||
                !QEL_ReadField(child, "Text", record->message) || !m_messages.AddItemToTail(record.get(), id))
                return 0;
            record.release();
            return 1;
        });
        if (!ok) {
            m_messages.ClearAll();
            ZOT_REPORT(5, "ZOT_DebugLog::Deserialize: invalid message");
            return 0;
        }
    }
    m_lastMessageId.store(last);
    // Taken as sent, not recounted, because the sender may have passed on only some of its
    // messages.
    m_errorCount.store(errors);
    m_sessionId.store(session);
    m_maxMessages.store(max);
    return 1;
}

int ZOT_DebugLog::SaveTextReport(const char* fileName) {
    if (!fileName || !*fileName) return 0;
    int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ZOT_REPORT(5, "ZOT_DebugLog::SaveTextReport: cannot create %s", fileName);
        return 0;
    }
    bool ok = true;
    {
        // The inner block holds the mutex only while the list is walked; closing and reporting
        // happen after it is released.
        ZOT_MutexLock lock(m_mutex);
        for (auto* item = m_messages.GetHead(); ok && item; item = item->GetNext()) {
            std::string line = FormatLine(*item->GetData());
            ok = ZOT_WriteAll(fd, line.data(), line.size()) != 0;
        }
    }
    // close comes first in the expression so that it runs even after a failed write; its own
    // failure also counts, as a write error may surface only then.
    ok = close(fd) == 0 && ok;
    if (!ok) ZOT_REPORT(5, "ZOT_DebugLog::SaveTextReport: cannot write %s", fileName);
    return ok;
}

void ZOT_DebugLog::Show() {
    ZOT_MutexLock lock(m_mutex);
    for (auto* item = m_messages.GetHead(); item; item = item->GetNext())
        fputs(FormatLine(*item->GetData()).c_str(), stdout);
}
