// The report index: records, index file, filters and the database list.
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Number.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libqel/sql/ZOT_SqlReportList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_ReportIndexJournal.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr uint32_t TEXT_BUFFER = 260;
constexpr uint32_t ERROR_TEXT_SIZE = 4096;
constexpr uint32_t SQL_REPORT_TYPE = 208;
// Record objects are named by their decimal id, so this name cannot clash with one.
constexpr const char* DELETE_FIELD = "Delete";

// A file that is missing or cannot be read by stat counts as 0 bytes, which is how a removed
// journal gets size 0.
uint64_t FileSize(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// An index of many reports needs more nodes than the codec's default cap (about 31 per record).
ZOT_CodecLimits IndexLimits() {
    ZOT_CodecLimits limits;
    // 64 << 20 is 67108864 nodes; at about 31 a record that is room for some 2.1 million reports.
    limits.maxNodes = 64ull << 20;
    limits.maxBytes = 4ull << 30;
    return limits;
}

} // namespace

ZOT_SearchReportIndex::ZOT_SearchReportIndex(QEL_Config* config, ZOT_SearchConfigUser* userConfig,
                                             ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params) {}

ZOT_SearchReportIndex::~ZOT_SearchReportIndex() {
    ClearAll();
}

// A directory set on the index itself goes before the one of the user configuration; an empty
// result means there is none.
std::string ZOT_SearchReportIndex::Directory() const {
    if (!m_directory.empty()) return m_directory;
    return m_userConfig ? m_userConfig->GetReportsDirectory() : std::string();
}

int ZOT_SearchReportIndex::BuildIndexFileName(char* buffer, uint32_t capacity) const {
    if (!buffer || !capacity) return 0;
    buffer[0] = 0;
    const std::string directory = Directory();
    if (directory.empty()) return 0;
    const int n = snprintf(buffer, capacity, "%s/%s", directory.c_str(), INDEX_FILE_NAME);
    // snprintf returns the length it wanted without the ending null, so a result equal to capacity
    // is already cut: a path of 16 characters does not fit a buffer of 16. The buffer is emptied
    // then, so that no half path is used.
    if (n < 0 || static_cast<uint32_t>(n) >= capacity) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

std::string ZOT_SearchReportIndex::GetIndexFileName() const {
    char path[4096];
    return BuildIndexFileName(path, sizeof(path)) ? std::string(path) : std::string();
}

std::string ZOT_SearchReportIndex::GetJournalFileName() const {
    const std::string directory = Directory();
    if (directory.empty()) return std::string();
    return directory + "/" + JOURNAL_FILE_NAME;
}

// Rebuilds the index in two steps: the index file gives the base, then the journal's batches are
// applied in order on top. A missing index file is no failure and leaves just what the journal
// holds. An unreadable file, a wrong file type or a damaged journal gives 0, with the index empty.
int ZOT_SearchReportIndex::Load() {
    ClearAll();
    // ClearAll leaves the generation alone, so it is reset here; without an index file, batches of
    // generation 0 are the ones that apply.
    m_generation = 0;
    m_staleBatches = false;
    char path[4096];
    if (!BuildIndexFileName(path, sizeof(path))) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::Load: No reports directory");
        return 0;
    }
    const std::string journal = GetJournalFileName();
    if (ZOT_IsFileExists(path)) {
        std::unique_ptr<ZOT_ConfigObj> root;
        uint32_t error = 0;
        uint32_t fileType = 0;
        if (!ZOT_ConfigFile::Read(path, &root, &error, &fileType, IndexLimits())) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::Load: Cannot load report index - %s (%" PRIu32 ")", path,
                       error);
            return 0;
        }
        if (fileType != ZOT_CONFIG_FILE_REPORT_INDEX) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::Load: Not a report index - %s", path);
            return 0;
        }
        // Deserialize clears the index first, and with it the next id and the saved deletions, so
        // those are read from the root after it.
        if (!Deserialize(root.get())) {
            ClearAll();
            return 0;
        }
        uint32_t storedNext = 0;
        // The records alone would give the highest id plus 1, and ids of deleted reports could
        // come back: with records up to 7 and a stored next id of 12, ids 8 to 11 were already
        // given out.
        if (root->GetField(NEXT_ID_FIELD, &storedNext)) RaiseNextReportId(storedNext);
        uint32_t generation = 0;
        if (root->GetField(GENERATION_FIELD, &generation)) m_generation = generation;
        // Deletions that SaveAll wrote beside the records: reports whose files may still be on
        // disk although the index has dropped them.
        for (const ZOT_Field* field = root->GetHead(); field; field = field->GetNext()) {
            uint32_t id = 0;
            if (!field->IsConfigObj() && strcmp(field->GetName(), DELETE_FIELD) == 0 &&
                ZOT_ParseUInt32(field->GetValue(), &id))
                m_savedDeletions.insert(id);
        }
        m_indexFileSize = FileSize(path);
    }
    // m_journalSize comes back as the length of the whole batches, which is also where a torn
    // journal is cut below.
    const int read = ZOT_ReportIndexJournal::Read(
        journal.c_str(), [this](const ZOT_ConfigObj& batch) { return ApplyBatch(batch); }, &m_journalSize);
    if (read == ZOT_ReportIndexJournal::READ_DAMAGED) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::Load: Damaged report index journal - %s", journal.c_str());
        ClearAll();
        return 0;
    }
    bool clean = read == ZOT_ReportIndexJournal::READ_OK;
    if (!clean) {
        ZOT_REPORT(4, "ZOT_SearchReportIndex::Load: Incomplete last change dropped - %s", journal.c_str());
        // Cut the torn batch off, so that the next batch follows the whole ones.
        clean = truncate(journal.c_str(), static_cast<off_t>(m_journalSize)) == 0;
    }
    // Loading raised the counter record by record; from here on it starts at the number of
    // records.
    m_changeCounter = Count();
    m_pending.clear();
    if (m_staleBatches)
        ZOT_REPORT(4, "ZOT_SearchReportIndex::Load: Changes older than the index file ignored - %s",
                   journal.c_str());
    // Otherwise the next save writes the whole index and starts a new journal.
    m_needFull = !clean || m_staleBatches || !ZOT_IsFileExists(path);
    return 1;
}

