/*
 * Loops a pool thread through the loader's DoTask until its stop event is set.
 */
#include "libkor/threads/ZOT_SmpWorker.h"

#include "libkor/threads/ZOT_SmpLoader.h"

namespace {
constexpr uint32_t kTaskWaitMs = 100; // bounds how long a stop request goes unnoticed
}

ZOT_SmpWorker::ZOT_SmpWorker(ZOT_SmpLoader* loader, uint32_t workerId)
    : m_loader(loader), m_workerId(workerId) {}

ZOT_SmpWorker::~ZOT_SmpWorker() {
    // Joined here, because the base destructor runs after this class's ThreadFunc override is
    // gone.
    StopThread("ZOT_SmpWorker::~ZOT_SmpWorker");
}

uint32_t ZOT_SmpWorker::ThreadFunc() {
    while (!IsStopRequested())
        m_loader->DoTask(kTaskWaitMs, GetStopEvent());
    return 0;
}
