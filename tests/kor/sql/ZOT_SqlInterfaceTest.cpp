// ODBC connection and statements against real drivers: SQLite through libsqliteodbc (a file in a
// temporary folder) and PostgreSQL (the server scripts/pg-start runs, named by TROV_PG_CONNSTR).
#include "libkor/sql/ZOT_SqlInterface.h"
#include "common/FileBytes.h"
#include "common/ScopedEnv.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/sql/ZOT_SqlStatement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using sql_test::SqliteDriver;

// The database is the file t.db in the given folder. The tests declare the TempDir before the
// connection, so the connection is destroyed first and the folder last.
std::string SqliteConnStr(const TempDir& dir) {
    return sql_test::SqliteConnStr(dir.Path());
}

// A table name that no other test process uses at the same time.
std::string TableName(const char* base) {
    // The PostgreSQL server is shared, so a fixed name could collide with a test process running
    // in parallel.
    return sql_test::UniqueName(base);
}

// An empty optional stands for SQL NULL, which has to stay distinct from the empty string on the
// way through the database.
struct Row {
    std::optional<std::string> text;
    int32_t small;
    int64_t big;
};

// The index of a row doubles as its id in the table, so the order matters to the comparison in
// RoundTrip. The integers cover both ends of the 32-bit and 64-bit ranges, and the long text holds
// 10004 bytes, so a reader with a small fixed buffer would cut it.
const std::vector<Row>& HostileRows() {
    static const std::vector<Row> rows = {
        {"plain", 0, 0},
        {"it's a 'quoted' \"text\"", -1, -1},
        {"a;b; DROP TABLE victim; --", INT32_MIN, INT64_MIN},
        {"'); DELETE FROM victim; --", INT32_MAX, INT64_MAX},
        {"Grüße aus Köln – ½ € ÄÖÜ ß", 42, 1099511627776LL},
        {"日本語のファイル名.txt", 7, 5000000000LL},
        {"emoji \xF0\x9F\x99\x82 and tab\tand newline\nend", 8, -5000000000LL},
        {"", 9, 9},
        {std::nullopt, 10, 10},
        {std::string(10000, 'x') + "tail", 11, 11},
        {"back\\slash %s %n ?", 12, 12},
    };
    return rows;
}

