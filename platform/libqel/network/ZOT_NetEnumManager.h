// ZOT_NetEnumManager: an enumeration of SMB hosts — the hosts the user typed, those of the stored share
// list and, when asked, those discovery finds — listed by a few workers into servers with their shares,
// then sorted and selected for searches.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/network/ZOT_NetEnumLog.h"
#include "libqel/network/ZOT_NetEnumServer.h"
#include "libqel/network/ZOT_NetEnumTask.h"
#include "libqel/network/ZOT_NetEnumWorker.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZOT_NetEnumBackend;
class ZOT_NetEnumRun;
class ZOT_NetShareList;

// StartProcess options.
enum : uint32_t {
    ZOT_NETENUM_DISCOVER = 0x1,      // add the hosts discovery finds to the typed and stored ones
    ZOT_NETENUM_STORED_SHARES = 0x2, // the caller adds the hosts of the stored share list (AddShareListHosts)
};

// Process states (those of the platform's background jobs).
enum : uint32_t {
    ZOT_NETENUM_FAILED = 0,
    ZOT_NETENUM_COMPLETED = 1,
    ZOT_NETENUM_IDLE = 10,
    ZOT_NETENUM_RUNNING = 11,
    ZOT_NETENUM_CANCELED = 17,
    ZOT_NETENUM_COMPLETED_WITH_ERRORS = 22, // some host could not be listed
};

// Sort modes of SortServers: even ascending, odd descending; ties keep host-name order.
// 0/1 host name, 2/3 shares, 4/5 selected shares, 6/7 total, 8/9 used, 10/11 free, 12/13 free percent,
// 14/15 comment.
inline constexpr uint32_t ZOT_NETENUM_SORT_MODES = 16;

// Threads: hosts are added, the process started and stopped, servers sorted and selected from one
// (the GUI) thread; workers fill the servers under the manager's lock. Status, progress and the log
// may be read from any thread at any time. Server objects stay valid until ClearServers or the
// manager's end, and must not be changed by callers while the process runs. Stopping never waits on a
// host: a worker inside a backend call is left to end on its own and what it finds is dropped.
class ZOT_NetEnumManager : public ZOT_Object {
public:
    static constexpr uint32_t MAX_WORKERS = 4;
    // How long StopAll lets the workers end before it leaves those still inside a backend call.
    static constexpr uint32_t kEndWaitMs = 100;

    // backend: borrowed; it outlives the manager and every worker the manager left running (null: set
    // one before StartProcess).
    explicit ZOT_NetEnumManager(ZOT_NetEnumBackend* backend = nullptr);
    ~ZOT_NetEnumManager() override;
    ZOT_NetEnumManager(const ZOT_NetEnumManager&) = delete;
    ZOT_NetEnumManager& operator=(const ZOT_NetEnumManager&) = delete;

    void SetBackend(ZOT_NetEnumBackend* backend) { m_backend = backend; }
    [[nodiscard]] ZOT_NetEnumBackend* GetBackend() const { return m_backend; }

    // Workers for a machine with cpuCount processors: min(cpuCount, 4), at least 1.
    static uint32_t GetWorkerCount(uint32_t cpuCount);
    // The host key of a typed host or share name ("Host", "\\host\share", "smb://host:445") in the form
    // share paths use: lower-case host, ":port" when one was given. 0 when it names no valid host.
    static int GetHostKey(const char* text, char* out, uint32_t capacity);

    // Hosts to list. A host given twice is kept once. AddHost: 0 for a text naming no valid host.
    int AddHost(const char* host, const char* provider = "Typed");
    // Hosts separated by blanks, commas, semicolons or line breaks; returns how many were valid
    // (the others are logged).
    uint32_t AddHostList(const char* text);
    // The hosts of the shares of a stored share list; returns how many share names gave a host.
    uint32_t AddShareListHosts(const ZOT_NetShareList* shares);
    [[nodiscard]] uint32_t GetHostCount() const { return static_cast<uint32_t>(m_hosts.size()); }
    [[nodiscard]] const std::string& GetHostName(uint32_t index) const { return m_hosts[index].name; }
    void ClearHosts() { m_hosts.clear(); }