// Replays one journal batch in the order of its fields. Returns 0 when a field cannot be read, and
// 1 for a batch skipped as stale. A batch without a generation field is applied.
int ZOT_SearchReportIndex::ApplyBatch(const ZOT_ConfigObj& batch) {
    // A batch of another generation belongs to an index file that was written over since.
    uint32_t generation = 0;
    // With an index file of generation 5, a batch marked 4 is skipped and noted in m_staleBatches,
    // which makes the next save write the whole index.
    if (batch.GetField(BATCH_GENERATION_FIELD, &generation) && generation != m_generation) {
        m_staleBatches = true;
        return 1;
    }
    for (const ZOT_Field* field = batch.GetHead(); field; field = field->GetNext()) {
        if (field->IsConfigObj()) {
            auto record = std::make_unique<ZOT_SearchReportInfo>();
            if (!record->Deserialize(static_cast<const ZOT_ConfigObj*>(field))) return 0;
            if (record->GetReportId() == NO_REPORT_ID) {
                ZOT_REPORT(4, "ZOT_SearchReportIndex::Load: Report id out of range refused - %" PRIu32,
                           record->GetReportId());
                continue;
            }
            // Already there: a journal replayed over the index file written after it.
            if (m_byId.count(record->GetReportId()) != 0) continue;
            if (!AppendRecord(record.get())) return 0;
            record.release();
        } else if (strcmp(field->GetName(), DELETE_FIELD) == 0) {
            uint32_t id = 0;
            if (!ZOT_ParseUInt32(field->GetValue(), &id)) return 0;
            // The result is ignored on purpose: a report added and deleted before one save leaves
            // a deletion without a record, and a replay may meet a record that is already gone.
            // The id still counts as deleted.
            RemoveRecord(id);
            m_savedDeletions.insert(id);
        } else if (strcmp(field->GetName(), NEXT_ID_FIELD) == 0) {
            uint32_t id = 0;
            if (!ZOT_ParseUInt32(field->GetValue(), &id)) return 0;
            RaiseNextReportId(id);
        }
    }
    return 1;
}

// A nonzero m_journalLimit takes the place of the computed one. An index file of 1 MiB gives a
// limit of 8 MiB, one of 10 MiB gives 20 MiB, so the cost of rewriting a large file is spread over
// more changes.
uint64_t ZOT_SearchReportIndex::JournalLimit() const {
    // The journal is folded into the index file once it is larger than 8 MiB and than twice the file.
    return m_journalLimit ? m_journalLimit : std::max(uint64_t(8) << 20, 2 * m_indexFileSize);
}

// Turns pending operations into a batch that ApplyBatch can replay, keeping their order. An
// addition holds no data of its own: the record is written as it stands in the index now.
int ZOT_SearchReportIndex::BuildBatch(const std::vector<std::pair<char, uint32_t>>& ops, uint32_t generation,
                                      ZOT_ConfigObj* batch) const {
    // The largest 32-bit id has 10 digits, so 16 bytes hold any id and its ending null.
    char name[16];
    for (const auto& [op, id] : ops) {
        if (op == 'D') {
            snprintf(name, sizeof(name), "%" PRIu32, id);
            if (!batch->AddField(DELETE_FIELD, name)) return 0;
            continue;
        }
        auto found = m_byId.find(id);
        if (found == m_byId.end()) continue; // deleted since: its deletion follows
        snprintf(name, sizeof(name), "%" PRIu32, id);
        ZOT_ConfigObj* child = batch->AddConfigObj(name);
        if (!child || !found->second->GetData()->Serialize(child)) return 0;
    }
    return batch->AddField(NEXT_ID_FIELD, m_nextReportId) &&
           batch->AddField(BATCH_GENERATION_FIELD, generation);
}

// Keeps the outcome in m_saveFailed, so that it can still be asked for after the call.
int ZOT_SearchReportIndex::Save() {
    const int saved = SaveChanges();
    m_saveFailed = saved == 0;
    return saved;
}

// Writes the changes since the last save by the cheapest way open: the whole index when m_needFull
// demands it or an overlong journal is folded here, nothing when no change is pending, else one
// batch at the journal's end. m_pending is emptied only after a successful write, so a failed save
// leaves the changes for the next one.
int ZOT_SearchReportIndex::SaveChanges() {
    m_lastSaveError = 0;
    if (m_needFull) return SaveAll();
    // Folding the journal in may fail (a full disk, an index beyond what one file takes): the changes
    // then still go to the journal, which stays valid. With a fold thread the store folds it instead.
    if (!m_backgroundFold && m_journalSize > JournalLimit() && SaveAll()) return 1;
    if (m_pending.empty()) return 1;
    ZOT_ConfigObj batch("Batch");
    if (!BuildBatch(m_pending, m_generation, &batch)) return 0;
    const std::string journal = GetJournalFileName();
    int undone = 1;
    // On failure, undone tells whether the journal was put back as it was. If not, the batch may
    // still be in it and load at the next start, and m_entryInDoubt says so until a whole index is
    // written.
    if (!ZOT_ReportIndexJournal::Append(journal.c_str(), batch, &m_journalSize, &undone)) {
        m_lastSaveError = static_cast<uint32_t>(errno);
        if (!undone) m_entryInDoubt = true;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::Save: Cannot save report index - %s (%s)", journal.c_str(),
                   strerror(static_cast<int>(m_lastSaveError)));
        // The next save writes a whole index under a new generation, which makes stale whatever
        // the failed append left behind.
        m_needFull = true;
        return 0;
    }
    // While a fold from generation 4 to 5 runs, each batch is appended twice, as 4 and as 5. A
    // crash before the fold's rename leaves the old index file, which takes the batches marked 4;
    // a crash after it leaves the new one, which takes those marked 5. If the second append fails,
    // the fold is given up but the save itself still counts.
    if (m_foldActive && !m_foldAborted) {
        // The fold's file may lack these changes: they go to the journal in its generation too.
        ZOT_ConfigObj next("Batch");
        if (BuildBatch(m_pending, m_foldGeneration, &next) &&
            ZOT_ReportIndexJournal::Append(journal.c_str(), next, &m_journalSize))
            m_sinceFold.insert(m_sinceFold.end(), m_pending.begin(), m_pending.end());
        else
            m_foldAborted = true;
    }
    m_pending.clear();
    return 1;
}

