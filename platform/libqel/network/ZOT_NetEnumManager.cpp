/*
 * Searches hosts for SMB shares with a pool of workers. Hosts are gathered first, EnumNetwork
 * turns them into server records, and StartProcess queues one task per record, so a host added
 * after EnumNetwork is not searched. Tasks pass through DoTask, which asks the backend without
 * holding a lock and brings results back through run.WithManager; the last task to end sets the
 * final status and the log's ready event. StopAll cuts the run off from the manager, so that a
 * worker stuck in a backend call cannot reach it later. m_lock guards the server records and the
 * status text.
 */
#include "libqel/network/ZOT_NetEnumManager.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/network/ZOT_NetEnumBackend.h"
#include "libqel/network/ZOT_NetEnumRun.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

namespace {

// Share names end up in batch commands and comma-separated search roads: names holding a separator
// of those (',', '=') or a line break cannot be named there and are left out.
bool NetEnumShareNameUsable(const std::string& name) {
    return !name.empty() && name.find_first_of(",=\n\r") == std::string::npos;
}

} // namespace

ZOT_NetEnumManager::ZOT_NetEnumManager(ZOT_NetEnumBackend* backend) : m_backend(backend) {}

ZOT_NetEnumManager::~ZOT_NetEnumManager() {
    StopAll();
}

uint32_t ZOT_NetEnumManager::GetWorkerCount(uint32_t cpuCount) {
    // A CPU count of 0 still gives one worker.
    return std::clamp<uint32_t>(cpuCount, 1, MAX_WORKERS);
}

int ZOT_NetEnumManager::GetHostKey(const char* text, char* out, uint32_t capacity) {
    if (out && capacity) out[0] = 0;
    if (!text || !*text || !out || !capacity) return 0;
    // A bare host gets "//" in front so that the share path parser can check it: "NAS:445" becomes
    // "nas:445", and "//NAS/films" becomes "nas". The key is thus the same however the host was
    // written.
    std::string given = QEL_IsSharePath(text) ? text : std::string("//") + text;
    char path[4096];
    tagQEL_SHARE_PARTS parts{};
    if (!QEL_NormalizeSharePath(given.c_str(), path, sizeof(path)) || !QEL_SplitSharePath(path, &parts) ||
        !parts.host[0])
        return 0;
    std::string key = parts.host;
    if (parts.port) key += ":" + std::to_string(parts.port);
    if (key.size() + 1 > capacity) return 0;
    memcpy(out, key.c_str(), key.size() + 1);
    return 1;
}

int ZOT_NetEnumManager::AddHost(const char* host, const char* provider) {
    char key[300];
    if (!GetHostKey(host, key, sizeof(key))) return 0;
    // A host already known counts as success and keeps its first provider.
    for (const Host& known : m_hosts)
        if (known.name == key) return 1;
    m_hosts.push_back({key, provider ? provider : ""});
    return 1;
}

uint32_t ZOT_NetEnumManager::AddHostList(const char* text) {
    if (!text) return 0;
    uint32_t taken = 0;
    std::string word;
    // The loop also runs for the terminator, so that the last word is handled like the others. The
    // count includes repeats: "nas, NAS" returns 2 but leaves one host.
    for (const char* c = text;; ++c) {
        if (*c && !strchr(" \t\r\n,;", *c)) {
            word.push_back(*c);
            continue;
        }
        if (!word.empty()) {
            if (AddHost(word.c_str(), "Typed"))
                ++taken;
            else
                m_log.AddMessage(4, "Not a host name: %s", word.c_str());
            word.clear();
        }
        if (!*c) break;
    }
    return taken;
}

uint32_t ZOT_NetEnumManager::AddShareListHosts(const ZOT_NetShareList* shares) {
    if (!shares) return 0;
    uint32_t taken = 0;
    for (auto* item = shares->GetHead(); item; item = item->GetNext())
        if (item->GetData() && AddHost(item->GetData()->GetShareName(), "Stored Shares")) ++taken;
    return taken;
}

