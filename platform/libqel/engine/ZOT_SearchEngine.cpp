/*
 * Runs one search at a time on the engine's own thread. Init copies and checks the command;
 * StartProcess then renews the run record, fills m_setup and starts the thread, which examines
 * single-file inputs, walks the directory roots, joins the file readers and merges each worker's
 * results into the report. Workers, scanner and status queries share the run record: its flags
 * carry stop, pause and failure, its counters carry the totals. Init must have succeeded before
 * StartProcess, and the final status is published after the report is filled.
 */
#include "libqel/engine/ZOT_SearchEngine.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_Sync.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/engine/ZOT_FileInfoFlags.h"
#include "libqel/engine/ZOT_FileScannerW.h"
#include "libqel/engine/ZOT_SearchScanner.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/report/ZOT_SearchResult.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr uint32_t MAX_FILE_THREADS = 64;

// Serves durations: the steady clock does not jump when the system time is changed, so a
// difference of two values is real elapsed time.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The statx mask that answers the facts rules ask for; 0 when the name is enough. Rules that read a
// file look at it themselves when they open it, so reading alone costs no statx here.
uint32_t MaskOfInfo(uint32_t info) {
    uint32_t mask = 0;
    if (info & ZOT_FILE_INFO_SIZE) mask |= STATX_SIZE;
    if (info & ZOT_FILE_INFO_TIMES) mask |= STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;
    if (info & ZOT_FILE_INFO_ATTRIBUTES) mask |= STATX_MODE | STATX_SIZE | STATX_BLOCKS;
    if (info & ZOT_FILE_INFO_OWNER) mask |= STATX_UID;
    // Type and mode join a mask that is needed anyway: owner alone becomes STATX_UID, STATX_TYPE
    // and STATX_MODE, while name or content alone stays 0.
    if (mask) mask |= STATX_TYPE | STATX_MODE;
    return mask;
}

// Excluded directories of a command or of the user options: fields "Regex" are patterns, every other
// field with a value is a path.
int AddExcludes(ZOT_ExcludeDirs* excludes, const ZOT_ConfigObj* fields) {
    int ok = 1;
    for (const ZOT_Field* field = fields ? fields->GetHead() : nullptr; field; field = field->GetNext()) {
        const char* value = field->GetValue();
        // Nested objects and empty values are passed over and do not count as failures; a null
        // list gives 1.
        if (field->IsConfigObj() || !value || !*value) continue;
        int added =
            strcmp(field->GetName(), "Regex") == 0 ? excludes->AddPattern(value) : excludes->AddDir(value);
        // A refused entry lowers the result but does not end the loop, so the remaining exclusions
        // still take effect.
        ok = ok && added;
    }
    return ok;
}

} // namespace

ZOT_SearchEngine::ZOT_SearchEngine(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params), m_scanner(userConfig, params),
      m_processLog(config, userConfig), m_command(userConfig), m_report(config, userConfig, params) {
    m_scanner.SetProcessLog(&m_processLog);
    m_scanner.SetRunSlot(&m_runSlot);
    // A plain pointer to a record the slot owns. Whenever the slot is renewed this pointer must be
    // set again, as ResetRun does.
    m_setup.run = m_runSlot.Get().get();
    m_scanner.SetCommand(&m_command);
    // Stop must be quick: the thread is joined right after the walk was told to stop.
    SetThreadExitTimeout(2000);
}

ZOT_SearchEngine::~ZOT_SearchEngine() {
    // The flag is set before the wake-ups, so a thread woken by them finds it already set. The
    // join comes last, while the members that ThreadFunc uses are still alive.
    if (m_setup.run) m_setup.run->stop = true;
    m_walk.Stop();
    m_queue.WakeAll();
    StopThread("ZOT_SearchEngine::~ZOT_SearchEngine");
}