// With m_needFull set, the next save writes the whole index anyway, so a fold would be wasted
// work.
int ZOT_SearchReportIndex::IsFoldDue() const {
    return m_backgroundFold && !m_foldActive && !m_needFull && m_journalSize > JournalLimit() ? 1 : 0;
}

// Starts a rewrite of the index file in steps: BeginFold, FoldSlice until it returns 0, WriteFold,
// then FinishFold. Just the ids are noted here, so this call stays short with many records. One
// fold runs at a time, and the staged file lies beside the index file so that a rename can put it
// in place.
int ZOT_SearchReportIndex::BeginFold(Fold* fold) {
    const std::string path = GetIndexFileName();
    if (!fold || m_foldActive || path.empty()) return 0;
    auto root = std::make_unique<ZOT_ConfigObj>(ROOT_NAME);
    fold->ids.clear();
    fold->ids.reserve(Count());
    for (const Item* item = GetHead(); item; item = item->GetNext())
        fold->ids.push_back(item->GetData()->GetReportId());
    fold->root = std::move(root);
    fold->next = 0;
    fold->generation = m_generation + 1;
    fold->staged = path + ".fold";
    fold->size = 0;
    fold->written = false;
    fold->failed = false;
    m_foldActive = true;
    m_foldAborted = false;
    // From here on SaveChanges also writes its batches in this generation and collects them in
    // m_sinceFold.
    m_foldGeneration = fold->generation;
    m_sinceFold.clear();
    return 1;
}

// Serialises up to count more records and returns 1 while some remain. With 250 ids and a count of
// 100, three calls return 1, 1 and 0. As 0 also stands for failure, fold->failed tells the two
// apart. Calls may alternate with changes to the index, since records are looked up by id each
// time.
int ZOT_SearchReportIndex::FoldSlice(Fold* fold, size_t count) {
    if (!fold || !fold->root || fold->failed) return 0;
    char name[16];
    const size_t end = std::min(fold->ids.size(), fold->next + count);
    for (; fold->next < end; ++fold->next) {
        auto found = m_byId.find(fold->ids[fold->next]);
        if (found == m_byId.end()) continue; // deleted meanwhile
        snprintf(name, sizeof(name), "%" PRIu32, fold->ids[fold->next]);
        ZOT_ConfigObj* child = fold->root->AddConfigObj(name);
        if (!child || !found->second->GetData()->Serialize(child)) {
            fold->failed = true;
            return 0;
        }
    }
    if (fold->next < fold->ids.size()) return 1;
    // Taken at the last slice, so the next id covers reports added while the earlier slices ran.
    // Their records are not in the list of ids and reach the disk through the journal.
    if (!fold->root->AddField(NEXT_ID_FIELD, m_nextReportId) ||
        !fold->root->AddField(GENERATION_FIELD, fold->generation))
        fold->failed = true;
    return 0;
}

// Works on the fold alone and reads no member of the index, so the slow writing does not depend on
// the records staying unchanged.
int ZOT_SearchReportIndex::WriteFold(Fold* fold) {
    if (!fold || !fold->root || fold->failed || fold->staged.empty()) return 0;
    uint32_t error = 0;
    if (!ZOT_ConfigFile::Write(*fold->root, fold->staged.c_str(), ZOT_CONFIG_FILE_REPORT_INDEX, 9, &error,
                               IndexLimits())) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::WriteFold: Cannot save report index - %s (%" PRIu32 ")",
                   fold->staged.c_str(), error);
        fold->failed = true;
        return 0;
    }
    // The tree is a second copy of the whole index; it is given up as soon as the staged file
    // holds it.
    fold->root.reset();
    fold->size = FileSize(fold->staged.c_str());
    fold->written = true;
    return 1;
}

