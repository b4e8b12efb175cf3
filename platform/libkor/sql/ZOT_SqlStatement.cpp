/*
 * Runs SQL on one ODBC statement handle and hands results back as text. Prepare, the Bind calls
 * and Execute form one path, ExecuteDirect the other; both end in AfterExecute, which sets the row
 * count and column count and marks a cursor open when there are result columns. Fetch then copies
 * one whole row into m_row, and the getters read that copy without touching the driver. The
 * operations start with CheckUsable, which clears the previous error, and failures go through Fail
 * or FailDriver, which return 0. The connection can detach a statement, after which these
 * operations fail instead of using a dead handle.
 */
#include "libkor/sql/ZOT_SqlStatement.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/sql/ZOT_SqlInterface.h"

#include <sql.h>
#include <sqlext.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

// The address of a parameter's indicator is handed to SQLBindParameter as a SQLLEN pointer, and
// the driver reads the length through it, so a platform with another SQLLEN must stop the build
// here.
static_assert(std::is_same_v<SQLLEN, long>, "the indicator member is declared as long");

// Text travels as SQL_C_CHAR in UTF-8: the SQLite and PostgreSQL drivers pass it through unchanged
// whatever the process locale, so non-ASCII values round-trip.

ZOT_SqlStatement::ZOT_SqlStatement(ZOT_SqlInterface* owner, void* handle)
    : m_owner(owner), m_handle(handle) {}

// The connection holds a raw pointer to this object in m_live, so it is told to forget it before
// the memory goes. After Detach both the owner and the handle are null, and nothing is released
// twice.
ZOT_SqlStatement::~ZOT_SqlStatement() {
    if (m_owner) {
        m_owner->Forget(this);
    }
    if (m_handle) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
    }
}

// Frees the handle and cuts the link to the connection while the object itself lives on in its
// holder's hands. It does not call Forget, so removing the entry from m_live is left to the
// caller.
void ZOT_SqlStatement::Detach() {
    if (m_handle) {
        SQLFreeHandle(SQL_HANDLE_STMT, m_handle);
        m_handle = nullptr;
    }
    m_owner = nullptr;
    m_prepared = false;
    m_cursorOpen = false;
    m_row.clear();
    m_columnCount = 0;
    SetValid(0);
}

// For errors found here rather than by the driver. The text is copied, so a caller may pass a
// local buffer, as Execute does. With no owner there is no report setting to ask, and the failure
// is logged.
int ZOT_SqlStatement::Fail(uint32_t error, const char* caller, const char* what) {
    m_lastError = error;
    m_lastErrorText = what;
    if (!m_owner || m_owner->GetReportErrors()) {
        ZOT_REPORT(5, "ZOT_SqlStatement::%s: %s", caller, what);
    }
    return 0;
}

// Must run before any other ODBC call on the handle, because the next call discards the diagnostic
// records collected here. If the driver gives no message, the caller's own wording stands in, so
// the error text is not left empty.
int ZOT_SqlStatement::FailDriver(const char* caller, const char* what) {
    m_lastError = ZOT_SQL_ERR_DRIVER;
    m_lastErrorText = ZOT_SqlInterface::CollectDiag(SQL_HANDLE_STMT, m_handle);
    if (m_lastErrorText.empty()) {
        m_lastErrorText = what;
    }
    if (m_owner && m_owner->GetReportErrors()) {
        ZOT_REPORT(5, "ZOT_SqlStatement::%s: %s - %s", caller, what, m_lastErrorText.c_str());
    }
    // The connection's callers learn what failed from it, not only from the statement they may not hold.
    if (m_owner) m_owner->m_lastErrorText = m_lastErrorText;
    return 0;
}

int ZOT_SqlStatement::ReportErrors(const char* caller) const {
    if (m_lastError == ZOT_SQL_OK) {
        return 0;
    }
    ZOT_REPORT(5, "%s: %s", caller ? caller : "ZOT_SqlStatement::ReportErrors", m_lastErrorText.c_str());
    return 1;
}