int ZOT_SearchEngine::Init(ZOT_SearchCommand* command) {
    m_startFailure.clear();
    // Refusing here leaves m_initialised as it was, since the running search still uses the
    // command. The failures further down leave it false, and StartProcess then refuses until an
    // Init succeeds.
    if (IsRunning()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::Init: a search is running");
        m_startFailure = "a search is running";
        return 0;
    }
    if (!command || !m_command.SetContent(command)) {
        ZOT_REPORT(5, "ZOT_SearchEngine::Init: cannot copy the search command");
        m_startFailure = "the search command cannot be copied";
        m_initialised = false;
        return 0;
    }
    m_initialised = false;
    if (!m_command.IsReadyForStart()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::Init: command \"%s\" has no rules or no inputs",
                   m_command.GetName());
        m_startFailure = "the command has no rules or no inputs";
        return 0;
    }
    // Room for a rule's whole reason: a plug-in that does not load names each file and why.
    char message[4096] = {};
    if (!m_command.GetSearchRules()->InitEx(m_config, m_userConfig, m_params, 0, message, sizeof(message))) {
        ZOT_REPORT(5, "ZOT_SearchEngine::Init: command \"%s\": %s", m_command.GetName(), message);
        // The rules' own message is preferred; the general text stands in when they gave none.
        m_startFailure = *message ? message : "the search rules cannot be used";
        return 0;
    }
    if (!ResetRun()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::Init: out of memory");
        m_startFailure = "out of memory";
        return 0;
    }
    m_processStatus = ZOT_SEARCH_IDLE;
    m_initialised = true;
    return 1;
}

// Called by Init and again by StartProcess, so one initialised command can be started repeatedly,
// each time with new counters and an empty report. Both callers first make sure that no search is
// running, because the workers and the queue are cleared here without a lock.
int ZOT_SearchEngine::ResetRun() {
    try {
        // A status query that still holds the old record through its shared_ptr can finish reading
        // it; new queries get the new one.
        m_setup.run = m_runSlot.Renew().get(); // the slot keeps it alive until the next run
    } catch (const std::bad_alloc&) {
        return 0;
    }
    m_processLog.Clear();
    m_report.ClearAll();
    m_workers.clear();
    m_queue.Reset();
    {
        std::lock_guard<std::mutex> lock(m_statusLock);
        m_statusString[0] = 0;
    }
    return 1;
}

void ZOT_SearchEngine::SetPerfMode(uint32_t mode) {
    m_command.SetPerfMode(mode);
    // Workers see these delays through their pointer to m_setup, so a change of mode can reach a
    // running search. PrepareSetup loads the same two values at the start.
    m_setup.fileDelay.store(m_command.GetFileDelay());
    m_setup.blockDelay.store(m_command.GetBlockDelay());
}

