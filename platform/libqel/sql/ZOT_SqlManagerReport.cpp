// ZOT_SqlManager: storing a search report in the report database and reading it back.
#include "libqel/sql/ZOT_SqlManager.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetSha256.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"
#include "libqel/sql/ZOT_SqlTextCodec.h"

#include "libkor/net/ZOT_NetSha256.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// The header texts of a report row, in the order of their bits in text_encoding.
struct HeaderText {
    const char* column;
    const char* (ZOT_SearchReportInfo::*get)() const;
    void (ZOT_SearchReportInfo::*set)(const char*);
};
const HeaderText kHeaderTexts[ZOT_SqlManager::HEADER_TEXT_COUNT] = {
    {"report_date", &ZOT_SearchReportInfo::GetDate, &ZOT_SearchReportInfo::SetDate},
    {"report_time", &ZOT_SearchReportInfo::GetTime, &ZOT_SearchReportInfo::SetTime},
    {"host_name", &ZOT_SearchReportInfo::GetHostName, &ZOT_SearchReportInfo::SetHostName},
    {"user_name", &ZOT_SearchReportInfo::GetUserName, &ZOT_SearchReportInfo::SetUserName},
    {"report_title", &ZOT_SearchReportInfo::GetReportTitle, &ZOT_SearchReportInfo::SetReportTitle},
    {"command_name", &ZOT_SearchReportInfo::GetCommandName, &ZOT_SearchReportInfo::SetCommandName},
    {"label", &ZOT_SearchReportInfo::GetLabel, &ZOT_SearchReportInfo::SetLabel},
    {"input_signature", &ZOT_SearchReportInfo::GetInputSignature, &ZOT_SearchReportInfo::SetInputSignature},
    {"input_description", &ZOT_SearchReportInfo::GetInputDescription,
     &ZOT_SearchReportInfo::SetInputDescription},
    {"status_string", &ZOT_SearchReportInfo::GetStatusString, &ZOT_SearchReportInfo::SetStatusString},
    {"global_id", &ZOT_SearchReportInfo::GetGlobalId, &ZOT_SearchReportInfo::SetGlobalId},
    {"version", nullptr, nullptr}, // the report's own texts: see HeaderTextOf
    {"comment_text", nullptr, nullptr},
};

const char* HeaderTextOf(const ZOT_SearchReport* report, uint32_t which) {
    if (which == ZOT_SqlManager::HEADER_VERSION) return report->GetVersion();
    if (which == ZOT_SqlManager::HEADER_COMMENT) return report->GetComment();
    return (report->*kHeaderTexts[which].get)();
}

void SetHeaderText(ZOT_SearchReport* report, uint32_t which, const char* text) {
    if (which == ZOT_SqlManager::HEADER_VERSION)
        report->SetVersion(text);
    else if (which == ZOT_SqlManager::HEADER_COMMENT)
        report->SetComment(text);
    else
        (report->*kHeaderTexts[which].set)(text);
}

// The numbers of a report row after its texts, in column order.
constexpr const char* kHeaderNumbers[] = {
    "report_type",  "report_status", "command_id",  "process_status", "error_count",  "search_flags",
    "total_dirs",   "total_files",   "total_space", "result_dirs",    "result_files", "result_count",
    "result_space", "excluded_dirs", "start_time",  "stop_time",      "process_time", "abs_time",
};
constexpr size_t kHeaderNumberCount = sizeof(kHeaderNumbers) / sizeof(kHeaderNumbers[0]);

// The values of one row to insert: columns with their values, texts encoded and their bits collected
// in the order they were added, so a reader that knows the order can decode them.
class RowValues {
public:
    void Number(const char* column, int64_t value) { m_values.push_back({column, NUMBER, value, {}}); }
    // A null text is stored as NULL.
    void Text(const char* column, const char* text) {
        Value value{column, text ? TEXT : NUL, 0, {}};
        if (text && ZOT_SqlTextCodec::Encode(text, &value.text)) m_encoding |= 1u << m_textCount;
        ++m_textCount;
        m_values.push_back(std::move(value));
    }
    // An ASCII text of the product's own (a key): bound as it is, no encoding bit.
    void Raw(const char* column, const std::string& text) { m_values.push_back({column, TEXT, 0, text}); }
    void Real(const char* column, double value) {
        char text[64];
        snprintf(text, sizeof(text), "%.17g", value);
        m_values.push_back({column, REAL, 0, text});
    }
    // Adds the text_encoding column; call once, after the texts.
    void FinishTexts() { Number("text_encoding", m_encoding); }

    // "INSERT INTO table (columns) VALUES (?, ...)"; real numbers are cast where a server types a text
    // parameter as text.
    [[nodiscard]] std::string InsertSql(const std::string& table, uint32_t serverType) const {
        std::string columns, markers;
        for (const Value& v : m_values) {
            if (!columns.empty()) {
                columns += ", ";
                markers += ", ";
            }
            columns += v.column;
            markers += v.kind == REAL && serverType == ZOT_SQL_SERVER_POSTGRESQL
                           ? "CAST(? AS DOUBLE PRECISION)"
                           : "?";
        }
        return "INSERT INTO " + table + " (" + columns + ") VALUES (" + markers + ")";
    }
    int Bind(ZOT_SqlStatement* statement) const {
        statement->ClearBindings();
        uint32_t index = 1;
        for (const Value& v : m_values) {
            int ok = v.kind == NUMBER ? statement->BindInt64(index, v.number)
                     : v.kind == NUL  ? statement->BindNull(index)
                                      : statement->BindText(index, std::string_view(v.text));
            if (!ok) return 0;
            ++index;
        }
        return 1;
    }
    void Clear() {
        m_values.clear();
        m_encoding = 0;
        m_textCount = 0;
    }

private:
    enum Kind { NUMBER, TEXT, REAL, NUL };
    struct Value {
        const char* column;
        Kind kind;
        int64_t number;
        std::string text;
    };
    std::vector<Value> m_values;
    uint32_t m_encoding = 0;
    uint32_t m_textCount = 0;
};