// Ends a fold, also one that failed or was aborted: it resets m_foldActive, without which no other
// fold could begin, and removes a staged file that is not used. Returns 1 when the new index file
// is in place and its folder synced.
int ZOT_SearchReportIndex::FinishFold(Fold* fold) {
    if (!fold) return 0;
    const bool install = m_foldActive && !m_foldAborted && !fold->failed && fold->written;
    std::vector<std::pair<char, uint32_t>> since;
    // The changes are moved out first, so m_sinceFold is empty again on every way out.
    since.swap(m_sinceFold);
    m_foldActive = false;
    m_foldAborted = false;
    const std::string path = GetIndexFileName();
    // The path is compared again because the reports directory may have changed since BeginFold; a
    // file staged for another directory must not become this one's index.
    if (!install || path.empty() || fold->staged != path + ".fold") {
        if (!fold->staged.empty()) unlink(fold->staged.c_str());
        return 0;
    }
    // rename replaces the target in one step within a file system, so a reader finds either the
    // old index file or the new one, never a half-written one.
    if (rename(fold->staged.c_str(), path.c_str()) != 0) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::FinishFold: Cannot replace %s (%s)", path.c_str(),
                   strerror(errno));
        unlink(fold->staged.c_str());
        return 0;
    }
    // Must follow the rename at once, even if the sync below fails: later batches have to carry
    // the generation of the file now in place, or the next load would skip them.
    m_generation = fold->generation;
    m_indexFileSize = fold->size;
    // Until the rename lasts, a crash may bring the old index back: the journal must still hold what
    // it lacks, so it stays as it is (its batches of both generations load either way).
    if (const uint32_t code = ZOT_SyncFolder(Directory().c_str())) {
        ZOT_REPORT(
            5, "ZOT_SearchReportIndex::FinishFold: Cannot sync the reports folder %s after replacing %s (%s)",
            Directory().c_str(), path.c_str(), strerror(static_cast<int>(code)));
        return 0;
    }
    // The journal keeps only what the new file may lack: the changes saved since the fold began.
    const std::string journal = GetJournalFileName();
    ZOT_ConfigObj batch("Batch");
    const std::string fresh = journal + ".fold";
    // Append adds to a file that exists, so a leftover from an earlier fold would put its old
    // batches before the new one.
    unlink(fresh.c_str());
    uint64_t size = 0;
    bool restarted = false;
    if (since.empty()) {
        // No change came in during the fold, so the new file lacks nothing and the journal can go.
        // One that does not exist (ENOENT) counts as removed.
        restarted = unlink(journal.c_str()) == 0 || errno == ENOENT;
    } else if (BuildBatch(since, m_generation, &batch) &&
               ZOT_ReportIndexJournal::Append(fresh.c_str(), batch, &size)) {
        // The fresh journal is complete before it takes the old one's name; a crash in between
        // still finds the old journal with its batches.
        restarted = rename(fresh.c_str(), journal.c_str()) == 0;
        if (!restarted) unlink(fresh.c_str());
    }
    // A restart that a crash takes back leaves the old journal, whose batches load as well.
    if (const uint32_t code = restarted ? ZOT_SyncFolder(Directory().c_str()) : 0)
        ZOT_REPORT(4, "ZOT_SearchReportIndex::FinishFold: Cannot sync the reports folder %s (%s)",
                   Directory().c_str(), strerror(static_cast<int>(code)));
    // Otherwise the journal keeps its batches of both generations, which load as well.
    m_journalSize = FileSize(journal.c_str());
    if (!restarted)
        ZOT_REPORT(4, "ZOT_SearchReportIndex::FinishFold: Cannot restart the journal %s", journal.c_str());
    return 1;
}

// Writes every record into a new index file and then drops the journal. The order matters: with
// the journal removed first, a crash before the write would lose the changes it held. On failure
// the pending changes and m_needFull stay as they were.
int ZOT_SearchReportIndex::SaveAll() {
    // A fold running meanwhile would put an older snapshot over this file.
    if (m_foldActive) m_foldAborted = true;
    char path[4096];
    if (!BuildIndexFileName(path, sizeof(path))) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::Save: No reports directory");
        return 0;
    }
    ZOT_ConfigObj root(ROOT_NAME);
    if (!Serialize(0, &root)) return 0;
    // The journal that follows this file is a new generation: the old one no longer applies to it.
    const uint32_t generation = m_generation + 1;
    if (!root.AddField(NEXT_ID_FIELD, m_nextReportId) || !root.AddField(GENERATION_FIELD, generation))
        return 0;
    // The files of these reports go after this save: a stop before then leaves files the next start
    // must know as deleted.
    char name[16];
    for (const auto& [op, id] : m_pending) {
        // Just deletions whose id is not in the index now are listed; a report that is present
        // must not be marked as deleted.
        if (op != 'D' || m_byId.count(id) != 0) continue;
        snprintf(name, sizeof(name), "%" PRIu32, id);
        if (!root.AddField(DELETE_FIELD, name)) return 0;
    }
    // A nonzero value from FailureAt skips the write and is handled as the write's own error.
    uint32_t error = static_cast<uint32_t>(ZOT_ReportStoreFault::FailureAt("index.write"));
    if (error || !ZOT_ConfigFile::Write(root, path, ZOT_CONFIG_FILE_REPORT_INDEX, 9, &error, IndexLimits())) {
        m_lastSaveError = error;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::Save: Cannot save report index - %s (%s) (ERR:%" PRIu32 ")",
                   path, ZOT_GetErrorText(error).c_str(), error);
        return 0;
    }
    m_indexFileSize = FileSize(path);
    m_generation = generation;
    ZOT_ReportStoreFault::Reach("index.written");
    // The index file holds everything now; a journal that outlives a crash here is stale by its generation.
    const std::string journal = GetJournalFileName();
    if (unlink(journal.c_str()) != 0 && errno != ENOENT)
        ZOT_REPORT(4, "ZOT_SearchReportIndex::Save: Cannot remove %s (%s)", journal.c_str(), strerror(errno));
    // The index file is in place and synced (ZOT_ConfigFile::Write): a journal that a crash brings back
    // is stale by its generation, so a failed sync here loses nothing of this save.
    if (const uint32_t code = ZOT_SyncFolder(Directory().c_str()))
        ZOT_REPORT(4, "ZOT_SearchReportIndex::Save: Cannot sync the reports folder %s (%s)",
                   Directory().c_str(), strerror(static_cast<int>(code)));
    ZOT_ReportStoreFault::Reach("index.journal-removed");
    // 0 once the journal is gone; if it could not be removed, the size of the stale one is kept
    // for the limit check.
    m_journalSize = FileSize(journal.c_str());
    m_pending.clear();
    m_needFull = false;
    // The journal that may hold a failed change is gone, and stale by its generation should a crash
    // bring it back.
    m_entryInDoubt = false;
    return 1;
}

