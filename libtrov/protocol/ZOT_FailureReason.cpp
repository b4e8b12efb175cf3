/*
 * Catches the first fitting error text logged on a thread while a scope object lives there. One
 * process-wide sink passes each error to the innermost scope of the logging thread, and threads
 * without a scope ignore it.
 */
#include "libtrov/protocol/ZOT_FailureReason.h"

#include "libkor/log/ZOT_LogSink.h"
#include "libkor/log/ZOT_Report.h"

#include <cctype>
#include <mutex>

namespace {

thread_local ZOT_FailureReason* t_current = nullptr;

// One sink for the whole process: it hands each error to the scope of the thread that logged it.
class ReasonSink : public ZOT_LogSink {
public:
    ReasonSink() { SetMinLevel(ZOT_LOG_ERROR); }
    void Write(uint32_t, const char*, int, const char* text) override {
        if (t_current) t_current->Offer(text);
    }
};

void InstallSink() {
    static std::once_flag once;
    // Never destroyed: threads may log while the process exits.
    std::call_once(once, [] { ZOT_AddLogSink(new ReasonSink()); });
}

int IsIdentifier(const char* begin, const char* end) {
    if (begin == end || !(isalpha(static_cast<unsigned char>(*begin)) || *begin == '_')) return 0;
    for (const char* p = begin; p < end; ++p)
        if (!isalnum(static_cast<unsigned char>(*p)) && *p != '_') return 0;
    return 1;
}

} // namespace

ZOT_FailureReason::ZOT_FailureReason() : m_outer(t_current) {
    InstallSink();
    t_current = this;
}

ZOT_FailureReason::~ZOT_FailureReason() {
    // Scopes must end in reverse order, on the thread that made them, or t_current would be left
    // pointing to a destroyed one.
    t_current = m_outer;
}

int ZOT_FailureReason::IsInternal(const char* text) {
    if (!text) return 0;
    const char* colons = nullptr;
    for (const char* p = text; *p && *p != ' '; ++p)
        if (p[0] == ':' && p[1] == ':') {
            colons = p;
            break;
        }
    if (!colons || !IsIdentifier(text, colons)) return 0;
    const char* method = colons + 2;
    const char* end = method;
    while (*end && *end != ':' && *end != ' ')
        ++end;
    // "Foo::Bar: text" gives 1; "Foo::Bar failed" stops at the space and gives 0.
    return *end == ':' && IsIdentifier(method, end) ? 1 : 0;
}

void ZOT_FailureReason::Offer(const char* text) {
    // The first kept text wins; an empty or internal one leaves room for the next.
    if (!m_text.empty() || !text || !*text || IsInternal(text)) return;
    m_text = text;
}