// Inserts one row through a statement prepared for the row's columns (prepared on first use).
int InsertRow(ZOT_SqlManager* manager, std::unique_ptr<ZOT_SqlStatement>* statement, const std::string& table,
              const RowValues& row) {
    if (!*statement) *statement = manager->Prepare(row.InsertSql(table, manager->GetServerType()).c_str());
    return *statement && row.Bind(statement->get()) && (*statement)->Execute();
}

// A text column of the current row; null (and *isNull 1) for SQL NULL.
std::string ReadText(ZOT_SqlStatement* query, uint32_t column, uint32_t encoding, uint32_t bit,
                     int* isNull = nullptr) {
    std::string stored;
    const int present = query->GetText(column, &stored);
    if (isNull) *isNull = present ? 0 : 1;
    return ZOT_SqlTextCodec::Read(stored, encoding, bit);
}

int64_t ReadNumber(ZOT_SqlStatement* query, uint32_t column) {
    int64_t value = 0;
    query->GetInt64(column, &value);
    return value;
}

// 16 random bytes as hex: the key that finds the header row just inserted, whatever numbered it.
int NewReportKey(std::string* key) {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof(bytes)) != 1) return 0;
    char text[33];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    *key = text;
    return 1;
}

} // namespace

const char* ZOT_SqlManager::GetHeaderTextColumn(uint32_t which) {
    return which < HEADER_TEXT_COUNT ? kHeaderTexts[which].column : "";
}

int ZOT_SqlManager::EncodeText(const char* text, std::string* stored) {
    return ZOT_SqlTextCodec::Encode(text ? text : "", stored);
}

int ZOT_SqlManager::ExportReportHeader(const ZOT_SearchReport* report, uint32_t* reportId) {
    if (reportId) *reportId = 0xFFFFFFFF;
    if (!IsConnected() || !report) return 0;
    std::string key;
    if (!NewReportKey(&key)) {
        ZOT_REPORT(5, "ZOT_SqlManager::ExportReportHeader: cannot make a report key");
        return 0;
    }
    ZOT_SearchReportInfo header(*report);
    const int64_t numbers[kHeaderNumberCount] = {
        ZOT_SearchReport::REPORT_TYPE,
        header.GetReportStatus(),
        header.GetCommandId(),
        header.GetProcessStatus(),
        header.GetErrorCount(),
        report->GetSearchFlags(),
        header.GetTotalDirs(),
        header.GetTotalFiles(),
        static_cast<int64_t>(header.GetTotalSpace()),
        header.GetResultDirs(),
        header.GetResultFiles(),
        header.GetResultCount(),
        static_cast<int64_t>(header.GetResultSpace()),
        header.GetExcludedDirs(),
        static_cast<int64_t>(header.GetStartTime()),
        static_cast<int64_t>(header.GetStopTime()),
        static_cast<int64_t>(header.GetProcessTime()),
        static_cast<int64_t>(header.GetAbsTime()),
    };
    RowValues row;
    // The highest id any row carries: the reports table's own numbering knows only that table's rows.
    int64_t highest = -1;
    {
        // Only ids a report can have: a row with a wider one (left there by hand) must not push every later
        // id out of range.
        const std::string fits = " WHERE report_id < 4294967295";
        std::string query = "SELECT MAX(report_id) FROM " + Table("reports") + fits;
        for (const char* child : CHILD_TABLES)
            query += " UNION ALL SELECT MAX(report_id) FROM " + Table(child) + fits;
        std::unique_ptr<ZOT_SqlStatement> last = Prepare(query.c_str());
        if (!last || !last->Execute()) return 0;
        while (last->Fetch()) {
            int64_t max = -1;
            if (last->GetInt64(1, &max) && max > highest) highest = max;
        }
        last->CloseCursor();
    }
    // A server that cannot number rows by itself gets the next free number. SQLite gets it too, from what
    // is stored and from its sequence (so that the id of a deleted newest report is not given again), but
    // never from a sequence that a wider id once pushed out of range: that one is set back below.
    bool sequenceOutOfRange = false;
    if (GetServerType() == ZOT_SQL_SERVER_SQLITE) {
        std::unique_ptr<ZOT_SqlStatement> sequence =
            Prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
        // Numbered from 1, as the table's own numbering does.
        highest = std::max<int64_t>(highest, 0);
        int64_t seq = -1;
        if (sequence && sequence->BindText(1, Table("reports").c_str()) && sequence->Execute() &&
            sequence->Fetch() && sequence->GetInt64(1, &seq)) {
            sequenceOutOfRange = seq < 0 || seq >= 0xFFFFFFFF;
            if (!sequenceOutOfRange && seq > highest) highest = seq;
        }
        if (sequence) sequence->CloseCursor();
    }
    if (GetServerType() >= ZOT_SQL_SERVER_SQLITE) {
        if (highest + 1 >= 0xFFFFFFFF) return Fail("no report id is left below 4294967295");
        row.Number("report_id", highest + 1);
    }
    row.Raw("report_key", key);
    for (uint32_t i = 0; i < HEADER_TEXT_COUNT; ++i)
        row.Text(kHeaderTexts[i].column, HeaderTextOf(report, i));
    row.FinishTexts();
    for (size_t i = 0; i < kHeaderNumberCount; ++i)
        row.Number(kHeaderNumbers[i], numbers[i]);
    row.Real("files_per_sec", header.GetFilesPerSec());
    std::unique_ptr<ZOT_SqlStatement> insert;
    if (!InsertRow(this, &insert, Table("reports"), row))
        return Fail("the report header cannot be stored: " + GetLastErrorText());
    std::unique_ptr<ZOT_SqlStatement> find =
        Prepare(("SELECT report_id FROM " + Table("reports") + " WHERE report_key = ?").c_str());
    int64_t id = -1;
    if (!find || !find->BindText(1, key.c_str()) || !find->Execute() || !find->Fetch() ||
        !find->GetInt64(1, &id) || id < 0 || id >= 0xFFFFFFFF)
        return Fail("the stored report's id cannot be read back: " +
                    (GetLastErrorText().empty() ? "it is not a report id" : GetLastErrorText()));
    find->CloseCursor();
    if (sequenceOutOfRange) {
        // The sequence follows the ids given from here on (it went on from the wide id, which it kept).
        std::unique_ptr<ZOT_SqlStatement> reset =
            Prepare("UPDATE sqlite_sequence SET seq = ? WHERE name = ?");
        if (!reset || !reset->BindInt64(1, id) || !reset->BindText(2, Table("reports").c_str()) ||
            !reset->Execute())
            return Fail("the table's id sequence cannot be set back: " + GetLastErrorText());
    }
    if (id <= highest && !MoveAboveOrphans(key, highest, &id)) return 0;
    if (reportId) *reportId = static_cast<uint32_t>(id);
    return 1;
}

