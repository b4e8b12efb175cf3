#include "libqel/engine/ZOT_SearchWorker.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/engine/QEL_TreeWalk.h"
#include "libqel/engine/ZOT_FileScanner.h"
#include "libqel/engine/ZOT_SearchFileQueue.h"
#include "libqel/engine/ZOT_SearchSetup.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/network/QEL_ShareAccess.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/rules/ZOT_RuleFileEntry.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr uint64_t FLUSH_FILES = 1024;

uint64_t AbsTime(const struct statx_timestamp& ts) {
    return ZOT_AbsTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

void FillDate(const struct statx& sx, tagZOT_FILE_DATE* date) {
    date->creationTime = (sx.stx_mask & STATX_BTIME) ? AbsTime(sx.stx_btime) : AbsTime(sx.stx_ctime);
    date->lastWriteTime = AbsTime(sx.stx_mtime);
    date->lastAccessTime = AbsTime(sx.stx_atime);
}

// What can be said about the entry from its name and listing type alone.
uint32_t CheapAttributes(const tagZOT_SEARCH_FILE& file) {
    uint32_t attributes = 0;
    if (file.name[0] == '.') attributes |= ZOT_FILE_ATTRIBUTE_HIDDEN;
    if (file.type == DT_LNK || file.linkFollowed) attributes |= ZOT_FILE_ATTRIBUTE_REPARSE_POINT;
    if (ZOT_IsSystemPath(file.fullPath)) attributes |= ZOT_FILE_ATTRIBUTE_SYSTEM;
    return attributes;
}

} // namespace

ZOT_SearchWorker::ZOT_SearchWorker(uint32_t workerId, tagZOT_SEARCH_SETUP* setup)
    : m_workerId(workerId), m_setup(setup), m_task(std::make_unique<ZOT_FileTask>(ZOT_FILE_TASK_SCAN)) {
    m_task->SetWorkerId(workerId);
}

ZOT_SearchWorker::~ZOT_SearchWorker() = default;

void ZOT_SearchWorker::LogError(tagZOT_SEARCH_SETUP* setup, const char* path, const char* description,
                                bool leading) {
    setup->run->errors.fetch_add(1, std::memory_order_relaxed);
    if (setup->log && !(leading ? setup->log->AddLeadingOperation(path, description)
                                : setup->log->AddOperation(path, description)))
        setup->run->failed.store(true, std::memory_order_relaxed); // out of memory: the run cannot be trusted
}

void ZOT_SearchWorker::LogError(tagZOT_SEARCH_SETUP* setup, const char* path, uint32_t error) {
    LogError(setup, path, ZOT_GetRuleErrorText(error));
}

void ZOT_SearchWorker::LogFileError(const char* path, uint32_t error) {
    // A share file whose host is gone: the host is one error, not each of its files.
    if (m_setup->walk && error < 0x10000 &&
        m_setup->walk->LoseHostOf(m_workerId, path, static_cast<int>(error)))
        return;
    LogError(m_setup, path, error);
}

void ZOT_SearchWorker::Flush() {
    // A scan thread's files waiting for the file search threads go first, so they are never held back
    // past the end of a directory.
    if (m_setup->queue && !m_batch.files.empty()) PushBatch();
    if (m_files) {
        m_setup->run->totalFiles.fetch_add(m_files, std::memory_order_relaxed);
        m_files = 0;
    }
    if (m_space) {
        m_setup->run->totalSpace.fetch_add(m_space, std::memory_order_relaxed);
        m_space = 0;
    }
    if (m_kept) {
        m_setup->run->resultSpace.fetch_add(m_keptSpace, std::memory_order_relaxed);
        m_setup->run->resultCount.fetch_add(m_kept, std::memory_order_relaxed);
        m_kept = 0;
        m_keptSpace = 0;
    }
}

// A place under the result limit: one atomic step per kept result, so the limit is exact whichever
// threads find the files. Without a limit nothing shared is touched.
bool ZOT_SearchWorker::TakePlace() {
    const uint32_t max = m_setup->maxResults;
    if (max == ZOT_NO_ID) return true;
    uint32_t count = m_setup->run->reserved.load(std::memory_order_relaxed);
    do {
        if (count >= max) return false;
    } while (!m_setup->run->reserved.compare_exchange_weak(count, count + 1, std::memory_order_relaxed));
    return true;
}

