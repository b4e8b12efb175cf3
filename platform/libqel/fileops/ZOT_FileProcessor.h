// ZOT_FileProcessor: runs numbered tasks on a few worker threads and sums up how its workers stand.
#pragma once

#include "libqel/fileops/ZOT_FileProcWorker.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ZOT_FileProcessor {
public:
    // A task: its number; 1 done, 0 failed (the worker then ends as failed after its other tasks).
    using Task = std::function<int(uint32_t)>;

    ZOT_FileProcessor() = default;
    ~ZOT_FileProcessor() { Wait(); }
    ZOT_FileProcessor(const ZOT_FileProcessor&) = delete;
    ZOT_FileProcessor& operator=(const ZOT_FileProcessor&) = delete;

    // Runs tasks 0..taskCount-1 on workerCount threads (at least 1, at most taskCount) and waits for
    // them all. 1 when every worker completed, else 0.
    int Run(uint32_t workerCount, uint32_t taskCount, Task task);
    // Joins every worker thread.
    void Wait();

    // Adds a worker without starting it (its status is whatever it was given).
    void AddWorker(std::unique_ptr<ZOT_FileProcWorker> worker) { m_workers.push_back(std::move(worker)); }
    [[nodiscard]] uint32_t GetWorkerCount() const { return static_cast<uint32_t>(m_workers.size()); }
    [[nodiscard]] uint32_t GetTaskCount() const { return m_taskCount; }

    // The common status of the workers: 0 when any failed; else 1 all completed, 10 all idle, 11 all
    // running, 0xFFFFFFFF mixed (also a worker in a status of none of these kinds, logged). 1 with none.
    [[nodiscard]] uint32_t GetWorkersStatus() const;

    // For the workers: the next task number, or false when none is left.
    bool NextTask(uint32_t* task);
    int RunTask(uint32_t task) { return m_task(task); }

private:
    std::vector<std::unique_ptr<ZOT_FileProcWorker>> m_workers;
    std::atomic<uint32_t> m_next{0};
    uint32_t m_taskCount = 0;
    Task m_task;
};
