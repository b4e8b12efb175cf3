// ZOT_SqlInterface: one ODBC database connection (unixODBC): connect by data source name or
// connection string, driver and server facts, statements by id, prepared statements, transactions.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/sql/ZOT_SqlStatement.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Server families, recognised from the driver's DBMS name.
enum : uint32_t {
    ZOT_SQL_SERVER_MSSQL = 0,
    ZOT_SQL_SERVER_MYSQL = 1, // MySQL and MariaDB
    ZOT_SQL_SERVER_POSTGRESQL = 2,
    ZOT_SQL_SERVER_SQLITE = 3,
    ZOT_SQL_SERVER_ORACLE = 4,
    ZOT_SQL_SERVER_OTHER = 0xFFFFFFFF, // not connected, or a DBMS not named above
};

class ZOT_SqlInterface : public ZOT_Object {
public:
    ZOT_SqlInterface();
    // Closes the connection; statements still held by callers stop working.
    ~ZOT_SqlInterface() override;
    ZOT_SqlInterface(const ZOT_SqlInterface&) = delete;
    ZOT_SqlInterface& operator=(const ZOT_SqlInterface&) = delete;

    // Connects to an ODBC data source name, or, when the text contains '=', with it as a connection
    // string ("Driver=...;Database=..."); a non-empty user or password is added unless the string
    // names one. A connection already open is closed first. On failure errorText (capacity bytes,
    // may be null) receives the driver's messages. Passwords are never logged. 1 connected.
    virtual int Connect(const char* dataSource, const char* user, const char* password, char* errorText,
                        uint32_t capacity);
    void Disconnect();
    [[nodiscard]] int IsConnected() const { return m_dbc != nullptr; }

    // Statements by id (the id form of the older callers). Ids start at 1 and are not reused.
    int CreateSqlStatement(uint32_t* statementId);
    // Runs SQL without parameters on the statement.
    int ExecuteSqlStatement(uint32_t statementId, const char* sql);
    int DeleteSqlStatement(uint32_t statementId);
    // Logs the driver messages of the statement's last failure; 0 for an unknown id.
    int ReportSqlErrors(uint32_t statementId);
    // The statement behind an id (owned by the connection), null when unknown.
    ZOT_SqlStatement* GetSqlStatement(uint32_t statementId);

    // A new statement owned by the caller; null when not connected.
    std::unique_ptr<ZOT_SqlStatement> CreateStatement();
    // A statement prepared with SQL holding '?' markers; null on failure (see GetLastErrorText).
    std::unique_ptr<ZOT_SqlStatement> Prepare(const char* sql);
    // Runs SQL without parameters (DDL); 1 success.
    int Execute(const char* sql);

    // Transactions: autocommit is on except between BeginTransaction and Commit/Rollback. Commit and
    // Rollback fail also when autocommit cannot be switched back on.
    int BeginTransaction();
    int Commit();
    int Rollback();

    // 1 when the name may be used as a table or column name: [A-Za-z_][A-Za-z0-9_]{0,63}.
    static int IsValidIdentifier(const char* name);
    // A table name: one to three identifiers joined by single dots ("table", "schema.table").
    static int IsValidTableName(const char* name);
    // The connection string with password values masked, for messages.
    static std::string MaskConnectionString(const char* connectionString);

    [[nodiscard]] uint32_t GetServerType() const { return m_serverType; }
    void SetServerType(uint32_t type) { m_serverType = type; }
    [[nodiscard]] const char* GetDriverName() const { return m_driverName; }
    void SetDriverName(const char* name);
    [[nodiscard]] const char* GetDriverVersion() const { return m_driverVersion; }
    void SetDriverVersion(const char* version);
    [[nodiscard]] const char* GetDbmsName() const { return m_dbmsName; }
    void SetDbmsName(const char* name);
    [[nodiscard]] const char* GetDbmsVersion() const { return m_dbmsVersion; }
    void SetDbmsVersion(const char* version);
    // When nonzero (the default) every failure logs the driver's messages at level 5.
    [[nodiscard]] uint32_t GetReportErrors() const { return m_reportErrors; }
    void SetReportErrors(uint32_t report) { m_reportErrors = report; }

    // The driver's messages of the last failure of Connect, Execute, Prepare, a statement of this
    // connection or a transaction call; after a Rollback, the failure that came before it in the
    // transaction, when there was one.
    [[nodiscard]] const std::string& GetLastErrorText() const { return m_lastErrorText; }

    // Names of the ODBC drivers registered with the driver manager.
    static std::vector<std::string> GetInstalledDrivers();
    // The driver a data source names: a connection string's Driver, else the Driver entry of its DSN or
    // of the data source name; "" when it cannot be told.
    static std::string GetDataSourceDriver(const char* dataSource);
    // 0 when the data source's driver takes no login (SQLite opens a database file), so neither a user
    // name nor a password is needed; 1 for every other driver and when the driver cannot be told.
    static int NeedsLogin(const char* dataSource);
    // Takes the password out of a connection string: every attribute whose key names a password (PWD,
    // Password) is removed from *dataSource and the value of the last one, unbraced, goes to *password,
    // so that it is kept as the data source's password and never as a setting in clear. 1 when one was
    // there; a data source name (no '=') is left as it is.
    static int TakePassword(std::string* dataSource, std::string* password);
    // Server family of a DBMS name as the driver reports it.
    static uint32_t ServerTypeFromDbmsName(const char* dbmsName);

protected:
    // Puts back the text of an earlier failure after a probe whose failure was expected.
    void SetLastErrorText(std::string text) { m_lastErrorText = std::move(text); }

private:
    friend class ZOT_SqlStatement;

    // Every diagnostic record of an ODBC handle as "[SQLSTATE] text", joined by "; ".
    static std::string CollectDiag(int16_t handleType, void* handle);
    int FailConnection(const char* caller, const char* what);
    int RestoreAutocommit(const char* caller);
    void ReadServerFacts();
    void Forget(ZOT_SqlStatement* statement) { m_live.erase(statement); }

    void* m_env = nullptr; // SQLHENV
    void* m_dbc = nullptr; // SQLHDBC
    std::map<uint32_t, std::unique_ptr<ZOT_SqlStatement>> m_byId;
    uint32_t m_nextId = 1;
    std::set<ZOT_SqlStatement*> m_live; // every statement made here, to detach at disconnect
    uint32_t m_serverType = ZOT_SQL_SERVER_OTHER;
    char m_driverName[260] = {};
    char m_driverVersion[260] = {};
    char m_dbmsName[260] = {};
    char m_dbmsVersion[260] = {};
    uint32_t m_reportErrors = 1;
    std::string m_lastErrorText;
};
