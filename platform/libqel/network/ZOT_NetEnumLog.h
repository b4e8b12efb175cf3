// ZOT_NetEnumLog: the messages of one enumeration, written by its workers and read by its dialogs.
#pragma once

#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"

#include <cstdint>
#include <string>
#include <vector>

struct tagZOT_NET_ENUM_MESSAGE {
    uint32_t id;     // from 1, in the order written
    uint32_t level;  // 2 debug, 3 information, 4 warning, 5 error
    uint64_t time;   // ZOT_Clock's absolute time of the message
    char text[1024]; // control characters replaced
};

// Thread-safe: AddMessage from workers, GetMessages from the GUI thread. The ready event is set when
// the enumeration has ended (completed, failed or stopped). Items: data = the message (owned), id = its id.
class ZOT_NetEnumLog : public QEL_OwnedList<tagZOT_NET_ENUM_MESSAGE> {
public:
    // At most this many messages are kept; the oldest go first.
    static constexpr uint32_t MAX_MESSAGES = 10000;

    ZOT_NetEnumLog() = default;

    [[nodiscard]] ZOT_Event* GetReady() { return &m_ready; }
    [[nodiscard]] uint32_t GetErrorCount();
    [[nodiscard]] uint32_t GetLastMessageId();

    // Appends a message; level 5 counts as an error. printf-style.
    int AddMessage(uint32_t level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Copies the messages with an id above afterId, in order.
    int GetMessages(uint32_t afterId, std::vector<tagZOT_NET_ENUM_MESSAGE>* out);
    // Forgets every message and clears the ready event (a new enumeration).
    void Reset();

private:
    ZOT_Event m_ready{1, 0};
    uint32_t m_errorCount = 0;
    uint32_t m_lastMessageId = 0;
    ZOT_Mutex m_lock;
};