int ZOT_SqlManager::MoveAboveOrphans(const std::string& key, int64_t highest, int64_t* id) {
    std::string carrier;
    for (const char* child : CHILD_TABLES) {
        std::unique_ptr<ZOT_SqlStatement> rows =
            Prepare(("SELECT COUNT(*) FROM " + Table(child) + " WHERE report_id = ?").c_str());
        int64_t count = 0;
        if (!rows || !rows->BindInt64(1, *id) || !rows->Execute() || !rows->Fetch() ||
            !rows->GetInt64(1, &count))
            return 0;
        rows->CloseCursor();
        if (count > 0) {
            carrier = Table(child);
            break;
        }
    }
    if (carrier.empty()) return 1;
    const int64_t moved = highest + 1;
    std::unique_ptr<ZOT_SqlStatement> update =
        Prepare(("UPDATE " + Table("reports") + " SET report_id = ? WHERE report_key = ?").c_str());
    if (moved >= 0xFFFFFFFF || !update || !update->BindInt64(1, moved) || !update->BindText(2, key.c_str()) ||
        !update->Execute()) {
        ZOT_REPORT(5,
                   "ZOT_SqlManager::ExportReportHeader: report id %" PRId64
                   " is carried by rows of another report in %s (the reports table was dropped or emptied "
                   "without them), and the new report cannot be given another id: not stored",
                   *id, carrier.c_str());
        return 0;
    }
    // The server's own numbering goes on above it, so that it never hands out this id again.
    if (GetServerType() == ZOT_SQL_SERVER_POSTGRESQL) {
        std::unique_ptr<ZOT_SqlStatement> advance = Prepare(
            ("SELECT setval(pg_get_serial_sequence('" + Table("reports") + "', 'report_id'), ?)").c_str());
        if (!advance || !advance->BindInt64(1, moved) || !advance->Execute()) return 0;
        advance->CloseCursor();
    }
    ZOT_REPORT(4,
               "ZOT_SqlManager::ExportReportHeader: report id %" PRId64
               " is carried by rows of another report in %s: the new report is stored as %" PRId64,
               *id, carrier.c_str(), moved);
    *id = moved;
    return 1;
}

void ZOT_SqlManager::RollbackSave(bool immediate) {
    if (!immediate) {
        Rollback();
        return;
    }
    // The failure the save is taken back for stays the reason, also where SQLite ended the transaction
    // by itself (a full disk) and the rollback finds none.
    std::string reason = GetLastErrorText();
    Execute("ROLLBACK");
    SetLastErrorText(std::move(reason));
}

int ZOT_SqlManager::FitsReadBound(const ZOT_SearchReport* report) {
    // One bound for the save and every read: a report its readers would refuse is not stored.
    uint64_t results = 0;
    const uint32_t count = report->GetFilePool() ? report->GetFilePool()->GetResultCount() : 0;
    for (uint32_t index = 0; index < count; ++index) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (report->GetResult(index, &record) && ZOT_IsResultVisible(record)) ++results;
    }
    const struct {
        const char* what;
        uint64_t rows;
    } tables[] = {
        {"results", results},
        {"folders", report->GetPathHash()->GetPathCount()},
        {"owners", report->GetUserList()->Count()},
        {"inputs", report->GetInputs()->Count()},
        {"summary fields", report->GetResults()->GetFieldCount()},
    };
    for (const auto& table : tables)
        if (table.rows > m_maxLoadResults)
            return Fail("the report has " + std::to_string(table.rows) + " " + table.what + ", more than the " +
                        std::to_string(m_maxLoadResults) +
                        " one database report may be read with: not stored in the database");
    return 1;
}

