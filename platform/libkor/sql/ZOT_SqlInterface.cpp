/*
 * Holds one ODBC connection and hands out statements on it, either owned by the caller or kept
 * here under a numeric id. Connect drops the previous connection, completes the connection string
 * with the login, connects and then reads what the driver and server call themselves. m_live lists
 * the statements to be detached before the connection goes, and m_byId owns those created by id.
 * Failures leave their text in m_lastErrorText, mostly built from the ODBC diagnostic records. The
 * static helpers that parse, mask and look up data sources work on strings and a temporary
 * environment, so they need no connection.
 */
#include "libkor/sql/ZOT_SqlInterface.h"

#include "libkor/log/ZOT_Report.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Joins the records as "[state] message; [state] message". They must be fetched before the next
// ODBC call on the same handle, which discards them. A null handle gives "".
std::string ZOT_SqlInterface::CollectDiag(int16_t type, void* handle) {
    std::string all;
    if (!handle) {
        return all;
    }
    // ODBC numbers the records from 1; the loop normally ends at the first number that has none,
    // and the limit bounds it to 31.
    for (SQLSMALLINT record = 1; record < 32; ++record) {
        // An SQLSTATE has five characters, plus the terminator.
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR message[1024] = {};
        SQLSMALLINT length = 0;
        SQLRETURN rc = SQLGetDiagRec(type, handle, record, state, &native, message, sizeof(message), &length);
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        if (!all.empty()) {
            all += "; ";
        }
        all += "[";
        all += reinterpret_cast<const char*>(state);
        all += "] ";
        std::string_view text(reinterpret_cast<const char*>(message));
        // Trims blanks and line ends that a driver may put after its message, so the joined text
        // stays on one line at the seams.
        while (!text.empty() && isspace(static_cast<unsigned char>(text.back()))) {
            text.remove_suffix(1);
        }
        all += text;
    }
    return all;
}

namespace {

// Cuts text at capacity - 1 bytes without regard to characters, and ends it with NUL. A null text
// empties dest; a null dest or a capacity of 0 does nothing, which lets Connect pass on an
// errorText the caller left out.
void CopyText(char* dest, size_t capacity, const char* text) {
    if (!dest || capacity == 0) {
        return;
    }
    size_t n = text ? strnlen(text, capacity - 1) : 0;
    if (n) {
        memcpy(dest, text, n);
    }
    dest[n] = 0;
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    if (word.size() > text.size()) {
        return false;
    }
    // An empty word is found in any text. The cast to unsigned char is needed because tolower is
    // undefined for negative values.
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < word.size() && tolower(static_cast<unsigned char>(text[i + j])) ==
                                      tolower(static_cast<unsigned char>(word[j]))) {
            ++j;
        }
        if (j == word.size()) {
            return true;
        }
    }
    return false;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // With equal sizes the search has just one position to try, so finding the word means
    // equality.
    return a.size() == b.size() && ContainsNoCase(a, b);
}

// One "key=value" attribute of a connection string; values may be braced ({a;b}, '}}' inside).
struct Attribute {
    std::string key;
    size_t valueBegin = 0;
    size_t valueEnd = 0;
};

// Splits the text into attributes and gives each value as offsets into it, so callers can cut or
// replace the value in place. In "DSN=a;PWD={x;y}" the second attribute has the key PWD and the
// range 10 to 15, braces included. Offsets hold only for the same, unchanged text.
std::vector<Attribute> ParseConnectionString(std::string_view text) {
    std::vector<Attribute> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ';' || text[i] == ' ')) {
            ++i;
        }
        size_t keyBegin = i;
        while (i < text.size() && text[i] != '=' && text[i] != ';') {
            ++i;
        }
        Attribute attr;
        size_t keyEnd = i;
        while (keyEnd > keyBegin && text[keyEnd - 1] == ' ') {
            --keyEnd;
        }
        attr.key = std::string(text.substr(keyBegin, keyEnd - keyBegin));
        if (i < text.size() && text[i] == '=') {
            ++i;
            attr.valueBegin = i;
            // Inside braces a ';' is part of the value and "}}" stands for one brace, so only a
            // single '}' ends it.
            if (i < text.size() && text[i] == '{') {
                ++i;
                while (i < text.size()) {
                    if (text[i] == '}') {
                        if (i + 1 < text.size() && text[i + 1] == '}') {
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    ++i;
                }
            }
            // Anything between a closing brace and the next ';' is counted in the value.
            while (i < text.size() && text[i] != ';') {
                ++i;
            }
            attr.valueEnd = i;
        } else {
            // A key without '=' is kept with an empty value.
            attr.valueBegin = attr.valueEnd = i;
        }
        // An entry such as "=x" has no key and is dropped; its text has been passed already, so
        // the loop still advances.
        if (!attr.key.empty()) {
            out.push_back(attr);
        }
    }
    return out;
}