// Resetting the error first means m_lastError describes the latest operation only, which lets
// Fetch report a normal end of rows as ZOT_SQL_OK.
int ZOT_SqlStatement::CheckUsable(const char* caller) {
    m_lastError = ZOT_SQL_OK;
    m_lastErrorText.clear();
    if (!m_handle) {
        return Fail(ZOT_SQL_ERR_NOT_CONNECTED, caller, "the connection is closed");
    }
    return 1;
}

// SQL_CLOSE drops the pending results but keeps the prepared statement, so Execute can run it
// again with new values.
void ZOT_SqlStatement::CloseCursor() {
    if (m_handle && m_cursorOpen) {
        SQLFreeStmt(m_handle, SQL_CLOSE);
    }
    m_cursorOpen = false;
    m_row.clear();
}

int ZOT_SqlStatement::Prepare(const char* sql) {
    if (!CheckUsable("Prepare")) {
        return 0;
    }
    if (!sql) {
        return Fail(ZOT_SQL_ERR_ARGUMENT, "Prepare", "no SQL given");
    }
    CloseCursor();
    m_prepared = false;
    m_params.clear();
    m_columnCount = 0;
    SQLFreeStmt(m_handle, SQL_RESET_PARAMS);
    SQLRETURN rc = SQLPrepare(m_handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) {
        return FailDriver("Prepare", "cannot prepare the statement");
    }
    SQLSMALLINT count = 0;
    // Execute walks every slot in m_params, so sizing the list from the marker count makes it also
    // visit markers the caller never bound.
    if (SQL_SUCCEEDED(SQLNumParams(m_handle, &count)) && count > 0) {
        m_params.resize(static_cast<size_t>(count));
    }
    m_prepared = true;
    return 1;
}

int ZOT_SqlStatement::SetParam(uint32_t index, Param&& param, const char* caller) {
    if (!CheckUsable(caller)) {
        return 0;
    }
    if (!m_prepared) {
        return Fail(ZOT_SQL_ERR_ARGUMENT, caller, "nothing prepared");
    }
    // Drivers that cannot count the markers let the list grow; a wrong index then fails at Execute.
    if (index == 0 || index > 32767) {
        return Fail(ZOT_SQL_ERR_ARGUMENT, caller, "parameter index out of range");
    }
    if (index > m_params.size()) {
        m_params.resize(index);
    }
    m_params[index - 1] = std::move(param);
    return 1;
}

int ZOT_SqlStatement::BindText(uint32_t index, const char* text) {
    if (!text) {
        return BindNull(index);
    }
    return BindText(index, std::string_view(text));
}

// The bytes are copied, so the caller's buffer may go away before Execute. An empty view is bound
// as an empty string, while a null pointer in the other overload becomes SQL NULL.
int ZOT_SqlStatement::BindText(uint32_t index, std::string_view text) {
    Param p;
    p.kind = Param::TEXT;
    p.text.assign(text.data(), text.size());
    return SetParam(index, std::move(p), "BindText");
}

int ZOT_SqlStatement::BindInt32(uint32_t index, int32_t value) {
    Param p;
    p.kind = Param::INT32;
    p.int32 = value;
    return SetParam(index, std::move(p), "BindInt32");
}

int ZOT_SqlStatement::BindInt64(uint32_t index, int64_t value) {
    Param p;
    p.kind = Param::INT64;
    p.int64 = value;
    return SetParam(index, std::move(p), "BindInt64");
}

int ZOT_SqlStatement::BindNull(uint32_t index) {
    Param p;
    p.kind = Param::NUL;
    return SetParam(index, std::move(p), "BindNull");
}

// Keeps the number of slots and the prepared SQL; without this call, values stay in place and are
// sent again by the next Execute.
void ZOT_SqlStatement::ClearBindings() {
    for (Param& p : m_params) {
        p = Param();
    }
}

