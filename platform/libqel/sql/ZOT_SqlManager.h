// ZOT_SqlManager: the report database over ODBC — its tables, storing, finding, listing and deleting
// file search reports, and the results table that exports write.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/sql/ZOT_SqlStatement.h"

#include <cstdint>
#include <memory>
#include <string>

class QEL_Config;
class QEL_ConfigUser;
class ZOT_Event;
class ZOT_ProgressObj;
class ZOT_SearchReport;

// Table schemas: the name of each table of the report database (after the table prefix) with its
// column list. Every value travels as a bound parameter; table names are checked against
// [A-Za-z_][A-Za-z0-9_]{0,63} before they reach any statement.
//
//   reports         one header row per stored report (report_id numbered by the database)
//   report_inputs   the searched inputs of each report
//   report_dirs     the directory dictionary of each report
//   report_owners   the owner names of each report
//   report_fields   the result summary fields of each report
//   report_results  one row per result (directory id, name, rule, owner, attributes, size, times)
//
// A text that is not valid UTF-8 (file names may hold any byte but '/' and NUL) is stored with "\xHH"
// escapes for its bad bytes and "\\" for its backslashes, and the row's text_encoding has the text's
// bit set, so it survives a server that takes only UTF-8 and reads back byte for byte.
//
// The table prefix is "trv_", or the start parameter "sql_table_prefix" when it gives a valid name.
// The manager is made on the stack of one operation, connected, used and destroyed; it is not shared
// between threads.
class ZOT_SqlManager : public ZOT_SqlInterface {
public:
    // The texts of a report header row, in the order of their bits in the row's text_encoding.
    enum : uint32_t {
        HEADER_DATE,
        HEADER_TIME,
        HEADER_HOST,
        HEADER_USER,
        HEADER_TITLE,
        HEADER_COMMAND,
        HEADER_LABEL,
        HEADER_SIGNATURE,
        HEADER_DESCRIPTION,
        HEADER_STATUS,
        HEADER_GLOBAL_ID,
        HEADER_VERSION,
        HEADER_COMMENT,
        HEADER_TEXT_COUNT
    };
    // The schemas of the tables beside "reports": every one carries report_id and is emptied with its
    // report.
    static constexpr const char* CHILD_TABLES[] = {"report_inputs", "report_dirs", "report_owners",
                                                   "report_fields", "report_results"};

    // The column of a header text ("report_date", ...); "" out of range.
    static const char* GetHeaderTextColumn(uint32_t which);
    // The stored form of a text (null counts as ""); 1 when it was escaped (see the class comment).
    static int EncodeText(const char* text, std::string* stored);

    ZOT_SqlManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SqlManager() override;
    ZOT_SqlManager(const ZOT_SqlManager&) = delete;
    ZOT_SqlManager& operator=(const ZOT_SqlManager&) = delete;

    // Connects (ZOT_SqlInterface::Connect), fills the table schemas for the server type and creates
    // the tables that do not exist yet. 0 when the connection or a table fails; errorText (capacity
    // bytes, may be null) then holds the reason.
    int Connect(const char* dataSource, const char* user, const char* password, char* errorText,
                uint32_t capacity) override;

    [[nodiscard]] QEL_Config* GetConfig() const { return m_config; }
    [[nodiscard]] QEL_ConfigUser* GetUserConfig() const { return m_userConfig; }
    [[nodiscard]] ZOT_ConfigObj* GetParams() const { return m_params; }
    [[nodiscard]] uint32_t GetCurrentStatementId() const { return m_currentStatementId; }
    void SetCurrentStatementId(uint32_t id) { m_currentStatementId = id; }
    // Each Get hands out the counter's value and then raises it by one.
    uint32_t GetNextGroupId() { return m_nextGroupId++; }
    void SetNextGroupId(uint32_t id) { m_nextGroupId = id; }
    uint32_t GetNextClassId() { return m_nextClassId++; }
    void SetNextClassId(uint32_t id) { m_nextClassId = id; }
    uint32_t GetNextSetId() { return m_nextSetId++; }
    void SetNextSetId(uint32_t id) { m_nextSetId = id; }
    uint32_t GetNextDirId() { return m_nextDirId++; }
    void SetNextDirId(uint32_t id) { m_nextDirId = id; }