bool HasKey(const std::vector<Attribute>& attrs, std::initializer_list<std::string_view> keys) {
    for (const Attribute& a : attrs) {
        for (std::string_view k : keys) {
            if (EqualNoCase(a.key, k)) {
                return true;
            }
        }
    }
    return false;
}

// A value as a connection string may hold it: braced when it has characters with a meaning there.
std::string QuoteValue(const char* value) {
    std::string_view v(value);
    // An empty value or one with a blank at either end is braced as well, since the blanks or the
    // value could otherwise be lost. For example "a}b;" becomes "{a}}b;}".
    bool plain = !v.empty() && v.front() != ' ' && v.back() != ' ' && v.find_first_of(";{}=") == v.npos;
    if (plain) {
        return std::string(v);
    }
    std::string out = "{";
    for (char c : v) {
        out += c;
        if (c == '}') {
            out += '}';
        }
    }
    out += "}";
    return out;
}

bool IsPasswordKey(std::string_view key) {
    // The substring test also catches longer keys such as "passwd".
    return EqualNoCase(key, "pwd") || EqualNoCase(key, "password") || ContainsNoCase(key, "passw");
}

} // namespace

ZOT_SqlInterface::ZOT_SqlInterface() = default;

ZOT_SqlInterface::~ZOT_SqlInterface() {
    // Detaches statements that callers still hold, so none keeps a handle of a connection that is
    // gone.
    Disconnect();
}

void ZOT_SqlInterface::SetDriverName(const char* name) {
    CopyText(m_driverName, sizeof(m_driverName), name);
}
void ZOT_SqlInterface::SetDriverVersion(const char* version) {
    CopyText(m_driverVersion, sizeof(m_driverVersion), version);
}
void ZOT_SqlInterface::SetDbmsName(const char* name) {
    CopyText(m_dbmsName, sizeof(m_dbmsName), name);
}
void ZOT_SqlInterface::SetDbmsVersion(const char* version) {
    CopyText(m_dbmsVersion, sizeof(m_dbmsVersion), version);
}

uint32_t ZOT_SqlInterface::ServerTypeFromDbmsName(const char* dbmsName) {
    std::string_view name = dbmsName ? dbmsName : "";
    // The short name must match as a whole, while the others may be part of a longer name. MariaDB
    // is treated as MySQL; a null or unrecognised name gives ZOT_SQL_SERVER_OTHER.
    if (ContainsNoCase(name, "Microsoft SQL Server") || EqualNoCase(name, "SQL Server")) {
        return ZOT_SQL_SERVER_MSSQL;
    }
    if (ContainsNoCase(name, "MySQL") || ContainsNoCase(name, "MariaDB")) {
        return ZOT_SQL_SERVER_MYSQL;
    }
    if (ContainsNoCase(name, "PostgreSQL")) {
        return ZOT_SQL_SERVER_POSTGRESQL;
    }
    if (ContainsNoCase(name, "SQLite")) {
        return ZOT_SQL_SERVER_SQLITE;
    }
    if (ContainsNoCase(name, "Oracle")) {
        return ZOT_SQL_SERVER_ORACLE;
    }
    return ZOT_SQL_SERVER_OTHER;
}

