// ZOT_HttpWorkerPool: the threads that run the web application's handlers, made as the load asks.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Post queues a job; a thread is added while every thread is busy and fewer than maxThreads run, so
// that an idle server holds few threads. Threads stay until Stop, which runs the queued jobs and joins
// them all. Thread-safe.
class ZOT_HttpWorkerPool {
public:
    explicit ZOT_HttpWorkerPool(uint32_t maxThreads) : m_maxThreads(maxThreads ? maxThreads : 1) {}
    ~ZOT_HttpWorkerPool() { Stop(); }
    ZOT_HttpWorkerPool(const ZOT_HttpWorkerPool&) = delete;
    ZOT_HttpWorkerPool& operator=(const ZOT_HttpWorkerPool&) = delete;

    // false (the job is dropped) once Stop began, or when no thread could be made and none runs.
    bool Post(std::function<void()> job);
    void Stop();

private:
    void Run();

    const uint32_t m_maxThreads;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::thread> m_threads;
    uint32_t m_idle = 0;
    bool m_stopping = false;
};