int ZOT_NetEnumManager::EnumNetwork() {
    if (IsRunning()) return 0;
    // A search that has ended may still have its run and workers here; they go before the records
    // are replaced.
    StopAll();
    ZOT_MutexLock lock(m_lock);
    // Pointers that GetServer handed out earlier must not be used after this.
    m_servers.ClearAll();
    for (const Host& host : m_hosts) {
        auto server = std::make_unique<ZOT_NetEnumServer>();
        server->SetHostName(host.name.c_str());
        server->SetProvider(host.provider.c_str());
        if (!m_servers.AddItemToTail(server.get(), server->GetHostName())) return 0;
        // The list owns the record from here; until then the unique_ptr frees it on the early
        // return.
        server.release();
    }
    m_totalShares = 0;
    m_progress = 0;
    return 1;
}

int ZOT_NetEnumManager::StartProcess(uint32_t options, uint32_t workers, const char* title) {
    if (!m_backend) {
        ZOT_REPORT(5, "ZOT_NetEnumManager::StartProcess: no backend");
        return 0;
    }
    if (IsRunning()) return 0;
    // Clears what a finished search left behind, so that its workers cannot mix with the new run.
    StopAll();
    m_log.Reset();
    m_processMode = options;
    m_title = title ? title : "";
    m_done = 0;
    m_hostFailures = 0;
    m_progress = 0;
    std::vector<std::string> hosts;
    {
        // The names are copied out, so the lock is not held while tasks are queued and workers
        // started.
        ZOT_MutexLock lock(m_lock);
        for (auto* item = m_servers.GetHead(); item; item = item->GetNext())
            if (item->GetData()) hosts.emplace_back(item->GetData()->GetHostName());
    }
    // Discovery counts as a task of its own: three hosts with discovery make 4.
    m_total = static_cast<uint32_t>(hosts.size()) + ((options & ZOT_NETENUM_DISCOVER) ? 1 : 0);
    // With no task queued nothing would reach TaskDone, so the search is completed here and the
    // ready event set for whoever waits on it.
    if (m_total == 0) {
        SetStatusString("No hosts to search");
        m_processStatus = ZOT_NETENUM_COMPLETED;
        m_progress = 100;
        m_log.AddMessage(3, "No hosts to search: type host names or store network shares");
        m_log.GetReady()->Set();
        return 1;
    }
    // Shared with the workers, which keeps the run alive for one that ends after this manager has
    // let go of it.
    m_run = std::make_shared<ZOT_NetEnumRun>(this, m_backend);
    // The tasks are queued before the first worker starts, so a quick first task is not taken for
    // the last one.
    if (options & ZOT_NETENUM_DISCOVER) m_run->PushTask(new ZOT_NetEnumTask(ZOT_NetEnumTask::DISCOVER, ""));
    for (const std::string& host : hosts)
        m_run->PushTask(new ZOT_NetEnumTask(ZOT_NetEnumTask::LIST_HOST, host));
    // Set before the workers start; set later, it could overwrite the final status of a very short
    // search.
    m_processStatus = ZOT_NETENUM_RUNNING;
    SetStatusString(m_title.empty() ? "Searching Servers ..." : m_title);
    m_log.AddMessage(3, "Searching %u host%s", static_cast<unsigned>(hosts.size()),
                     hosts.size() == 1 ? "" : "s");
    const uint32_t count = std::clamp<uint32_t>(workers, 1, MAX_WORKERS);
    for (uint32_t i = 0; i < count; ++i) {
        auto worker = std::make_unique<ZOT_NetEnumWorker>();
        uint32_t error = 0;
        if (!worker->Start(m_run, &error)) {
            ZOT_REPORT(5, "ZOT_NetEnumManager::StartProcess: cannot start worker (%u)",
                       static_cast<unsigned>(error));
            // The workers already started can do the whole queue, only more slowly; the search
            // fails only if none started.
            break;
        }
        m_workers.push_back(std::move(worker));
    }
    if (m_workers.empty()) {
        m_run->Drop();
        m_run.reset();
        m_processStatus = ZOT_NETENUM_FAILED;
        m_log.GetReady()->Set();
        return 0;
    }
    return 1;
}