// Adds one child object per record, named by its id. A nonzero mode reloads the list from the
// database first and writes that one. The next id, the generation and the deletions are not
// written here; SaveAll adds them.
int ZOT_SearchReportIndex::Serialize(uint32_t mode, ZOT_ConfigObj* object) {
    if (!object) return 0;
    if (mode != 0 && !LoadSqlReportIndex()) return 0;
    const ZOT_List<ZOT_SearchReportInfo*>& list = mode != 0 ? m_sqlList : *this;
    char name[16];
    for (const Item* item = list.GetHead(); item; item = item->GetNext()) {
        snprintf(name, sizeof(name), "%" PRIu32, item->GetData()->GetReportId());
        ZOT_ConfigObj* child = object->AddConfigObj(name);
        if (!child) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::Serialize: Cannot create report info config object");
            return 0;
        }
        if (!item->GetData()->Serialize(child)) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::Serialize: Cannot serialize report info object");
            return 0;
        }
    }
    return 1;
}

// Replaces the records with those of the object. On 0 the records read before the failure stay in
// the index, and Load clears them. A duplicate id is a failure here, while ApplyBatch skips it,
// because a journal may repeat what the index file holds but the file itself may not repeat an id.
int ZOT_SearchReportIndex::Deserialize(const ZOT_ConfigObj* object) {
    ClearAll();
    if (!object) return 0;
    for (const ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue; // the next-id field of the index file
        auto* record = new (std::nothrow) ZOT_SearchReportInfo();
        if (!ZOT_IsCreated(record)) {
            delete record;
            ZOT_REPORT(5, "ZOT_SearchReportIndex::Deserialize: cannot create report info object");
            return 0;
        }
        const bool read = record->Deserialize(static_cast<const ZOT_ConfigObj*>(field)) != 0;
        // This one record is dropped and the rest still load; other unreadable records fail the
        // whole load.
        if (read && record->GetReportId() == NO_REPORT_ID) {
            ZOT_REPORT(4, "ZOT_SearchReportIndex::Deserialize: Report id out of range refused - %" PRIu32,
                       record->GetReportId());
            delete record;
            continue;
        }
        if (!read || m_byId.count(record->GetReportId()) != 0) {
            ZOT_REPORT(
                5, "ZOT_SearchReportIndex::Deserialize: Cannot deserialize report info to the report index");
            delete record;
            return 0;
        }
        if (!AppendRecord(record)) {
            delete record;
            return 0;
        }
    }
    return 1;
}

// The common step for loaded and new records: links the record, enters it in m_byId and moves the
// next id on. The index owns the record from a return of 1; on 0 the caller still has to free it.
// m_pending is left alone, so loading does not mark anything for saving.
int ZOT_SearchReportIndex::AppendRecord(ZOT_SearchReportInfo* record) {
    // "No id" is no report's id, and the next id past it would wrap onto ids in use.
    if (record->GetReportId() == NO_REPORT_ID) return 0;
    Item* item = nullptr;
    if (!AddItemToTail(record, nullptr, &item) || !item) return 0;
    item->SetId(record->GetReportId());
    // The map points at the list item, not the record, so that RemoveRecord and TakeReports can
    // unlink without searching the list.
    m_byId[record->GetReportId()] = item;
    // Keeps the next id above all ids in the list: with 4 as the next id, a record of id 9 makes
    // it 10, while one of id 2 leaves it.
    if (record->GetReportId() >= m_nextReportId) m_nextReportId = record->GetReportId() + 1;
    ++m_changeCounter;
    return 1;
}

// Adds a record that already carries its id, and refuses an id in use. The record belongs to the
// index after 1 and stays the caller's after 0. The change reaches the disk with the next Save.
int ZOT_SearchReportIndex::AddRecord(ZOT_SearchReportInfo* record) {
    if (!record || m_byId.count(record->GetReportId()) != 0 || !AppendRecord(record)) return 0;
    m_pending.emplace_back('A', record->GetReportId());
    return 1;
}

// Makes a record for a stored report under the next free id and queues it for saving. The report
// and the command may be null. *reportId is set only on success, and a failure gives no id away,
// as the next id moves on in AppendRecord.
int ZOT_SearchReportIndex::AddReport(const ZOT_SearchCommand* command, const ZOT_SearchReport* report,
                                     const char* file, uint32_t* reportId) {
    // >= because the field also needs room for the ending null; a shortened name would point to
    // another file.
    if (!file || strlen(file) >= ZOT_SearchReportInfo::TEXT_SIZE) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::AddReport: Report file name too long - %s", file ? file : "");
        return 0;
    }
    auto* record = new (std::nothrow) ZOT_SearchReportInfo();
    if (!ZOT_IsCreated(record)) {
        delete record;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::AddReport: Cannot create report info object");
        return 0;
    }
    const uint32_t id = m_nextReportId;
    if (id == NO_REPORT_ID) {
        delete record;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::AddReport: No report id left");
        return 0;
    }
    if (report) record->SetReportData(report);
    record->SetReportId(id);
    record->SetCommandId(command ? command->GetId() : 0xFFFFFFFF);
    record->SetFileName(file);
    if (!AppendRecord(record)) {
        delete record;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::AddReport: Cannot add report info object");
        return 0;
    }
    m_pending.emplace_back('A', id);
    if (reportId) *reportId = id;
    return 1;
}

// Frees the record, so pointers to it from GetReportInfo, FindReports or FilterReports are no
// longer valid afterwards.
int ZOT_SearchReportIndex::DeleteReport(uint32_t reportId) {
    if (!RemoveRecord(reportId)) return 0;
    m_pending.emplace_back('D', reportId);
    return 1;
}