// Gives back a place taken for a file that could not be kept after all.
void ZOT_SearchWorker::ReturnPlace() {
    if (m_setup->maxResults != ZOT_NO_ID) m_setup->run->reserved.fetch_sub(1, std::memory_order_relaxed);
}

bool ZOT_SearchWorker::Delay(uint32_t ms) {
    if (m_setup->stopEvent)
        return m_setup->stopEvent->Wait(ms) != ZOT_WAIT_OBTAINED &&
               !m_setup->run->stop.load(std::memory_order_relaxed);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return !m_setup->run->stop.load(std::memory_order_relaxed);
}

int ZOT_SearchWorker::StatShare(const char* path, struct statx* out) {
    int error = 0;
    QEL_ShareAccess* context = QEL_ShareAccess::ForThread(&error);
    if (!context || !context->StatFacts(path, out, &error)) return error;
    return 0;
}

int ZOT_SearchWorker::Stat(const tagZOT_SEARCH_FILE& file, uint32_t mask, struct statx* out) const {
    // Local entries come with their directory open; only share files and full-path entries get here.
    if (file.dirFd < 0) {
        if (file.facts) {
            *out = *file.facts;
            return 0;
        }
        if (file.fullPath[0] == '/' && file.fullPath[1] == '/') return StatShare(file.fullPath, out);
    }
    int flags = AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | (file.linkFollowed ? 0 : AT_SYMLINK_NOFOLLOW);
    int dirFd = file.dirFd >= 0 ? file.dirFd : AT_FDCWD;
    const char* name = file.dirFd >= 0 ? file.name : file.fullPath;
    if (statx(dirFd, name, flags, mask | STATX_TYPE | STATX_MODE, out) != 0) return errno;
    return 0;
}

void ZOT_SearchWorker::DoFile(const tagZOT_SEARCH_FILE& file) {
    // The rest of a listing whose host is gone is neither waited for nor queued.
    if (m_setup->walk && m_setup->walk->IsHostLost(file.fullPath)) return;
    // Slowed-down searches count every file at once: the counters are what their users watch.
    const uint32_t fileDelay = m_setup->fileDelay.load(std::memory_order_relaxed);
    if (++m_files >= FLUSH_FILES || fileDelay) Flush();
    if (fileDelay && !Delay(fileDelay)) return;
    if (!m_setup->queue) {
        DoEvaluate(file);
        return;
    }
    // One directory per batch, whose handle the batch carries (a copy: the walk closes its own when it
    // leaves the directory). Without a handle (none left) the file search threads use full paths.
    if (!m_batch.files.empty() &&
        (file.dirFd != m_batchSourceFd || file.dirLength != m_batch.files[0].dirLength))
        PushBatch();
    if (m_batch.files.empty()) {
        m_batch.CloseDir();
        m_batchSourceFd = file.dirFd;
        if (file.dirFd >= 0) m_batch.dirFd = fcntl(file.dirFd, F_DUPFD_CLOEXEC, 0);
    }
    tagZOT_QUEUED_FILE queued;
    queued.pathOffset = static_cast<uint32_t>(m_batch.paths.size());
    queued.pathLength = file.fullLength;
    queued.dirLength = file.dirLength;
    queued.nameOffset = static_cast<uint32_t>(file.name - file.fullPath);
    queued.type = file.type;
    queued.linkFollowed = file.linkFollowed;
    try {
        m_batch.paths.append(file.fullPath, file.fullLength + 1); // with its NUL
        m_batch.files.push_back(queued);
    } catch (const std::bad_alloc&) {
        m_batch.paths.resize(queued.pathOffset);
        LogError(m_setup, file.fullPath, ENOMEM);
        return;
    }
    if (m_batch.IsFull()) PushBatch();
}

