// ZOT_NetEnumWorker: one thread of an enumeration run; takes tasks from the run's queue until none is left
// or the run is stopped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

class ZOT_NetEnumRun;

// Ending a worker never waits on a host: one that has ended is joined, one still inside a backend call
// is detached and ends on its own (its run keeps what it uses alive).
class ZOT_NetEnumWorker {
public:
    ZOT_NetEnumWorker() = default;
    ~ZOT_NetEnumWorker();
    ZOT_NetEnumWorker(const ZOT_NetEnumWorker&) = delete;
    ZOT_NetEnumWorker& operator=(const ZOT_NetEnumWorker&) = delete;

    // Starts the thread over run. 0 with an errno value when no thread could be made.
    int Start(std::shared_ptr<ZOT_NetEnumRun> run, uint32_t* error);
    // Waits until the thread has ended or the deadline passed; true when it ended.
    bool WaitEnded(std::chrono::steady_clock::time_point deadline) const;
    // Worker threads of this process that have not ended yet, detached ones included.
    [[nodiscard]] static uint32_t GetRunningCount() { return s_running.load(); }

private:
    static void ThreadFunc(std::shared_ptr<ZOT_NetEnumRun> run, std::shared_ptr<std::atomic<bool>> ended);

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_ended;
    static std::atomic<uint32_t> s_running;
};