// Creates a table, inserts every hostile row through bound parameters and reads them back equal;
// the decoy table must survive the texts that look like SQL.
void RoundTrip(ZOT_SqlInterface& sql) {
    // Works on any open connection, so the SQLite and PostgreSQL tests share it. A failed ASSERT
    // in here ends only this helper and not the calling test, so callers run it as their last
    // step.
    std::string table = TableName("trov_rt");
    std::string victim = TableName("victim");
    // Table names cannot be bound as parameters and are joined into the SQL text, so the name has
    // to pass the identifier check.
    ASSERT_TRUE(ZOT_SqlInterface::IsValidIdentifier(table.c_str()));
    // The tables normally do not exist yet, so these drops are expected to fail. Their results are
    // ignored and error reporting is off only for the two calls.
    sql.SetReportErrors(0);
    sql.Execute(("DROP TABLE " + table).c_str());
    sql.Execute(("DROP TABLE " + victim).c_str());
    sql.SetReportErrors(1);
    ASSERT_TRUE(sql.Execute(("CREATE TABLE " + victim + " (id INTEGER)").c_str())) << sql.GetLastErrorText();
    ASSERT_TRUE(sql.Execute(
        ("CREATE TABLE " + table + " (id INTEGER, name TEXT, small INTEGER, big BIGINT)").c_str()))
        << sql.GetLastErrorText();

    std::unique_ptr<ZOT_SqlStatement> insert =
        sql.Prepare(("INSERT INTO " + table + " (id, name, small, big) VALUES (?, ?, ?, ?)").c_str());
    ASSERT_TRUE(insert) << sql.GetLastErrorText();
    const std::vector<Row>& rows = HostileRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        // Parameters count from 1, while the ids start at 0. Each pass binds all four again, so no
        // value is carried over from the row before.
        ASSERT_TRUE(insert->BindInt32(1, static_cast<int32_t>(i)));
        if (rows[i].text) {
            ASSERT_TRUE(insert->BindText(2, *rows[i].text));
        } else {
            // The cast selects the pointer overload of BindText, as the call above passes a
            // std::string. A null pointer binds SQL NULL.
            ASSERT_TRUE(insert->BindText(2, static_cast<const char*>(nullptr)));
        }
        ASSERT_TRUE(insert->BindInt32(3, rows[i].small));
        ASSERT_TRUE(insert->BindInt64(4, rows[i].big));
        ASSERT_TRUE(insert->Execute()) << "row " << i << ": " << insert->GetLastErrorText();
        // One insert must report exactly one row, even for the texts that contain further
        // statements.
        EXPECT_EQ(insert->GetRowCount(), 1);
    }

    // Without ORDER BY the database may return the rows in any order, and the loop matches them by
    // position.
    std::unique_ptr<ZOT_SqlStatement> select =
        sql.Prepare(("SELECT id, name, small, big FROM " + table + " WHERE id >= ? ORDER BY id").c_str());
    ASSERT_TRUE(select) << sql.GetLastErrorText();
    ASSERT_TRUE(select->BindInt64(1, 0));
    ASSERT_TRUE(select->Execute()) << select->GetLastErrorText();
    ASSERT_EQ(select->GetColumnCount(), 4u);
    size_t seen = 0;
    // A value that is not expected from Fetch, so the check after the loop proves that it was
    // written.
    uint32_t error = 99;
    while (select->Fetch(&error)) {
        int32_t id = -1;
        ASSERT_TRUE(select->GetInt32(1, &id));
        // Fatal, because after one missing or swapped row every later comparison would use the
        // wrong expected values.
        ASSERT_EQ(id, static_cast<int32_t>(seen));
        const Row& want = rows[seen];
        std::string name;
        // NULL makes GetText fail and IsNull true. The empty string must instead be read
        // successfully, so the two cases cannot be confused.
        if (want.text) {
            ASSERT_TRUE(select->GetText(2, &name)) << "row " << seen;
            EXPECT_EQ(name, *want.text) << "row " << seen;
            EXPECT_FALSE(select->IsNull(2));
        } else {
            EXPECT_FALSE(select->GetText(2, &name));
            EXPECT_TRUE(select->IsNull(2));
        }
        int32_t small = 0;
        int64_t big = 0;
        ASSERT_TRUE(select->GetInt32(3, &small));
        ASSERT_TRUE(select->GetInt64(4, &big));
        EXPECT_EQ(small, want.small);
        EXPECT_EQ(big, want.big);
        ++seen;
    }
    // Fetch returns false both at the end of the rows and on a failure, and only the error value
    // tells them apart. The row count then shows that none is missing.
    EXPECT_EQ(error, ZOT_SQL_OK);
    EXPECT_EQ(seen, rows.size());

    // The statement can run again with a new value.
    ASSERT_TRUE(select->BindInt64(1, static_cast<int64_t>(rows.size() - 1)));
    // The new bound is the last id, 10 for the eleven rows, so exactly one row comes back and the
    // second Fetch finds the end.
    ASSERT_TRUE(select->Execute());
    ASSERT_TRUE(select->Fetch());
    EXPECT_FALSE(select->Fetch());

    std::unique_ptr<ZOT_SqlStatement> count = sql.Prepare(("SELECT COUNT(*) FROM " + victim).c_str());
    // Only the success of the query matters: it fails if one of the texts dropped the table.
    ASSERT_TRUE(count && count->Execute() && count->Fetch()) << "the decoy table must still exist";

    // The PostgreSQL database outlives the test, so the tables have to be removed by hand.
    EXPECT_TRUE(sql.Execute(("DROP TABLE " + table).c_str()));
    EXPECT_TRUE(sql.Execute(("DROP TABLE " + victim).c_str()));
}

} // namespace