void ZOT_NetEnumManager::RequestStop() {
    // Only signals and does not wait. The status stays at running until StopAll changes it, since
    // DoTask does not report tasks that end after the stop.
    if (m_run) m_run->GetStopEvent()->Set();
}

int ZOT_NetEnumManager::StopAll() {
    if (m_run) {
        // The event comes before the empty tasks, so that a worker ending its present task already
        // sees the run as stopped.
        m_run->GetStopEvent()->Set();
        // An idle worker wakes at once (an empty task) and ends; one inside a backend call does not.
        for (size_t i = 0; i < m_workers.size(); ++i)
            m_run->PushTask(nullptr);
        // From here no worker touches this manager: one still waiting on a host finds it gone.
        m_run->Drop();
        m_run.reset();
    }
    // One deadline for the whole pool: the total wait is bounded by kEndWaitMs, not by that time
    // for each worker.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndWaitMs);
    for (const auto& worker : m_workers)
        worker->WaitEnded(deadline);
    m_workers.clear(); // joins the workers that ended, leaves the others to end by themselves
    // Still running here means that no task completed the search before the run was dropped. A
    // search that ended by itself keeps its result, so calling StopAll again does no harm.
    if (m_processStatus.load() == ZOT_NETENUM_RUNNING) {
        m_processStatus = ZOT_NETENUM_CANCELED;
        SetStatusString("Canceled");
        m_log.AddMessage(4, "Search of the network canceled");
        m_log.GetReady()->Set();
    }
    return 1;
}

void ZOT_NetEnumManager::GetStatusString(char* out, uint32_t capacity) {
    ZOT_MutexLock lock(m_lock);
    QEL_SetText(out, capacity, m_statusString.c_str());
}

void ZOT_NetEnumManager::SetStatusString(const std::string& text) {
    ZOT_MutexLock lock(m_lock);
    m_statusString = text;
}

uint32_t ZOT_NetEnumManager::GetServerCount() const {
    // Discovery adds servers while a progress dialog counts them.
    ZOT_MutexLock lock(m_lock);
    return m_servers.Count();
}

int ZOT_NetEnumManager::GetServer(const char* name, ZOT_NetEnumServer** server) const {
    if (!name) return 0;
    ZOT_MutexLock lock(m_lock);
    ZOT_NetEnumServer* found = nullptr;
    // The lock ends with this method, but the record stays in the list: take m_lock again before
    // reading or changing its fields.
    if (!m_servers.GetItem(name, &found) || !found) return 0;
    if (server) *server = found;
    return 1;
}

void ZOT_NetEnumManager::DoTask(ZOT_NetEnumRun& run, ZOT_NetEnumTask* task) {
    // An empty task is the wake-up that StopAll sends and does not count as work done.
    if (!task) return;
    if (task->GetKind() == ZOT_NetEnumTask::DISCOVER)
        Discover(run);
    else
        ListHost(run, task->GetHost());
    // A stopped run is canceled as a whole (StopAll): what ends after the stop does not complete it.
    if (run.IsStopped()) return;
    // Reported after the work, so that tasks which discovery adds are queued before discovery
    // itself counts as ended.
    run.WithManager([&](ZOT_NetEnumManager& manager) { manager.TaskDone(run); });
}

