// ZOT_WebStatusRows: the command rows of the status page and of its poll, built once per change of what
// they show and shared by every request until then, so that the pages every open browser tab polls are
// answered on the network thread, without the user configuration's lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZOT_SearchServices;

// What the rows show comes from data under the user configuration's, the command list's and the task
// list's locks, whose release counts tell a change (ZOT_Mutex::GetReleaseCount), and from values
// published lock-free: the task counters, the commands' status id and the report store's change
// counter. GetKept compares them with the kept rows' without taking any lock but its own short one.
// Rows that show a live task (running, paused or pending) change all the time and are never kept. A
// hold of one of the three locks, even one that changed nothing, makes the next request build afresh:
// never stale, at worst built once more. Thread-safe.
class ZOT_WebStatusRows {
public:
    struct Rows {
        uint32_t commandsStatus = 0;
        uint32_t count = 0;
        std::string html;          // the status table's rows, without the session id
        std::vector<size_t> sidAt; // where the (URL-escaped) session id goes into html, in order
        std::string xml;           // the poll's <command> elements
        // Where each row starts in html and in xml, and their ends: a page of the list is one piece.
        std::vector<size_t> rowAt, xmlAt;
    };
    using Kept = std::shared_ptr<const Rows>;

    // What the rows were built from: the lock-free values (Read) and the three release counts, each
    // read last in its hold plus one (Set*).
    class Stamp {
    public:
        void SetConfigReleases(uint64_t count) { m_values[kConfig] = count + 1; }
        void SetListReleases(uint64_t count) { m_values[kList] = count + 1; }
        void SetTaskListReleases(uint64_t count) { m_values[kTasks] = count + 1; }
        // True when the counters show a live task.
        [[nodiscard]] bool ShowsLiveTask() const { return m_values[kRunning] || m_values[kPending]; }
        bool operator==(const Stamp&) const = default;

    private:
        friend class ZOT_WebStatusRows;
        enum : size_t {
            kConfig,
            kList,
            kTasks,
            kRunning,
            kPending,
            kDone,
            kFailed,
            kCommands,
            kReports,
            kCount
        };
        std::array<uint64_t, kCount> m_values{};
    };

    // services borrowed; null keeps nothing.
    explicit ZOT_WebStatusRows(ZOT_SearchServices* services) : m_services(services) {}
    ZOT_WebStatusRows(const ZOT_WebStatusRows&) = delete;
    ZOT_WebStatusRows& operator=(const ZOT_WebStatusRows&) = delete;

    // The lock-free values now, to be read before the data; the release counts stay 0.
    [[nodiscard]] Stamp Read() const;
    // The kept rows while nothing they show changed since; null otherwise.
    [[nodiscard]] Kept GetKept() const;
    // Keeps rows built from data read under stamp, unless live is set or the stamp shows a live task.
    void Keep(const Kept& rows, const Stamp& stamp, bool live);

private:
    [[nodiscard]] Stamp ReadNow() const;

    ZOT_SearchServices* m_services;
    mutable std::mutex m_lock; // guards the kept rows and their stamp
    Kept m_kept;
    Stamp m_keptStamp;
};