// Takes the records out without freeing them, so that PutBack can undo the deletion. Unknown ids
// are passed over, and the number taken is returned. Each record is kept with the id of the one
// before it at that moment: from the list 3, 5, 8, taking 5 and then 8 notes 3 for both.
size_t ZOT_SearchReportIndex::TakeReports(const std::vector<uint32_t>& ids, Taken* taken) {
    size_t count = 0;
    for (uint32_t id : ids) {
        auto found = m_byId.find(id);
        if (found == m_byId.end()) continue;
        Item* item = found->second;
        const Item* before = item->GetPrev();
        const uint32_t place = before ? before->GetData()->GetReportId() : NO_REPORT_ID;
        // The record must be held before DeleteListItem, because the item that points to it is
        // gone after that call.
        std::unique_ptr<ZOT_SearchReportInfo> record(item->GetData());
        m_byId.erase(found);
        DeleteListItem(item);
        ++m_changeCounter;
        m_pending.emplace_back('D', id);
        taken->records.emplace_back(std::move(record), place);
        ++count;
    }
    return count;
}

// Undoes TakeReports as long as its deletions have not been saved. With 5 and 8 both noted as
// following 3, 8 is linked first, giving 3, 8, and then 5, giving 3, 5, 8; the other order would
// end in 3, 8, 5.
void ZOT_SearchReportIndex::PutBack(Taken* taken) {
    // In reverse order, so that the record each one followed is in place again before it.
    for (auto it = taken->records.rbegin(); it != taken->records.rend(); ++it) {
        const uint32_t id = it->first->GetReportId();
        // A record that was first has no predecessor noted; it goes to the head, as does one whose
        // predecessor is no longer in the index.
        auto before = it->second == NO_REPORT_ID ? m_byId.end() : m_byId.find(it->second);
        int linked = 0;
        if (before != m_byId.end())
            linked = AddItemAfter(it->first.get(), before->second);
        else
            linked = AddItemToHead(it->first.get());
        if (!linked) continue; // out of memory: the record stays with taken and is lost to the index
        Item* item = before != m_byId.end() ? before->second->GetNext() : GetHead();
        item->SetId(id);
        m_byId[id] = item;
        it->first.release();
        ++m_changeCounter;
        // Searched from the end to strike out the latest deletion of this id. A reverse iterator's
        // base() is one element further on, hence std::next before it to erase the element that
        // was found.
        const auto op = std::find(m_pending.rbegin(), m_pending.rend(), std::make_pair('D', id));
        if (op != m_pending.rend()) m_pending.erase(std::next(op).base());
    }
    taken->records.clear();
}

// Takes back an AddReport or AddRecord whose change is still pending: the addition is struck from
// m_pending, and no deletion is queued because the disk is not to learn of the report.
int ZOT_SearchReportIndex::UndoAdd(uint32_t reportId) {
    if (!RemoveRecord(reportId)) return 0;
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), std::make_pair('A', reportId)),
                    m_pending.end());
    // The id is given back only when it was the last one given out: undoing 41 while the next id
    // is 42 makes it 41 again. With a later report 42 in the index, 41 stays unused.
    if (m_nextReportId == reportId + 1) m_nextReportId = reportId;
    return 1;
}

// Frees the record and its list item without queuing a deletion, which DeleteReport adds and
// journal replay must not. The record pointer is read before the item that holds it is deleted.
int ZOT_SearchReportIndex::RemoveRecord(uint32_t reportId) {
    auto found = m_byId.find(reportId);
    if (found == m_byId.end()) return 0;
    Item* item = found->second;
    m_byId.erase(found);
    ZOT_SearchReportInfo* record = item->GetData();
    DeleteListItem(item);
    delete record;
    ++m_changeCounter;
    return 1;
}

// A nonzero mode searches the database list as it was last loaded and does not load it itself. The
// record still belongs to the index, and record may be null to ask just whether the id exists.
int ZOT_SearchReportIndex::GetReportInfo(uint32_t mode, uint32_t reportId,
                                         ZOT_SearchReportInfo** record) const {
    ZOT_SearchReportInfo* found = nullptr;
    if (mode != 0) {
        if (!m_sqlList.GetItem(reportId, &found)) return 0;
    } else {
        auto it = m_byId.find(reportId);
        if (it == m_byId.end()) return 0;
        found = it->second->GetData();
    }
    if (record) *record = found;
    return 1;
}

// Appends to list without clearing it. The entries are the index's own records, so list must
// neither free them nor be used after they are deleted.
int ZOT_SearchReportIndex::FindReports(uint32_t commandId, ZOT_List<ZOT_SearchReportInfo*>* list) const {
    if (!list) return 0;
    for (const Item* item = GetHead(); item; item = item->GetNext())
        if (item->GetData()->GetCommandId() == commandId)
            if (!list->AddItemToTail(item->GetData(), item->GetId())) return 0;
    return 1;
}

int ZOT_SearchReportIndex::IsReportExists(uint32_t mode, const char* date, const char* time,
                                          const char* hostName, const char* label, const char* signature,
                                          uint32_t* reportId) {
    return FindFirst(mode, reportId, [&](const ZOT_SearchReportInfo* r) {
        return r->HasReportKey(date, time, hostName, label, signature);
    });
}

int ZOT_SearchReportIndex::IsReportExists(uint32_t mode, const ZOT_SearchReportInfo* record,
                                          uint32_t* reportId) {
    if (!record) return 0;
    return FindFirst(mode, reportId, [&](const ZOT_SearchReportInfo* r) { return r->IsSameReport(record); });
}

// Returns the first match in list order. Mode 1 reloads the database list on each call, which
// frees the records an earlier call worked with. 0 means no match as well as a database that could
// not be read.
int ZOT_SearchReportIndex::FindFirst(uint32_t mode, uint32_t* reportId,
                                     const std::function<int(const ZOT_SearchReportInfo*)>& match) {
    if (mode == 1 && !LoadSqlReportIndex()) return 0;
    const ZOT_List<ZOT_SearchReportInfo*>& list = mode == 1 ? m_sqlList : *this;
    for (const Item* item = list.GetHead(); item; item = item->GetNext()) {
        if (!match(item->GetData())) continue;
        if (reportId) *reportId = item->GetData()->GetReportId();
        return 1;
    }
    return 0;
}

