/*
 * Presents a search report to the classifier by passing on its stored pointers and values. The
 * constructor walks the owner and input lists once into arrays that hold borrowed text pointers,
 * so both depend on the report staying alive and unchanged. A null report is allowed and yields no
 * records.
 */
#include "libqel/classify/ZOT_ClsReportSource.h"

#include "libqel/report/ZOT_SearchReport.h"

ZOT_ClsReportSource::ZOT_ClsReportSource(ZOT_SearchReport* report)
    : m_report(report), m_pool(report ? report->GetFilePool() : nullptr) {
    if (!report) return;
    for (auto* item = report->GetUserList()->GetHead(); item; item = item->GetNext()) {
        ZOT_UserInfo* user = item->GetData();
        uint32_t id = item->GetId();
        // Ids are small and dense; an absurd one is simply asked of the list itself.
        if (!user || id >= (1u << 20)) continue;
        // The table grows to the highest id seen: id 7 in an empty table makes 8 slots, those
        // without an owner null. If an id occurs twice, the first non-null name stays.
        if (m_owners.size() <= id) m_owners.resize(id + 1, nullptr);
        if (!m_owners[id]) m_owners[id] = user->GetUserName();
    }
    for (auto* item = report->GetInputs()->GetHead(); item; item = item->GetNext())
        if (item->GetName()) m_inputs.push_back(item->GetName());
}

uint32_t ZOT_ClsReportSource::GetResultCount() {
    return m_pool ? m_pool->GetResultCount() : 0;
}

int ZOT_ClsReportSource::GetRecord(uint32_t index, tagZOT_CLS_SOURCE_RECORD* out) {
    // Without a pool or a readable record the result is 0 and *out is left untouched.
    const tagZOT_FILE_FIND_RESULT* r = m_pool ? m_pool->GetRecord(index) : nullptr;
    if (!r) return 0;
    out->facts.fileName = r->fileName;
    out->facts.pathId = r->pathId;
    out->facts.ownerId = r->ownerId;
    out->facts.attributes = r->attributes;
    out->facts.size = r->size;
    out->facts.times[0] = r->fileDate.creationTime;
    out->facts.times[1] = r->fileDate.lastWriteTime;
    out->facts.times[2] = r->fileDate.lastAccessTime;
    out->state = r->state;
    out->filterMark = r->filterMark;
    return 1;
}

const char* ZOT_ClsReportSource::GetDirectory(uint32_t pathId) {
    return m_report ? m_report->GetPathHash()->GetPath(pathId) : nullptr;
}

const char* ZOT_ClsReportSource::GetOwnerName(uint32_t ownerId) {
    if (!ownerId || !m_report) return nullptr;
    // Inside the table a null is the final answer. Only ids past its end, including those the
    // constructor skipped as too large, are looked up in the list.
    if (ownerId < m_owners.size()) return m_owners[ownerId];
    ZOT_UserInfo* user = nullptr;
    return m_report->GetUserList()->GetUserInfo(ownerId, &user) && user ? user->GetUserName() : nullptr;
}

const char* ZOT_ClsReportSource::GetHostName() {
    return m_report ? m_report->GetHostName() : "";
}