    // The column list of a schema; "" (and the level 5 message "Invaid SQL table schema name - %s")
    // for a name that has none.
    const char* GetTableSchema(const char* schemaName) const;
    // The keyword that numbers an integer key column: "IDENTITY(1,1)" for server type 0,
    // "AUTO_INCREMENT" for type 1, "" otherwise.
    [[nodiscard]] const char* GetAutoIncrement() const;
    // The table of a schema (prefix + name); 0 when the result is not a valid table name.
    int GetTableName(const char* schemaName, std::string* table) const;
    // The schemas as a configuration object (one field per schema).
    [[nodiscard]] const ZOT_ConfigObj* GetTableSchemas() const { return &m_tableSchemas; }

    // 1 when the table can be read; 0 when it does not exist or the name is not a valid table name
    // (IsValidTableName: "table" or "schema.table").
    int IsTableExists(const char* table);
    // Makes the report id index of table: one it made (made), or one an earlier connection could not make.
    void IndexTable(const std::string& table, bool made);
    // Creates every schema table that does not exist yet (with an index on report_id), and the index of
    // one that lacks it.
    int CreateTables();

    // The newest stored report of the type with exactly these date, time and host texts (compared byte
    // for byte, whatever their encoding): 1 and its id; 0 and 0xFFFFFFFF when there is none or the
    // query fails.
    int IsReportExists(uint32_t reportType, const char* date, const char* time, const char* hostName,
                       uint32_t* reportId);
    // 1 and its id when this very report is stored already: the same date, time and host texts as
    // IsReportExists and the same start and stop times (100-ns units), so that reports of searches that
    // began in the same second on one host (parallel tasks, several servers) are told apart.
    int IsReportStored(const ZOT_SearchReport* report, uint32_t* reportId);
    // Deletes the report's rows from every table in one transaction; 1 when its header row existed.
    int DeleteReport(uint32_t reportId);

    // Stores the report (header, inputs, directories, owners, summary fields and every result that is
    // not deleted) as report type 208 in one transaction; *reportId gets the id the database gave it.
    // A report with more rows for a table than GetMaxLoadResults is refused with the reason (no reader
    // would read it). Once it is stored, the oldest reports beyond the user configuration's
    // MaxReportsInDatabase ("Keep Last Database Reports") are deleted (PruneReports).
    // progress (optional) receives 0-100 while the results are written. stop (optional) is looked at
    // between rows: once it is set the transaction is rolled back and *stopped (optional) says so.
    // 0 (nothing stored) on failure or stop.
    int ExportReport(const ZOT_SearchReport* report, uint32_t* reportId, ZOT_ProgressObj* progress = nullptr,
                     ZOT_Event* stop = nullptr, bool* stopped = nullptr);
    // Deletes the oldest stored reports (by id) beyond the newest keep, each in a transaction of its own;
    // keep 0 deletes nothing. *pruned (optional) gets how many went. 0 when one of them could not go.
    int PruneReports(uint32_t keep, uint32_t* pruned = nullptr);
    // Stores only the header row; the rest of ExportReport builds on it. The id is never one that rows of
    // the other tables carry (left there when the reports table was dropped or emptied): the row is then
    // given the next id above all of them, or, where the server cannot change it, refused with the reason.
    int ExportReportHeader(const ZOT_SearchReport* report, uint32_t* reportId);
    // The most rows one LoadReport takes from each table of a report, and the most a save stores: a report
    // with more is refused with the reason, so that rows nobody counted never take the reader's memory
    // without bound, and no report is stored that its readers refuse.
    static constexpr uint64_t DEFAULT_MAX_LOAD_RESULTS = 1000000;
    // The longest file name and folder path a stored row may give (longer ones are no names of ours).
    static constexpr size_t MAX_NAME_BYTES = 4096;
    static constexpr size_t MAX_PATH_BYTES = 65536;
    void SetMaxLoadResults(uint64_t rows) { m_maxLoadResults = rows; }
    [[nodiscard]] uint64_t GetMaxLoadResults() const { return m_maxLoadResults; }

