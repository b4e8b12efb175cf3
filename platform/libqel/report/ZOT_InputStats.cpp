/*
 * Keeps running statistics of searched inputs in three owned lists and moves them to and from a
 * ZOT_ConfigObj tree. Update splits each input into host and share, finds or creates the matching
 * records, and appends a task record that counts what this search touched; the grand totals change
 * last. Serialize and Deserialize share the VisitFields functions, so both directions use the same
 * field names, and SetContent copies by running one after the other. Ids come from three counters
 * that must stay above every id in their list, which is why Deserialize raises them after loading.
 */
#include "libqel/report/ZOT_InputStats.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/base/QEL_FieldReader.h"
#include "libqel/base/QEL_FieldWriter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Both slash styles count, so "\\srv\data" and "//srv/data" lead to the same host and share
// records.
bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// Splits "//host/share/..." (either slash) into the host and "//host/share" (empty without a share).
// False for anything that is not a network location.
bool SplitNetworkInput(const char* text, std::string* host, std::string* share) {
    // The && and || order matters: text[1] is read only once text[0] is known to be a slash, so an
    // empty string is never read past its terminator.
    if (!text || !IsSeparator(text[0]) || !IsSeparator(text[1])) return false;
    const char* p = text + 2;
    const char* hostEnd = p;
    while (*hostEnd && !IsSeparator(*hostEnd))
        ++hostEnd;
    // A third slash directly after the first two leaves no host, so "///data" is rejected and
    // counts as a directory.
    if (hostEnd == p) return false;
    host->assign(p, hostEnd);
    share->clear();
    // For "//srv/data/x" the share becomes "//srv/data"; for "//srv" and "//srv/" it stays empty.
    // It is always rebuilt with forward slashes, because share records are looked up by exact
    // name.
    if (*hostEnd) {
        const char* s = hostEnd + 1;
        const char* shareEnd = s;
        while (*shareEnd && !IsSeparator(*shareEnd))
            ++shareEnd;
        if (shareEnd != s) *share = "//" + *host + "/" + std::string(s, shareEnd);
    }
    return true;
}

// FNV-1a over kind and text of every input, in list order.
uint64_t InputsHash(const ZOT_List<uint32_t>* inputs) {
    // A null or empty list returns this start value unchanged. The result depends on order: the
    // same inputs listed differently give another hash.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](unsigned char c) {
        h ^= c;
        h *= 0x100000001b3ull;
    };
    for (auto* item = inputs ? inputs->GetHead() : nullptr; item; item = item->GetNext()) {
        uint32_t kind = item->GetData();
        // The kind is mixed lowest byte first by shifting, so the hash does not depend on the
        // machine's byte order.
        for (int i = 0; i < 4; ++i)
            mix(static_cast<unsigned char>(kind >> (8 * i)));
        for (const char* p = item->GetName() ? item->GetName() : ""; *p; ++p)
            mix(static_cast<unsigned char>(*p));
        // The zero byte marks the end of the name, which cannot contain one itself, so text cannot
        // run on into the next input's kind bytes.
        mix(0);
    }
    return h;
}

// Writes one child object per record, named by its position in the list and not by its id. It
// stops at the first failure and leaves the children written so far in the parent.
template <class T> int SerializeList(const ZOT_List<T*>& list, ZOT_ConfigObj* parent, const char* name) {
    ZOT_ConfigObj* object = parent->AddConfigObj(name);
    if (!object) return 0;
    uint32_t index = 0;
    for (auto* item = list.GetHead(); item; item = item->GetNext(), ++index) {
        // Room for the ten digits of the largest uint32_t and the terminator.
        char childName[16];
        snprintf(childName, sizeof(childName), "%" PRIu32, index);
        ZOT_ConfigObj* child = object->AddConfigObj(childName);
        if (!child) return 0;
        QEL_FieldWriter writer(child);
        T::VisitFields(writer, *item->GetData());
        if (!writer.IsOk()) return 0;
    }
    return 1;
}

// Reads the records of one list; idOf and nameOf give the item id and name of a record.
template <class T, class IdOf, class NameOf>
int DeserializeList(ZOT_List<T*>& list, const ZOT_ConfigObj* parent, const char* name, IdOf idOf,
                    NameOf nameOf) {
    ZOT_ConfigObj* object = nullptr;
    // An absent list is no error: it is read as empty.
    if (!parent->GetField(name, &object)) return 1;
    for (ZOT_Field* field = object->GetHead(); field; field = field->GetNext()) {
        // Only child objects are records; plain fields among them are skipped.
        if (!field->IsConfigObj()) continue;
        std::unique_ptr<T> record(new (std::nothrow) T());
        if (!record) return 0;
        QEL_FieldReader reader(static_cast<const ZOT_ConfigObj*>(field), "ZOT_InputStats::Deserialize");
        T::VisitFields(reader, *record);
        // The list gets the raw pointer while record still owns it. If reading or adding fails,
        // the unique_ptr deletes the record; only after a successful add does release() leave it
        // to the list.
        if (!reader.IsOk() || !list.AddItemToTail(record.get(), nameOf(*record), idOf(*record))) return 0;
        record.release();
    }
    return 1;
}

} // namespace

