#include "libqel/engine/ZOT_SearchFileQueue.h"

#include <atomic>
#include <chrono>
#include <unistd.h>
#include <utility>

namespace {
constexpr auto STEP = std::chrono::milliseconds(50);
}

tagZOT_QUEUED_BATCH::tagZOT_QUEUED_BATCH(tagZOT_QUEUED_BATCH&& other) noexcept
    : paths(std::move(other.paths)), files(std::move(other.files)), dirFd(std::exchange(other.dirFd, -1)) {}

tagZOT_QUEUED_BATCH& tagZOT_QUEUED_BATCH::operator=(tagZOT_QUEUED_BATCH&& other) noexcept {
    if (this != &other) {
        CloseDir();
        paths = std::move(other.paths);
        files = std::move(other.files);
        dirFd = std::exchange(other.dirFd, -1);
    }
    return *this;
}

void tagZOT_QUEUED_BATCH::CloseDir() {
    if (dirFd >= 0) close(dirFd);
    dirFd = -1;
}

bool ZOT_SearchFileQueue::Push(tagZOT_QUEUED_BATCH&& batch, const std::atomic<bool>& stop, bool* unserved) {
    std::unique_lock<std::mutex> lock(m_lock);
    while (m_batches.size() >= m_capacity) {
        if (stop.load(std::memory_order_relaxed)) return false;
        m_notFull.wait_for(lock, STEP);
    }
    m_batches.push_back(std::move(batch));
    if (!m_spares.empty()) {
        batch = std::move(m_spares.back());
        m_spares.pop_back();
    } else {
        batch.Clear(); // a moved-from batch is valid but unspecified
    }
    if (unserved) *unserved = m_batches.size() > m_idle;
    m_notEmpty.notify_one();
    return true;
}

bool ZOT_SearchFileQueue::Pop(tagZOT_QUEUED_BATCH* batch, const std::atomic<bool>& stop) {
    batch->Clear(); // outside the lock: it may close a directory handle
    std::unique_lock<std::mutex> lock(m_lock);
    if (batch->paths.capacity() && m_spares.size() < m_spares.capacity()) {
        m_spares.push_back(std::move(*batch));
        batch->Clear();
    }
    for (;;) {
        if (stop.load(std::memory_order_relaxed)) return false;
        if (!m_batches.empty()) break;
        if (m_closed) return false;
        ++m_idle;
        m_notEmpty.wait_for(lock, STEP);
        --m_idle;
    }
    *batch = std::move(m_batches.front());
    m_batches.pop_front();
    // Producers held by a full queue are woken together once it is half empty, not one per batch
    // taken: each wake costs a context switch, and a woken producer then has room for many batches.
    if (m_batches.size() == m_capacity / 2) m_notFull.notify_all();
    return true;
}

void ZOT_SearchFileQueue::Close() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_closed = true;
    m_notEmpty.notify_all();
}

void ZOT_SearchFileQueue::WakeAll() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_notEmpty.notify_all();
    m_notFull.notify_all();
}

void ZOT_SearchFileQueue::Reset() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_batches.clear();
    m_closed = false;
    m_idle = 0;
}