int ZOT_SqlManager::ExportReport(const ZOT_SearchReport* report, uint32_t* reportId,
                                 ZOT_ProgressObj* progress, ZOT_Event* stop, bool* stopped) {
    if (reportId) *reportId = 0xFFFFFFFF;
    if (stopped) *stopped = false;
    m_failure.clear();
    if (!IsConnected() || !report) return 0;
    if (!FitsReadBound(report)) return 0;
    // SQLite: the write lock is taken first and waited for (the driver's busy time-out). Taken on the first
    // insert instead, after the id query's read lock, SQLite refuses it at once while another saver holds
    // it ("database is locked"), as waiting could deadlock the two.
    const bool sqlite = GetServerType() == ZOT_SQL_SERVER_SQLITE;
    if (!(sqlite ? Execute("BEGIN IMMEDIATE") : BeginTransaction()))
        return Fail("cannot begin the save: " + GetLastErrorText());
    uint32_t id = 0xFFFFFFFF;
    bool halted = false;
    if (!ExportReportHeader(report, &id) || !ExportReportRows(report, id, progress, stop, &halted)) {
        RollbackSave(sqlite);
        const std::string reason = GetLastErrorText();
        if (halted) {
            ZOT_REPORT(5, "ZOT_SqlManager::ExportReport: stopped, nothing stored");
            if (stopped) *stopped = true;
        } else {
            ZOT_REPORT(5, "ZOT_SqlManager::ExportReport: cannot store the report: %s",
                       (m_failure.empty() ? reason : m_failure).c_str());
            // The database's own words (a locked file, a missing column, a duplicate key), unless a step
            // named its reason already.
            if (m_failure.empty()) m_failure = "the database refused it: " + reason;
        }
        return 0;
    }
    if (!(sqlite ? Execute("COMMIT") : Commit())) {
        if (sqlite) RollbackSave(sqlite);
        return Fail("the database did not commit it: " + GetLastErrorText());
    }
    if (reportId) *reportId = id;
    // The store keeps the newest reports up to its limit (Keep Last Database Reports); the report is stored
    // by now, so a pruning that fails (logged) keeps the old ones until the next save.
    uint32_t pruned = 0;
    const uint32_t keep = m_userConfig ? m_userConfig->GetMaxReportsInDatabase() : 0;
    if (keep && !PruneReports(keep, &pruned))
        ZOT_REPORT(4, "ZOT_SqlManager::ExportReport: the oldest reports beyond the limit of %" PRIu32
                      " stay until the next report is stored", keep);
    if (pruned)
        ZOT_REPORT(3, "ZOT_SqlManager::ExportReport: %" PRIu32 " of the oldest reports deleted (Keep Last "
                      "Database Reports %" PRIu32 ")", pruned, keep);
    if (progress) progress->SetProgress(100);
    return 1;
}

namespace {
// A stop is looked at once per this many rows: often enough to answer promptly, rarely enough to cost
// nothing beside an insert.
constexpr uint32_t kStopCheckRows = 256;

bool StopSet(ZOT_Event* stop) {
    return stop && stop->Wait(0) == ZOT_WAIT_OBTAINED;
}
} // namespace

