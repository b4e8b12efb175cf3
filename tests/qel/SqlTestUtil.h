// Report database test backends: SQLite through libsqliteodbc in a temporary folder, and the
// PostgreSQL server of scripts/pg-start (TROV_PG_CONNSTR).
#pragma once

#include "libkor/sql/ZOT_SqlInterface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace admin_test {

inline std::string SqliteDriver() {
    for (const std::string& name : ZOT_SqlInterface::GetInstalledDrivers())
        if (name == "SQLite3") return name;
    for (const char* lib :
         {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(lib)) return lib;
    return "SQLite3";
}

inline std::optional<std::string> PgConnStr() {
    const char* text = getenv("TROV_PG_CONNSTR");
    if (text && *text) return std::string(text);
    return std::nullopt;
}

// A table prefix that no other test process uses at the same time on a shared server.
inline std::string UniquePrefix(const char* base) {
    return std::string(base) + std::to_string(getpid()) + "_";
}

} // namespace admin_test

// Skips the test without a PostgreSQL server, unless TROV_REQUIRE_PG=1 demands one.
#define ADMIN_REQUIRE_PG(var)                                                                                \
    std::optional<std::string> var = admin_test::PgConnStr();                                                \
    if (!var) {                                                                                              \
        const char* required = getenv("TROV_REQUIRE_PG");                                                    \
        if (required && strcmp(required, "1") == 0)                                                          \
            FAIL() << "TROV_REQUIRE_PG=1 but TROV_PG_CONNSTR is not set: run through scripts/test or eval "  \
                      "\"$(scripts/pg-start)\" first";                                                       \
        GTEST_SKIP() << "TROV_PG_CONNSTR is not set (eval \"$(scripts/pg-start)\" to run PostgreSQL tests)"; \
    }