int ZOT_SearchReportIndex::IsNewerReportExists(ZOT_SearchReportInfo* record) {
    if (!record) return 0;
    // A report a client sent (an import) is indexed without a command, and its host, command name and
    // inputs say whatever its maker wrote: it never makes a run of this server's commands old.
    const bool run = record->GetCommandId() != NO_REPORT_ID;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        ZOT_SearchReportInfo* other = item->GetData();
        if (other->GetReportId() == record->GetReportId() || !other->IsSameDataProcessed(record)) continue;
        if (run && other->GetCommandId() == NO_REPORT_ID) continue;
        // Strictly later: two reports of the same time do not make each other old.
        if (record->GetAbsTime() < other->GetAbsTime()) return 1;
    }
    return 0;
}

int ZOT_SearchReportIndex::IsNewerReportExists(uint32_t reportId) {
    ZOT_SearchReportInfo* record = nullptr;
    if (!GetReportInfo(0, reportId, &record)) return 0;
    return IsNewerReportExists(record);
}

// Returns the record's own text, valid as long as the record. Null means an unknown field, which
// callers report as an error, while an empty text is a normal value.
const char* ZOT_SearchReportIndex::FieldText(const ZOT_SearchReportInfo* record, uint32_t field) {
    switch (field) {
    case ZOT_REPORT_FILTER_LABEL:
        return record->GetLabel();
    case ZOT_REPORT_FILTER_TITLE:
        return record->GetReportTitle();
    case ZOT_REPORT_FILTER_HOST:
        return record->GetHostName();
    case ZOT_REPORT_FILTER_DATE:
        return record->GetDate();
    case ZOT_REPORT_FILTER_TIME:
        return record->GetTime();
    case ZOT_REPORT_FILTER_INPUTS:
        return record->GetInputDescription();
    case ZOT_REPORT_FILTER_GLOBAL_ID:
        return record->GetGlobalId();
    default:
        return nullptr;
    }
}

// Fills object with one field per distinct text, whose value is the number of reports that have
// it, and with the total first if showAll is set. The object is cleared at the start, and a
// failure may leave it partly filled.
int ZOT_SearchReportIndex::FillFilterValues(uint32_t mode, uint32_t field, ZOT_ConfigObj* object,
                                            int showAll) {
    if (!object) return 0;
    if (mode == 1 && !LoadSqlReportIndex()) return 0;
    const ZOT_List<ZOT_SearchReportInfo*>& list = mode == 1 ? m_sqlList : *this;
    object->Clear();
    if (showAll && !object->AddField(SHOW_ALL, list.Count())) {
        ZOT_REPORT(5, "ZOT_SearchReportIndex::FillFilterValues: Cannot add filter value");
        return 0;
    }
    // Counts by text, kept apart from the total: a report labelled "Show All" gets its own field.
    std::unordered_map<std::string_view, std::pair<ZOT_Field*, uint32_t>> counts;
    for (const Item* item = list.GetTail(); item; item = item->GetPrev()) {
        const char* text = FieldText(item->GetData(), field);
        if (!text) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::FillFilterValues: unsupported filter mode - %" PRIu32,
                       field);
            return 0;
        }
        // Reports with an empty text get no entry, so the counts may add up to less than the
        // total.
        if (!*text) continue;
        auto found = counts.find(text);
        if (found != counts.end()) {
            // The count is kept as a number in the map and written out again each time: three
            // reports with one label take its field from 1 to 2 to 3.
            found->second.first->SetValue(std::to_string(++found->second.second).c_str());
            continue;
        }
        ZOT_Field* added = nullptr;
        if (!object->AddField(text, &added, 1, 0) || !added || !added->SetValue("1")) {
            ZOT_REPORT(5, "ZOT_SearchReportIndex::FillFilterValues: Cannot add filter value");
            return 0;
        }
        // The key is a view of the record's text, not a copy. That holds because the list does not
        // change before the map goes.
        counts.emplace(text, std::make_pair(added, 1u));
    }
    return 1;
}

// Compares without regard to case by raising both texts to upper case. A null counts as empty. An
// empty pattern matches any text in all kinds but equals, where it matches just an empty text. An
// unknown kind searches for the pattern anywhere.
int ZOT_SearchReportIndex::FilterReport(uint32_t kind, const char* pattern, const char* text) {
    char upperPattern[TEXT_BUFFER];
    char upperText[TEXT_BUFFER];
    ZOT_StrCopyToUpper(pattern ? pattern : "", upperPattern, TEXT_BUFFER);
    ZOT_StrCopyToUpper(text ? text : "", upperText, TEXT_BUFFER);
    switch (kind) {
    case ZOT_REPORT_MATCH_BEGINS:
        return strncmp(upperText, upperPattern, strlen(upperPattern)) == 0;
    // An ending is tested as the beginning of the reversed texts: "Daily-Log" becomes "GOL-YLIAD"
    // and the pattern "log" becomes "GOL", so they match.
    case ZOT_REPORT_MATCH_ENDS: {
        char reversedPattern[TEXT_BUFFER];
        char reversedText[TEXT_BUFFER];
        ZOT_ReverseStringEx(upperPattern, reversedPattern, TEXT_BUFFER);
        ZOT_ReverseStringEx(upperText, reversedText, TEXT_BUFFER);
        return strncmp(reversedText, reversedPattern, strlen(reversedPattern)) == 0;
    }
    case ZOT_REPORT_MATCH_EQUALS:
        return strcmp(upperText, upperPattern) == 0;
    default:
        return strstr(upperText, upperPattern) != nullptr;
    }
}