// Turns the command into the settings the workers share, then creates the workers and the
// scanner's records. It returns 0 when memory runs out; bad exclusions and unusable inputs are
// logged and the search goes on without them.
int ZOT_SearchEngine::PrepareSetup() {
    ZOT_SearchRuleList* rules = m_command.GetSearchRules();
    uint32_t info = 0;
    rules->GetFileInfoFlags(&info);
    m_setup.rules = rules;
    m_setup.evalMask = MaskOfInfo(info);
    m_setup.needOwner = (info & ZOT_FILE_INFO_OWNER) != 0;
    m_setup.countAllSpace = m_countAllSpace;
    // What a result record holds: size, the three times (birth, else change), attributes, owner, links.
    m_setup.resultMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_NLINK | STATX_UID | STATX_ATIME |
                         STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_BLOCKS;
    m_setup.evalFlags = m_command.GetSearchFlags() & (ZOT_EVAL_MATCHING_RULE | ZOT_EVAL_MATCHING_DATA);
    // 0 sets no limit.
    m_setup.maxResults = m_command.GetMaxSearchResult() ? m_command.GetMaxSearchResult() : ZOT_NO_ID;
    m_setup.fileDelay.store(m_command.GetFileDelay());
    m_setup.blockDelay.store(m_command.GetBlockDelay());
    m_setup.stopEvent = GetStopEvent();
    m_setup.log = &m_processLog;
    m_setup.scanner = &m_scanner;
    m_setup.walk = &m_walk;
    // A null queue means that no rule asks for content, digest or EXIF data. The reader count and
    // the addReader callback below follow from it, so such a search starts no file threads.
    m_setup.queue = (info & ZOT_FILE_INFO_READS) ? &m_queue : nullptr;

    // The lower bound keeps one thread when the command says 0, as the walk cannot run without
    // any.
    m_walkThreads = std::clamp<uint32_t>(m_command.GetDirScanThreads(), 1, QEL_TreeWalk::MAX_THREADS);
    m_fileThreadCount =
        m_setup.queue ? std::clamp<uint32_t>(m_command.GetStreamCount(), 1, MAX_FILE_THREADS) : 0;
    m_setup.addReader = m_setup.queue ? &ZOT_SearchEngine::AddReader : nullptr;
    m_setup.addReaderContext = this;
    m_scanner.SetDirScanThreads(m_walkThreads);
    m_scanner.SetDirScanMode(m_command.GetDirScanMode());

    ZOT_ExcludeDirs* excludes = m_scanner.GetExcludeDirs();
    excludes->Clear();
    int ok = AddExcludes(excludes, m_command.GetExcludeDirs());
    // The call stands left of the && on purpose: the other way round, a failure among the
    // command's exclusions would skip the user's exclusions altogether.
    if (m_userConfig) ok = AddExcludes(excludes, m_userConfig->GetExcludeDirs()) && ok;
    if (!ok)
        ZOT_REPORT(4, "ZOT_SearchEngine::StartProcess: an excluded directory of \"%s\" cannot be used",
                   m_command.GetName());

    // Has to run before the loop over the inputs, because IsInSealedDir compares against the paths
    // collected here.
    TakeSealedKeys();
    m_setup.sealed = m_sealedKeys.empty() ? nullptr : &m_sealedKeys;
    m_walk.ClearRoots();
    m_walk.SetThreads(m_walkThreads);
    for (auto* item = m_command.GetInputs()->GetHead(); item; item = item->GetNext()) {
        const char* path = item->GetName();
        // Inputs of another kind are not roots; ThreadFunc takes the single files.
        if (!path || !*path || item->GetData() != QEL_INPUT_DIRECTORY) continue;
        if (excludes->IsExcluded(path)) {
            m_setup.run->excludedDirs++;
        } else if (IsInSealedDir(path)) {
            // Counted like an excluded input but also logged, so the user learns why nothing below
            // it was searched.
            m_setup.run->excludedDirs++;
            ZOT_SearchWorker::LogError(&m_setup, path, SEALED_TEXT);
        } else if (!m_walk.AddRoot(path)) {
            if (QEL_IsSharePath(path)) {
                // A malformed share name may carry a login: never logged as given.
                char shown[QEL_TreeWalk::PATH_SIZE];
                QEL_RedactSharePath(path, shown, sizeof(shown));
                ZOT_SearchWorker::LogError(&m_setup, shown, EINVAL);
            } else {
                ZOT_SearchWorker::LogError(&m_setup, path, ENAMETOOLONG);
            }
        }
    }

    // The scanner's worker records (one per walk thread) count the directories being listed.
    m_scanner.GetScannerList()->ClearAll();
    try {
        m_workers.clear();
        m_fileThreads.clear();
        m_fileThreads.reserve(m_fileThreadCount);
        m_fileThreadsStarted = 0;
        // Walk workers come first, readers behind them: with 4 walk threads and 8 readers, indexes
        // 0 to 3 walk and 4 to 11 read. AddFileThread and ThreadFunc both rely on this order.
        for (uint32_t i = 0; i < m_walkThreads + m_fileThreadCount; ++i)
            m_workers.push_back(std::make_unique<ZOT_SearchWorker>(i, &m_setup));
        for (uint32_t i = 0; i < m_walkThreads; ++i) {
            auto* scanner = new ZOT_FileScannerW(i);
            // The list owns a record once it has accepted it; a refused one still belongs to this
            // function and is deleted here.
            if (!m_scanner.GetScannerList()->AddItemToTail(scanner)) {
                delete scanner;
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return 1;
}

// Keeps two forms of each sealed directory: the resolved path, against which IsInSealedDir tests
// inputs, and the device and inode pair, handed to the workers through m_setup. The pair
// identifies the directory whatever path or link leads to it. Both lists are rebuilt at each
// start, because links may have changed since the last run.
void ZOT_SearchEngine::TakeSealedKeys() {
    m_sealedPaths.clear();
    m_sealedKeys.clear();
    for (const std::string& dir : m_sealedDirs) {
        char resolved[PATH_MAX];
        struct stat st {};
        if (dir.empty() || !realpath(dir.c_str(), resolved) || stat(resolved, &st) != 0) continue;
        m_sealedPaths.emplace_back(resolved);
        m_sealedKeys.emplace_back(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    }
}

bool ZOT_SearchEngine::IsInSealedDir(const char* path) const {
    // Share paths are not in the local file system, so realpath has nothing to resolve for them.
    if (m_sealedPaths.empty() || QEL_IsSharePath(path)) return false;
    char resolved[PATH_MAX];
    if (!realpath(path, resolved)) return false;
    const std::string input = resolved;
    // A prefix counts only when it ends at a path boundary. With "/srv/keys" sealed, "/srv/keys/a"
    // has '/' at index 9 and matches, while "/srv/keys2" has '2' there and does not. The root
    // needs its own test: "/home" has 'h' at index 1, not a second '/'.
    for (const std::string& sealed : m_sealedPaths)
        if (sealed == "/" || input == sealed ||
            (input.compare(0, sealed.size(), sealed) == 0 && input[sealed.size()] == '/'))
            return true;
    return false;
}

int ZOT_SearchEngine::StartProcess() {
    if (!m_initialised) {
        ZOT_REPORT(5, "ZOT_SearchEngine::StartProcess: not initialised");
        return 0;
    }
    if (IsRunning()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::StartProcess: a search is running");
        return 0;
    }
    if (!ResetRun() || !PrepareSetup()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::StartProcess: out of memory");
        m_startFailure = "out of memory";
        m_processStatus = ZOT_SEARCH_FAILED;
        return 0;
    }
    // Set before the thread starts: a short search may end at once, and storing the running state
    // afterwards would overwrite its final status.
    m_processStatus = ZOT_SEARCH_RUNNING;
    uint32_t error = 0;
    // Starts the search thread. On failure the status goes from running to failed, since no thread
    // exists that would set it.
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_SearchEngine::StartProcess: cannot start the search thread - %u", error);
        m_startFailure = "the search thread cannot be started: " + ZOT_GetErrorText(error);
        m_processStatus = ZOT_SEARCH_FAILED;
        return 0;
    }
    return 1;
}

int ZOT_SearchEngine::Pause() {
    // A failed exchange leaves the actual status in this variable, so pausing a paused search
    // answers 1 and any other state 0. The exchange also keeps a search that has just ended from
    // having its final status replaced.
    uint32_t running = ZOT_SEARCH_RUNNING;
    if (!m_processStatus.compare_exchange_strong(running, ZOT_SEARCH_PAUSED))
        return running == ZOT_SEARCH_PAUSED ? 1 : 0;
    // Two signals are needed: the flag speaks to those who read the run record, the call to the
    // walk's own threads.
    m_setup.run->paused = true;
    m_walk.Pause();
    return 1;
}

int ZOT_SearchEngine::Continue() {
    // Mirror of Pause: continuing a search that already runs answers 1, and a finished one keeps
    // its status and answers 0.
    uint32_t paused = ZOT_SEARCH_PAUSED;
    if (!m_processStatus.compare_exchange_strong(paused, ZOT_SEARCH_RUNNING))
        return paused == ZOT_SEARCH_RUNNING ? 1 : 0;
    m_setup.run->paused = false;
    m_walk.Continue();
    return 1;
}

int ZOT_SearchEngine::StopProcess(int flag) {
    (void)flag; // a forced stop and a stop after the end are the same to the engine
    // The signals make sense only for a live thread, but StopThread is called in either case. All
    // three must precede it, because ThreadFunc waits for the walk and the readers before it
    // returns.
    if (IsRunning()) {
        m_setup.run->stop = true;
        m_walk.Stop();
        m_queue.WakeAll();
    }
    StopThread("ZOT_SearchEngine::StopProcess");
    return 1;
}

void ZOT_SearchEngine::WaitForEnd(uint32_t ms) {
    // No thread (never started): nothing to wake on.
    if (Wait(ms) == 0) QEL_ProcManager::WaitForEnd(ms);
}

uint32_t ZOT_SearchEngine::ThreadFunc() {
    // The reference stays good for the whole function, as the slot is not renewed while the search
    // is running.
    tagZOT_SEARCH_RUN& run = *m_setup.run;
    run.startMs = SteadyMs();
    run.startTime = ZOT_GetAbsTime();
    std::vector<ZOT_SearchWorker*> walkers;
    std::vector<ZOT_FileScannerW*> records;
    // Walkers and records are both collected in index order, so position i in each vector belongs
    // to walk thread i.
    for (uint32_t i = 0; i < m_walkThreads; ++i)
        walkers.push_back(m_workers[i].get());
    for (auto* item = m_scanner.GetScannerList()->GetHead(); item; item = item->GetNext())
        records.push_back(item->GetData());
    ZOT_SearchScanner scanner(&m_setup, std::move(walkers), std::move(records));

    // Inputs that name single files are examined on this thread by the first worker.
    bool scanned = false;
    for (auto* item = m_command.GetInputs()->GetHead(); item && !run.failed; item = item->GetNext()) {
        const char* path = item->GetName();
        if (item->GetData() != QEL_INPUT_FILE || !path || !*path) continue;
        struct stat st;
        // lstat does not follow links, so a symbolic link named as an input is passed on as DT_LNK
        // and not as its target.
        if (lstat(path, &st) != 0) {
            ZOT_SearchWorker::LogError(&m_setup, path, static_cast<uint32_t>(errno));
            continue;
        }
        uint32_t length = static_cast<uint32_t>(strlen(path));
        const char* slash = strrchr(path, '/');
        // Length of the directory part: "/tmp/a.txt" gives 4, "/a.txt" gives 1 because the root
        // keeps its slash, and a bare "a.txt" gives 0.
        uint32_t dirLength = !slash ? 0 : slash == path ? 1 : static_cast<uint32_t>(slash - path);
        const char* name = slash ? slash + 1 : path;
        tagZOT_SEARCH_FILE file{-1,
                                path,
                                length,
                                dirLength,
                                name,
                                static_cast<uint32_t>(strlen(name)),
                                static_cast<uint8_t>(S_ISLNK(st.st_mode) ? DT_LNK : DT_REG),
                                0};
        // Worker 0 also serves the first walk thread. Using it here needs no lock because the walk
        // has not been started yet.
        m_workers[0]->DoFile(file);
        m_workers[0]->Flush();
        scanned = true;
    }

    bool walked = false;
    if (m_walk.GetRootCount() > 0 && !run.failed && !run.stop) {
        if (!m_walk.Start(&scanner)) {
            ZOT_REPORT(5, "ZOT_SearchEngine::ThreadFunc: cannot start the directory scan");
            run.failed = true;
        } else {
            // Polls in short steps: an internal failure must stop the walk as quickly as a request.
            while (m_walk.Wait(50) == ZOT_WAIT_TIMEOUT) {
                if (run.failed.load() || run.stop.load()) m_walk.Stop();
            }
            // If the walk counted no directory, for example because no root could be opened, this
            // stays false, and without a single-file input examined the run ends as failed.
            walked = m_walk.GetDirCount() > 0;
        }
    }
    // Nothing adds files once the walk has ended. Closing the queue tells the readers so, and the
    // joins below depend on their leaving DoQueuedFiles.
    m_queue.Close();
    {
        // The walk has ended: no thread adds readers any more.
        std::lock_guard<std::mutex> lock(m_fileThreadLock);
        for (std::thread& t : m_fileThreads)
            t.join();
        m_fileThreads.clear();
    }
    // The readers are joined by now, so the workers' result buffers can be merged without locks.
    FinishRun(scanned || walked, run.stop.load());
    if (m_endNotify) m_endNotify();
    return 0;
}

// A static function can be stored as the plain pointer m_setup.addReader; the engine itself
// travels as the context.
void ZOT_SearchEngine::AddReader(void* engine) {
    static_cast<ZOT_SearchEngine*>(engine)->AddFileThread();
}

// Starts one more reader when asked, up to m_fileThreadCount, so a search with few files to read
// needs few threads. The lock keeps two callers from picking the same worker.
void ZOT_SearchEngine::AddFileThread() {
    std::lock_guard<std::mutex> lock(m_fileThreadLock);
    const size_t started = m_fileThreads.size();
    if (started >= m_fileThreadCount) return;
    try {
        // Readers sit behind the walk workers: with 4 walk threads and 1 reader already started,
        // the next one takes worker 5.
        ZOT_SearchWorker* worker = m_workers[m_walkThreads + started].get();
        m_fileThreads.emplace_back([worker] { worker->DoQueuedFiles(); }); // reserved: cannot reallocate
        m_fileThreadsStarted.fetch_add(1);
    } catch (const std::exception& e) {
        ZOT_REPORT(5, "ZOT_SearchEngine::ThreadFunc: cannot start a file search thread: %s", e.what());
        // Failure alone makes ThreadFunc's polling loop stop the walk, while readers already
        // started can go on emptying the queue.
        m_setup.run->failed = true;
        // Without a reader the queue would never drain: everything ends.
        if (started == 0) m_setup.run->stop = true;
    }
}

// Moves the results from the workers' buffers into the report, in worker order. It must run after
// the walk and the readers have ended; 0 means that the report could not take a directory or a
// record.
int ZOT_SearchEngine::MergeResults() {
    QEL_PathHash* paths = m_report.GetPathHash();
    const bool owners = m_command.GetShowUserNames() != 0;
    char owner[260] = "NA"; // the name of ownerUid: no owner yet
    uint32_t ownerUid = ZOT_NO_ID;
    for (const auto& worker : m_workers) {
        ZOT_SearchResultBuffer* buffer = worker->GetResults();
        // Reset for each worker, because a directory number is looked up in that worker's own
        // buffer: the same number in two buffers can mean different directories.
        uint32_t lastDir = ZOT_NO_ID;
        uint32_t pathId = QEL_PathHash::NO_ID;
        for (uint32_t i = 0; i < buffer->GetCount(); ++i) {
            const tagZOT_FOUND_FILE& file = buffer->GetFile(i);
            // A directory gets its id once per run of its results, not per file.
            if (file.dir != lastDir) {
                std::string_view dir = buffer->GetDir(file);
                pathId = paths->GetPathId(dir.data(), static_cast<uint32_t>(dir.size()));
                if (pathId == QEL_PathHash::NO_ID) return 0;
                lastDir = file.dir;
            }
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = buffer->GetName(file).data(); // NUL-terminated in the arena
            // Without a match the rule name and data keep the empty values from the record's
            // initialisation.
            if (file.match != ZOT_SearchResultBuffer::NONE) {
                record.ruleName = buffer->GetRuleId(file);
                record.ruleData = buffer->GetMatchData(file);
            }
            record.type = ZOT_RESULT_TYPE_FILE;
            record.pathId = pathId;
            record.attributes = file.attributes;
            record.size = file.size;
            record.fileDate = file.date;
            // The last name is kept, so a run of files with one owner costs a single lookup.
            if (owners && file.uid != ownerUid) {
                // Share files tell no owner.
                if (file.uid == ZOT_NO_ID)
                    snprintf(owner, sizeof(owner), "NA");
                else
                    ZOT_GetOwnerName(file.uid, owner, sizeof(owner));
                ownerUid = file.uid;
            }
            uint32_t error = 0;
            if (!m_report.AddResultRecord(record, owners ? owner : nullptr, &error, file.nameLength))
                return 0;
        }
        buffer->Clear();
    }
    m_setup.run->resultDirs = m_report.GetResultDirs();
    return 1;
}

void ZOT_SearchEngine::FinishRun(bool scanned, bool stopped) {
    tagZOT_SEARCH_RUN& run = *m_setup.run;
    // Merged whatever way the run ended, so a cancelled search still reports what it had found.
    // This comes before the status is chosen, because a failure here turns the run into an aborted
    // one.
    if (!MergeResults()) {
        ZOT_REPORT(5, "ZOT_SearchEngine::ThreadFunc: out of memory while storing the results of \"%s\"",
                   m_command.GetName());
        run.failed = true;
    }
    // From here on ProcessTime gives a fixed value, so the report and later queries agree on the
    // duration.
    run.stopMs = SteadyMs();
    run.stopTime = ZOT_GetAbsTime();

    uint32_t status;
    // The order of the tests matters: when the first reader cannot be started both failed and stop
    // are set, and the run must show as aborted, not as cancelled by the user.
    if (run.failed) {
        status = ZOT_SEARCH_ABORTED;
        run.abortStatusCode = ENOMEM;
    } else if (stopped) {
        status = ZOT_SEARCH_CANCELED;
        run.canceled = 1;
    } else if (!scanned) {
        status = ZOT_SEARCH_FAILED;
    } else {
        status = m_processLog.GetErrorCount() ? ZOT_SEARCH_COMPLETED_ERRORS : ZOT_SEARCH_COMPLETED;
    }
    // The header: what the report cannot know itself first, then the scan totals.
    m_report.SetExcludedDirs(GetExcludedDirs());
    m_report.SetErrorCount(m_processLog.GetErrorCount());
    m_report.SetProcessStatus(status);
    if (!m_report.UpdateResults(&m_command, GetTotalDirs(), GetTotalFiles(), GetTotalSpace(),
                                GetProcessTime(), GetFilesPerSec()))
        ZOT_REPORT(4, "ZOT_SearchEngine::ThreadFunc: cannot fill the report header");
    NoteResultLimit();
    NoteLostHosts();
    m_report.SetStartTime(run.startTime);
    m_report.SetStopTime(run.stopTime);
    // Published last, so whoever sees a final status finds the report header and the notes already
    // in place.
    m_processStatus = status;
}

void ZOT_SearchEngine::NoteResultLimit() {
    const int32_t more = GetFileLimitHit();
    // Zero or less means that nothing was left out, and no note is written. With a limit of 1000
    // and 25 files beyond it, the text names both numbers.
    if (more <= 0) return;
    char text[160];
    snprintf(text, sizeof(text),
             "Result limit reached: the first %" PRIu32 " files found are kept, %" PRId32 " more were found",
             m_command.GetMaxSearchResult(), more);
    // Among the totals, so the run, the stored report and every format saved from it say so.
    m_report.GetResults()->AddField("Search Status", text);
}

void ZOT_SearchEngine::NoteLostHosts() {
    const std::vector<std::string> lost = m_walk.GetLostHosts();
    if (lost.empty()) return;
    std::string text = "Incomplete: the connection to ";
    // The separator goes before each host but the first, so a single host stands without a comma.
    for (size_t i = 0; i < lost.size(); ++i)
        text += (i ? ", " : "") + lost[i];
    text += " was lost during the search";
    // Among the totals, so the stored report and every format saved from it say so.
    m_report.GetResults()->AddField("Search Status", text.c_str());
}

uint64_t ZOT_SearchEngine::GetProcessTime() const {
    return ProcessTime(*Run());
}

uint64_t ZOT_SearchEngine::ProcessTime(const tagZOT_SEARCH_RUN& run) {
    int64_t start = run.startMs.load();
    // 0 means that the search thread has not started yet. Until stopMs is set the current time
    // stands in for it, so the value grows during the run: start 5000 and stop 7500 give 2500 ms.
    if (!start) return 0;
    int64_t stop = run.stopMs.load();
    return static_cast<uint64_t>((stop ? stop : SteadyMs()) - start);
}

double ZOT_SearchEngine::GetFilesPerSec() const {
    // One shared_ptr serves both the time and the file count. Fetching the record twice could mix
    // two runs if the slot were renewed in between. For example, 500 files in 2000 ms give 250.0;
    // a time of 0 gives 0.0 and avoids the division.
    std::shared_ptr<tagZOT_SEARCH_RUN> run = Run();
    uint64_t ms = ProcessTime(*run);
    return ms ? static_cast<double>(run->totalFiles.load()) * 1000.0 / static_cast<double>(ms) : 0.0;
}

// The caller supplies dir with room for QEL_TreeWalk::PATH_SIZE bytes and must keep it as long as
// values, since currentDir points into it. The numbers are read one after another, so during a
// search they may differ by a few files.
void ZOT_SearchEngine::GetStatusValues(tagZOT_SEARCH_STATUS_VALUES* values, char* dir) {
    m_walk.GetCurrentDir(dir, QEL_TreeWalk::PATH_SIZE);
    values->currentDir = dir;
    values->totalDirs = GetTotalDirs();
    values->totalFiles = GetTotalFiles();
    values->totalSpace = GetTotalSpace();
    values->resultCount = GetResultCount();
    values->resultSpace = GetResultSpace();
    values->processTime = GetProcessTime();
    values->filesPerSec = GetFilesPerSec();
    values->excludedDirs = GetExcludedDirs();
    values->errors = m_processLog.GetErrorCount();
    values->fileLimitHit = GetFileLimitHit();
    values->spaceLimitHit = GetSpaceLimitHit();
}

int ZOT_SearchEngine::GetStatusValue(uint32_t bit, char* buffer, uint32_t capacity) {
    tagZOT_SEARCH_STATUS_VALUES values{};
    char dir[QEL_TreeWalk::PATH_SIZE];
    GetStatusValues(&values, dir);
    return ZOT_SearchStatusCatalogue::GetStatusValue(bit, values, buffer, capacity);
}

int ZOT_SearchEngine::BuildProgressString(char* buffer, uint32_t capacity) {
    return ZOT_SearchStatusCatalogue::BuildProgressString(GetResultCount(), GetResultSpace(), buffer,
                                                          capacity);
}

int ZOT_SearchEngine::UpdateStatusString() {
    // The same lock is taken by ResetRun when it empties the text.
    std::lock_guard<std::mutex> lock(m_statusLock);
    return BuildProgressString(m_statusString, sizeof(m_statusString));
}