    // Makes one server per host, pending (the servers of an earlier run go). 1, or 0 while running.
    int EnumNetwork();
    // Starts the workers (min(workers, 4), at least 1) over the servers; options ZOT_NETENUM_*.
    // 0 without a backend, while running, or when no thread can be started.
    int StartProcess(uint32_t options, uint32_t workers, const char* title);
    // Asks the workers to stop without waiting (a cancel button); work they finish after it does not count.
    void RequestStop();
    // Asks the workers to stop and drops the run at once: a worker still waiting on a host is left to
    // end by itself and nothing it finds reaches this manager. A run that had not ended is canceled. 1.
    int StopAll();
    // Waits for the run to end: 1 ended, 15 on time-out.
    uint32_t WaitReady(uint32_t timeoutMs) { return m_log.GetReady()->Wait(timeoutMs); }

    [[nodiscard]] int IsRunning() const { return m_processStatus.load() == ZOT_NETENUM_RUNNING ? 1 : 0; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    [[nodiscard]] uint32_t GetProcessMode() const { return m_processMode; }
    // Percent of the hosts done.
    [[nodiscard]] uint32_t GetProgress() const { return m_progress.load(); }
    // The line a progress dialog shows (copied, cut to capacity).
    void GetStatusString(char* out, uint32_t capacity);
    [[nodiscard]] uint32_t GetErrorReportLevel() const { return m_errorReportLevel; }
    void SetErrorReportLevel(uint32_t level) { m_errorReportLevel = level; }
    [[nodiscard]] uint32_t GetTotalNetworks() const { return m_totalNetworks.load(); }
    void AddNetwork() { ++m_totalNetworks; }
    [[nodiscard]] uint32_t GetTotalShares() const { return m_totalShares.load(); }
    [[nodiscard]] const char* GetTitle() const { return m_title.c_str(); }

    // Items: data = the server (owned), name = its host key.
    [[nodiscard]] QEL_OwnedList<ZOT_NetEnumServer>* GetServerList() { return &m_servers; }
    [[nodiscard]] uint32_t GetServerCount() const;
    // The first server whose host key equals name exactly. 0 for a null name or none.
    int GetServer(const char* name, ZOT_NetEnumServer** server) const;
    [[nodiscard]] ZOT_NetEnumLog* GetNetEnumLog() { return &m_log; }

    // The mode a click on a column of the servers list sets: the column's first mode, or its second
    // when current already is the first. Columns: 1 server, 2 comment, 3 shares, 4 selected, 5 total,
    // 6 used, 7 free, 8 free percent; names start ascending, figures descending. 0xFFFFFFFF for the
    // icon column (0) and unknown ones: the order stays.
    static uint32_t GetSectionSortMode(uint32_t section, uint32_t current);
    // Reorders the server list by a mode (ZOT_NETENUM_SORT_MODES); 0 for an unknown mode.
    int SortServers(uint32_t mode);
    void SelectAllServers(int selected);
    void SelectAllShares(int selected);
    // Selected shares over all servers.
    [[nodiscard]] uint32_t GetSelectedShares() const;

    // Worker side: does one task of run; the backend is called outside every lock, the results go to
    // the manager only while it still takes them from that run.
    static void DoTask(ZOT_NetEnumRun& run, ZOT_NetEnumTask* task);

private:
    struct Host {
        std::string name;
        std::string provider;
    };
    void SetStatusString(const std::string& text);
    static void ListHost(ZOT_NetEnumRun& run, const std::string& host);
    static void Discover(ZOT_NetEnumRun& run);
    void TaskDone(ZOT_NetEnumRun& run);

    std::atomic<uint32_t> m_progress{0};
    uint32_t m_processMode = 0;
    std::atomic<uint32_t> m_processStatus{ZOT_NETENUM_IDLE};
    std::string m_statusString;
    uint32_t m_errorReportLevel = 5;
    std::atomic<uint32_t> m_totalNetworks{0};
    std::atomic<uint32_t> m_totalShares{0};
    mutable ZOT_Mutex m_lock; // the servers, their shares and the status string
    QEL_OwnedList<ZOT_NetEnumServer> m_servers;
    std::vector<std::unique_ptr<ZOT_NetEnumWorker>> m_workers;
    std::shared_ptr<ZOT_NetEnumRun> m_run; // the current run, null when none
    std::atomic<uint32_t> m_done{0};
    std::atomic<uint32_t> m_total{0};
    std::atomic<uint32_t> m_hostFailures{0};
    ZOT_NetEnumLog m_log;
    ZOT_NetEnumBackend* m_backend;
    std::vector<Host> m_hosts;
    std::string m_title;
};
