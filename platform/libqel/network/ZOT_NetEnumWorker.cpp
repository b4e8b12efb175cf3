#include "libqel/network/ZOT_NetEnumWorker.h"

#include "libqel/network/ZOT_NetEnumManager.h"
#include "libqel/network/ZOT_NetEnumRun.h"

#include <cerrno>
#include <system_error>

std::atomic<uint32_t> ZOT_NetEnumWorker::s_running{0};

ZOT_NetEnumWorker::~ZOT_NetEnumWorker() {
    if (!m_thread.joinable()) return;
    if (m_ended && m_ended->load())
        m_thread.join(); // past its last step: the join is at once
    else
        m_thread.detach();
}

bool ZOT_NetEnumWorker::WaitEnded(std::chrono::steady_clock::time_point deadline) const {
    while (m_ended && !m_ended->load()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int ZOT_NetEnumWorker::Start(std::shared_ptr<ZOT_NetEnumRun> run, uint32_t* error) {
    if (m_thread.joinable() || !run) {
        if (error) *error = EBUSY;
        return 0;
    }
    m_ended = std::make_shared<std::atomic<bool>>(false);
    ++s_running;
    try {
        m_thread = std::thread(&ZOT_NetEnumWorker::ThreadFunc, std::move(run), m_ended);
    } catch (const std::system_error& e) {
        --s_running;
        if (error) *error = static_cast<uint32_t>(e.code().value());
        return 0;
    }
    return 1;
}

void ZOT_NetEnumWorker::ThreadFunc(std::shared_ptr<ZOT_NetEnumRun> run, std::shared_ptr<std::atomic<bool>> ended) {
    // Poll in 100 ms steps so a stop request is seen in time; end once the run has no work left.
    while (!run->IsStopped()) {
        ZOT_NetEnumTask* task = nullptr;
        if (!run->PopTask(100, &task)) {
            if (run->IsWorkDone()) break;
            continue;
        }
        ZOT_NetEnumManager::DoTask(*run, task);
        delete task;
    }
    run.reset(); // the last holder of a dropped run frees it here
    ended->store(true);
    --s_running;
}