void ZOT_SearchWorker::PushBatch() {
    if (m_batch.files.empty()) return;
    bool unserved = false;
    if (!m_setup->queue->Push(std::move(m_batch), m_setup->run->stop, &unserved)) {
        m_batch.Clear(); // stopped
        return;
    }
    if (unserved && m_setup->addReader) m_setup->addReader(m_setup->addReaderContext);
}

void ZOT_SearchWorker::DoQueuedFiles() {
    tagZOT_QUEUED_BATCH batch;
    while (m_setup->queue->Pop(&batch, m_setup->run->stop)) {
        for (const tagZOT_QUEUED_FILE& queued : batch.files) {
            while (m_setup->run->paused.load(std::memory_order_relaxed) &&
                   !m_setup->run->stop.load(std::memory_order_relaxed)) {
                if (m_setup->stopEvent)
                    m_setup->stopEvent->Wait(50);
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (m_setup->run->stop.load(std::memory_order_relaxed)) break;
            const char* path = batch.GetPath(queued);
            tagZOT_SEARCH_FILE file{batch.dirFd,
                                    path,
                                    queued.pathLength,
                                    queued.dirLength,
                                    path + queued.nameOffset,
                                    queued.pathLength - queued.nameOffset,
                                    queued.type,
                                    queued.linkFollowed};
            DoEvaluate(file);
            Flush();
        }
    }
    Flush();
}

// The task's arrays are written in place with the lengths the walk already knows; the directory is
// written only when it changes (a walk thread hands out one directory's entries together).
void ZOT_SearchWorker::FillTask(const tagZOT_SEARCH_FILE& file) {
    tagQEL_FILE_INFO* info = m_task->GetFileInfo();
    memcpy(info->fullName, file.fullPath, file.fullLength + 1);
    memcpy(info->fileName, file.name, file.nameLength + 1);
    if (file.dirLength != m_taskDirLength || memcmp(info->dirName, file.fullPath, file.dirLength) != 0) {
        memcpy(info->dirName, file.fullPath, file.dirLength);
        info->dirName[file.dirLength] = 0;
        m_taskDirLength = file.dirLength;
    }
}

void ZOT_SearchWorker::DoEvaluate(const tagZOT_SEARCH_FILE& file) {
    // The fixed arrays of the task hold any path the walk hands out (4096 bytes, names of at most 255).
    static_assert(sizeof(tagQEL_FILE_INFO::fullName) >= 4096 && sizeof(tagQEL_FILE_INFO::fileName) >= 256);
    if (file.fullLength >= sizeof(tagQEL_FILE_INFO::fullName) ||
        file.nameLength >= sizeof(tagQEL_FILE_INFO::fileName)) {
        LogError(m_setup, file.fullPath, ENAMETOOLONG);
        return;
    }
    // The files of a lost host left in the queue are passed over: the report says it is incomplete.
    if (m_setup->walk && m_setup->walk->IsHostLost(file.fullPath)) return;
    FillTask(file);
    struct statx sx;
    uint32_t known = 0;
    if (m_setup->evalMask) {
        // The facts of a result come with those the rules need: one look serves both.
        known = m_setup->evalMask | m_setup->resultMask;
        int error = Stat(file, known, &sx);
        if (error) {
            LogFileError(file.fullPath, static_cast<uint32_t>(error));
            return;
        }
        bool isLink = S_ISLNK(sx.stx_mode) || file.linkFollowed;
        uint64_t size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
        m_task->SetSize(size);
        if (m_setup->evalMask & STATX_SIZE) m_space += size;
        tagZOT_FILE_DATE date{};
        if (m_setup->evalMask & STATX_MTIME) FillDate(sx, &date);
        m_task->SetFileDate(&date);
        m_task->SetAttributes(ZOT_MapFileAttributes(file.name, file.fullPath, sx.stx_mode, isLink) |
                              ZOT_MapStatxAttributes(sx));
        m_task->SetHardLinks(sx.stx_nlink);
        if (m_setup->needOwner) {
            // Files of one owner come in runs: the shared cache (and its lock) is asked once per run.
            // Share files tell no owner (uid 0xFFFFFFFF).
            if (sx.stx_uid != m_ownerUid) {
                if (sx.stx_uid == ZOT_NO_ID)
                    snprintf(m_owner, sizeof(m_owner), "NA");
                else
                    ZOT_GetOwnerName(sx.stx_uid, m_owner, sizeof(m_owner));
                m_ownerUid = sx.stx_uid;
            }
            m_task->SetUserName(m_owner);
        }
    } else {
        m_task->SetAttributes(CheapAttributes(file));
    }
    // Content rules open the file relative to its directory (see ZOT_RuleFileReader).
    // Opening it, they take the facts a kept result needs, so a match costs no further look.
    struct statx opened;
    tagZOT_RULE_FILE_ENTRY entry{file.dirFd,
                                 file.name,
                                 file.fullPath,
                                 file.fullLength,
                                 file.linkFollowed ? static_cast<uint8_t>(DT_UNKNOWN) : file.type,
                                 &opened,
                                 m_setup->resultMask};
    ZOT_RuleFileEntry published(&entry);
    m_match.matchWord = ZOT_MATCH_UNDECIDED;
    m_match.ruleType = ZOT_NO_ID;
    m_match.ruleId[0] = 0;
    m_match.matchData[0] = 0;
    uint32_t error = 0;
    if (!m_setup->rules->DoProcess(m_task.get(), m_setup->stopEvent, m_setup->evalFlags, &m_match, &error)) {
        if (error != ZOT_RULE_ERR_STOPPED) LogFileError(file.fullPath, error);
        return;
    }
    if (m_match.matchWord == ZOT_MATCH_YES) {
        Keep(file, &sx, known, entry.factsRead ? &opened : nullptr);
        return;
    }
    // Total space counts every file scanned, also those the rules decided on by name alone: their size
    // is one statx of the name in the directory already open, or what a content rule read when opening it.
    if (m_setup->countAllSpace && !(known & STATX_SIZE)) {
        if (entry.factsRead && (m_setup->resultMask & STATX_SIZE)) {
            if (!S_ISDIR(opened.stx_mode)) m_space += opened.stx_size;
        } else if (Stat(file, STATX_SIZE, &sx) == 0 && !S_ISDIR(sx.stx_mode)) {
            m_space += sx.stx_size;
        }
    }
}

void ZOT_SearchWorker::Keep(const tagZOT_SEARCH_FILE& file, struct statx* sx, uint32_t known,
                            const struct statx* opened) {
    const uint32_t mask = m_setup->resultMask;
    if ((known & mask) != mask) {
        int error = 0;
        if (opened)
            *sx = *opened;
        else
            error = Stat(file, mask, sx);
        if (error) {
            // Matched by its name, gone before its facts could be read.
            LogFileError(file.fullPath, static_cast<uint32_t>(error));
            return;
        }
    }
    // Scanned bytes: the rules' look counted them already when they asked for the size.
    if (!(m_setup->evalMask & STATX_SIZE) && !S_ISDIR(sx->stx_mode)) m_space += sx->stx_size;
    // Matches beyond the result limit are only counted.
    if (!TakePlace()) {
        m_setup->run->fileLimitHit.fetch_add(1, std::memory_order_relaxed);
        return;
    }

    tagZOT_FOUND_FILE found{};
    found.size = S_ISDIR(sx->stx_mode) ? 0 : sx->stx_size;
    FillDate(*sx, &found.date);
    found.attributes = ZOT_MapFileAttributes(file.name, file.fullPath, sx->stx_mode,
                                             S_ISLNK(sx->stx_mode) || file.linkFollowed) |
                       ZOT_MapStatxAttributes(*sx);
    found.uid = sx->stx_uid;
    found.links = sx->stx_nlink;
    found.ruleType = m_setup->evalFlags ? m_match.ruleType : ZOT_SearchResultBuffer::NONE;
    if (!m_results.Add({file.fullPath, file.dirLength}, {file.name, file.nameLength}, found,
                       m_setup->evalFlags ? &m_match : nullptr)) {
        m_setup->run->failed.store(true, std::memory_order_relaxed);
        m_setup->run->stop.store(true, std::memory_order_relaxed);
        LogError(m_setup, file.fullPath, ENOMEM);
        ReturnPlace();
        return;
    }
    ++m_kept;
    m_keptSpace += found.size;
}