TEST(ZOT_SqlInterface, SqliteConnectionStringGivesServerFacts) {
    TempDir dir;
    ZOT_SqlInterface sql;
    // The old content shows that a successful Connect empties the buffer and does not merely leave
    // it alone.
    char error[4096] = "stale";
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", error, sizeof(error))) << error;
    EXPECT_STREQ(error, "");
    EXPECT_TRUE(sql.IsConnected());
    EXPECT_EQ(sql.GetServerType(), ZOT_SQL_SERVER_SQLITE);
    EXPECT_STREQ(sql.GetDbmsName(), "SQLite");
    EXPECT_STRNE(sql.GetDbmsVersion(), "");
    EXPECT_STRNE(sql.GetDriverName(), "");
    EXPECT_STRNE(sql.GetDriverVersion(), "");
    // The database the connection made is the server's alone.
    ASSERT_TRUE(sql.Execute("CREATE TABLE t (a INTEGER)"));
    // The statement above has made SQLite write the file, so it exists by now and its mode can be
    // read.
    struct stat st {};
    ASSERT_EQ(stat((dir.Path() + "/t.db").c_str(), &st), 0);
    // The mask removes the file type bits. 0600 lets the owner read and write and gives group and
    // others nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    sql.Disconnect();
    EXPECT_FALSE(sql.IsConnected());
    // Disconnecting also resets the server type, so callers must read these facts while connected.
    EXPECT_EQ(sql.GetServerType(), ZOT_SQL_SERVER_OTHER);
}

TEST(ZOT_SqlInterface, SqliteRoundTripOfHostileValues) {
    TempDir dir;
    ZOT_SqlInterface sql;
    // Null is accepted for user, password and error buffer; the message is then read through
    // GetLastErrorText.
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), nullptr, nullptr, nullptr, 0))
        << sql.GetLastErrorText();
    RoundTrip(sql);
}

TEST(ZOT_SqlInterface, ConnectFailuresCarryTheDriverMessage) {
    TempDir dir;
    // The cases fail at different stages: an unknown data source name, an unknown driver, a real
    // driver that cannot open its file because the folder is missing, and an empty source. Only a
    // fragment is compared, since the full wording belongs to the driver manager or the driver.
    struct Case {
        std::string source;
        const char* expected;
    } cases[] = {
        {"TrovNoSuchDataSource", "Data source name not found"},
        {"Driver=TrovNoSuchDriver;Database=x", "TrovNoSuchDriver"},
        {"Driver=" + SqliteDriver() + ";Database=" + dir.Path() + "/missing/dir/t.db", "SQLite"},
        {"", "no data source"},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps the log line of an earlier case from satisfying this
        // one.
        ZOT_CaptureLogSink capture;
        ZOT_SqlInterface sql;
        char error[4096] = "stale";
        EXPECT_FALSE(sql.Connect(c.source.c_str(), "user", "pw", error, sizeof(error))) << c.source;
        EXPECT_NE(strstr(error, c.expected), nullptr) << c.source << " gave: " << error;
        // Both ways to the message must agree. The comparison needs a buffer large enough to hold
        // the whole text.
        EXPECT_EQ(sql.GetLastErrorText(), error);
        EXPECT_FALSE(sql.IsConnected());
        EXPECT_TRUE(capture.Contains("ZOT_SqlInterface::Connect: cannot connect", 5)) << c.source;
    }
}

TEST(ZOT_SqlInterface, ErrorBufferIsBoundedAndPasswordNeverLogged) {
    ZOT_CaptureLogSink capture;
    ZOT_SqlInterface sql;
    char error[16];
    // With the buffer full of Z, a length of exactly 15 shows that the message was cut to fit and
    // that the terminator went into the last byte.
    memset(error, 'Z', sizeof(error));
    EXPECT_FALSE(
        sql.Connect("Driver=TrovNoSuchDriver;PWD=inlineSecret1", "user", "argSecret2", error, sizeof(error)));
    EXPECT_EQ(strlen(error), sizeof(error) - 1);
    // One password sits in the connection string and one is an argument, as they reach Connect on
    // separate paths. Every captured entry is searched, whatever its level.
    for (const ZOT_CaptureLogSink::Entry& e : capture.GetEntries()) {
        EXPECT_EQ(e.text.find("inlineSecret1"), std::string::npos) << e.text;
        EXPECT_EQ(e.text.find("argSecret2"), std::string::npos) << e.text;
    }
    // Shows that the connection string was in fact logged in masked form, so the loop above did
    // not pass merely for lack of output.
    EXPECT_TRUE(capture.Contains("PWD=***"));
}