namespace {

// A connection string value without its braces ("{a}}b}" is "a}b").
std::string Unbrace(std::string_view value) {
    if (value.size() < 2 || value.front() != '{' || value.back() != '}') {
        return std::string(value);
    }
    std::string out;
    // Leaves out the outer braces and skips the second of two closing braces.
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        out += value[i];
        if (value[i] == '}' && value[i + 1] == '}') {
            ++i;
        }
    }
    return out;
}

// The value of the first attribute named key, unbraced; "" when there is none.
std::string ValueOf(std::string_view text, const std::vector<Attribute>& attrs, std::string_view key) {
    for (const Attribute& a : attrs) {
        if (EqualNoCase(a.key, key)) {
            std::string_view value = text.substr(a.valueBegin, a.valueEnd - a.valueBegin);
            // The parser keeps blanks around a value; they go before Unbrace, which expects the
            // braces at the very ends.
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            while (!value.empty() && value.back() == ' ') {
                value.remove_suffix(1);
            }
            return Unbrace(value);
        }
    }
    return {};
}

// Walks one of the driver manager's lists (SQLDataSources or SQLDrivers) until visit returns true.
template <typename Fetch, typename Visit> void WalkOdbcList(Fetch fetch, Visit visit) {
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        return;
    }
    // Must come before the list calls: the driver manager rejects them on an environment whose
    // ODBC version is not set.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[256];
    SQLCHAR details[1024];
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT detailsLength = 0;
    for (SQLUSMALLINT direction = SQL_FETCH_FIRST;; direction = SQL_FETCH_NEXT) {
        if (!SQL_SUCCEEDED(fetch(env, direction, name, SQLSMALLINT{sizeof(name)}, &nameLength, details,
                                 SQLSMALLINT{sizeof(details)}, &detailsLength)) ||
            visit(reinterpret_cast<const char*>(name), reinterpret_cast<const char*>(details))) {
            break;
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// The driver entry of a data source name (the driver manager gives it as the description).
std::string DriverOfDsn(std::string_view dsn) {
    std::string driver;
    WalkOdbcList(SQLDataSources, [&](const char* name, const char* description) {
        // Returning false moves on to the next entry; the first name that matches without regard
        // to case ends the walk.
        if (!EqualNoCase(name, dsn)) {
            return false;
        }
        driver = description;
        return true;
    });
    return driver;
}

} // namespace

std::vector<std::string> ZOT_SqlInterface::GetInstalledDrivers() {
    std::vector<std::string> names;
    WalkOdbcList(SQLDrivers, [&](const char* name, const char*) {
        names.emplace_back(name);
        // Never stops early, so the whole list is collected.
        return false;
    });
    return names;
}

// Text without '=' is taken as a data source name and looked up. In a connection string a driver
// attribute wins; otherwise "DSN=Sales;UID=me" leads to a lookup of Sales. The result is "" when
// neither leads to a driver.
std::string ZOT_SqlInterface::GetDataSourceDriver(const char* dataSource) {
    if (!dataSource || !*dataSource) {
        return {};
    }
    if (!strchr(dataSource, '=')) {
        return DriverOfDsn(dataSource);
    }
    std::string_view text(dataSource);
    std::vector<Attribute> attrs = ParseConnectionString(text);
    std::string driver = ValueOf(text, attrs, "driver");
    if (driver.empty()) {
        std::string dsn = ValueOf(text, attrs, "dsn");
        if (!dsn.empty()) {
            driver = DriverOfDsn(dsn);
        }
    }
    return driver;
}

// A source whose driver cannot be found counts as needing a login.
int ZOT_SqlInterface::NeedsLogin(const char* dataSource) {
    // The driver is named by its registered name ("SQLite3") or by its library's path.
    return ContainsNoCase(GetDataSourceDriver(dataSource), "sqlite") ? 0 : 1;
}

// Moves the password out of the connection string: "DSN=a;PWD=s;UID=u" becomes "DSN=a;UID=u" and
// *password "s". Without a password attribute both strings stay as they were and the result is 0.
int ZOT_SqlInterface::TakePassword(std::string* dataSource, std::string* password) {
    if (!dataSource || !password || dataSource->find('=') == std::string::npos) return 0;
    // The offsets refer to this copy, which stays unchanged while the remaining text is gathered
    // in kept.
    const std::string text = *dataSource;
    std::string kept;
    int taken = 0;
    size_t from = 0;
    for (const Attribute& a : ParseConnectionString(text)) {
        if (!IsPasswordKey(a.key)) continue;
        // The attribute from its key to its ';' goes; the text around it stays as it was.
        const size_t keyAt = text.rfind(a.key, a.valueBegin);
        kept += text.substr(from, keyAt - from);
        // The ';' goes with the attribute, or an empty one would be left behind.
        from = a.valueEnd < text.size() ? a.valueEnd + 1 : a.valueEnd;
        std::string value = text.substr(a.valueBegin, a.valueEnd - a.valueBegin);
        if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
            std::string plain;
            for (size_t i = 1; i + 1 < value.size(); ++i) {
                plain += value[i];
                // The bound on i + 2 keeps the closing brace of the value from being taken as half
                // of a pair.
                if (value[i] == '}' && i + 2 < value.size() && value[i + 1] == '}') ++i;
            }
            std::fill(value.begin(), value.end(), '\0');
            value.swap(plain);
        }
        // With several password attributes the last one wins; the one before it is overwritten
        // with zeros first.
        std::fill(password->begin(), password->end(), '\0');
        *password = std::move(value);
        taken = 1;
    }
    if (!taken) return 0;
    // Adds the text after the last attribute removed.
    kept += text.substr(from);
    while (!kept.empty() && (kept.back() == ';' || kept.back() == ' ')) kept.pop_back();
    std::string old = std::move(*dataSource);
    std::fill(old.begin(), old.end(), '\0');
    *dataSource = std::move(kept);
    return 1;
}