void ZOT_NetEnumManager::Discover(ZOT_NetEnumRun& run) {
    // A false result means that the manager is gone, so there is no one left to discover for.
    if (!run.WithManager([](ZOT_NetEnumManager& m) { m.SetStatusString("Discovering file servers ..."); }))
        return;
    std::vector<std::string> found;
    uint32_t error = 0;
    // Called outside WithManager because it can take long.
    const int ok = run.GetBackend()->DiscoverHosts(&found, &error);
    run.WithManager([&](ZOT_NetEnumManager& m) {
        if (!ok) {
            // Only a warning: m_hostFailures is left alone, so the search can still end as
            // completed without errors.
            m.m_log.AddMessage(4, "Discovery of file servers failed (%s)", strerror(static_cast<int>(error)));
            return;
        }
        m.AddNetwork();
        uint32_t added = 0;
        for (const std::string& host : found) {
            char key[300];
            // Announced names go through the same check as typed ones; what is not a valid host is
            // skipped without a message.
            if (!GetHostKey(host.c_str(), key, sizeof(key))) continue;
            {
                ZOT_MutexLock lock(m.m_lock);
                // A host that was typed, stored or already found has its own task, and a second
                // one would list it twice.
                if (m.m_servers.GetListItem(key)) continue;
                auto server = std::make_unique<ZOT_NetEnumServer>();
                server->SetHostName(key);
                server->SetProvider("mDNS");
                if (!m.m_servers.AddItemToTail(server.get(), server->GetHostName())) continue;
                server.release();
            }
            // Raised before the task is queued, so that progress is measured against the larger
            // total. With discovery alone the total is 1; three new hosts make it 4, and the end
            // of discovery then shows 25 percent.
            ++m.m_total;
            run.PushTask(new ZOT_NetEnumTask(ZOT_NetEnumTask::LIST_HOST, key));
            ++added;
        }
        m.m_log.AddMessage(3, "Discovery found %u new host%s", static_cast<unsigned>(added), added == 1 ? "" : "s");
    });
}