TEST(ZOT_SqlInterface, MaskConnectionStringHidesEveryPasswordForm) {
    // Only keys are matched, in any letter case and with blanks around them, so the value in
    // Database=pwd stays. Inside braces a semicolon does not end the value and }} is an escaped
    // brace, so {x;y}}z} is hidden as a whole. An empty password stays empty.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Driver=X;Pwd=abc;Uid=u", "Driver=X;Pwd=***;Uid=u"},
        {"DSN=a;PASSWORD={x;y}}z};Port=1", "DSN=a;PASSWORD=***;Port=1"},
        {"Driver=X;Database=pwd", "Driver=X;Database=pwd"},
        {"Driver=X; pwd = s3 ;", "Driver=X; pwd =***;"},
        {"Driver=X;Pwd=", "Driver=X;Pwd="},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_SqlInterface::MaskConnectionString(c.in), c.out) << c.in;
    }
}

TEST(ZOT_SqlInterface, StatementIdsRunSqlAndReportErrors) {
    TempDir dir;
    ZOT_SqlInterface sql;
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
    // These calls name a statement by its id while the interface keeps the object. One id can run
    // several SQL texts in turn, as the CREATE and INSERT below do.
    uint32_t id = 0;
    ASSERT_TRUE(sql.CreateSqlStatement(&id));
    uint32_t other = 0;
    ASSERT_TRUE(sql.CreateSqlStatement(&other));
    EXPECT_NE(id, other);
    EXPECT_TRUE(sql.ExecuteSqlStatement(id, "CREATE TABLE ids (a INTEGER)"));
    EXPECT_TRUE(sql.ExecuteSqlStatement(id, "INSERT INTO ids VALUES (5)"));
    ASSERT_TRUE(sql.ExecuteSqlStatement(other, "SELECT a FROM ids"));
    // Gives access to the statement behind the id for fetching. The pointer is not freed here; the
    // statement goes away through DeleteSqlStatement.
    ZOT_SqlStatement* reader = sql.GetSqlStatement(other);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->Fetch());
    int32_t a = 0;
    EXPECT_TRUE(reader->GetInt32(1, &a));
    EXPECT_EQ(a, 5);

    ZOT_CaptureLogSink capture;
    // With reporting off the error is not logged, but the statement keeps it, so ReportSqlErrors
    // can still write it to the log later.
    sql.SetReportErrors(0);
    EXPECT_FALSE(sql.ExecuteSqlStatement(id, "SELEKT nonsense"));
    EXPECT_FALSE(capture.Contains("SELEKT"));
    EXPECT_FALSE(capture.Contains("ZOT_SqlStatement::ExecuteDirect"));
    EXPECT_TRUE(sql.ReportSqlErrors(id));
    EXPECT_TRUE(capture.Contains("ZOT_SqlInterface::ReportSqlErrors: [", 5));
    EXPECT_NE(sql.GetLastErrorText().find("syntax error"), std::string::npos) << sql.GetLastErrorText();

    EXPECT_TRUE(sql.DeleteSqlStatement(id));
    // Once deleted, the id is unknown to every call that takes one: they return false, or null for
    // the lookup, and a second delete is refused as well.
    EXPECT_FALSE(sql.DeleteSqlStatement(id));
    EXPECT_FALSE(sql.ExecuteSqlStatement(id, "SELECT 1"));
    EXPECT_FALSE(sql.ReportSqlErrors(id));
    EXPECT_EQ(sql.GetSqlStatement(id), nullptr);
}

