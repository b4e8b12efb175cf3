/*
 * Builds, copies and loads a search report: header fields, inputs, a results object and records
 * that refer to a path table and an owner list by id. AddResult turns a search task into a record
 * and passes it to AddResultRecord, which stores it and raises the totals. UpdateResults then
 * completes the header from the totals of the run. SerializeHeader and DeserializeHeader must
 * agree on field names. Both Load methods begin with an empty report and leave an empty one on
 * failure. The last directory and the owner index are caches that live as long as the result data.
 */
#include "libqel/report/ZOT_SearchReport.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchStatusCatalogue.h"
#include "libqel/report/QEL_ReportFile.h"
#include "libqel/report/ZOT_SearchResult.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Stores the code if the caller gave a place for it and answers 0, so a method can fail in a
// single return statement.
int Fail(uint32_t* error, uint32_t code) {
    if (error) *error = code;
    return 0;
}

} // namespace

// The three pointers are kept as given, passed on to clones and not deleted here, so what they
// point to must outlive the report and its clones.
ZOT_SearchReport::ZOT_SearchReport(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_config(config), m_userConfig(userConfig), m_params(params),
      m_filePool(new (std::nothrow) ZOT_SearchFilePool()) {
    // A constructor cannot answer a failure, so the valid flag carries it; Clone tests that flag,
    // and the methods that use the pool test its pointer.
    if (!m_filePool) {
        ZOT_REPORT(5, "ZOT_SearchReport::ZOT_SearchReport: cannot create the file pool");
        SetValid(0);
    }
}

ZOT_SearchReport::~ZOT_SearchReport() = default;

ZOT_SearchReport* ZOT_SearchReport::Clone() const {
    std::unique_ptr<ZOT_SearchReport> copy(new (std::nothrow)
                                               ZOT_SearchReport(m_config, m_userConfig, m_params));
    // The unique_ptr deletes a clone that could not be filled; a complete one is released and
    // belongs to the caller.
    if (!copy || !copy->IsValid() || !copy->SetContent(this)) return nullptr;
    return copy.release();
}

int ZOT_SearchReport::SetContent(const ZOT_SearchReport* source) {
    if (!source || !m_filePool || !source->m_filePool) return 0;
    // Has to come before ClearAll, which would otherwise erase the source.
    if (source == this) return 1;
    ClearAll();
    SetInfo(*source);
    m_saved = source->m_saved;
    m_loaded = source->m_loaded;
    memcpy(m_version, source->m_version, sizeof(m_version));
    memcpy(m_comment, source->m_comment, sizeof(m_comment));
    m_searchFlags = source->m_searchFlags;
    m_maxDisplayResult = source->m_maxDisplayResult;
    memcpy(m_reportWords64, source->m_reportWords64, sizeof(m_reportWords64));
    memcpy(m_reportWords32, source->m_reportWords32, sizeof(m_reportWords32));
    m_showUsers = source->m_showUsers;
    // Records hold path and owner ids, so the pool, the path table and the user list have to be
    // copied together. The owner index is left out because it points at the source's owners;
    // OwnerId builds a new one when it sees that the list has another shape.
    if (!m_results.SetContent(&source->m_results) || !CopyInputs(&source->m_inputs) ||
        !m_filePool->SetContent(*source->m_filePool) || !m_pathHash.SetContent(source->m_pathHash) ||
        !m_userList.SetContent(source->m_userList)) {
        ZOT_REPORT(5, "ZOT_SearchReport::SetContent: cannot copy the report");
        ClearAll();
        return 0;
    }
    return 1;
}

int ZOT_SearchReport::IsLocal() const {
    char host[260];
    if (!ZOT_GetHostName(host, sizeof(host))) return 0;
    // Host names are compared without regard to case, as DNS does.
    return strcasecmp(host, GetHostName()) == 0 ? 1 : 0;
}

int ZOT_SearchReport::IsCurrent() const {
    const uint64_t when = CalcAbsTime();
    tagZOT_DATE date{};
    tagZOT_DATE today{};
    if (when == 0 || !ZOT_ConvertAbsTime(when, &date, nullptr)) return 0;
    ZOT_GetCurrentDate(&today);
    // Compares calendar days, not a span of 24 hours: a report from 23:59 is no longer current at
    // 00:01.
    return date.year == today.year && date.month == today.month && date.day == today.day ? 1 : 0;
}

// Forgets the cached directory id and the owner pointers. Both refer to tables that ClearData
// empties, so keeping them would file new records under an old id or count files for an owner that
// is gone.
void ZOT_SearchReport::ResetResultState() {
    m_lastDir.clear();
    m_lastDirValid = false;
    m_lastDirId = QEL_PathHash::NO_ID;
    m_ownerIndex.clear();
    m_ownerIndexShape = ListShape();
}

int ZOT_SearchReport::ClearAll() {
    ClearData();
    SetInfo(ZOT_SearchReportInfo());
    m_saved = 0;
    m_loaded = 0;
    m_version[0] = 0;
    m_comment[0] = 0;
    m_searchFlags = 0;
    m_maxDisplayResult = 0;
    m_results.Clear();
    m_inputs.Clear();
    memset(m_reportWords64, 0, sizeof(m_reportWords64));
    memset(m_reportWords32, 0, sizeof(m_reportWords32));
    m_showUsers = 0;
    return 1;
}

// Drops the records together with the tables their ids refer to. The header fields, result totals
// included, are left alone; ClearAll resets those too.
int ZOT_SearchReport::ClearData() {
    if (m_filePool) m_filePool->ClearAll();
    m_pathHash.Clear();
    m_userList.Clear();
    ResetResultState();
    return 1;
}

int ZOT_SearchReport::GetResult(uint32_t index, tagZOT_FILE_FIND_RESULT** result) const {
    return m_filePool ? m_filePool->GetResult(index, result) : 0;
}

int ZOT_SearchReport::GetFullName(const tagZOT_FILE_FIND_RESULT* record, char* buffer,
                                  uint32_t capacity) const {
    if (!record || !record->fileName || !buffer || capacity == 0) return 0;
    // A directory that already ends in a slash gets no second one: "/" and "b" give "/b", while
    // "/a" and "b" give "/a/b". An id that does not resolve gives the bare file name.
    const char* dir = m_pathHash.GetPath(record->pathId);
    int n;
    if (!dir)
        n = snprintf(buffer, capacity, "%s", record->fileName);
    else if (dir[0] && dir[strlen(dir) - 1] == '/')
        n = snprintf(buffer, capacity, "%s%s", dir, record->fileName);
    else
        n = snprintf(buffer, capacity, "%s/%s", dir, record->fileName);
    // "/a/b" has 4 characters, so a capacity of 5 answers 1, while 4 answers 0 and leaves a cut
    // text in the buffer.
    return n >= 0 && static_cast<uint32_t>(n) < capacity ? 1 : 0;
}

// A cheap fingerprint of the owner list. Comparing these four values for a record costs far less
// than walking the list, and an owner added elsewhere changes the count, which makes OwnerId
// rebuild its index.
ZOT_SearchReport::ListShape ZOT_SearchReport::OwnerListShape() const {
    return {m_userList.Count(), m_userList.GetNextItemId(), m_userList.GetHead(), m_userList.GetTail()};
}

// Finds the owner by name or creates it, adds one file of the given size to its totals and answers
// its id. On failure it answers 0, which AddResultRecord stores as no owner; the record itself
// stays in the report.
uint32_t ZOT_SearchReport::OwnerId(const char* name, uint64_t size) {
    ZOT_UserInfo* info = nullptr;
    try {
        if (!(m_ownerIndexShape == OwnerListShape())) {
            m_ownerIndex.clear();
            // emplace keeps the first of equal names, as the list's own lookups do
            for (const ZOT_UserList::Item* item = m_userList.GetHead(); item; item = item->GetNext())
                m_ownerIndex.emplace(item->GetName() ? item->GetName() : "", item->GetData());
            m_ownerIndexShape = OwnerListShape();
        }
        if (auto it = m_ownerIndex.find(std::string_view(name)); it != m_ownerIndex.end()) {
            info = it->second;
        } else {
            auto fresh = std::make_unique<ZOT_UserInfo>(name);
            uint32_t id = ZOT_NO_ID;
            // 0xFFFFFFFF is "no id": an owner under it could not be told from a missing one
            if (m_userList.GetNextItemId() == ZOT_NO_ID ||
                !m_userList.AddItemToTail(fresh.get(), name, &id)) {
                ZOT_REPORT(5, "ZOT_SearchReport::AddResult: cannot add owner - %s", name);
                return 0;
            }
            fresh->SetUserId(id);
            // From here the list holds the owner, so the unique_ptr must let go of it. Had the
            // list refused it, the unique_ptr would have deleted it on return.
            info = fresh.release();
            m_ownerIndex.emplace(name, info);
            // Taken after the emplace on purpose: if that throws, the old shape no longer matches
            // the list and the next call rebuilds the index, new owner included.
            m_ownerIndexShape = OwnerListShape();
        }
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchReport::AddResult: cannot index owner - %s", name);
        return 0;
    }
    info->AddFile(size);
    return info->GetUserId();
}

int ZOT_SearchReport::AddResult(const ZOT_SearchCommand* command, const ZOT_FileTask* task,
                                const char* ownerName, const tagZOT_SEARCH_RESULT* result, uint32_t* error) {
    if (!task || !m_filePool) return Fail(error, ZOT_REPORT_ERR_ARGUMENT);
    const char* fullName = task->GetFullName();
    const char* name = task->GetFileName();
    const char* dir = task->GetDirName();
    size_t dirLength = strlen(dir);
    // A task that carries only its full name is split at its last '/'.
    if (!name[0] && fullName[0]) {
        // "/a/b.txt" gives the name "b.txt" and a directory of 2 characters, "/a". "/b" keeps 1
        // character so that the root stays "/". Without a slash the whole text is the name and the
        // directory stays empty.
        const char* slash = strrchr(fullName, '/');
        name = slash ? slash + 1 : fullName;
        if (!dir[0] && slash) {
            // dir now points into the full name and has no terminator at its own end, so dirLength
            // must go with it from here on.
            dir = fullName;
            dirLength = slash == fullName ? 1 : static_cast<size_t>(slash - fullName);
        }
    }
    if (!name[0]) return Fail(error, ZOT_REPORT_ERR_ARGUMENT);

    // Consecutive results from one directory reuse its id after a single comparison instead of a
    // path lookup. The flag is needed because an empty directory text is also a valid cached
    // value.
    if (!m_lastDirValid || m_lastDir.size() != dirLength || memcmp(m_lastDir.data(), dir, dirLength) != 0) {
        const uint32_t id = m_pathHash.GetPathId(dir, static_cast<uint32_t>(dirLength));
        if (id == QEL_PathHash::NO_ID) return Fail(error, ZOT_REPORT_ERR_PATH);
        try {
            m_lastDir.assign(dir, dirLength);
            m_lastDirValid = true;
        } catch (const std::bad_alloc&) {
            // The id just found still serves this record; the next call merely has to look its
            // directory up again.
            m_lastDirValid = false;
        }
        m_lastDirId = id;
    }

    tagZOT_FILE_FIND_RESULT record{};
    // The record borrows its texts from task and result, which need to live only until
    // AddResultRecord has had them copied into the pool.
    record.fileName = name;
    record.attributes = task->GetAttributes();
    record.type =
        (record.attributes & ZOT_FILE_ATTRIBUTE_DIRECTORY) ? ZOT_RESULT_TYPE_DIRECTORY : ZOT_RESULT_TYPE_FILE;
    record.pathId = m_lastDirId;
    record.size = task->GetSize();
    record.fileDate = *task->GetFileDate();

    // Without a command the flags stored in the report decide which optional texts are kept.
    const uint32_t flags = command ? command->GetSearchFlags() : m_searchFlags;
    // An empty rule id or match text leaves the pointer null, so the pool stores nothing for it.
    if (result && (flags & ZOT_SEARCH_SHOW_MATCHING_RULE) && result->ruleId[0])
        record.ruleName = result->ruleId;
    if (result && (flags & ZOT_SEARCH_SHOW_MATCHING_DATA) && result->matchData[0])
        record.ruleData = result->matchData;
    const char* owner = nullptr;
    if (flags & ZOT_SEARCH_SHOW_USER_NAMES) {
        // A name given by the caller wins over the one in the task.
        owner = ownerName && ownerName[0] ? ownerName : task->GetUserName();
        m_showUsers = 1;
    }
    return AddResultRecord(record, owner, error);
}

int ZOT_SearchReport::AddResultRecord(const tagZOT_FILE_FIND_RESULT& record, const char* ownerName,
                                      uint32_t* error, uint32_t nameLength, uint32_t* index) {
    if (!m_filePool || !record.fileName || !record.fileName[0] || nameLength == 0)
        return Fail(error, ZOT_REPORT_ERR_ARGUMENT);
    // Every record resolves its directory: a saved report is refused when one does not.
    if (!m_pathHash.GetPath(record.pathId)) return Fail(error, ZOT_REPORT_ERR_PATH);
    tagZOT_FILE_FIND_RESULT copy = record;
    tagZOT_FILE_FIND_RESULT* stored = m_filePool->AddResult(copy, nameLength, index);
    if (!stored) return Fail(error, ZOT_REPORT_ERR_MEMORY);
    // The owner is counted only once the record is stored, so a failure leaves the counts right.
    if (ownerName && ownerName[0] && stored->state != ZOT_RESULT_DELETED)
        stored->ownerId = OwnerId(ownerName, stored->size);
    // A deleted record still takes an index in the pool but adds nothing to the totals, matching
    // what DeleteResult takes away.
    if (stored->state != ZOT_RESULT_DELETED) {
        SetResultCount(GetResultCount() + 1);
        // A directory counts as a result and adds its size, but does not raise the number of
        // files.
        if (stored->type == ZOT_RESULT_TYPE_FILE) SetResultFiles(GetResultFiles() + 1);
        SetResultSpace(GetResultSpace() + stored->size);
    }
    // This is the number of entries in the path table, not of directory records: three files
    // stored under one path add one.
    SetResultDirs(m_pathHash.GetPathCount());
    if (error) *error = 0;
    return 1;
}

int ZOT_SearchReport::DeleteResult(uint32_t index) {
    tagZOT_FILE_FIND_RESULT* record = m_filePool ? m_filePool->GetRecord(index) : nullptr;
    // A record deleted before is refused, or its size would be subtracted twice. Deleting only
    // marks the record, so the indexes of the others stay as they are.
    if (!record || record->state == ZOT_RESULT_DELETED) return 0;
    record->state = ZOT_RESULT_DELETED;
    if (GetResultCount() > 0) SetResultCount(GetResultCount() - 1);
    if (record->type == ZOT_RESULT_TYPE_FILE && GetResultFiles() > 0) SetResultFiles(GetResultFiles() - 1);
    // The totals are unsigned, so they stop at 0 instead of wrapping to a huge value when the size
    // exceeds what is left.
    SetResultSpace(GetResultSpace() >= record->size ? GetResultSpace() - record->size : 0);
    ZOT_UserInfo* owner = nullptr;
    // Owner id 0 stands for no owner, so there are no owner totals to correct.
    if (record->ownerId != 0 && m_userList.GetUserInfo(record->ownerId, &owner) && owner) {
        if (owner->GetTotalFiles() > 0) owner->SetTotalFiles(owner->GetTotalFiles() - 1);
        owner->SetTotalSpace(owner->GetTotalSpace() >= record->size ? owner->GetTotalSpace() - record->size
                                                                    : 0);
    }
    return 1;
}

// An item carries the input's kind as its data and the path as its name. On failure the inputs
// copied so far remain; SetContent then clears the report and UpdateResults reports the error.
int ZOT_SearchReport::CopyInputs(const ZOT_List<uint32_t>* source) {
    if (source == &m_inputs) return 1;
    m_inputs.Clear();
    for (const ZOT_List<uint32_t>::Item* item = source->GetHead(); item; item = item->GetNext())
        if (!m_inputs.AddItemToTail(item->GetData(), item->GetName())) return 0;
    return 1;
}

// Turns the header's totals into name and text pairs, so it has to run after they are set. The old
// fields are cleared first, which lets it run again without adding to the earlier ones.
int ZOT_SearchReport::FillResultsObject() {
    tagZOT_SEARCH_STATUS_VALUES values{};
    values.totalDirs = GetTotalDirs();
    values.totalFiles = GetTotalFiles();
    values.totalSpace = GetTotalSpace();
    values.resultCount = GetResultCount();
    values.resultSpace = GetResultSpace();
    values.processTime = GetProcessTime();
    values.filesPerSec = GetFilesPerSec();
    values.excludedDirs = GetExcludedDirs();
    values.errors = GetErrorCount();
    uint32_t bits[8];
    const uint32_t count = ZOT_SearchStatusCatalogue::GetDefaultStatusList(bits, 8);
    m_results.Clear();
    for (uint32_t i = 0; i < count; ++i) {
        char text[260];
        ZOT_SearchStatusCatalogue::GetStatusValue(bits[i], values, text, sizeof(text));
        if (!m_results.AddField(ZOT_SearchStatusCatalogue::GetStatusName(bits[i]), text)) return 0;
    }
    return 1;
}

int ZOT_SearchReport::UpdateResults(const ZOT_SearchCommand* command, uint32_t totalDirs, uint32_t totalFiles,
                                    uint64_t totalSpace, uint64_t processTime, double filesPerSec) {
    SetTotalDirs(totalDirs);
    SetTotalFiles(totalFiles);
    SetTotalSpace(totalSpace);
    SetProcessTime(processTime);
    SetFilesPerSec(filesPerSec);
    SetResultDirs(m_pathHash.GetPathCount());

    const uint64_t now = ZOT_GetAbsTime();
    SetStopTime(now);
    const uint64_t span = processTime * 10000; // milliseconds to 100-ns units
    // 2500 ms become 25,000,000 units, and the start lies that far before the stop time. A span
    // longer than the clock value gives 0 instead of wrapping.
    SetStartTime(now > span ? now - span : 0);
    // A date already present is kept, so a second update does not move the report. A new one is
    // taken from the start time, not from the stop time.
    if (!GetDate()[0]) {
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        ZOT_ConvertAbsTime(GetStartTime(), &date, &time);
        char text[64];
        const uint32_t format = m_userConfig ? m_userConfig->GetReportsDateFormat() : QEL_DATE_YMD;
        QEL_BuildDateString(&date, format, "-", text, sizeof(text));
        SetDate(text);
        QEL_BuildTimeString(&time, text, sizeof(text));
        SetTime(text);
        SetAbsTime(0);
    }
    char text[260];
    // Host and user are filled in only where they are still empty.
    if (!GetHostName()[0] && ZOT_GetHostName(text, sizeof(text))) SetHostName(text);
    if (!GetUserName()[0] && ZOT_GetUserName(text, sizeof(text))) SetUserName(text);

    if (command) {
        SetCommandId(command->GetId());
        SetCommandName(command->GetName());
        SetLabel(command->GetName());
        // A command without a report title lends its own name.
        SetReportTitle(command->GetReportTitle()[0] ? command->GetReportTitle() : command->GetName());
        m_searchFlags = command->GetSearchFlags();
        m_maxDisplayResult = command->GetMaxDisplayResult();
        if (m_searchFlags & ZOT_SEARCH_SHOW_USER_NAMES) m_showUsers = 1;
        // Must precede the description and the signature, which are both made from m_inputs.
        // Without a command they describe the inputs the report already has.
        if (!CopyInputs(command->GetInputs())) {
            ZOT_REPORT(5, "ZOT_SearchReport::UpdateResults: cannot copy the inputs");
            return 0;
        }
    }
    QEL_Command::BuildInputDescription(&m_inputs, 0, text, sizeof(text));
    SetInputDescription(text);
    // The signature names the set of inputs whatever their order: a digest of the sorted paths.
    std::string joined;
    try {
        // The paths are sorted in a copy, so the report keeps its inputs in their given order.
        // "/b", "/a" and "/a", "/b" then join to the same text and get the same signature.
        std::vector<std::string> paths;
        for (const ZOT_List<uint32_t>::Item* item = m_inputs.GetHead(); item; item = item->GetNext())
            paths.emplace_back(item->GetName() ? item->GetName() : "");
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            joined += path;
            // The line end marks where a path stops; without it the inputs "/a" and "/b" would
            // join to the same text as the single input "/a/b".
            joined += '\n';
        }
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchReport::UpdateResults: cannot build the input signature");
        return 0;
    }
    // A report without inputs gets an empty signature rather than the digest of an empty text.
    if (joined.empty())
        SetInputSignature("");
    else if (ZOT_CalcSigSHA256(joined.data(), static_cast<uint32_t>(joined.size()), text, sizeof(text)))
        SetInputSignature(text);
    if (!FillResultsObject()) {
        ZOT_REPORT(5, "ZOT_SearchReport::UpdateResults: cannot fill the results object");
        return 0;
    }
    return 1;
}