ZOT_InputStats::ZOT_InputStats() = default;

ZOT_InputStats::~ZOT_InputStats() {
    Clear();
}

void ZOT_InputStats::Clear() {
    m_tasks.ClearAll();
    m_servers.ClearAll();
    m_shares.ClearAll();
    // Numbering restarts at 1, so 0 stays the value of a record without an id. This is valid only
    // because the lists were emptied just before.
    m_nextTaskId = m_nextServerId = m_nextShareId = 1;
    m_totalTasks = 0;
    m_totalFiles = m_totalSpace = 0;
    m_firstTaskTime = m_lastTaskTime = 0;
}

// Looks the record up by its list name, which Update and Deserialize set to the record's own
// stored name. The list keeps ownership of the result.
ZOT_InputStatsServer* ZOT_InputStats::FindServer(const char* name) const {
    ZOT_InputStatsServer* server = nullptr;
    return m_servers.GetItem(name, &server) ? server : nullptr;
}

ZOT_InputStatsShare* ZOT_InputStats::FindShare(const char* name) const {
    ZOT_InputStatsShare* share = nullptr;
    return m_shares.GetItem(name, &share) ? share : nullptr;
}

int ZOT_InputStats::Update(const ZOT_List<uint32_t>* inputs, uint64_t files, uint64_t space) {
    return Update(inputs, files, space, ZOT_GetAbsTime());
}

// The task is built on the side and joins the list only at the end, so an early return deletes it.
// Server and share records added before a failure remain. For new inputs "//srv/a/x", "//srv/b"
// and "/home" the task shows 1 server, 2 shares and 1 directory, and the server record gains one
// task and two shares.
int ZOT_InputStats::Update(const ZOT_List<uint32_t>* inputs, uint64_t files, uint64_t space, uint64_t now) {
    std::unique_ptr<ZOT_InputStatsTask> task(new (std::nothrow) ZOT_InputStatsTask());
    if (!task) {
        ZOT_REPORT(5, "ZOT_InputStats::Update: cannot create task statistics");
        return 0;
    }
    task->SetTaskId(m_nextTaskId);
    task->SetAbsTime(now);
    task->SetTotalFiles(files);
    task->SetTotalSpace(space);
    char signature[ZOT_InputStatsTask::SIGNATURE_SIZE];
    // The hash always prints as 16 hex digits, padded with zeros, so equal input lists give equal
    // text.
    snprintf(signature, sizeof(signature), "%016" PRIx64, InputsHash(inputs));
    task->SetInputSignature(signature);

    std::vector<uint32_t> seenServers, seenShares; // counted once per task
    std::string host, share;
    for (auto* item = inputs ? inputs->GetHead() : nullptr; item; item = item->GetNext()) {
        if (!SplitNetworkInput(item->GetName(), &host, &share)) {
            task->SetInputDirs(task->GetInputDirs() + 1);
            continue;
        }
        // Names are kept as the records store them, so a long name finds its own truncated record.
        ZOT_InputStatsServer probe;
        probe.SetServerName(host.c_str());
        ZOT_InputStatsServer* server = FindServer(probe.GetServerName());
        if (!server) {
            server = new (std::nothrow) ZOT_InputStatsServer(probe);
            // The counter advances only after the add succeeds, so a failed add uses up no id. The
            // list item and the record must carry the same id, since Deserialize uses the record's
            // id for the item again.
            if (!server || !m_servers.AddItemToTail(server, server->GetServerName(), m_nextServerId)) {
                delete server;
                ZOT_REPORT(5, "ZOT_InputStats::Update: cannot add server statistics");
                return 0;
            }
            server->SetServerId(m_nextServerId++);
            task->AddNewServer();
        }
        // Several inputs on one server raise its task count once. The test uses ids, so a record
        // found again under another share is recognized too.
        if (std::find(seenServers.begin(), seenServers.end(), server->GetServerId()) == seenServers.end()) {
            seenServers.push_back(server->GetServerId());
            server->AddTask();
            // Zero means "not set yet", so only the first task that touches the record sets this
            // time.
            if (!server->GetFirstTaskTime()) server->SetFirstTaskTime(now);
            server->SetLastTaskTime(now);
            task->SetInputServers(task->GetInputServers() + 1);
        }
        // An input that names just a host has counted its server by now, and counts neither as a
        // share nor as a directory.
        if (share.empty()) continue;
        ZOT_InputStatsShare shareProbe;
        shareProbe.SetShareName(share.c_str());
        ZOT_InputStatsShare* record = FindShare(shareProbe.GetShareName());
        if (!record) {
            record = new (std::nothrow) ZOT_InputStatsShare(shareProbe);
            if (!record || !m_shares.AddItemToTail(record, record->GetShareName(), m_nextShareId)) {
                delete record;
                ZOT_REPORT(5, "ZOT_InputStats::Update: cannot add share statistics");
                return 0;
            }
            // The share keeps its server's id, and the server's share count grows only here, when
            // a share record is created, not on later searches.
            record->SetShareId(m_nextShareId++);
            record->SetServerId(server->GetServerId());
            server->AddShare();
            task->AddNewShare();
        }
        if (std::find(seenShares.begin(), seenShares.end(), record->GetShareId()) == seenShares.end()) {
            seenShares.push_back(record->GetShareId());
            record->AddTask();
            if (!record->GetFirstTaskTime()) record->SetFirstTaskTime(now);
            record->SetLastTaskTime(now);
            task->SetInputShares(task->GetInputShares() + 1);
        }
    }

    if (!m_tasks.AddItemToTail(task.get(), m_nextTaskId)) {
        ZOT_REPORT(5, "ZOT_InputStats::Update: cannot add task statistics");
        return 0;
    }
    task.release();
    ++m_nextTaskId;
    // New tasks go to the tail, so the head is the oldest: adding task 1001 to a full list drops
    // task 1. A loop is used because a loaded list may exceed the limit by more than one.
    while (m_tasks.Count() > MAX_TASKS)
        m_tasks.DeleteListRecord(m_tasks.GetHead());
    // Counts every merged search, so it can exceed the length of the trimmed task list.
    ++m_totalTasks;
    m_totalFiles += files;
    m_totalSpace += space;
    if (!m_firstTaskTime) m_firstTaskTime = now;
    m_lastTaskTime = now;
    return 1;
}