TEST(ZOT_SqlInterface, PreparedStatementMisuseFailsCleanly) {
    TempDir dir;
    ZOT_SqlInterface sql;
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
    ASSERT_TRUE(sql.Execute("CREATE TABLE m (a INTEGER, b TEXT)"));
    ZOT_CaptureLogSink capture;

    // Drivers may check the SQL at Prepare or only at the first Execute; either way it fails with
    // the driver's message.
    std::string message;
    // The unknown table name has to appear in the message whichever object reports it: the
    // interface if Prepare fails, the statement if Execute does.
    std::unique_ptr<ZOT_SqlStatement> bad = sql.Prepare("INSERT INTO nowhere VALUES (?)");
    if (bad) {
        ASSERT_TRUE(bad->BindInt32(1, 1));
        EXPECT_FALSE(bad->Execute());
        EXPECT_EQ(bad->GetLastError(), ZOT_SQL_ERR_DRIVER);
        message = bad->GetLastErrorText();
    } else {
        message = sql.GetLastErrorText();
    }
    EXPECT_NE(message.find("nowhere"), std::string::npos) << message;

    std::unique_ptr<ZOT_SqlStatement> insert = sql.Prepare("INSERT INTO m (a, b) VALUES (?, ?)");
    ASSERT_TRUE(insert);
    ASSERT_TRUE(insert->BindInt32(1, 1));
    // Execute checks that each parameter has a value before it runs, and reports a missing one
    // with its own error code, not as a driver error.
    EXPECT_FALSE(insert->Execute()) << "the second value is missing";
    EXPECT_EQ(insert->GetLastError(), ZOT_SQL_ERR_NOT_BOUND);
    // Parameters count from 1, so index 0 is refused. The failed call leaves the earlier binding
    // of parameter 1 in place, and binding parameter 2 is enough for the next Execute.
    EXPECT_FALSE(insert->BindInt32(0, 1));
    EXPECT_EQ(insert->GetLastError(), ZOT_SQL_ERR_ARGUMENT);
    ASSERT_TRUE(insert->BindText(2, "x"));
    EXPECT_TRUE(insert->Execute());
    // Clearing makes even a statement that has just run refuse to run until its values are bound
    // again.
    insert->ClearBindings();
    EXPECT_FALSE(insert->Execute());
    EXPECT_EQ(insert->GetLastError(), ZOT_SQL_ERR_NOT_BOUND);

    // A statement made this way has no SQL yet, so running, binding and fetching all fail. The
    // refusals do not damage it: ExecuteDirect uses the same object further down.
    std::unique_ptr<ZOT_SqlStatement> fresh = sql.CreateStatement();
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->Execute());
    EXPECT_FALSE(fresh->BindInt32(1, 1));
    EXPECT_FALSE(fresh->Fetch()) << "nothing to fetch before a query";

    // Fetch reports a failure apart from the end of the rows.
    uint32_t error = 77;
    ASSERT_TRUE(fresh->ExecuteDirect("SELECT a FROM m"));
    // Of all the inserts above only one ran, so the table holds a single row and the second Fetch
    // meets the end, which is reported as ZOT_SQL_OK.
    EXPECT_TRUE(fresh->Fetch(&error));
    EXPECT_FALSE(fresh->Fetch(&error));
    EXPECT_EQ(error, ZOT_SQL_OK);
}

