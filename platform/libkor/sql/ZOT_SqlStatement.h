// ZOT_SqlStatement: one ODBC statement of a ZOT_SqlInterface connection: prepared SQL with bound
// parameters, direct SQL, and row fetching. Values always travel as bound parameters.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ZOT_SqlInterface;

// Error codes of the statement operations (the error out value and GetLastError).
enum : uint32_t {
    ZOT_SQL_OK = 0,
    ZOT_SQL_ERR_DRIVER = 1, // the driver refused; GetLastErrorText holds its messages
    ZOT_SQL_ERR_NOT_CONNECTED = 2,
    ZOT_SQL_ERR_ARGUMENT = 3,   // bad index, null text where SQL is needed, nothing prepared
    ZOT_SQL_ERR_NOT_BOUND = 4,  // a parameter of the prepared statement has no value
    ZOT_SQL_ERR_CONVERSION = 5, // a column value does not convert to the asked type
};

class ZOT_SqlStatement : public ZOT_Object {
public:
    // Statements come from ZOT_SqlInterface (Prepare, CreateStatement). A statement must not be used
    // from two threads at once; it stops working (IsValid 0) when its connection is closed.
    ~ZOT_SqlStatement() override;
    ZOT_SqlStatement(const ZOT_SqlStatement&) = delete;
    ZOT_SqlStatement& operator=(const ZOT_SqlStatement&) = delete;

    // Prepares SQL with '?' markers; earlier bindings are dropped. 1 success.
    int Prepare(const char* sql);

    // Parameter values for the prepared SQL, index from 1. The statement keeps its own copy, so the
    // caller's buffers may go away before Execute. A null text binds SQL NULL.
    int BindText(uint32_t index, const char* text);
    int BindText(uint32_t index, std::string_view text);
    int BindInt32(uint32_t index, int32_t value);
    int BindInt64(uint32_t index, int64_t value);
    int BindNull(uint32_t index);
    void ClearBindings();

    // Runs the prepared SQL with the bound values; may be called again with new values.
    int Execute();
    // Runs SQL that takes no parameters (DDL, fixed queries); forgets a preparation.
    int ExecuteDirect(const char* sql);

    // Moves to the next row of the result: 1 with a row; 0 at the end (error ZOT_SQL_OK) or on failure.
    int Fetch(uint32_t* error = nullptr);
    // Ends reading a result early so the statement can run again.
    void CloseCursor();

    // Columns of the current result and values of the current row, column index from 1.
    [[nodiscard]] uint32_t GetColumnCount() const { return m_columnCount; }
    [[nodiscard]] std::string GetColumnName(uint32_t column) const;
    [[nodiscard]] int IsNull(uint32_t column) const;
    // The value as UTF-8 text; 0 when NULL or no such column.
    int GetText(uint32_t column, std::string* value) const;
    // The value as an integer; 0 when NULL, no such column, or not an integer in range.
    int GetInt32(uint32_t column, int32_t* value) const;
    int GetInt64(uint32_t column, int64_t* value) const;

    // Rows changed by the last Execute (INSERT, UPDATE, DELETE); -1 when the driver cannot tell.
    [[nodiscard]] int64_t GetRowCount() const { return m_rowCount; }

    [[nodiscard]] uint32_t GetLastError() const { return m_lastError; }
    // The driver's messages of the last failure ("[SQLSTATE] text", several joined by "; ").
    [[nodiscard]] const std::string& GetLastErrorText() const { return m_lastErrorText; }
    // Logs the messages of the last failure (level 5); 1 when there was one to log.
    int ReportErrors(const char* caller) const;

private:
    friend class ZOT_SqlInterface;
    ZOT_SqlStatement(ZOT_SqlInterface* owner, void* handle);

    struct Param {
        enum Kind { UNSET, NUL, TEXT, INT32, INT64 } kind = UNSET;
        std::string text;
        int32_t int32 = 0;
        int64_t int64 = 0;
        long indicator = 0; // SQLLEN
    };

    int CheckUsable(const char* caller);
    int SetParam(uint32_t index, Param&& param, const char* caller);
    int Fail(uint32_t error, const char* caller, const char* what);
    int FailDriver(const char* caller, const char* what);
    int AfterExecute(short rc, const char* caller);
    void Detach(); // the connection closes: free the handle, stop working

    ZOT_SqlInterface* m_owner = nullptr;
    void* m_handle = nullptr; // SQLHSTMT
    bool m_prepared = false;
    bool m_cursorOpen = false;
    std::vector<Param> m_params;
    uint32_t m_columnCount = 0;
    std::vector<std::optional<std::string>> m_row;
    int64_t m_rowCount = -1;
    uint32_t m_lastError = ZOT_SQL_OK;
    std::string m_lastErrorText;
};