int ZOT_SearchReport::SerializeHeader(ZOT_ConfigObj* object) const {
    if (!object) return 0;
    ZOT_ConfigObj* info = object->AddConfigObj("Info");
    if (!info || !ZOT_SearchReportInfo::Serialize(info)) return 0;
    QEL_FieldWriter writer(object);
    writer.Field("Version", m_version);
    writer.Field("Comment", m_comment);
    writer.Field("SearchFlags", m_searchFlags);
    writer.Field("MaxDisplayResult", m_maxDisplayResult);
    writer.Field("ShowUsers", static_cast<int32_t>(m_showUsers));
    // Words 0 and 1 are the 64-bit values and words 2 to 4 the first three 32-bit ones;
    // DeserializeHeader has to use the same mapping.
    writer.Field("ReportWord0", m_reportWords64[0]);
    writer.Field("ReportWord1", m_reportWords64[1]);
    writer.Field("ReportWord2", m_reportWords32[0]);
    writer.Field("ReportWord3", m_reportWords32[1]);
    writer.Field("ReportWord4", m_reportWords32[2]);
    if (!writer.IsOk()) return 0;
    ZOT_ConfigObj* inputs = object->AddConfigObj("Inputs");
    if (!inputs) return 0;
    uint32_t index = 0;
    for (const ZOT_List<uint32_t>::Item* item = m_inputs.GetHead(); item; item = item->GetNext(), ++index) {
        // The names "0", "1" and so on keep the entries apart. They are not read back: loading
        // follows the order of the fields.
        ZOT_ConfigObj* input = inputs->AddConfigObj(std::to_string(index).c_str());
        if (!input || !input->AddField("Kind", item->GetData()) ||
            !input->AddField("Path", item->GetName() ? item->GetName() : ""))
            return 0;
    }
    ZOT_ConfigObj* results = object->AddConfigObj("Results");
    return results && results->SetContent(&m_results) ? 1 : 0;
}