// Appends the matching records to list, which is not cleared and does not own them. With filterOn
// 0 all records pass and field, kind and pattern are not looked at. Mode 1 reloads the database
// list first, so entries from an earlier call in that mode are no longer valid.
int ZOT_SearchReportIndex::FilterReports(uint32_t mode, int filterOn, uint32_t field, uint32_t kind,
                                         const char* pattern, ZOT_List<ZOT_SearchReportInfo*>* list) {
    if (!list) return 0;
    if (mode == 1 && !LoadSqlReportIndex()) return 0;
    const ZOT_List<ZOT_SearchReportInfo*>& source = mode == 1 ? m_sqlList : *this;
    for (const Item* item = source.GetHead(); item; item = item->GetNext()) {
        if (filterOn) {
            const char* text = FieldText(item->GetData(), field);
            if (!text) {
                ZOT_REPORT(5, "ZOT_SearchReportIndex::FilterReports: unsupported filter mode - %" PRIu32,
                           field);
                return 0;
            }
            if (!FilterReport(kind, pattern, text)) continue;
        }
        if (!list->AddItemToTail(item->GetData(), item->GetId())) return 0;
    }
    return 1;
}

// The list holds plain pointers, so the records are freed first; after Clear there would be no way
// to reach them.
int ZOT_SearchReportIndex::ClearSqlReportIndex() {
    for (Item* item = m_sqlList.GetHead(); item; item = item->GetNext())
        delete item->GetData();
    m_sqlList.Clear();
    return 1;
}

// Replaces the database list with a fresh read. The old records go first, so a failure leaves an
// empty or partial list and not the earlier one. Returns 0 as well when database access is
// switched off in the configuration.
int ZOT_SearchReportIndex::LoadSqlReportIndex() {
    ClearSqlReportIndex();
    m_sqlLeftOut.clear();
    if (!m_userConfig || !m_userConfig->GetEnableOdbc()) return 0;
    ZOT_SqlManager manager(m_config, m_userConfig, m_params);
    char errorText[ERROR_TEXT_SIZE] = {};
    if (!manager.Connect(m_userConfig->GetOdbcDataSource(), m_userConfig->GetOdbcUser(),
                         m_userConfig->GetOdbcPassword(), errorText, ERROR_TEXT_SIZE))
        return 0;
    ZOT_SqlReportList rows;
    const int loaded = rows.Load(&manager, SQL_REPORT_TYPE, 1, 1);
    // Taken before the result is checked, so the rows left out are known even when the load fails.
    m_sqlLeftOut = rows.GetLeftOut();
    if (!loaded) return 0;
    for (auto* item = rows.GetHead(); item; item = item->GetNext())
        if (!AddSqlReportInfo(item->GetData())) return 0;
    return 1;
}

// Copies one database row into a record of the index's own kind, so that the filters and Serialize
// treat both lists alike. The rows go with the local list in LoadSqlReportIndex, while the copy
// belongs to m_sqlList.
int ZOT_SearchReportIndex::AddSqlReportInfo(ZOT_SqlReportInfo* sqlRecord) {
    if (!sqlRecord) return 0;
    auto* record = new (std::nothrow) ZOT_SearchReportInfo();
    if (!ZOT_IsCreated(record)) {
        delete record;
        ZOT_REPORT(5, "ZOT_SearchReportIndex::AddSqlReportInfo: Cannot create report info object");
        return 0;
    }
    record->SetReportId(sqlRecord->GetReportId());
    record->SetReportStatus(sqlRecord->GetReportStatus());
    // The texts and counts the report files' index holds, so both modes list a report alike.
    record->SetDate(sqlRecord->GetDateText());
    record->SetTime(sqlRecord->GetTimeText());
    record->SetResultFiles(sqlRecord->GetTotalFiles());
    record->SetResultCount(sqlRecord->GetResultCount());
    record->SetResultSpace(sqlRecord->GetTotalSpace());
    record->SetReportTitle(sqlRecord->GetReportTitle());
    record->SetHostName(sqlRecord->GetHostName());
    record->SetUserName(sqlRecord->GetUserName());
    record->SetCommandName(sqlRecord->GetCommandName());
    record->SetLabel(sqlRecord->GetLabel());
    record->SetInputSignature(sqlRecord->GetInputSignature());
    record->SetInputDescription(sqlRecord->GetInputDescription());
    // Newest first: the rows come oldest first.
    if (!m_sqlList.AddItemToHead(record, sqlRecord->GetReportId())) {
        delete record;
        return 0;
    }
    return 1;
}

int ZOT_SearchReportIndex::Show() {
    if (Count() == 0) {
        printf("No file search reports to show.\n");
        fflush(stdout);
        return 1;
    }
    char status[TEXT_BUFFER];
    for (const Item* item = GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchReportInfo* r = item->GetData();
        // Emptied for each record, so a status that is not built prints as nothing instead of the
        // previous record's.
        status[0] = 0;
        r->BuildStatusString(nullptr, status, TEXT_BUFFER);
        // A report may come from anywhere: its texts are escaped, never sent to the terminal as they are.
        printf("%-5" PRIu32 " %s %s %s %s\n", r->GetReportId(), ZOT_EscapePlain(r->GetDate()).c_str(),
               ZOT_EscapePlain(r->GetTime()).c_str(),
               ZOT_PadToWidth(ZOT_EscapePlain(r->GetCommandName()).c_str(), 28).c_str(), status);
    }
    fflush(stdout);
    return 1;
}

// Frees all records of both lists and resets the index in memory; the files are not touched and
// pending changes are dropped. m_generation stays, and Load resets it.
int ZOT_SearchReportIndex::ClearAll() {
    for (Item* item = GetHead(); item; item = item->GetNext())
        delete item->GetData();
    Clear();
    m_byId.clear();
    m_savedDeletions.clear();
    ClearSqlReportIndex();
    m_nextReportId = 0;
    m_changeCounter = 0;
    m_pending.clear();
    // The emptied index no longer matches the file and journal, so a batch on top of them would be
    // wrong; the next save writes the whole index unless Load finds everything in order.
    m_needFull = true;
    // A running fold took records that are gone now.
    if (m_foldActive) m_foldAborted = true;
    return 1;
}
