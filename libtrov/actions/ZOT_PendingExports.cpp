#include "libtrov/actions/ZOT_PendingExports.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

constexpr const char* kRootName = "PendingExports";

} // namespace

void ZOT_PendingExports::SetPath(std::string path) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (path == m_path) return;
    m_path = std::move(path);
    m_loaded = false;
    m_marks.clear();
}

std::string ZOT_PendingExports::GetPath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}

void ZOT_PendingExports::LoadOnce() {
    if (m_loaded || m_path.empty()) return;
    m_loaded = true;
    std::unique_ptr<ZOT_ConfigObj> root;
    uint32_t error = 0;
    if (!ZOT_ConfigFile::Read(m_path.c_str(), &root, &error)) {
        if (error == ENOENT) return;
        std::string keptAs;
        ZOT_ConfigFile::KeepBadFile(m_path.c_str(), &keptAs);
        ZOT_REPORT(
            5,
            "ZOT_PendingExports: the database exports a stop cut short cannot be read (%s), so they are "
            "not done again; the file is kept as %s",
            ZOT_ConfigFile::GetErrorText(error).c_str(), keptAs.empty() ? m_path.c_str() : keptAs.c_str());
        return;
    }
    for (ZOT_Field* field = root->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        const auto* object = static_cast<const ZOT_ConfigObj*>(field);
        Mark mark;
        ZOT_ConfigObj* header = nullptr;
        char* end = nullptr;
        mark.key = strtoull(object->GetName(), &end, 10);
        if (mark.key == 0 || *end || !object->GetField("Report", &header) || !header ||
            !mark.header.Deserialize(header) || !object->GetField("CommandName", &mark.commandName) ||
            !object->GetField("MaxResult", &mark.maxResult)) {
            ZOT_REPORT(5,
                       "ZOT_PendingExports: a damaged mark of a database export to do again is dropped - %s",
                       object->GetName());
            continue;
        }
        if (mark.key >= m_nextKey) m_nextKey = mark.key + 1;
        m_marks.push_back(std::move(mark));
    }
}

int ZOT_PendingExports::Save() {
    ZOT_ConfigObj root(kRootName);
    for (const Mark& mark : m_marks) {
        ZOT_ConfigObj* object = root.AddConfigObj(std::to_string(mark.key).c_str());
        ZOT_ConfigObj* header = object ? object->AddConfigObj("Report") : nullptr;
        if (!header || !mark.header.Serialize(header) || !object->AddField("CommandName", mark.commandName) ||
            !object->AddField("MaxResult", mark.maxResult))
            return 0;
    }
    uint32_t error = 0;
    if (ZOT_ConfigFile::Write(root, m_path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 6, &error)) return 1;
    ZOT_REPORT(5, "ZOT_PendingExports: cannot write %s: %s", m_path.c_str(),
               ZOT_ConfigFile::GetErrorText(error).c_str());
    return 0;
}

int ZOT_PendingExports::Add(const ZOT_SearchReport& report, const char* commandName, uint32_t maxResult,
                            uint64_t* key) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (key) *key = 0;
    if (m_path.empty()) return 1;
    LoadOnce();
    Mark mark;
    mark.key = m_nextKey++;
    mark.header = report;
    mark.commandName = commandName ? commandName : "";
    mark.maxResult = maxResult;
    m_marks.push_back(std::move(mark));
    if (!Save()) {
        m_marks.pop_back();
        return 0;
    }
    if (key) *key = m_marks.back().key;
    return 1;
}

int ZOT_PendingExports::RemoveAt(size_t index) {
    Mark mark = std::move(m_marks[index]);
    m_marks.erase(m_marks.begin() + static_cast<std::ptrdiff_t>(index));
    if (Save()) return 1;
    m_marks.insert(m_marks.begin() + static_cast<std::ptrdiff_t>(index), std::move(mark));
    return 0;
}

int ZOT_PendingExports::Remove(const ZOT_SearchReportInfo& header) {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadOnce();
    for (size_t i = 0; i < m_marks.size(); ++i)
        if (m_marks[i].header.IsSameReport(&header)) return RemoveAt(i);
    return 1;
}

int ZOT_PendingExports::Remove(uint64_t key) {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadOnce();
    for (size_t i = 0; i < m_marks.size(); ++i)
        if (m_marks[i].key == key) return RemoveAt(i);
    return 1;
}

std::vector<ZOT_PendingExports::Mark> ZOT_PendingExports::GetMarks() {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadOnce();
    return m_marks;
}
