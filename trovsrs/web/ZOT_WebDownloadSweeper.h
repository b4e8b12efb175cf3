// ZOT_WebDownloadSweeper: removes generated downloads of one kind from the private downloads folder once
// they are older than their lifetime.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// A thread that sweeps the folder at start and then every SWEEP_SECONDS until Stop (or the destructor).
// Start and Stop are called by the owner only (not from several threads at once).
class ZOT_WebDownloadSweeper {
public:
    static constexpr uint32_t SWEEP_SECONDS = 60;

    ZOT_WebDownloadSweeper() = default;
    ~ZOT_WebDownloadSweeper();
    ZOT_WebDownloadSweeper(const ZOT_WebDownloadSweeper&) = delete;
    ZOT_WebDownloadSweeper& operator=(const ZOT_WebDownloadSweeper&) = delete;

    // Sweeps the files of folder whose name holds marker and ends with suffix. 0 for an empty folder,
    // marker or suffix, or when already running.
    // eachRound (may be empty) runs on the thread after every sweep: the owner's own clean-up of the
    // folder (downloads of sessions that ended).
    int Start(const std::string& folder, const std::string& marker, const std::string& suffix,
              uint32_t lifetimeSeconds, std::function<void()> eachRound = {});
    void Stop();

    // Removes the regular files of folder (links are never followed) whose name holds marker and ends with
    // suffix and whose modification time lies lifetimeSeconds or more before now. The number removed.
    static uint32_t Sweep(const std::string& folder, const std::string& marker, const std::string& suffix,
                          uint32_t lifetimeSeconds, time_t now);

private:
    void Run();

    std::string m_folder;
    std::string m_marker;
    std::string m_suffix;
    uint32_t m_lifetime = 0;
    std::function<void()> m_eachRound;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};