// Accepts one to three identifiers joined by dots. "a.b.c" passes, since its third piece has no
// dot after it; "a.b.c.d" runs out of the loop, and "a..b" fails on its empty piece.
int ZOT_SqlInterface::IsValidTableName(const char* name) {
    if (!name) return 0;
    std::string text(name);
    size_t start = 0;
    for (int part = 0; part < 3; ++part) {
        size_t dot = text.find('.', start);
        std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!IsValidIdentifier(piece.c_str())) return 0;
        if (dot == std::string::npos) return 1;
        start = dot + 1;
    }
    return 0;
}

int ZOT_SqlInterface::IsValidIdentifier(const char* name) {
    if (!name || !(isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) {
        return 0;
    }
    size_t n = 1;
    for (; name[n]; ++n) {
        unsigned char c = static_cast<unsigned char>(name[n]);
        // Index 64 would be the 65th character, so names may have up to 64. The test below 0x80
        // keeps isalnum from accepting letters of the current locale.
        if (n >= 64 || !(c < 0x80 && (isalnum(c) || c == '_'))) {
            return 0;
        }
    }
    return 1;
}

std::string ZOT_SqlInterface::MaskConnectionString(const char* connectionString) {
    std::string text = connectionString ? connectionString : "";
    std::vector<Attribute> attrs = ParseConnectionString(text);
    // Replace from the end so earlier offsets stay right.
    for (auto it = attrs.rbegin(); it != attrs.rend(); ++it) {
        // Empty values are left alone, so the masked text still shows that no password was given.
        if (IsPasswordKey(it->key) && it->valueEnd > it->valueBegin) {
            text.replace(it->valueBegin, it->valueEnd - it->valueBegin, "***");
        }
    }
    return text;
}

// Takes the driver's own message, or what when there is none. m_reportErrors silences the log but
// not m_lastErrorText. Returns 0, so callers can return its result directly.
int ZOT_SqlInterface::FailConnection(const char* caller, const char* what) {
    m_lastErrorText = CollectDiag(SQL_HANDLE_DBC, m_dbc);
    if (m_lastErrorText.empty()) {
        m_lastErrorText = what;
    }
    if (m_reportErrors) {
        ZOT_REPORT(5, "ZOT_SqlInterface::%s: %s - %s", caller, what, m_lastErrorText.c_str());
    }
    return 0;
}

int ZOT_SqlInterface::Connect(const char* dataSource, const char* user, const char* password, char* errorText,
                              uint32_t capacity) {
    // Comes first because m_env and m_dbc are about to be overwritten; their handles would
    // otherwise be lost.
    Disconnect();
    m_lastErrorText.clear();
    if (errorText && capacity) {
        errorText[0] = 0;
    }
    // Shared exit for every failure: it keeps the text, copies it for the caller, logs it with the
    // password masked, and frees whatever was allocated so far. The connection handle goes before
    // the environment it belongs to, as ODBC requires.
    auto fail = [&](std::string text) {
        m_lastErrorText = std::move(text);
        CopyText(errorText, capacity, m_lastErrorText.c_str());
        ZOT_REPORT(5, "ZOT_SqlInterface::Connect: cannot connect to %s - %s",
                   MaskConnectionString(dataSource).c_str(), m_lastErrorText.c_str());
        if (m_dbc) {
            SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = nullptr;
        }
        if (m_env) {
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = nullptr;
        }
        return 0;
    };
    if (!dataSource || !*dataSource) {
        return fail("no data source given");
    }
    user = user ? user : "";
    password = password ? password : "";

    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        return fail("cannot allocate an ODBC environment");
    }
    // Stored at once so that fail can free it; the same goes for m_dbc below.
    m_env = env;
    // ODBC wants the version set before a connection handle can be allocated.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // No connection handle exists yet, so the diagnostics of the failed allocation are on the
        // environment.
        return fail(CollectDiag(SQL_HANDLE_ENV, env));
    }
    m_dbc = dbc;
    // In seconds, and effective only when set before connecting. The result is not checked, so a
    // driver without this option can still connect.
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);

    SQLRETURN rc;
    if (strchr(dataSource, '=')) {
        std::string text = dataSource;
        std::vector<Attribute> attrs = ParseConnectionString(text);
        // A database file the driver makes takes the process's umask (as a rule 0644, readable by every
        // account): one that does not exist yet is made first, private; the driver takes an empty file
        // as a new database.
        if (ContainsNoCase(GetDataSourceDriver(dataSource), "sqlite")) {
            const std::string file = ValueOf(text, attrs, "database");
            // O_EXCL makes this fail on an existing file, which is then left as it is. Any other
            // failure is passed over too, and the driver decides what to do with the path.
            const int fd =
                file.empty() ? -1
                             : open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
        }
        auto append = [&](const char* key, const char* value) {
            if (!text.empty() && text.back() != ';') {
                text += ';';
            }
            text += key;
            text += '=';
            text += QuoteValue(value);
        };
        // A login already in the connection string takes precedence over the arguments.
        if (*user && !HasKey(attrs, {"uid", "user", "username", "user id"})) {
            append("UID", user);
        }
        if (*password && !HasKey(attrs, {"pwd", "password"})) {
            append("PWD", password);
        }
        // SQL_DRIVER_NOPROMPT makes incomplete data an error instead of opening a dialog.
        rc = SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                              nullptr, SQL_DRIVER_NOPROMPT);
        // The text held the password: do not leave it in freed memory longer than needed.
        std::fill(text.begin(), text.end(), '\0');
    } else {
        rc = SQLConnect(dbc, reinterpret_cast<SQLCHAR*>(const_cast<char*>(dataSource)), SQL_NTS,
                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(user)), SQL_NTS,
                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(password)), SQL_NTS);
    }
    if (!SQL_SUCCEEDED(rc)) {
        // Collected before fail frees the handle that the records hang on.
        std::string diag = CollectDiag(SQL_HANDLE_DBC, dbc);
        return fail(diag.empty() ? "the driver gave no message" : diag);
    }
    ReadServerFacts();
    ZOT_REPORT(2, "ZOT_SqlInterface::Connect: connected to %s %s through %s %s", m_dbmsName, m_dbmsVersion,
               m_driverName, m_driverVersion);
    return 1;
}