int ZOT_SqlStatement::Execute() {
    if (!CheckUsable("Execute")) {
        return 0;
    }
    if (!m_prepared) {
        return Fail(ZOT_SQL_ERR_ARGUMENT, "Execute", "nothing prepared");
    }
    CloseCursor();
    // Bindings from an earlier run point into m_params, which SetParam may since have reallocated,
    // so they are dropped before the new addresses are given.
    SQLFreeStmt(m_handle, SQL_RESET_PARAMS);
    // Bound just before the call: the vector holds the values at stable places until it returns.
    for (size_t i = 0; i < m_params.size(); ++i) {
        Param& p = m_params[i];
        SQLUSMALLINT number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc = SQL_ERROR;
        switch (p.kind) {
        case Param::UNSET: {
            char what[64];
            snprintf(what, sizeof(what), "parameter %zu has no value", i + 1);
            return Fail(ZOT_SQL_ERR_NOT_BOUND, "Execute", what);
        }
        case Param::NUL:
            p.indicator = SQL_NULL_DATA;
            rc = SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr,
                                  0, &p.indicator);
            break;
        case Param::TEXT: {
            p.indicator = static_cast<SQLLEN>(p.text.size());
            // The column size is kept at 1 or more even for empty text, while the indicator still
            // carries the true length 0.
            SQLULEN size = p.text.empty() ? 1 : p.text.size();
            SQLSMALLINT type = p.text.size() > 4000 ? SQL_LONGVARCHAR : SQL_VARCHAR;
            rc = SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_CHAR, type, size, 0, p.text.data(),
                                  static_cast<SQLLEN>(p.text.size()), &p.indicator);
            break;
        }
        case Param::INT32:
            p.indicator = 0;
            rc = SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &p.int32,
                                  0, &p.indicator);
            break;
        case Param::INT64:
            p.indicator = 0;
            rc = SQLBindParameter(m_handle, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                  &p.int64, 0, &p.indicator);
            break;
        }
        if (!SQL_SUCCEEDED(rc)) {
            return FailDriver("Execute", "cannot bind a parameter");
        }
    }
    return AfterExecute(SQLExecute(m_handle), "Execute");
}

int ZOT_SqlStatement::ExecuteDirect(const char* sql) {
    if (!CheckUsable("ExecuteDirect")) {
        return 0;
    }
    if (!sql) {
        return Fail(ZOT_SQL_ERR_ARGUMENT, "ExecuteDirect", "no SQL given");
    }
    CloseCursor();
    m_prepared = false;
    m_params.clear();
    SQLFreeStmt(m_handle, SQL_RESET_PARAMS);
    return AfterExecute(SQLExecDirect(m_handle, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS),
                        "ExecuteDirect");
}

// Leaves the row count at -1 when the driver cannot tell it. Execution failures are handled before
// the calls below, which would replace the driver's messages.
int ZOT_SqlStatement::AfterExecute(short rc, const char* caller) {
    m_columnCount = 0;
    m_rowCount = -1;
    // An UPDATE or DELETE that touched no row answers SQL_NO_DATA: that is success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
        return FailDriver(caller, "the statement failed");
    }
    SQLLEN rows = -1;
    if (SQL_SUCCEEDED(SQLRowCount(m_handle, &rows))) {
        m_rowCount = rows;
    }
    SQLSMALLINT columns = 0;
    if (rc != SQL_NO_DATA && SQL_SUCCEEDED(SQLNumResultCols(m_handle, &columns)) && columns > 0) {
        m_columnCount = static_cast<uint32_t>(columns);
        m_cursorOpen = true;
    }
    return 1;
}