void ZOT_NetEnumManager::ListHost(ZOT_NetEnumRun& run, const std::string& host) {
    bool known = false;
    run.WithManager([&](ZOT_NetEnumManager& m) {
        ZOT_NetEnumServer* server = nullptr;
        // The record is looked up by name in each step instead of keeping the pointer across a
        // backend call, during which the manager may go away.
        if (!m.GetServer(host.c_str(), &server)) return;
        known = true;
        ZOT_MutexLock lock(m.m_lock);
        server->SetStatus(ZOT_NETENUM_HOST_LISTING);
        // Written directly because m_lock is already held here, and SetStatusString would take it
        // a second time.
        m.m_statusString = "Listing shares of " + host + " ...";
    });
    if (!known) return;
    // The backend is asked outside every lock: each call may take its whole time-out.
    std::vector<tagZOT_NET_ENUM_SHARE_INFO> found;
    uint32_t error = 0;
    if (!run.GetBackend()->ListShares(host.c_str(), &found, &error)) {
        run.WithManager([&](ZOT_NetEnumManager& m) {
            ZOT_NetEnumServer* server = nullptr;
            if (!m.GetServer(host.c_str(), &server)) return;
            ZOT_MutexLock lock(m.m_lock);
            server->SetStatus(ZOT_NETENUM_HOST_FAILED);
            server->SetErrorCode(error);
            // This count decides whether the whole search ends with errors.
            ++m.m_hostFailures;
            m.m_log.AddMessage(5, "Cannot list the shares of %s (%s)", host.c_str(),
                               strerror(static_cast<int>(error)));
        });
        return;
    }
    // Shares and messages are gathered locally and handed over in one step at the end, so a
    // stopped run leaves no half-filled server.
    std::vector<std::unique_ptr<ZOT_NetEnumShare>> shares;
    std::vector<std::string> leftOut;
    std::vector<std::string> spaceErrors;
    for (const tagZOT_NET_ENUM_SHARE_INFO& info : found) {
        // Checked before each share, since every space query may wait for the host.
        if (run.IsStopped()) return;
        // The path is tested too, because it can hold a separator even when the name does not.
        if (!NetEnumShareNameUsable(info.name) || info.path.find_first_of(",=\n\r") != std::string::npos) {
            leftOut.push_back(info.path);
            continue;
        }
        auto share = std::make_unique<ZOT_NetEnumShare>();
        share->SetSharePath(info.path.c_str());
        share->SetShareName(info.name.c_str());
        share->SetComment(info.comment.c_str());
        uint64_t total = 0, free = 0;
        uint32_t spaceError = 0;
        // A share whose space cannot be read is still listed, marked as failed and with zero sizes
        // passed on to nothing.
        if (run.GetBackend()->GetShareSpace(info.path.c_str(), &total, &free, &spaceError)) {
            share->SetTotalDiskSpace(total);
            share->SetFreeDiskSpace(free);
            share->SetStatus(ZOT_NETENUM_SHARE_READY);
        } else {
            share->SetStatus(ZOT_NETENUM_SHARE_FAILED);
            share->SetErrorCode(spaceError);
            spaceErrors.push_back("Cannot read the free space of " + info.path + " (" +
                                  strerror(static_cast<int>(spaceError)) + ")");
        }
        shares.push_back(std::move(share));
    }
    run.WithManager([&](ZOT_NetEnumManager& m) {
        for (const std::string& path : leftOut)
            m.m_log.AddMessage(4, "Share left out, its name cannot be searched: %s", path.c_str());
        for (const std::string& line : spaceErrors)
            m.m_log.AddMessage(4, "%s", line.c_str());
        ZOT_NetEnumServer* server = nullptr;
        if (!m.GetServer(host.c_str(), &server)) return;
        ZOT_MutexLock lock(m.m_lock);
        for (auto& share : shares)
            if (server->AddShare(share.get())) share.release();
        m.m_totalShares += server->GetShareCount();
        // Unreadable space makes the host partial but not failed: the messages are warnings and
        // m_hostFailures does not rise. Shares left out for their names do not affect the status.
        server->SetStatus(spaceErrors.empty() ? ZOT_NETENUM_HOST_READY : ZOT_NETENUM_HOST_PARTIAL);
        m.m_log.AddMessage(3, "%s: %u share%s", host.c_str(), static_cast<unsigned>(server->GetShareCount()),
                           server->GetShareCount() == 1 ? "" : "s");
    });
}

void ZOT_NetEnumManager::TaskDone(ZOT_NetEnumRun& run) {
    const uint32_t done = ++m_done;
    const uint32_t total = m_total.load();
    // Whole percent, rounded down: 2 of 3 tasks give 66. Progress can fall back when discovery
    // raises the total.
    m_progress = total ? std::min<uint32_t>(100, done * 100 / total) : 100;
    // Only the task that ends the run goes on to set the final status.
    if (!run.TaskEnded()) return;
    const uint32_t failures = m_hostFailures.load();
    m_processStatus = failures ? ZOT_NETENUM_COMPLETED_WITH_ERRORS : ZOT_NETENUM_COMPLETED;
    SetStatusString(failures ? "Completed with errors" : "Completed");
    m_log.AddMessage(3, "Search of the network ended: %u server%s, %u share%s",
                     static_cast<unsigned>(GetServerCount()), GetServerCount() == 1 ? "" : "s",
                     static_cast<unsigned>(m_totalShares.load()), m_totalShares.load() == 1 ? "" : "s");
    // Set last, so that whoever wakes on it finds the final status, text and closing message in
    // place.
    m_log.GetReady()->Set();
}

namespace {

// The figure a sort mode compares (modes 2-13); text modes compare names.
double NetEnumSortFigure(const ZOT_NetEnumServer* server, uint32_t mode) {
    // Modes come in pairs, even ascending and odd descending, so halving gives the figure: 6 and 7
    // both give 3, the total space.
    switch (mode / 2) {
    case 1:
        return server->GetShareCount();
    case 2:
        return server->GetSelectedShareCount();
    case 3:
        return static_cast<double>(server->GetTotalDiskSpace(1));
    case 4:
        return static_cast<double>(server->GetUsedDiskSpace(1));
    case 5:
        return static_cast<double>(server->GetFreeDiskSpace(1));
    case 6:
        return server->GetFreeSpacePercent();
    default:
        return 0;
    }
}

} // namespace