int ZOT_SqlManager::ExportReportRows(const ZOT_SearchReport* report, uint32_t id, ZOT_ProgressObj* progress,
                                     ZOT_Event* stop, bool* stopped) {
    if (StopSet(stop)) {
        *stopped = true;
        return 0;
    }
    RowValues row;
    std::unique_ptr<ZOT_SqlStatement> insert;
    uint32_t position = 0;
    for (auto* item = report->GetInputs()->GetHead(); item; item = item->GetNext(), ++position) {
        row.Clear();
        row.Number("report_id", id);
        row.Number("position", position);
        row.Number("input_kind", item->GetData());
        row.Text("input_text", item->GetName() ? item->GetName() : "");
        row.FinishTexts();
        if (!InsertRow(this, &insert, Table("report_inputs"), row)) return 0;
    }
    insert.reset();
    const QEL_PathHash* paths = report->GetPathHash();
    for (uint32_t pos = 0; pos < paths->GetPathCount(); ++pos) {
        uint32_t dirId = 0;
        const char* path = paths->GetPathByPos(pos, &dirId);
        if (!path) continue;
        row.Clear();
        row.Number("report_id", id);
        row.Number("dir_id", dirId);
        row.Text("path", path);
        row.FinishTexts();
        if (!InsertRow(this, &insert, Table("report_dirs"), row)) return 0;
    }
    insert.reset();
    for (auto* item = report->GetUserList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_UserInfo* owner = item->GetData();
        if (!owner) continue;
        row.Clear();
        row.Number("report_id", id);
        row.Number("owner_id", item->GetId());
        row.Text("owner_name", owner->GetUserName());
        row.FinishTexts();
        row.Number("owner_files", owner->GetTotalFiles());
        row.Number("owner_space", static_cast<int64_t>(owner->GetTotalSpace()));
        if (!InsertRow(this, &insert, Table("report_owners"), row)) return 0;
    }
    insert.reset();
    position = 0;
    for (ZOT_Field* field = report->GetResults()->GetHead(); field; field = field->GetNext()) {
        if (!field->GetValue()) continue; // only text fields carry a summary value
        row.Clear();
        row.Number("report_id", id);
        row.Number("position", position++);
        row.Text("field_name", field->GetName());
        row.Text("field_value", field->GetValue());
        row.FinishTexts();
        if (!InsertRow(this, &insert, Table("report_fields"), row)) return 0;
    }
    insert.reset();
    const uint32_t count = report->GetFilePool() ? report->GetFilePool()->GetResultCount() : 0;
    for (uint32_t index = 0; index < count; ++index) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!report->GetResult(index, &record) || !ZOT_IsResultVisible(record)) continue;
        row.Clear();
        row.Number("report_id", id);
        row.Number("result_index", index);
        row.Number("result_type", record->type);
        row.Number("dir_id", record->pathId);
        row.Text("file_name", record->fileName);
        row.Text("rule_name", record->ruleName);
        row.Text("rule_data", record->ruleData);
        row.FinishTexts();
        row.Number("owner_id", record->ownerId);
        row.Number("attributes", record->attributes);
        row.Number("result_state", record->state);
        row.Number("filter_mark", record->filterMark);
        row.Number("file_size", static_cast<int64_t>(record->size));
        row.Number("ctime", static_cast<int64_t>(record->fileDate.creationTime));
        row.Number("mtime", static_cast<int64_t>(record->fileDate.lastWriteTime));
        row.Number("atime", static_cast<int64_t>(record->fileDate.lastAccessTime));
        if (!InsertRow(this, &insert, Table("report_results"), row)) return 0;
        if (index % kStopCheckRows == kStopCheckRows - 1 && StopSet(stop)) {
            *stopped = true;
            return 0;
        }
        if (progress && (index & 1023) == 0)
            progress->SetProgress(static_cast<uint32_t>(uint64_t{index} * 99 / count));
    }
    return 1;
}

namespace {
// A stored number as the text its row holds (escaped: the row may hold anything), or "NULL".
std::string StoredText(const ZOT_SqlStatement* query, uint32_t column) {
    std::string text;
    if (!query->GetText(column, &text)) return "NULL";
    if (text.size() > 32) return ZOT_EscapePlain(text.substr(0, 32)) + "...";
    return ZOT_EscapePlain(text);
}

// Fetches the next row of a report read and adds every column of it to the read's digest: each value
// with its length, so that no two run together, and NULL apart from "".
bool FetchDigested(ZOT_SqlStatement* query, ZOT_NetSha256* digest, uint32_t* error) {
    if (!query->Fetch(error)) return false;
    std::string value;
    for (uint32_t column = 1; column <= query->GetColumnCount(); ++column) {
        const std::string mark = query->GetText(column, &value) ? std::to_string(value.size()) + ":" : "N";
        digest->Update(mark.data(), mark.size());
        if (mark != "N") digest->Update(value.data(), value.size());
        digest->Update(";", 1);
    }
    digest->Update("\n", 1);
    return true;
}

// The tables beside the header in the order a read takes them, with the columns it reads and their
// order: what the stamp covers is exactly what a load reads.
struct ChildRead {
    const char* table;
    const char* what;
    const char* columns;
    const char* order;
};
constexpr ChildRead kInputsRead{"report_inputs", "inputs", "input_kind, input_text, text_encoding, position",
                                "position"};
constexpr ChildRead kDirsRead{"report_dirs", "folders", "dir_id, path, text_encoding", "dir_id"};
constexpr ChildRead kOwnersRead{"report_owners", "owners", "owner_id, owner_name, text_encoding", "owner_id"};
constexpr ChildRead kFieldsRead{"report_fields", "summary fields", "field_name, field_value, text_encoding",
                                "position"};
constexpr ChildRead kResultsRead{"report_results", "results",
                                 "result_type, dir_id, file_name, rule_name, rule_data, text_encoding, owner_id, "
                                 "attributes, result_state, filter_mark, file_size, ctime, mtime, atime, "
                                 "result_index",
                                 "result_index"};

// The header columns a read takes: the texts, their encoding, the numbers, the rate, and the row's key
// (a report stored anew under the id is another report).
std::string HeaderColumns() {
    std::string columns;
    for (uint32_t i = 0; i < ZOT_SqlManager::HEADER_TEXT_COUNT; ++i)
        columns += std::string(ZOT_SqlManager::GetHeaderTextColumn(i)) + ", ";
    columns += "text_encoding";
    for (const char* number : kHeaderNumbers)
        columns += std::string(", ") + number;
    return columns + ", files_per_sec, report_key";
}
} // namespace

int ZOT_SqlManager::Fail(std::string text) {
    ZOT_REPORT(2, "ZOT_SqlManager: %s", text.c_str());
    m_failure = std::move(text);
    return 0;
}

