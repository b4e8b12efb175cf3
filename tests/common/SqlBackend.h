// Database back-ends of the SQL suites: SQLite through libsqliteodbc (a file in a temporary folder)
// and the PostgreSQL server that scripts/pg-start runs on loopback (TROV_PG_CONNSTR).
#pragma once

#include "libkor/sql/ZOT_SqlInterface.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace sql_test {

// The SQLite 3 driver by its registered name, or by its library when it is not registered.
inline std::string SqliteDriver() {
    for (const std::string& name : ZOT_SqlInterface::GetInstalledDrivers())
        if (name == "SQLite3") return name;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(lib)) return lib;
    return "SQLite3";
}

// A connection string for a database file in folder.
inline std::string SqliteConnStr(const std::string& folder, const char* file = "t.db") {
    return "Driver=" + SqliteDriver() + ";Database=" + folder + "/" + file;
}

// The PostgreSQL connection string, or nothing (the test then skips, or fails when required).
inline std::optional<std::string> PgConnStr() {
    const char* text = getenv("TROV_PG_CONNSTR");
    if (text && *text) return std::string(text);
    return std::nullopt;
}

// A name (table or table prefix) that no other test process uses at the same time on a shared server.
inline std::string UniqueName(const char* base) {
    return std::string(base) + "_" + std::to_string(getpid());
}

} // namespace sql_test

// Declares var as the PostgreSQL connection string; skips the test without a server, unless
// TROV_REQUIRE_PG=1 demands one.
#define TROV_REQUIRE_PG(var)                                                                                 \
    std::optional<std::string> var = sql_test::PgConnStr();                                                  \
    if (!var) {                                                                                              \
        const char* required = getenv("TROV_REQUIRE_PG");                                                    \
        if (required && strcmp(required, "1") == 0)                                                          \
            FAIL() << "TROV_REQUIRE_PG=1 but TROV_PG_CONNSTR is not set: run through scripts/test or eval "  \
                      "\"$(scripts/pg-start)\" first";                                                       \
        GTEST_SKIP() << "TROV_PG_CONNSTR is not set (eval \"$(scripts/pg-start)\" to run PostgreSQL tests)"; \
    }
