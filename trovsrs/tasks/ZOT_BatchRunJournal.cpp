/*
 * Keeps copies of the batch runs in memory and mirrors them in one configuration file. The file is
 * read once per path, before the first change, so that a rewrite carries over the runs an earlier
 * process left. Record and Forget change the list and then write the whole of it through Save.
 * TakeAll hands the list to its caller and saves the empty one, which removes the file.
 */
#include "trovsrs/tasks/ZOT_BatchRunJournal.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/ZOT_BatchCommand.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <unistd.h>

namespace {

constexpr const char* kRootName = "BatchRuns";

} // namespace

void ZOT_BatchRunJournal::SetPath(std::string path) {
    // The same path again keeps the loaded runs. Another path drops them from memory only; the
    // file of the old path stays as it was last written.
    if (path == m_path) return;
    m_path = std::move(path);
    m_loaded = false;
    m_runs.clear();
}

void ZOT_BatchRunJournal::LoadOnce() {
    if (m_loaded || m_path.empty()) return;
    // Set before the read, so that a missing or unreadable file is tried once and not again at
    // every call.
    m_loaded = true;
    std::unique_ptr<ZOT_ConfigObj> root;
    uint32_t error = 0;
    if (!ZOT_ConfigFile::Read(m_path.c_str(), &root, &error)) {
        // No file is the normal state after the last run was forgotten, so it is not logged.
        if (error == ENOENT) return;
        std::string keptAs;
        ZOT_ConfigFile::KeepBadFile(m_path.c_str(), &keptAs);
        ZOT_REPORT(
            5,
            "ZOT_BatchRunJournal: the batch runs an earlier server left cannot be read (%s); the file is "
            "kept as %s",
            ZOT_ConfigFile::GetErrorText(error).c_str(), keptAs.empty() ? m_path.c_str() : keptAs.c_str());
        return;
    }
    for (ZOT_Field* field = root->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        auto run = std::make_unique<ZOT_BatchCommand>();
        if (!run->Deserialize(static_cast<const ZOT_ConfigObj*>(field))) {
            ZOT_REPORT(5, "ZOT_BatchRunJournal: a damaged batch run is left out - %s", field->GetName());
            continue;
        }
        m_runs.push_back(std::move(run));
    }
}

int ZOT_BatchRunJournal::Save() {
    if (m_path.empty()) return 1;
    if (m_runs.empty()) {
        if (unlink(m_path.c_str()) == 0 || errno == ENOENT) return 1;
        ZOT_REPORT(5, "ZOT_BatchRunJournal: cannot remove %s: %s", m_path.c_str(), strerror(errno));
        return 0;
    }
    ZOT_ConfigObj root(kRootName);
    for (const auto& run : m_runs) {
        ZOT_ConfigObj* object = root.AddConfigObj(std::to_string(run->GetCommandId()).c_str());
        // Returning before the write leaves the file as it was last saved, not one with a part of
        // the runs.
        if (!object || !run->Serialize(object)) {
            ZOT_REPORT(5, "ZOT_BatchRunJournal: cannot write %s: out of memory", m_path.c_str());
            return 0;
        }
    }
    uint32_t error = 0;
    if (ZOT_ConfigFile::Write(root, m_path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 1, &error)) return 1;
    ZOT_REPORT(5, "ZOT_BatchRunJournal: cannot write %s: %s", m_path.c_str(),
               ZOT_ConfigFile::GetErrorText(error).c_str());
    return 0;
}

int ZOT_BatchRunJournal::Record(const ZOT_BatchCommand& batch) {
    if (m_path.empty()) return 1;
    LoadOnce();
    auto copy = std::unique_ptr<ZOT_BatchCommand>(new (std::nothrow) ZOT_BatchCommand(batch));
    // Checked before the list is touched: a failed copy leaves the run's earlier state in the list
    // and in the file.
    if (!copy || !copy->IsValid()) {
        ZOT_REPORT(5, "ZOT_BatchRunJournal: cannot write %s: out of memory", m_path.c_str());
        return 0;
    }
    bool replaced = false;
    for (auto& run : m_runs)
        if (run->GetCommandId() == batch.GetCommandId()) {
            run = std::move(copy);
            replaced = true;
            break;
        }
    if (!replaced) m_runs.push_back(std::move(copy));
    return Save();
}

int ZOT_BatchRunJournal::Forget(uint32_t batchId) {
    if (m_path.empty()) return 1;
    LoadOnce();
    const size_t before = m_runs.size();
    std::erase_if(m_runs, [&](const auto& run) { return run->GetCommandId() == batchId; });
    // An id the journal does not hold changes nothing, so the file is not rewritten and the call
    // succeeds.
    return m_runs.size() == before ? 1 : Save();
}

std::vector<std::unique_ptr<ZOT_BatchCommand>> ZOT_BatchRunJournal::TakeAll() {
    LoadOnce();
    std::vector<std::unique_ptr<ZOT_BatchCommand>> runs = std::move(m_runs);
    m_runs.clear();
    Save();
    return runs;
}