// Values go straight into the members, so a failure can leave old and new ones mixed. The caller
// has to discard the report then, as Load does with ClearAll.
int ZOT_SearchReport::DeserializeHeader(const ZOT_ConfigObj* object) {
    ZOT_ConfigObj* info = nullptr;
    if (!object || !object->GetField("Info", &info) || !ZOT_SearchReportInfo::Deserialize(info)) return 0;
    QEL_FieldReader reader(object, "ZOT_SearchReport::DeserializeHeader");
    // Read through an int32_t, the type SerializeHeader writes, and preset with the current value.
    int32_t showUsers = m_showUsers;
    reader.Field("Version", m_version);
    reader.Field("Comment", m_comment);
    reader.Field("SearchFlags", m_searchFlags);
    reader.Field("MaxDisplayResult", m_maxDisplayResult);
    reader.Field("ShowUsers", showUsers);
    reader.Field("ReportWord0", m_reportWords64[0]);
    reader.Field("ReportWord1", m_reportWords64[1]);
    reader.Field("ReportWord2", m_reportWords32[0]);
    reader.Field("ReportWord3", m_reportWords32[1]);
    reader.Field("ReportWord4", m_reportWords32[2]);
    m_showUsers = showUsers;
    if (!reader.IsOk()) return 0;
    m_inputs.Clear();
    ZOT_ConfigObj* inputs = nullptr;
    // A header without inputs is accepted and leaves the list empty.
    if (object->GetField("Inputs", &inputs)) {
        for (ZOT_Field* field = inputs->GetHead(); field; field = field->GetNext()) {
            if (!field->IsConfigObj()) continue;
            const auto* input = static_cast<const ZOT_ConfigObj*>(field);
            uint32_t kind = 0;
            std::string path;
            // A missing kind counts as 0, but one that is present and unreadable is refused. The
            // path is required, and a NUL inside it is refused because c_str() would end there and
            // name a different input.
            if ((input->IsFieldExists("Kind") && !input->GetField("Kind", &kind)) ||
                !input->GetField("Path", &path) || path.find('\0') != std::string::npos ||
                !m_inputs.AddItemToTail(kind, path.c_str())) {
                ZOT_REPORT(5, "ZOT_SearchReport::DeserializeHeader: invalid input");
                return 0;
            }
        }
    }
    m_results.Clear();
    ZOT_ConfigObj* results = nullptr;
    // Missing results are accepted as well and leave the object empty.
    if (object->GetField("Results", &results) && !m_results.SetContent(results)) return 0;
    return 1;
}

int ZOT_SearchReport::Load(const char* path, ZOT_ProgressObj* progress, uint32_t* error) {
    ClearAll();
    if (!QEL_ReportFile::Load(this, path, progress, error)) {
        // The load may have stopped halfway, so whatever it had added is dropped.
        ClearAll();
        return 0;
    }
    m_loaded = 1;
    return 1;
}

int ZOT_SearchReport::Load(const ZOT_ConfigObj* object) {
    ClearAll();
    ZOT_ConfigObj* header = nullptr;
    ZOT_Field* data = nullptr;
    // Evaluated from left to right, so the header is in place before the records are decoded. The
    // data has to be a plain field, not an object, and goes to the decoder with its explicit
    // length.
    if (!object || !object->GetField("Header", &header) || !DeserializeHeader(header) ||
        !object->GetFieldByName("Data", &data) || !data || data->IsConfigObj() ||
        !QEL_ReportFile::DecodeData(this, data->GetValueView().data(), data->GetValueLength())) {
        ZOT_REPORT(5, "ZOT_SearchReport::Load: invalid report object");
        ClearAll();
        return 0;
    }
    return 1;
}