void ZOT_SqlInterface::ReadServerFacts() {
    // A fact the driver does not give is left empty and does not fail the connection.
    auto info = [&](SQLUSMALLINT what, char* dest, size_t capacity) {
        SQLCHAR buffer[260] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(SQLGetInfo(m_dbc, what, buffer, sizeof(buffer), &length))) {
            CopyText(dest, capacity, reinterpret_cast<const char*>(buffer));
        } else {
            dest[0] = 0;
        }
    };
    info(SQL_DRIVER_NAME, m_driverName, sizeof(m_driverName));
    info(SQL_DRIVER_VER, m_driverVersion, sizeof(m_driverVersion));
    info(SQL_DBMS_NAME, m_dbmsName, sizeof(m_dbmsName));
    info(SQL_DBMS_VER, m_dbmsVersion, sizeof(m_dbmsVersion));
    // Depends on the DBMS name read just above.
    m_serverType = ServerTypeFromDbmsName(m_dbmsName);
}

// Can be called at any time, connected or not, since each handle is checked first. Statements go
// first, then the connection, then the environment, because ODBC does not free a handle that
// others still depend on.
void ZOT_SqlInterface::Disconnect() {
    // Destroys the statements created by id; pointers from GetSqlStatement are invalid from here
    // on.
    m_byId.clear();
    // Statements still held by callers lose their handles before the connection goes.
    std::set<ZOT_SqlStatement*> live;
    // The loop walks a local set, so a change to m_live during Detach cannot disturb it.
    live.swap(m_live);
    for (ZOT_SqlStatement* statement : live) {
        statement->Detach();
    }
    if (m_dbc) {
        SQLDisconnect(m_dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = nullptr;
    }
    if (m_env) {
        SQLFreeHandle(SQL_HANDLE_ENV, m_env);
        m_env = nullptr;
    }
    m_serverType = ZOT_SQL_SERVER_OTHER;
    m_driverName[0] = m_driverVersion[0] = m_dbmsName[0] = m_dbmsVersion[0] = 0;
}

// The caller owns the statement. It is entered in m_live as well, so that Disconnect can detach it
// while the caller still holds it. Returns null with m_lastErrorText set when there is no
// connection or no handle.
std::unique_ptr<ZOT_SqlStatement> ZOT_SqlInterface::CreateStatement() {
    if (!m_dbc) {
        m_lastErrorText = "not connected";
        if (m_reportErrors) {
            ZOT_REPORT(5, "ZOT_SqlInterface::CreateStatement: not connected");
        }
        return nullptr;
    }
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &handle))) {
        FailConnection("CreateStatement", "cannot allocate a statement");
        return nullptr;
    }
    std::unique_ptr<ZOT_SqlStatement> statement(new ZOT_SqlStatement(this, handle));
    m_live.insert(statement.get());
    return statement;
}

