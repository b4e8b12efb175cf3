/*
 * Runs posted jobs on threads that are started on demand and wait on one condition variable. The
 * queue, the thread list, the idle count and the stopping flag all change under m_lock, while the
 * jobs themselves run without it. Stop lets the threads drain the queue before it joins them, then
 * resets the flag so that Post accepts jobs again.
 */
#include "libqel/http/ZOT_HttpWorkerPool.h"

#include "libkor/log/ZOT_Report.h"

#include <system_error>

bool ZOT_HttpWorkerPool::Post(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(m_lock);
    if (m_stopping) return false;
    // Queued before the comparison below, so the new job counts itself: with 2 idle threads, a
    // second waiting job starts no thread, a third does. A notified thread counts as idle until it
    // retakes the lock, but so long its job is still in m_jobs too.
    m_jobs.push_back(std::move(job));
    // Idle threads outnumber the waiting jobs: one of them takes it.
    if (m_idle >= m_jobs.size() || m_threads.size() >= m_maxThreads) {
        lock.unlock();
        m_wake.notify_one();
        return true;
    }
    try {
        m_threads.emplace_back([this] { Run(); });
    } catch (const std::system_error& e) {
        ZOT_REPORT(5, "ZOT_HttpWorkerPool::Post: cannot start a worker thread: %s", e.what());
        // With other threads running the job can stay queued for them. Otherwise nobody would take
        // it; the lock was held since push_back, so pop_back removes exactly this job.
        if (m_threads.empty()) {
            m_jobs.pop_back();
            return false;
        }
    }
    lock.unlock();
    m_wake.notify_one();
    return true;
}

void ZOT_HttpWorkerPool::Stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_stopping = true;
        // Taken out under the lock but joined without it, because Run needs m_lock to finish.
        threads.swap(m_threads);
    }
    m_wake.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    std::lock_guard<std::mutex> lock(m_lock);
    m_jobs.clear();
    m_stopping = false;
}

void ZOT_HttpWorkerPool::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        ++m_idle;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_idle;
        if (m_jobs.empty()) return; // stopping, nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        // Destroys what the job captured before the lock is retaken, so those destructors neither
        // hold up the pool nor deadlock if they call Post.
        job = nullptr;
        lock.lock();
    }
}
