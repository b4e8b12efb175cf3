/*
 * Adapts the logger's sink interface to a plain function: a heap-allocated sink holds the callback
 * and its context, turns each message into a dated record on the stack and passes it on.
 * Installing swaps that sink under g_installLock, so two installers cannot interleave.
 */
#include "libkor/log/ZOT_ErrorCallback.h"

#include "libkor/log/ZOT_LogSink.h"
#include "libkor/log/ZOT_Report.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

// A sink like the others: the logger serialises its calls, and removing it waits for a running call.
class ErrorCallbackSink : public ZOT_LogSink {
public:
    void Write(uint32_t level, const char* file, int line, const char* text) override {
        tagZOT_ERROR_DESCR record{};
        record.level = level;
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        strftime(record.date, sizeof(record.date), "%Y-%m-%d", &local);
        strftime(record.time, sizeof(record.time), "%H:%M:%S", &local);
        snprintf(record.message, sizeof(record.message), "%s", text ? text : "");
        m_callback(&record, m_context);
    }

    ZOT_ErrorCallbackFunc m_callback = nullptr;
    void* m_context = nullptr;
};

std::mutex g_installLock;
ErrorCallbackSink* g_sink = nullptr;

} // namespace

void ZOT_SetErrorCallback(ZOT_ErrorCallbackFunc callback, void* context, uint32_t minLevel) {
    std::lock_guard<std::mutex> guard(g_installLock);
    if (g_sink) {
        // Must come before the delete: until it returns, a logging thread may still be inside this
        // sink.
        ZOT_RemoveLogSink(g_sink);
        delete g_sink;
        g_sink = nullptr;
    }
    if (!callback) return;
    // Filled in completely before it is registered, as messages can arrive from then on.
    g_sink = new ErrorCallbackSink();
    g_sink->m_callback = callback;
    g_sink->m_context = context;
    g_sink->SetMinLevel(minLevel);
    ZOT_AddLogSink(g_sink);
}