std::unique_ptr<ZOT_SqlStatement> ZOT_SqlInterface::Prepare(const char* sql) {
    std::unique_ptr<ZOT_SqlStatement> statement = CreateStatement();
    if (!statement) {
        return nullptr;
    }
    if (!statement->Prepare(sql)) {
        // Copied now, because the statement and its error text are destroyed on return.
        m_lastErrorText = statement->GetLastErrorText();
        return nullptr;
    }
    return statement;
}

// Runs the SQL on a statement that is destroyed on return, so it suits commands whose rows nobody
// needs to read.
int ZOT_SqlInterface::Execute(const char* sql) {
    std::unique_ptr<ZOT_SqlStatement> statement = CreateStatement();
    if (!statement) {
        return 0;
    }
    if (!statement->ExecuteDirect(sql)) {
        m_lastErrorText = statement->GetLastErrorText();
        return 0;
    }
    return 1;
}

int ZOT_SqlInterface::CreateSqlStatement(uint32_t* statementId) {
    if (!statementId) {
        return 0;
    }
    *statementId = 0xFFFFFFFF;
    std::unique_ptr<ZOT_SqlStatement> statement = CreateStatement();
    if (!statement) {
        return 0;
    }
    // Disconnect empties the map but does not reset this counter, so an id from an earlier
    // connection is not soon mistaken for a new one.
    uint32_t id = m_nextId++;
    m_byId[id] = std::move(statement);
    *statementId = id;
    return 1;
}