TEST(ZOT_SqlInterface, ColumnConversions) {
    TempDir dir;
    ZOT_SqlInterface sql;
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
    std::unique_ptr<ZOT_SqlStatement> s = sql.CreateStatement();
    // One row with a column for each conversion case. 2147483648 is one more than the largest
    // 32-bit value, while -2147483648 is the smallest and still fits.
    ASSERT_TRUE(
        s->ExecuteDirect("SELECT 2147483648, -2147483648, 'abc', ' 5', NULL, 9223372036854775807, '12x'"));
    ASSERT_EQ(s->GetColumnCount(), 7u);
    ASSERT_TRUE(s->Fetch());
    int32_t i32 = 0;
    int64_t i64 = 0;
    EXPECT_FALSE(s->GetInt32(1, &i32)) << "out of 32-bit range";
    // The refused 32-bit read does not use up the column, so the same value can be read again as
    // 64 bits.
    EXPECT_TRUE(s->GetInt64(1, &i64));
    EXPECT_EQ(i64, 2147483648LL);
    EXPECT_TRUE(s->GetInt32(2, &i32));
    EXPECT_EQ(i32, INT32_MIN);
    EXPECT_FALSE(s->GetInt64(3, &i64));
    EXPECT_FALSE(s->GetInt64(4, &i64)) << "leading blank";
    EXPECT_FALSE(s->GetInt64(5, &i64)) << "NULL";
    EXPECT_TRUE(s->IsNull(5));
    EXPECT_TRUE(s->GetInt64(6, &i64));
    EXPECT_EQ(i64, INT64_MAX);
    // The whole text must be a number. The leading digits of '12x' are not enough, just as the
    // blank in ' 5' is not skipped.
    EXPECT_FALSE(s->GetInt64(7, &i64));
    EXPECT_FALSE(s->GetInt64(8, &i64)) << "no such column";
    EXPECT_FALSE(s->GetText(0, nullptr));
    // A column that does not exist is not reported as NULL, so IsNull alone cannot explain why a
    // read failed.
    EXPECT_FALSE(s->IsNull(8));
}

TEST(ZOT_SqlInterface, UpdateCountsRowsAndTransactionsRollBack) {
    TempDir dir;
    ZOT_SqlInterface sql;
    ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
    ASSERT_TRUE(sql.Execute("CREATE TABLE tx (a INTEGER)"));
    ASSERT_TRUE(sql.Execute("INSERT INTO tx VALUES (1)"));
    ASSERT_TRUE(sql.Execute("INSERT INTO tx VALUES (2)"));

    // The first run matches both rows and turns 1 and 2 into 11 and 12. The second asks for values
    // from 1000 up and matches none, which ODBC signals with a separate no-data code that Execute
    // must treat as success.
    std::unique_ptr<ZOT_SqlStatement> update = sql.Prepare("UPDATE tx SET a = a + 10 WHERE a >= ?");
    ASSERT_TRUE(update);
    update->BindInt32(1, 0);
    ASSERT_TRUE(update->Execute());
    EXPECT_EQ(update->GetRowCount(), 2);
    update->BindInt32(1, 1000);
    ASSERT_TRUE(update->Execute()) << "no row touched is not a failure";
    EXPECT_EQ(update->GetRowCount(), 0);

    // Counts on the same connection, so it also sees rows not yet committed. The statement is
    // destroyed on return and leaves no open cursor to disturb the Commit or Rollback that
    // follows. A failed query gives -1, which matches no expected count.
    auto count = [&]() {
        std::unique_ptr<ZOT_SqlStatement> s = sql.CreateStatement();
        int64_t n = -1;
        if (s && s->ExecuteDirect("SELECT COUNT(*) FROM tx") && s->Fetch()) {
            s->GetInt64(1, &n);
        }
        return n;
    };
    ASSERT_TRUE(sql.BeginTransaction());
    ASSERT_TRUE(sql.Execute("INSERT INTO tx VALUES (3)"));
    EXPECT_EQ(count(), 3);
    ASSERT_TRUE(sql.Rollback());
    // The row with 3 is gone, while the two rows inserted before the transaction remain.
    EXPECT_EQ(count(), 2);
    ASSERT_TRUE(sql.BeginTransaction());
    ASSERT_TRUE(sql.Execute("INSERT INTO tx VALUES (4)"));
    ASSERT_TRUE(sql.Commit());
    EXPECT_EQ(count(), 3);
}