    // What the stored report of the id is now, as a digest of every column of every row a LoadReport reads
    // (header, inputs, folders, owners, summary fields and results), read as one snapshot: a report
    // changed in any of them, by hand or stored anew under the id, gives another stamp. 0 when there is no
    // such report, a table holds more rows than a load takes, or it cannot be read (GetFailureText says
    // which). It reads every row, as a load does, without building the report.
    int GetReportStamp(uint32_t reportId, std::string* stamp);
    // The stamp (as GetReportStamp gives it) of the rows the last successful LoadReport read; "" after a
    // failure.
    [[nodiscard]] const std::string& GetReadStamp() const { return m_readStamp; }
    // Why the last LoadReport, GetReportStamp or ExportReport failed, for the user: the report, the row
    // and the reason (the database's own words where it gave some). Empty after a success.
    [[nodiscard]] const std::string& GetFailureText() const { return m_failure; }

    // Replaces the content of report by the stored report of the id, read as one snapshot (one
    // transaction: on SQLite a read transaction, on PostgreSQL REPEATABLE READ), so that what another
    // connection commits meanwhile is either wholly in it or not at all. 0 when there is no such report,
    // a table holds more rows than GetMaxLoadResults, or a row does not read (GetFailureText names the
    // row and why); the rows decide the result count, files and space, never the header's stored figures.
    // progress (optional) receives 0 once the header is read and 0-100 while the results are read; stop
    // (optional) is looked at between rows: once it is set the report is emptied and *stopped (optional)
    // says so. 0 on failure or stop.
    int LoadReport(uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress = nullptr,
                   ZOT_Event* stop = nullptr, bool* stopped = nullptr);

    // The results table of the export to a named table ("table" or "schema.table"): id (numbered by the
    // database), rtype INT, cdt, mdt, adt (DATETIME; TIMESTAMP on PostgreSQL), fsize BIGINT, owner,
    // rname, rdata VARCHAR(256), name VARCHAR(4096). 0 for an invalid name or a failure.
    int CreateResultsTable(const char* table);
    // A statement inserting one row of a results table; parameters in column order rtype, cdt, mdt, adt,
    // fsize, owner, rname, rdata, name (date-times as "YYYY-MM-DD HH:MM:SS"). Null on failure.
    std::unique_ptr<ZOT_SqlStatement> PrepareResultsInsert(const char* table);

private:
    // The header row of key got an id that is at most highest: when rows of the other tables carry it,
    // the row moves to highest + 1 (*id with it). 0 (logged, with the reason) when it cannot.
    int MoveAboveOrphans(const std::string& key, int64_t highest, int64_t* id);

    // Takes a save back: Rollback, or for a save begun with BEGIN IMMEDIATE (immediate) a ROLLBACK
    // statement; the last error stays the failure the save was taken back for.
    void RollbackSave(bool immediate);
    // 1 when no table of the report would hold more rows than a load takes; else 0 with the reason.
    int FitsReadBound(const ZOT_SearchReport* report);
    // Opens the transaction a report read runs in (see LoadReport); 0 when it cannot.
    int BeginSnapshot();
    // Ends it; the last error stays what it was.
    void EndSnapshot();
    // The read of LoadReport and GetReportStamp inside the snapshot; report null: only the stamp.
    int ReadReport(uint32_t reportId, ZOT_SearchReport* report, ZOT_ProgressObj* progress, ZOT_Event* stop,
                   bool* stopped, std::string* stamp);
    // Sets the failure text (and logs it for developers); 0.
    int Fail(std::string text);
    int ExportReportRows(const ZOT_SearchReport* report, uint32_t reportId, ZOT_ProgressObj* progress,
                         ZOT_Event* stop, bool* stopped);
    void InitTableSchemas();
    int CreateMissingTable(const char* create, const char* table);
    std::string Table(const char* schemaName) const;
    [[nodiscard]] std::string KeyColumn(const char* name) const;
    [[nodiscard]] const char* TextType(uint32_t size) const;
    [[nodiscard]] const char* DateTimeType() const;

    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_params;
    uint32_t m_currentStatementId = 0xFFFFFFFF;
    uint32_t m_nextGroupId = 0;
    uint32_t m_nextClassId = 0;
    uint32_t m_nextSetId = 0;
    uint32_t m_nextDirId = 0;
    ZOT_ConfigObj m_tableSchemas{"TableSchemas"};
    uint64_t m_maxLoadResults = DEFAULT_MAX_LOAD_RESULTS;
    std::string m_failure;
    std::string m_readStamp;
    std::string m_prefix = "trv_";
};