// The map stays the owner: the pointer is good until DeleteSqlStatement or Disconnect, and must
// not be deleted by the caller.
ZOT_SqlStatement* ZOT_SqlInterface::GetSqlStatement(uint32_t statementId) {
    auto it = m_byId.find(statementId);
    return it == m_byId.end() ? nullptr : it->second.get();
}

int ZOT_SqlInterface::ExecuteSqlStatement(uint32_t statementId, const char* sql) {
    ZOT_SqlStatement* statement = GetSqlStatement(statementId);
    if (!statement) {
        ZOT_REPORT(5, "ZOT_SqlInterface::ExecuteSqlStatement: unknown statement - %" PRIu32, statementId);
        return 0;
    }
    if (!statement->ExecuteDirect(sql)) {
        m_lastErrorText = statement->GetLastErrorText();
        return 0;
    }
    return 1;
}

int ZOT_SqlInterface::DeleteSqlStatement(uint32_t statementId) {
    // Erasing the entry destroys the statement; an id that is unknown or already deleted gives 0.
    return m_byId.erase(statementId) ? 1 : 0;
}

int ZOT_SqlInterface::ReportSqlErrors(uint32_t statementId) {
    ZOT_SqlStatement* statement = GetSqlStatement(statementId);
    if (!statement) {
        return 0;
    }
    statement->ReportErrors("ZOT_SqlInterface::ReportSqlErrors");
    return 1;
}

// ODBC has no call to begin a transaction: with autocommit off, the next statement starts one. It
// lasts until Commit or Rollback, which both switch autocommit on again.
int ZOT_SqlInterface::BeginTransaction() {
    if (!m_dbc) {
        m_lastErrorText = "not connected";
        return 0;
    }
    SQLRETURN rc =
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!SQL_SUCCEEDED(rc)) return FailConnection("BeginTransaction", "cannot switch autocommit off");
    // From here the last error is a failure of this transaction (see Rollback).
    m_lastErrorText.clear();
    return 1;
}

// Left off, every later statement would run inside a transaction that nobody commits.
int ZOT_SqlInterface::RestoreAutocommit(const char* caller) {
    SQLRETURN rc =
        SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return SQL_SUCCEEDED(rc) ? 1 : FailConnection(caller, "cannot switch autocommit back on");
}

int ZOT_SqlInterface::Commit() {
    if (!m_dbc) {
        m_lastErrorText = "not connected";
        return 0;
    }
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT);
    int ok = SQL_SUCCEEDED(rc) ? 1 : FailConnection("Commit", "commit failed");
    // RestoreAutocommit stands first so that it runs even when the commit failed. If both fail,
    // m_lastErrorText holds the second failure.
    return RestoreAutocommit("Commit") && ok;
}

int ZOT_SqlInterface::Rollback() {
    if (!m_dbc) {
        m_lastErrorText = "not connected";
        return 0;
    }
    // The failure the caller rolls back for stays the reason: a driver that ended the transaction by
    // itself (SQLite on a full disk) only adds that none is left to roll back (logged).
    std::string reason = std::move(m_lastErrorText);
    m_lastErrorText.clear();
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_ROLLBACK);
    int ok = SQL_SUCCEEDED(rc) ? 1 : FailConnection("Rollback", "rollback failed");
    ok = RestoreAutocommit("Rollback") && ok;
    // Without an earlier reason, an error of the rollback itself stays. The return value speaks of
    // the rollback alone, so it can be 1 while m_lastErrorText still tells why the transaction was
    // given up.
    if (!reason.empty()) m_lastErrorText = std::move(reason);
    return ok;
}