int ZOT_SqlManager::BeginSnapshot() {
    // A read sees one state of the database: what another connection commits meanwhile is not part of it.
    // SQLite holds its read lock to the end of the transaction (or reads one snapshot of its log);
    // PostgreSQL keeps the snapshot of the first statement for the whole transaction.
    if (GetServerType() == ZOT_SQL_SERVER_SQLITE) return Execute("BEGIN");
    if (GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
        return Execute("BEGIN TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    return BeginTransaction();
}

void ZOT_SqlManager::EndSnapshot() {
    // Nothing was written: the end of the read changes nothing, whatever ended it.
    const std::string reason = GetLastErrorText();
    if (GetServerType() == ZOT_SQL_SERVER_SQLITE || GetServerType() == ZOT_SQL_SERVER_POSTGRESQL)
        Execute("ROLLBACK");
    else
        Rollback();
    SetLastErrorText(reason);
}

int ZOT_SqlManager::GetReportStamp(uint32_t reportId, std::string* stamp) {
    m_failure.clear();
    const std::string named = "report " + std::to_string(reportId);
    if (!IsConnected()) return Fail(named + ": not connected to the report database");
    if (!BeginSnapshot()) return Fail(named + ": its read cannot begin: " + GetLastErrorText());
    const int ok = ReadReport(reportId, nullptr, nullptr, nullptr, nullptr, stamp);
    EndSnapshot();
    return ok;
}

int ZOT_SqlManager::LoadReport(uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress,
                               ZOT_Event* stop, bool* stopped) {
    if (stopped) *stopped = false;
    m_failure.clear();
    m_readStamp.clear();
    const std::string named = "report " + std::to_string(reportId);
    if (!report) return 0;
    if (!IsConnected()) return Fail(named + ": not connected to the report database");
    if (!BeginSnapshot()) return Fail(named + ": its read cannot begin: " + GetLastErrorText());
    std::string stamp;
    const int ok = ReadReport(reportId, report, progress, stop, stopped, &stamp);
    EndSnapshot();
    if (ok) m_readStamp = std::move(stamp);
    return ok;
}

int ZOT_SqlManager::ReadReport(uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress,
                               ZOT_Event* stop, bool* stopped, std::string* stamp) {
    const std::string named = "report " + std::to_string(reportId);
    ZOT_NetSha256 digest;
    uint32_t error = 0;
    std::unique_ptr<ZOT_SqlStatement> header =
        Prepare(("SELECT " + HeaderColumns() + " FROM " + Table("reports") +
                 " WHERE report_id = ? AND report_type = ?")
                    .c_str());
    if (!header || !header->BindInt64(1, reportId) || !header->BindInt64(2, ZOT_SearchReport::REPORT_TYPE) ||
        !header->Execute())
        return Fail(named + ": its header row cannot be read: " + GetLastErrorText());
    if (!FetchDigested(header.get(), &digest, &error)) {
        if (error != ZOT_SQL_OK) return Fail(named + ": its header row cannot be read: " + GetLastErrorText());
        return Fail(named + " is not in the database");
    }
    const uint32_t encoding = static_cast<uint32_t>(ReadNumber(header.get(), HEADER_TEXT_COUNT + 1));
    std::string texts[HEADER_TEXT_COUNT];
    for (uint32_t i = 0; i < HEADER_TEXT_COUNT; ++i)
        texts[i] = ReadText(header.get(), i + 1, encoding, i);
    int64_t numbers[kHeaderNumberCount];
    for (size_t i = 0; i < kHeaderNumberCount; ++i)
        numbers[i] = ReadNumber(header.get(), static_cast<uint32_t>(HEADER_TEXT_COUNT + 2 + i));
    std::string rate;
    header->GetText(static_cast<uint32_t>(HEADER_TEXT_COUNT + 2 + kHeaderNumberCount), &rate);
    header->CloseCursor();
    // The read has begun: everything from here is of the state the header was read in.
    if (progress) progress->SetProgress(0);

    // The rows of every table are counted before any is read: a table past the bound is refused, so that
    // rows nobody counted never take the reader's memory.
    int64_t rows = 0;
    {
        std::string query;
        for (size_t k = 0; k < std::size(CHILD_TABLES); ++k) {
            if (!query.empty()) query += " UNION ALL ";
            query += "SELECT " + std::to_string(k) + ", COUNT(*) FROM " + Table(CHILD_TABLES[k]) +
                     " WHERE report_id = ?";
        }
        std::unique_ptr<ZOT_SqlStatement> counts = Prepare(query.c_str());
        bool bound = counts != nullptr;
        for (uint32_t k = 1; bound && k <= std::size(CHILD_TABLES); ++k)
            bound = counts->BindInt64(k, reportId) != 0;
        if (!bound || !counts->Execute())
            return Fail(named + ": its rows cannot be counted: " + GetLastErrorText());
        while (counts->Fetch(&error)) {
            int64_t which = -1, count = 0;
            if (!counts->GetInt64(1, &which) || which < 0 || which >= static_cast<int64_t>(std::size(CHILD_TABLES)) ||
                !counts->GetInt64(2, &count))
                return Fail(named + ": its rows cannot be counted");
            // The words of each table of CHILD_TABLES, in its order.
            static constexpr const char* kRowWords[] = {"input", "folder", "owner", "summary field", "result"};
            static_assert(std::size(kRowWords) == std::size(CHILD_TABLES));
            if (std::string(CHILD_TABLES[which]) == "report_results") rows = count;
            if (static_cast<uint64_t>(count) > m_maxLoadResults)
                return Fail(named + " has " + std::to_string(count) + " " + kRowWords[which] +
                            " rows, more than the " + std::to_string(m_maxLoadResults) +
                            " one report may be read with: not loaded");
        }
        if (error != ZOT_SQL_OK) return Fail(named + ": its rows cannot be counted: " + GetLastErrorText());
    }

    if (report) report->ClearAll();
    auto select = [&](const ChildRead& read) {
        digest.Update(read.table, strlen(read.table));
        digest.Update("\n", 1);
        std::unique_ptr<ZOT_SqlStatement> query =
            Prepare((std::string("SELECT ") + read.columns + " FROM " + Table(read.table) +
                     " WHERE report_id = ? ORDER BY " + read.order)
                        .c_str());
        if (query && (!query->BindInt64(1, reportId) || !query->Execute())) query.reset();
        return query;
    };
    // A row that cannot be part of a report: named by its table, its place and what names it.
    auto refused = [&](const char* table, uint64_t ordinal, const std::string& key, const std::string& why) {
        if (report) report->ClearAll();
        return Fail(named + ": row " + std::to_string(ordinal + 1) + " of " + Table(table) + " (" + key +
                    ") " + why);
    };
    auto failed = [&](const char* what) {
        if (report) report->ClearAll();
        return Fail(named + ": its " + what + " cannot be read: " + GetLastErrorText());
    };
    // Rows added since they were counted are refused as well: the bound holds for the read itself.
    auto past = [&](const ChildRead& read, uint64_t ordinal) {
        return refused(read.table, ordinal, "past the count", "is past the " + std::to_string(m_maxLoadResults) +
                                                                  " rows one report may be read with: not loaded");
    };
    uint64_t ordinal = 0;
    auto query = select(kInputsRead);
    if (!query) return failed(kInputsRead.what);
    for (ordinal = 0; FetchDigested(query.get(), &digest, &error); ++ordinal) {
        if (ordinal >= m_maxLoadResults) return past(kInputsRead, ordinal);
        if (!report) continue;
        int isNull = 0;
        std::string text =
            ReadText(query.get(), 2, static_cast<uint32_t>(ReadNumber(query.get(), 3)), 0, &isNull);
        if (isNull || text.size() > MAX_PATH_BYTES)
            return refused("report_inputs", ordinal, "position " + StoredText(query.get(), 4),
                           isNull ? "has no input text" : "has an input text longer than a path can be");
        if (!report->GetInputs()->AddItemToTail(static_cast<uint32_t>(ReadNumber(query.get(), 1)),
                                                text.c_str()))
            return failed(kInputsRead.what);
    }
    if (error != ZOT_SQL_OK) return failed(kInputsRead.what);
    query = select(kDirsRead);
    if (!query) return failed(kDirsRead.what);
    for (ordinal = 0; FetchDigested(query.get(), &digest, &error); ++ordinal) {
        if (ordinal >= m_maxLoadResults) return past(kDirsRead, ordinal);
        if (!report) continue;
        int isNull = 0;
        int64_t dirId = -1;
        std::string path =
            ReadText(query.get(), 2, static_cast<uint32_t>(ReadNumber(query.get(), 3)), 0, &isNull);
        const std::string key = "dir_id " + StoredText(query.get(), 1);
        if (!query->GetInt64(1, &dirId) || dirId < 0 || dirId >= 0xFFFFFFFF)
            return refused("report_dirs", ordinal, key, "has no folder id of a report");
        if (isNull || path.empty()) return refused("report_dirs", ordinal, key, "has no path");
        if (path.size() > MAX_PATH_BYTES)
            return refused("report_dirs", ordinal, key,
                           "has a path of " + std::to_string(path.size()) +
                               " bytes, longer than a path can be");
        if (!report->GetPathHash()->AddPath(static_cast<uint32_t>(dirId), path.c_str()))
            return refused("report_dirs", ordinal, key, "names a folder id or path a second time");
    }
    if (error != ZOT_SQL_OK) return failed(kDirsRead.what);
    std::map<int64_t, std::string> owners;
    query = select(kOwnersRead);
    if (!query) return failed(kOwnersRead.what);
    for (ordinal = 0; FetchDigested(query.get(), &digest, &error); ++ordinal) {
        if (ordinal >= m_maxLoadResults) return past(kOwnersRead, ordinal);
        if (!report) continue;
        std::string name = ReadText(query.get(), 2, static_cast<uint32_t>(ReadNumber(query.get(), 3)), 0);
        // An owner name is a user or group name; a longer one is cut, it names no file.
        if (name.size() > 256) name.resize(256);
        owners[ReadNumber(query.get(), 1)] = std::move(name);
    }
    if (error != ZOT_SQL_OK) return failed(kOwnersRead.what);
    query = select(kFieldsRead);
    if (!query) return failed(kFieldsRead.what);
    for (ordinal = 0; FetchDigested(query.get(), &digest, &error); ++ordinal) {
        if (ordinal >= m_maxLoadResults) return past(kFieldsRead, ordinal);
        if (!report) continue;
        const auto mask = static_cast<uint32_t>(ReadNumber(query.get(), 3));
        if (!report->GetResults()->AddField(ReadText(query.get(), 1, mask, 0).c_str(),
                                            ReadText(query.get(), 2, mask, 1)))
            return failed(kFieldsRead.what);
    }
    if (error != ZOT_SQL_OK) return failed(kFieldsRead.what);
    query = select(kResultsRead);
    if (!query) return failed(kResultsRead.what);
    const uint64_t expected = rows > 0 ? static_cast<uint64_t>(rows) : 1;
    uint64_t read = 0;
    while (FetchDigested(query.get(), &digest, &error)) {
        if (read % kStopCheckRows == kStopCheckRows - 1 && StopSet(stop)) {
            if (stopped) *stopped = true;
            ZOT_REPORT(3, "ZOT_SqlManager::LoadReport: stopped while reading report %" PRIu32, reportId);
            if (report) report->ClearAll();
            m_failure = "Operation Canceled";
            return 0;
        }
        if (read >= m_maxLoadResults) return past(kResultsRead, read);
        if (progress && (read & 1023) == 0)
            progress->SetProgress(static_cast<uint32_t>(std::min<uint64_t>(read * 99 / expected, 99)));
        const uint64_t at = read++;
        if (!report) continue;
        const std::string key = "result_index " + StoredText(query.get(), 15);
        const auto mask = static_cast<uint32_t>(ReadNumber(query.get(), 6));
        int noName = 0, noRule = 0, noData = 0;
        const std::string name = ReadText(query.get(), 3, mask, 0, &noName);
        if (noName || name.empty()) return refused("report_results", at, key, "has no file name");
        if (name.size() > MAX_NAME_BYTES)
            return refused("report_results", at, key,
                           "has a file name of " + std::to_string(name.size()) + " bytes, longer than " +
                               std::to_string(MAX_NAME_BYTES));
        int64_t dirId = -1;
        if (!query->GetInt64(2, &dirId) || dirId < 0 || dirId >= 0xFFFFFFFF ||
            !report->GetPathHash()->GetPath(static_cast<uint32_t>(dirId)))
            return refused("report_results", at, key,
                           "is in folder " + StoredText(query.get(), 2) +
                               ", which the report's folders lack");
        const std::string rule = ReadText(query.get(), 4, mask, 1, &noRule);
        const std::string data = ReadText(query.get(), 5, mask, 2, &noData);
        if (rule.size() > MAX_PATH_BYTES || data.size() > MAX_PATH_BYTES)
            return refused("report_results", at, key,
                           "has a rule text longer than " + std::to_string(MAX_PATH_BYTES) + " bytes");
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.ruleName = noRule ? nullptr : rule.c_str();
        record.ruleData = noData ? nullptr : data.c_str();
        record.type = static_cast<uint32_t>(ReadNumber(query.get(), 1));
        record.pathId = static_cast<uint32_t>(dirId);
        record.attributes = static_cast<uint32_t>(ReadNumber(query.get(), 8));
        record.state = static_cast<uint32_t>(ReadNumber(query.get(), 9));
        record.filterMark = static_cast<int32_t>(ReadNumber(query.get(), 10));
        record.size = static_cast<uint64_t>(ReadNumber(query.get(), 11));
        record.fileDate.creationTime = static_cast<uint64_t>(ReadNumber(query.get(), 12));
        record.fileDate.lastWriteTime = static_cast<uint64_t>(ReadNumber(query.get(), 13));
        record.fileDate.lastAccessTime = static_cast<uint64_t>(ReadNumber(query.get(), 14));
        auto owner = owners.find(ReadNumber(query.get(), 7));
        uint32_t addError = 0;
        if (!report->AddResultRecord(record, owner == owners.end() ? nullptr : owner->second.c_str(),
                                     &addError, static_cast<uint32_t>(name.size())))
            return refused("report_results", at, key, "cannot be added: " + std::to_string(addError));
    }
    if (error != ZOT_SQL_OK) return failed(kResultsRead.what);
    if (stamp) *stamp = digest.FinalHex();
    if (!report) return 1;

    // The header last: adding the results counted the result figures, which stand (the stored ones may
    // have been written by anyone); the others come from the row.
    for (uint32_t i = 0; i < HEADER_TEXT_COUNT; ++i)
        SetHeaderText(report, i, texts[i].c_str());
    report->SetReportId(reportId);
    report->SetReportStatus(static_cast<uint32_t>(numbers[1]));
    report->SetCommandId(static_cast<uint32_t>(numbers[2]));
    report->SetProcessStatus(static_cast<uint32_t>(numbers[3]));
    report->SetErrorCount(static_cast<uint32_t>(numbers[4]));
    report->SetSearchFlags(static_cast<uint32_t>(numbers[5]));
    report->SetTotalDirs(static_cast<uint32_t>(numbers[6]));
    report->SetTotalFiles(static_cast<uint32_t>(numbers[7]));
    report->SetTotalSpace(static_cast<uint64_t>(numbers[8]));
    report->SetExcludedDirs(static_cast<uint32_t>(numbers[13]));
    report->SetStartTime(static_cast<uint64_t>(numbers[14]));
    report->SetStopTime(static_cast<uint64_t>(numbers[15]));
    report->SetProcessTime(static_cast<uint64_t>(numbers[16]));
    report->SetAbsTime(static_cast<uint64_t>(numbers[17]));
    report->SetFilesPerSec(strtod(rate.c_str(), nullptr));
    report->SetLoaded(1);
    if (progress) progress->SetProgress(100);
    return 1;
}