TEST(ZOT_SqlInterface, StatementsStopWorkingWhenTheConnectionCloses) {
    TempDir dir;
    // Declared outside the block so that the statement outlives the interface that made it.
    std::unique_ptr<ZOT_SqlStatement> kept;
    {
        ZOT_SqlInterface sql;
        ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
        kept = sql.Prepare("SELECT 1");
        ASSERT_TRUE(kept);
        ASSERT_TRUE(kept->Execute());
        // Disconnecting invalidates statements that callers still hold, even one with a result
        // waiting to be fetched.
        sql.Disconnect();
        EXPECT_FALSE(kept->IsValid());
        EXPECT_FALSE(kept->Fetch());
        // A reconnect gives new statements; the old one stays dead.
        ASSERT_TRUE(sql.Connect(SqliteConnStr(dir).c_str(), "", "", nullptr, 0));
        EXPECT_FALSE(kept->Execute());
        EXPECT_EQ(kept->GetLastError(), ZOT_SQL_ERR_NOT_CONNECTED);
    }
    // The interface itself is destroyed by now, so the statement has to refuse without reaching
    // back to it. Releasing it afterwards must work as well.
    EXPECT_FALSE(kept->ExecuteDirect("SELECT 1"));
    kept.reset();

    ZOT_SqlInterface idle;
    // A failed CreateSqlStatement overwrites the 5 with 0xFFFFFFFF, so no old id is left for the
    // caller to use by mistake.
    uint32_t id = 5;
    EXPECT_FALSE(idle.CreateSqlStatement(&id));
    EXPECT_EQ(id, 0xFFFFFFFFu);
    EXPECT_EQ(idle.Prepare("SELECT 1"), nullptr);
    EXPECT_FALSE(idle.Execute("SELECT 1"));
    EXPECT_FALSE(idle.BeginTransaction());
}

TEST(ZOT_SqlInterface, IdentifierCheck) {
    // A name starts with an ASCII letter or an underscore and goes on with letters, digits and
    // underscores. That shuts out quotes, blanks and semicolons, which matters because table names
    // are joined into SQL text.
    struct Case {
        const char* name;
        int valid;
    } cases[] = {
        {"reports", 1}, {"_t1", 1}, {"T_2024_x", 1}, {"", 0},   {"1abc", 0},
        {"a-b", 0},     {"a b", 0}, {"a;DROP", 0},   {"tä", 0}, {"\"quoted\"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_SqlInterface::IsValidIdentifier(c.name), c.valid) << c.name;
    }
    // 64 characters are the limit: this name passes, and one more character makes it fail.
    std::string longest(64, 'a');
    EXPECT_TRUE(ZOT_SqlInterface::IsValidIdentifier(longest.c_str()));
    longest += 'a';
    EXPECT_FALSE(ZOT_SqlInterface::IsValidIdentifier(longest.c_str()));
    EXPECT_FALSE(ZOT_SqlInterface::IsValidIdentifier(nullptr));
}

TEST(ZOT_SqlInterface, ServerTypeFromDbmsName) {
    // MariaDB shares the type of MySQL. A name that is not recognised, or an empty one, gives the
    // OTHER type and not an error.
    struct Case {
        const char* name;
        uint32_t type;
    } cases[] = {
        {"Microsoft SQL Server", ZOT_SQL_SERVER_MSSQL},
        {"MySQL", ZOT_SQL_SERVER_MYSQL},
        {"MariaDB", ZOT_SQL_SERVER_MYSQL},
        {"PostgreSQL", ZOT_SQL_SERVER_POSTGRESQL},
        {"SQLite", ZOT_SQL_SERVER_SQLITE},
        {"Oracle", ZOT_SQL_SERVER_ORACLE},
        {"DB2/LINUXX8664", ZOT_SQL_SERVER_OTHER},
        {"", ZOT_SQL_SERVER_OTHER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_SqlInterface::ServerTypeFromDbmsName(c.name), c.type) << c.name;
    }
}

TEST(ZOT_SqlInterface, OnlyDriversWithALoginNeedAUserAndPassword) {
    // A private list of data source names.
    TempDir dir;
    const std::string ini = dir.Path() + "/odbc.ini";
    ASSERT_TRUE(test_files::WriteAll(ini, "[files_db]\nDriver = SQLite3\nDatabase = " + dir.Path() +
                                              "/a.db\n[server_db]\nDriver = PostgreSQL Unicode\nServername = "
                                              "127.0.0.1\n"));
    // unixODBC takes the path of the user's data source list from ODBCINI, so the names below
    // resolve from this file and not from the machine's own setup.
    ScopedEnv user("ODBCINI", ini);

    // The driver comes from the Driver key, without braces or outer blanks, or by looking up a
    // data source given as a bare name or through DSN. Only a recognised SQLite driver, by name or
    // by library path, needs no login. When no driver can be found the result is empty and a login
    // is asked for.
    struct Case {
        std::string source;
        std::string driver;
        int needsLogin;
    } cases[] = {
        {"Driver=SQLite3;Database=/tmp/r.db", "SQLite3", 0},
        {"driver = {SQLite3} ;Database=/tmp/r.db", "SQLite3", 0},
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=/tmp/r.db",
         "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", 0},
        {"files_db", "SQLite3", 0},
        {"DSN=files_db;Database=/tmp/other.db", "SQLite3", 0},
        {"Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432", "PostgreSQL Unicode", 1},
        {"server_db", "PostgreSQL Unicode", 1},
        {"no_such_dsn", "", 1},
        {"Database=/tmp/r.db", "", 1},
        {"", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_SqlInterface::GetDataSourceDriver(c.source.c_str()), c.driver) << c.source;
        EXPECT_EQ(ZOT_SqlInterface::NeedsLogin(c.source.c_str()), c.needsLogin) << c.source;
    }
    // Null is treated like an unknown source, so the answer is again that a login is needed.
    EXPECT_EQ(ZOT_SqlInterface::NeedsLogin(nullptr), 1);
}