int ZOT_InputStats::SetContent(const ZOT_InputStats& other) {
    if (&other == this) return 1;
    ZOT_ConfigObj copy("InputStats");
    // If writing the copy fails, this object keeps its old content; if reading it back fails,
    // Deserialize has left this object empty.
    if (!other.Serialize(&copy) || !Deserialize(&copy)) {
        ZOT_REPORT(5, "ZOT_InputStats::SetContent: cannot copy input statistics");
        return 0;
    }
    return 1;
}

int ZOT_InputStats::Serialize(ZOT_ConfigObj* object) const {
    if (!object) return 0;
    QEL_FieldWriter writer(object);
    VisitFields(writer, *this);
    return writer.IsOk() && SerializeList(m_tasks, object, "Tasks") &&
           SerializeList(m_servers, object, "Servers") && SerializeList(m_shares, object, "Shares");
}

int ZOT_InputStats::Deserialize(const ZOT_ConfigObj* object) {
    // The lists are filled by appending, so old records must go first.
    Clear();
    QEL_FieldReader reader(object, "ZOT_InputStats::Deserialize");
    VisitFields(reader, *this);
    // The counters and totals are read first, then the lists in turn, stopping at the first
    // failure. Tasks get no list name because they are not looked up by name; servers and shares
    // need theirs for FindServer and FindShare.
    int ok = reader.IsOk() &&
             DeserializeList(
                 m_tasks, object, "Tasks", [](const ZOT_InputStatsTask& t) { return t.GetTaskId(); },
                 [](const ZOT_InputStatsTask&) -> const char* { return nullptr; }) &&
             DeserializeList(
                 m_servers, object, "Servers", [](const ZOT_InputStatsServer& s) { return s.GetServerId(); },
                 [](const ZOT_InputStatsServer& s) { return s.GetServerName(); }) &&
             DeserializeList(
                 m_shares, object, "Shares", [](const ZOT_InputStatsShare& s) { return s.GetShareId(); },
                 [](const ZOT_InputStatsShare& s) { return s.GetShareName(); });
    if (!ok) {
        Clear();
        return 0;
    }
    // Counters from an older writer may lag behind the records: never hand out an id twice.
    for (auto* t = m_tasks.GetHead(); t; t = t->GetNext())
        m_nextTaskId = std::max(m_nextTaskId, t->GetData()->GetTaskId() + 1);
    // A stored counter of 3 with a highest server id of 7 becomes 8; a stored counter of 12 stays
    // 12.
    for (auto* s = m_servers.GetHead(); s; s = s->GetNext())
        m_nextServerId = std::max(m_nextServerId, s->GetData()->GetServerId() + 1);
    for (auto* s = m_shares.GetHead(); s; s = s->GetNext())
        m_nextShareId = std::max(m_nextShareId, s->GetData()->GetShareId() + 1);
    return 1;
}
