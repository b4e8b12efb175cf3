#include "trovsrs/program/ZOT_ErrorCallbackSink.h"

#include "libkor/log/ZOT_Report.h"

#include <cstring>
#include <ctime>
#include <memory>

ZOT_ErrorCallbackSink::~ZOT_ErrorCallbackSink() {
    Uninstall();
}

void ZOT_ErrorCallbackSink::Install(ZOT_ErrorCallback callback, void* context) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_callback = callback;
        m_context = context;
    }
    if (m_installed) return;
    m_installed = true;
    ZOT_RemoveLogSink(ZOT_GetConsoleLogSink());
    ZOT_AddLogSink(this);
}

void ZOT_ErrorCallbackSink::SetContext(void* context) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_context = context;
}

void ZOT_ErrorCallbackSink::Uninstall() {
    if (!m_installed) return;
    // Removal takes the logger's lock, so a message being written has finished when it returns.
    ZOT_RemoveLogSink(this);
    ZOT_AddLogSink(ZOT_GetConsoleLogSink());
    m_installed = false;
    std::lock_guard<std::mutex> lock(m_lock);
    m_callback = nullptr;
    m_context = nullptr;
}

void ZOT_ErrorCallbackSink::FillRecord(uint32_t level, const char* text, tagZOT_ERROR_DESCR* record) {
    record->level = level;
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    strftime(record->date, sizeof(record->date), "%Y-%m-%d", &local);
    strftime(record->time, sizeof(record->time), "%H:%M:%S", &local);
    // The logger has replaced the control characters already.
    const size_t length = strnlen(text ? text : "", sizeof(record->message) - 1);
    memcpy(record->message, text ? text : "", length);
    record->message[length] = '\0';
}

void ZOT_ErrorCallbackSink::Write(uint32_t level, const char*, int, const char* text) {
    // The record is large (4 KB of text): kept off the logging thread's stack.
    auto record = std::make_unique<tagZOT_ERROR_DESCR>();
    FillRecord(level, text, record.get());
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_callback) m_callback(record.get(), m_context);
}
