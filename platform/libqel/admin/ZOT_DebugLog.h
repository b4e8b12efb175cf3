// ZOT_DebugLog: the server's bounded in-memory message log, served to clients after a message id.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/log/ZOT_ErrorDescr.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"

#include <atomic>
#include <cstdint>

class QEL_ConfigUser;
class ZOT_ConfigObj;

// Items: data = the message (owned), id = the message id (1, 2, ... in logging order), oldest first.
// The log locks itself: every operation takes its mutex, so the error callback may add messages from
// any thread. Code that walks GetMessageList() holds GetMutex() meanwhile. The counters are atomics
// for pollers. The event is set whenever a message is added.
class ZOT_DebugLog : public ZOT_Object {
public:
    // userOptions (may be null): messages below its debug level are not kept. maxMessages: capacity;
    // the oldest messages make room for new ones.
    ZOT_DebugLog(QEL_ConfigUser* userOptions, uint32_t maxMessages);
    ~ZOT_DebugLog() override;
    ZOT_DebugLog(const ZOT_DebugLog&) = delete;
    ZOT_DebugLog& operator=(const ZOT_DebugLog&) = delete;

    QEL_OwnedList<tagZOT_ERROR_DESCR>* GetMessageList() { return &m_messages; }
    [[nodiscard]] uint32_t GetMessageCount();
    // 0 when position is not below the count; otherwise the message at the position (still owned by
    // the log: valid until the log drops it, so hold GetMutex() while using it).
    int GetMessageByPos(uint32_t position, tagZOT_ERROR_DESCR** message);
    [[nodiscard]] uint32_t GetMaxDebugMessage() const { return m_maxMessages.load(); }
    // Also drops the oldest messages beyond the new capacity.
    void SetMaxDebugMessage(uint32_t maxMessages);
    // Error (level 5 and above) messages held.
    [[nodiscard]] uint32_t GetErrorCount() const { return m_errorCount.load(); }
    void SetErrorCount(uint32_t count) { m_errorCount.store(count); }
    [[nodiscard]] uint32_t GetLastMessageId() const { return m_lastMessageId.load(); }
    // Tells clients which run of the log the ids belong to (a new one for every log object).
    [[nodiscard]] uint32_t GetSessionId() const { return m_sessionId.load(); }
    void SetSessionId(uint32_t id) { m_sessionId.store(id); }
    ZOT_Mutex* GetMutex() { return &m_mutex; }
    ZOT_Event* GetEvent() { return &m_event; }

    // Adds a message. messageId 0xFFFFFFFF takes the next id (any other id is kept and becomes the last
    // id when higher). copy: 1 stores a copy of record; 0 takes over record (allocated with new) on
    // success. 0 for null or when memory runs out (record then still the caller's); 1 also when the
    // message is below the debug level and dropped (a taken-over record is then deleted).
    int AddMessage(tagZOT_ERROR_DESCR* record, uint32_t messageId, int copy);
    // Adds a message built from a level and a text, stamped with the local date and time now.
    int AddMessage(uint32_t level, const char* text);
    // Drops every message; ids go on from the last one.
    int Clear();

    // The messages with ids after lastMessageId (0xFFFFFFFF: all), the newest count of them, in order,
    // plus "LastMessageId", "ErrorCount", "SessionId" and "MaxDebugMessage".
    int Serialize(ZOT_ConfigObj* obj, uint32_t count = 0xFFFFFFFF, uint32_t lastMessageId = 0xFFFFFFFF);
    // Replaces the messages and counters by those of obj.
    int Deserialize(const ZOT_ConfigObj* obj);

    // One line per message "date time level text" (level as ZOT_GetLevelText) to a new file (0600,
    // replaced when present). 0 when the file cannot be written.
    int SaveTextReport(const char* fileName);
    // The same listing on standard output.
    void Show();

private:
    void TrimLocked(uint32_t maxMessages);
    void CountLocked(const tagZOT_ERROR_DESCR* message, int delta);

    QEL_ConfigUser* m_userOptions;
    QEL_OwnedList<tagZOT_ERROR_DESCR> m_messages;
    std::atomic<uint32_t> m_maxMessages;
    std::atomic<uint32_t> m_errorCount{0};
    std::atomic<uint32_t> m_lastMessageId{0};
    std::atomic<uint32_t> m_sessionId{0};
    ZOT_Mutex m_mutex;
    ZOT_Event m_event;
};