uint32_t ZOT_NetEnumManager::GetSectionSortMode(uint32_t section, uint32_t current) {
    static const uint32_t modes[][2] = {{0, 1}, {14, 15}, {3, 2}, {5, 4}, {7, 6}, {9, 8}, {11, 10}, {13, 12}};
    // Sections count from 1. The result for others is the largest 32-bit value, which SortServers
    // refuses.
    if (section == 0 || section > std::size(modes)) return 0xFFFFFFFF;
    const uint32_t* pair = modes[section - 1];
    // A section first sorts by the left mode of its pair, and choosing it again flips the order.
    // The two text columns start ascending, the figures descending: section 3 gives 3, then 2.
    return current == pair[0] ? pair[1] : pair[0];
}

int ZOT_NetEnumManager::SortServers(uint32_t mode) {
    if (mode >= ZOT_NETENUM_SORT_MODES) return 0;
    ZOT_MutexLock lock(m_lock);
    std::vector<ZOT_NetEnumServer*> servers;
    for (auto* item = m_servers.GetHead(); item; item = item->GetNext())
        servers.push_back(item->GetData());
    const bool descending = mode & 1;
    std::stable_sort(servers.begin(), servers.end(),
                     [&](const ZOT_NetEnumServer* a, const ZOT_NetEnumServer* b) {
                         int order = 0;
                         if (mode <= 1)
                             order = strcmp(a->GetHostName(), b->GetHostName());
                         else if (mode >= 14)
                             order = strcmp(a->GetComment(), b->GetComment());
                         else {
                             const double x = NetEnumSortFigure(a, mode), y = NetEnumSortFigure(b, mode);
                             order = x < y ? -1 : x > y ? 1 : 0;
                         }
                         // Equal figures or comments fall back to the host name, ascending in both
                         // directions. Equal names must give false, as std::stable_sort needs a
                         // strict order.
                         if (order == 0) return mode > 1 && strcmp(a->GetHostName(), b->GetHostName()) < 0;
                         return descending ? order > 0 : order < 0;
                     });
    // Relink the same records in the new order: the list keeps owning them.
    m_servers.Clear();
    // Between Clear and this loop only the local vector knows the records, so one that cannot be
    // linked again has to be deleted here.
    for (ZOT_NetEnumServer* server : servers)
        if (!m_servers.AddItemToTail(server, server->GetHostName())) {
            ZOT_REPORT(5, "ZOT_NetEnumManager::SortServers: out of memory, server %s dropped",
                       server->GetHostName());
            delete server;
        }
    return 1;
}

void ZOT_NetEnumManager::SelectAllServers(int selected) {
    ZOT_MutexLock lock(m_lock);
    for (auto* item = m_servers.GetHead(); item; item = item->GetNext())
        if (item->GetData()) item->GetData()->SetSelected(selected);
}

void ZOT_NetEnumManager::SelectAllShares(int selected) {
    ZOT_MutexLock lock(m_lock);
    // Passed down to the shares of each server; the servers' own selection, set by
    // SelectAllServers, is not touched here.
    for (auto* item = m_servers.GetHead(); item; item = item->GetNext())
        if (item->GetData()) item->GetData()->SelectAllShares(selected);
}

uint32_t ZOT_NetEnumManager::GetSelectedShares() const {
    ZOT_MutexLock lock(m_lock);
    // Summed afresh on each call, so there is no stored total to keep in step with the selection.
    uint32_t count = 0;
    for (auto* item = m_servers.GetHead(); item; item = item->GetNext())
        if (item->GetData()) count += item->GetData()->GetSelectedShareCount();
    return count;
}
