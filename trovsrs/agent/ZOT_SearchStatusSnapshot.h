// ZOT_SearchStatusSnapshot: the server status that every client polls (GetStatusEx), encoded once per
// change and shared by every poller until something it shows changes.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZOT_ConfigObj;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_SearchTask;

// What the answer shows comes from three kinds of source, and each tells whether it changed:
// - values published lock-free (task, log, report and monitor counters, the web port, the system
//   monitor's figures): the values themselves are the version;
// - data under the user configuration's, the command list's and the task list's locks: their release
//   counts (ZOT_Mutex::GetReleaseCount), read in the hold the data was copied in;
// - the live figures of a search that runs: they change all the time, so an answer showing one is never
//   kept.
// A poller compares the current version with the kept answer's without taking any of those locks. Any
// hold of the three locks, even one that changed nothing, makes the next poll gather afresh: never stale.
// The commands' and monitors' part (the bulk) is encoded again only when the rows gathered differ from
// those it was encoded from, so a hold that changed nothing it shows (a user's change) costs a gather.
//
// A change being saved may yet fail and be taken back, so while one is under way the answer shows what
// was saved of the parts it may touch (commands, jobs, monitors: names, ids, which exist, schedules),
// copied when the change began, and the run-time figures live; such an answer is never kept. Without
// such a copy (the first status asked during a change) the answer waits for the save. Thread-safe.
class ZOT_SearchStatusSnapshot {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

    explicit ZOT_SearchStatusSnapshot(ZOT_SearchServices* services);
    ~ZOT_SearchStatusSnapshot();
    ZOT_SearchStatusSnapshot(const ZOT_SearchStatusSnapshot&) = delete;
    ZOT_SearchStatusSnapshot& operator=(const ZOT_SearchStatusSnapshot&) = delete;

    // GetStatusEx's reply payload in the codec's form: the nameless root holding "ServerStatus",
    // "CommandsStatus" and "MonitorsStatus". The kept one while nothing changed, else a new one. Null
    // when it cannot be built.
    Bytes GetEncoded();
    // The same answer as three trees (the callers' objects, filled). 1, or 0 when one cannot be built.
    int BuildTrees(ZOT_ConfigObj* server, ZOT_ConfigObj* commands, ZOT_ConfigObj* monitors);
    // The commands' status list alone, into object. 1 or 0.
    int BuildCommandStatus(ZOT_ConfigObj* object);

    // A task's live figures, read as single values while its engine works.
    struct TaskFigures {
        uint32_t status = 10;
        uint32_t totalFiles = 0;
        uint64_t totalSpace = 0;
        uint32_t resultCount = 0;
        uint64_t resultSpace = 0;
        double filesPerSec = 0;
        uint32_t errorCount = 0;
        uint32_t perfMode = 0;
        uint32_t scanTasks = 0, errorTasks = 0, scanErrors = 0, excludedDirs = 0;
    };
    // Under the task list lock.
    static void ReadTask(ZOT_SearchTask* task, TaskFigures* out);

    // What the web's status pages and the status of a command by its id show of a command, as it was
    // saved when the change under way began.
    struct SavedCommand {
        uint32_t id = 0;
        std::string name, inputs; // inputs: the description of its folders, cut at 20
        uint32_t lastTaskId = 0, lastReportId = 0, resultCount = 0;
    };
    using SavedCommands = std::shared_ptr<const std::vector<SavedCommand>>;
    // Under the owner lock. While a change under way may have changed the commands: what was saved of
    // them, or null with *wait set when nothing was copied (the caller lets its locks go and waits for the
    // save with ZOT_ConfigSavedRead). Otherwise null, *wait clear: the live commands are what is saved.
    SavedCommands GetSavedCommands(bool* wait);
    // From the first call on, copies what is saved at the start of each change that may touch what a
    // status shows. Called while holding no lock (the answers call it themselves).
    void Listen();
    // How many times the commands' and monitors' part of the encoded answer was encoded (not given again):
    // what tells a kept answer from one built afresh.
    [[nodiscard]] uint64_t GetBodyBuilds() const { return m_bodyBuilds.load(std::memory_order_relaxed); }

    struct Status;
    struct Gathered;

private:
    // The lock-free values (part of the version and of the answer) and the three release counts.
    static constexpr size_t kValues = 28;
    struct Version {
        std::array<uint64_t, kValues> values{};
        std::array<uint64_t, 3> releases{};
        bool operator==(const Version&) const = default;
    };
    void ReadValues(Version* version, Status* status);
    [[nodiscard]] Version ReadVersion();
    // Copies everything the answer shows, under the locks; what was saved of the parts a change under
    // way may touch. 0 when that is not at hand (then Collect waits for the save).
    int Gather(Status* status, bool waited);
    void Collect(Status* status);
    void KeepSaved(uint64_t serial, uint32_t parts);

    ZOT_SearchServices* m_services;
    std::mutex m_lock; // guards the kept answer and its version, and the saved copy
    Bytes m_kept;
    Version m_keptVersion;
    // The commands' and monitors' part of the kept answer, with what the server part takes from the same
    // gather: given again while only values that the server part alone shows moved (log, reports, the
    // system's figures).
    struct Body;
    std::shared_ptr<const Body> m_body;
    std::atomic<uint64_t> m_bodyBuilds{0};
    std::shared_ptr<const Gathered> m_saved; // as the change numbered m_savedSerial began
    uint64_t m_savedSerial = 0;
    std::once_flag m_listening;
    ZOT_SearchConfigUser* m_listened = nullptr;
};