TEST(ZOT_SqlInterface, PostgresRoundTripOfHostileValues) {
    TROV_REQUIRE_PG(connStr);
    ZOT_SqlInterface sql;
    char error[4096] = "";
    ASSERT_TRUE(sql.Connect(connStr->c_str(), "", "", error, sizeof(error))) << error;
    EXPECT_EQ(sql.GetServerType(), ZOT_SQL_SERVER_POSTGRESQL);
    EXPECT_STREQ(sql.GetDbmsName(), "PostgreSQL");
    // Ties this test to major version 15 of the server; running it against another one means
    // changing this prefix.
    EXPECT_EQ(strncmp(sql.GetDbmsVersion(), "15.", 3), 0) << sql.GetDbmsVersion();
    EXPECT_STRNE(sql.GetDriverName(), "");
    RoundTrip(sql);
}

TEST(ZOT_SqlInterface, PostgresWrongPasswordGivesServerMessage) {
    TROV_REQUIRE_PG(connStr);
    // Keep everything but the credentials, which come from the arguments instead.
    std::string text;
    // Splits the string at semicolons, keeps the user name apart and leaves the password out. For
    // "Driver=P;UID=u;PWD=x" this gives the text "Driver=P;" and the user "u".
    std::string user;
    size_t pos = 0;
    while (pos < connStr->size()) {
        size_t end = connStr->find(';', pos);
        if (end == std::string::npos) {
            // The last part may lack a closing semicolon; treating the end of the string as one
            // keeps it from being lost.
            end = connStr->size();
        }
        std::string part = connStr->substr(pos, end - pos);
        // Keys are compared without regard to case, as ODBC connection strings allow any spelling
        // of them.
        if (strncasecmp(part.c_str(), "uid=", 4) == 0) {
            user = part.substr(4);
        } else if (strncasecmp(part.c_str(), "pwd=", 4) != 0 && !part.empty()) {
            text += part + ";";
        }
        pos = end + 1;
    }
    ZOT_CaptureLogSink capture;
    ZOT_SqlInterface sql;
    char error[4096] = "";
    EXPECT_FALSE(sql.Connect(text.c_str(), user.c_str(), "wrong-password-x", error, sizeof(error)));
    // This wording comes from the server, so the rest of the string was good enough to reach it
    // and only the password was refused.
    EXPECT_NE(strstr(error, "password authentication failed"), nullptr) << error;
    EXPECT_FALSE(capture.Contains("wrong-password-x"));
}