// Returns 0 both at the end of the rows and on failure; *error tells them apart, being ZOT_SQL_OK
// at the end. With no open cursor the answer is also 0 with ZOT_SQL_OK.
int ZOT_SqlStatement::Fetch(uint32_t* error) {
    auto result = [&](int ok) {
        if (error) {
            *error = m_lastError;
        }
        return ok;
    };
    m_row.clear();
    if (!CheckUsable("Fetch")) {
        return result(0);
    }
    if (!m_cursorOpen) {
        return result(0);
    }
    SQLRETURN rc = SQLFetch(m_handle);
    if (rc == SQL_NO_DATA) {
        CloseCursor();
        return result(0);
    }
    if (!SQL_SUCCEEDED(rc)) {
        // The messages are collected before the cursor is closed, since closing it would clear
        // them.
        FailDriver("Fetch", "cannot fetch a row");
        CloseCursor();
        return result(0);
    }
    m_row.resize(m_columnCount);
    // Whole values are read now, in column order, which every driver allows.
    for (uint32_t c = 0; c < m_columnCount; ++c) {
        std::string value;
        char buffer[4096];
        bool isNull = false;
        for (;;) {
            SQLLEN indicator = 0;
            rc = SQLGetData(m_handle, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buffer, sizeof(buffer),
                            &indicator);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                FailDriver("Fetch", "cannot read a column");
                // Closing also empties m_row, so a half-read row is never visible to the getters.
                CloseCursor();
                return result(0);
            }
            if (indicator == SQL_NULL_DATA) {
                isNull = true;
                break;
            }
            size_t chunk = sizeof(buffer) - 1;
            // The indicator gives the bytes left before this call, and one buffer byte goes to the
            // terminator. A 10000-byte value arrives in three calls with indicators 10000, 5905
            // and 1810, which append 4095, 4095 and 1810 bytes.
            bool more = rc == SQL_SUCCESS_WITH_INFO &&
                        (indicator == SQL_NO_TOTAL || indicator > static_cast<SQLLEN>(sizeof(buffer) - 1));
            if (!more && indicator != SQL_NO_TOTAL) {
                chunk = static_cast<size_t>(indicator);
            }
            value.append(buffer, chunk);
            if (!more) {
                break;
            }
        }
        if (!isNull) {
            m_row[c] = std::move(value);
        }
    }
    return result(1);
}

// Column numbers start at 1 and are checked against the count set by AfterExecute, so after
// Prepare alone the result is empty. A name longer than 255 bytes is cut.
std::string ZOT_SqlStatement::GetColumnName(uint32_t column) const {
    if (!m_handle || column == 0 || column > m_columnCount) {
        return {};
    }
    SQLCHAR name[256] = {};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    if (!SQL_SUCCEEDED(SQLDescribeCol(m_handle, static_cast<SQLUSMALLINT>(column), name, sizeof(name),
                                      &length, &type, &size, &digits, &nullable))) {
        return {};
    }
    return reinterpret_cast<const char*>(name);
}

// Answers 0 also when there is no current row or the column is out of range, so 0 does not prove
// that a value exists.
int ZOT_SqlStatement::IsNull(uint32_t column) const {
    return column >= 1 && column <= m_row.size() && !m_row[column - 1].has_value();
}

int ZOT_SqlStatement::GetText(uint32_t column, std::string* value) const {
    if (column == 0 || column > m_row.size() || !m_row[column - 1]) {
        return 0;
    }
    if (value) {
        *value = *m_row[column - 1];
    }
    return 1;
}

int ZOT_SqlStatement::GetInt64(uint32_t column, int64_t* value) const {
    if (column == 0 || column > m_row.size() || !m_row[column - 1]) {
        return 0;
    }
    const std::string& text = *m_row[column - 1];
    // strtoll would skip leading blanks and accept a plus sign; this check turns both away.
    if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
        return 0;
    }
    errno = 0;
    char* end = nullptr;
    long long parsed = strtoll(text.c_str(), &end, 10);
    // The whole text must be a number in range: "42" passes, "12.50" stops at the point and fails,
    // and a lone "-" converts nothing and fails.
    if (errno != 0 || end != text.c_str() + text.size()) {
        return 0;
    }
    if (value) {
        *value = parsed;
    }
    return 1;
}

// A value such as 3000000000 is read by GetInt64 but refused here rather than truncated, and
// *value keeps its old content.
int ZOT_SqlStatement::GetInt32(uint32_t column, int32_t* value) const {
    int64_t wide = 0;
    if (!GetInt64(column, &wide) || wide < std::numeric_limits<int32_t>::min() ||
        wide > std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    if (value) {
        *value = static_cast<int32_t>(wide);
    }
    return 1;
}
