// ZOT_ErrorCallbackSink: hands every logged message, as a dated record, to the program's error
// callback with its context (the server's controller).
#pragma once

#include "libkor/log/ZOT_ErrorDescr.h"
#include "libkor/log/ZOT_LogSink.h"

#include <mutex>

using ZOT_ErrorCallback = int (*)(tagZOT_ERROR_DESCR* record, void* context);

// While installed, the sink takes the place of the platform's console sink. Calls come one at a time
// (the logger serialises its sinks), so the callback's lines never interleave.
//
// SetContext and Uninstall wait for a callback that is running: once they return, the old context is
// never reached again, so its owner may delete it.
class ZOT_ErrorCallbackSink : public ZOT_LogSink {
public:
    ZOT_ErrorCallbackSink() = default;
    ~ZOT_ErrorCallbackSink() override;
    ZOT_ErrorCallbackSink(const ZOT_ErrorCallbackSink&) = delete;
    ZOT_ErrorCallbackSink& operator=(const ZOT_ErrorCallbackSink&) = delete;

    // Registers the sink with callback and context and removes the platform's console sink.
    void Install(ZOT_ErrorCallback callback, void* context);
    // Changes the context (null: the callback gets null).
    void SetContext(void* context);
    // Removes the sink and gives the console sink back.
    void Uninstall();

    void Write(uint32_t level, const char* file, int line, const char* text) override;

    // The record of a message logged now: local date "YYYY-MM-DD", time "HH:MM:SS", the text cut to fit.
    static void FillRecord(uint32_t level, const char* text, tagZOT_ERROR_DESCR* record);

private:
    std::mutex m_lock; // guards the callback and its context
    ZOT_ErrorCallback m_callback = nullptr;
    void* m_context = nullptr;
    bool m_installed = false;
};
