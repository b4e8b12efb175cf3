/*
 * Turns one HTTP request, as the microhttpd library hands it over, into one response object.
 * ReadHead comes first: it checks the framing of the head, fills the request and sets the body
 * limit, which is 0 until then. AddBody gathers the body, and AnswerFromMemory, RunQuick or Run
 * then leaves a response in m_answer and its code in m_status, which TakeAnswer hands to the
 * caller. Static files go out through SetStaticAnswer with a lifetime and validators, other
 * application results through BuildAnswer with no-store, and refusals through SetStatusAnswer.
 */
#include "libqel/http/ZOT_HttpAgent.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/http/ZOT_HttpFileCache.h"
#include "libqel/http/ZOT_HttpServer.h"
#include "libqel/http/ZOT_HttpStaticRoutes.h"

#include <fcntl.h>
#include <microhttpd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Sent with every answer the layer builds.
const char* const kSecurityHeaders[][2] = {
    {"Content-Security-Policy",
     "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
     "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'"},
    {"X-Frame-Options", "DENY"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
};

// Over TLS the browser is also told to use nothing else for this host for a year.
void AddSecurityHeaders(MHD_Response* answer, bool tls) {
    // The library appends headers and does not replace earlier ones of the same name, so an answer
    // passes through here once.
    for (const auto& header : kSecurityHeaders)
        MHD_add_response_header(answer, header[0], header[1]);
    if (tls) MHD_add_response_header(answer, "Strict-Transport-Security", "max-age=31536000");
}

// The length is compared first because a view has no terminating NUL that would stop strncasecmp
// at its end.
bool StartsWithNoCase(std::string_view text, const char* prefix) {
    const size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

// The result is a view into the caller's text, so it lives no longer than that text. Only spaces
// and tabs go; a text of nothing else gives an empty view.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A parameter of a header value ("form-data; name=\"a\"; filename=b"), unquoted; empty when absent.
std::string ParameterOf(std::string_view value, std::string_view name) {
    // The search starts at the first ';', so the leading word ("form-data") is never taken for a
    // parameter.
    size_t at = value.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = Trim(value.substr(at + 1));
        const size_t eq = rest.find('=');
        // Equal lengths are required before the bounded compare; without that, looking for "name"
        // would also accept a parameter called "names".
        if (eq != std::string_view::npos && Trim(rest.substr(0, eq)).size() == name.size() &&
            strncasecmp(Trim(rest.substr(0, eq)).data(), name.data(), name.size()) == 0) {
            std::string_view text = Trim(rest.substr(eq + 1));
            if (!text.empty() && text.front() == '"') {
                std::string out;
                // Starts behind the opening quote. A backslash makes the next character literal,
                // so "a\"b" yields a"b and the inner quote does not end the value; without a
                // closing quote the rest of the text is taken.
                for (size_t k = 1; k < text.size() && text[k] != '"'; ++k) {
                    if (text[k] == '\\' && k + 1 < text.size()) ++k;
                    out += text[k];
                }
                return out;
            }
            return std::string(text.substr(0, text.find(';')));
        }
        // The next ';' outside quotes.
        bool quoted = false;
        // In form-data; filename="x;name=y"; name="c" the ';' inside the quotes is passed over, so
        // a search for name finds c and not y.
        size_t k = at + 1;
        for (; k < value.size(); ++k) {
            if (value[k] == '"')
                quoted = !quoted;
            else if (value[k] == ';' && !quoted)
                break;
        }
        at = k < value.size() ? k : std::string_view::npos;
    }
    return {};
}

// Splits a multipart/form-data body into its parts in order. false when the body does not hold the
// boundary's delimiters as the format asks (no closing delimiter, a part without header end).
bool ParseMultipart(std::string_view body, const std::string& boundary,
                    std::vector<std::unique_ptr<ZOT_HttpPart>>& parts) {
    // 70 characters is the longest boundary the multipart format allows. An empty one, which is
    // also what a missing parameter gives, would make every line that starts with "--" a
    // delimiter.
    if (boundary.empty() || boundary.size() > 70) return false;
    const std::string first = "--" + boundary;
    const std::string delimiter = "\r\n--" + boundary;
    size_t at;
    // The first delimiter may open the body without a line break before it. Otherwise everything
    // ahead of the first delimiter is a preamble and is skipped.
    if (body.substr(0, first.size()) == first)
        at = first.size();
    else if ((at = body.find(delimiter)) != std::string_view::npos)
        at += delimiter.size();
    else
        return false;
    // At the top of each round, at stands just behind a delimiter and never beyond the body's end,
    // so substr cannot throw. At the very end it gives an empty view, which fails the line break
    // test below and returns false.
    for (;;) {
        // After a delimiter: "--" ends the body, otherwise a line break opens a part.
        if (body.substr(at, 2) == "--") return true;
        while (at < body.size() && (body[at] == ' ' || body[at] == '\t'))
            ++at;
        // This also catches a longer word that merely starts like the boundary: with boundary
        // "ab", the line "--abc" leaves "c" here and the body is refused.
        if (body.substr(at, 2) != "\r\n") return false;
        at += 2;
        const size_t headEnd = body.find("\r\n\r\n", at);
        if (headEnd == std::string_view::npos) return false;
        auto part = std::make_unique<ZOT_HttpPart>();
        std::string_view head = body.substr(at, headEnd - at);
        while (!head.empty()) {
            // The last header line has no line end inside head, because headEnd points at it. find
            // then gives npos, substr takes the whole rest, and head becomes empty to end the
            // loop.
            const size_t eol = head.find("\r\n");
            std::string_view line = head.substr(0, eol);
            head = eol == std::string_view::npos ? std::string_view() : head.substr(eol + 2);
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view name = Trim(line.substr(0, colon));
            std::string_view value = Trim(line.substr(colon + 1));
            // 19 is the length of "Content-Disposition" and 12 below that of "Content-Type"; with
            // the length test the prefix compare becomes an exact one.
            if (name.size() == 19 && strncasecmp(name.data(), "Content-Disposition", 19) == 0) {
                const std::string field = ParameterOf(value, "name");
                const std::string file = ParameterOf(value, "filename");
                part->SetContentName(field.c_str());
                part->SetFileName(file.c_str());
                // The disposition is put together anew from the two parameters read above, so
                // other parameters of the original line do not reach the part.
                std::string disposition = "form-data; name=\"" + field + "\"";
                if (!file.empty()) disposition += "; filename=\"" + file + "\"";
                part->SetContentDisposition(disposition.c_str());
            } else if (name.size() == 12 && strncasecmp(name.data(), "Content-Type", 12) == 0) {
                part->SetContentType(std::string(value).c_str());
            }
        }
        const size_t dataStart = headEnd + 4;
        // The delimiter includes the line break before its dashes, so that break is not part of
        // the data: "abc\r\n--b" gives three bytes. A missing next delimiter means a cut-off body
        // and fails the whole parse.
        const size_t dataEnd = body.find(delimiter, dataStart);
        if (dataEnd == std::string_view::npos) return false;
        part->SetData(body.data() + dataStart, static_cast<uint32_t>(dataEnd - dataStart));
        parts.push_back(std::move(part));
        at = dataEnd + delimiter.size();
    }
}

// The views point into the library's storage for this request, so a scan must not outlive it;
// ReadHead keeps one on its stack.
struct HeadScan {
    uint32_t lines = 0;
    std::vector<std::string_view> cookies;
    std::vector<std::string_view> lengths;
    uint32_t transferEncodings = 0;
    uint32_t hosts = 0;
};

// Called by the library once for each header. It returns MHD_YES throughout, since stopping early
// would leave the counts too low for the checks that follow.
MHD_Result ScanHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    auto* scan = static_cast<HeadScan*>(cls);
    ++scan->lines;
    if (!key) return MHD_YES;
    // A length without a value is kept as an empty text, so that it still counts beside a transfer
    // coding or another length.
    if (strcasecmp(key, "Content-Length") == 0) scan->lengths.emplace_back(value ? value : "");
    if (strcasecmp(key, "Transfer-Encoding") == 0) ++scan->transferEncodings;
    if (strcasecmp(key, "Host") == 0) ++scan->hosts;
    if (value && strcasecmp(key, "Cookie") == 0) scan->cookies.emplace_back(value);
    return MHD_YES;
}

// A head that two readers could frame differently: a proxy in front would see another request than the
// layer. Several lengths that differ, a length beside chunked coding, an HTTP/1.1 request without Host,
// two Hosts.
bool IsAmbiguous(const HeadScan& scan, const char* version) {
    // Lengths are compared as text, not as numbers: "10" twice passes, "10" with "010" is refused.
    // A null version is not refused here; IsCleanHead does that.
    if (scan.transferEncodings && !scan.lengths.empty()) return true;
    for (std::string_view length : scan.lengths)
        if (length != scan.lengths.front()) return true;
    if (scan.hosts > 1) return true;
    return !scan.hosts && version && strcmp(version, "HTTP/1.0") != 0;
}

// A control byte in the target, raw or escaped, that a handler's C string would end or split at (an
// escaped line break or tab stays allowed in the query, where form fields carry them), or a raw space:
// the library ends the target at the line's last space, a reader in front at its first.
bool HasStrayBytes(std::string_view target) {
    // Without a '?' this is npos, so k < query holds for the whole target and the stricter path
    // rule covers all of it.
    const size_t query = target.find('?');
    for (size_t k = 0; k < target.size(); ++k) {
        const auto c = static_cast<unsigned char>(target[k]);
        if (c <= 0x20 || c == 0x7F) return true;
        // A '%' without two hex digits behind it is passed over as ordinary text; only complete
        // escapes are decoded.
        if (c != '%' || k + 2 >= target.size()) continue;
        const int high = ZOT_HexDigitValue(target[k + 1]);
        const int low = ZOT_HexDigitValue(target[k + 2]);
        if (high < 0 || low < 0) continue;
        const int decoded = high << 4 | low;
        // "/a%0Ab" decodes to 10 before any '?' and is refused, while "/a?x=%0A" passes. An
        // escaped NUL is refused in both places.
        if (decoded == 0 || ((decoded < 0x20 || decoded == 0x7F) && k < query)) return true;
    }
    return false;
}

// A header name as the format has it: letters, digits and a few marks, nothing else.
bool IsToken(std::string_view name) {
    static constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
    if (name.empty()) return false;
    for (const char c : name) {
        // Setting bit 0x20 folds 'A' (0x41) to 'a' (0x61). The neighbours stay outside the range:
        // '@' becomes 0x60 and '[' becomes 0x7B. Bytes from 0x80 up fail too, whether char is
        // signed or not.
        const char lower = static_cast<char>(c | 0x20);
        if ((c < '0' || c > '9') && (lower < 'a' || lower > 'z') && kMarks.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

// Walks the head as the library left it in its read buffer: the request line and each header line in
// place, the separators (space, colon, line ends) overwritten with NUL, white space around values kept.
// Only a head whose bytes are all accounted for passes: one separator around the target (no byte after a
// NUL in it), a name of token characters and one colon after it (a reader that ends lines at a bare CR,
// or drops other control bytes, would read another name), blanks only around values, two bytes at each
// line end (no bare LF), no line folded onto the one before (the library moves such a line out of the
// head), nothing after a value's end but blanks (no NUL or other byte the library cut it at).
struct HeadWalk {
    // The next byte not yet accounted for; it only moves forward, up to end, which is one past the
    // head's last byte.
    const char* at;
    const char* end;
    // Once false it stays false and makes every later Take and Bytes fail, so a caller may chain
    // steps and look at the outcome once.
    bool clean = true;

    // Compares addresses, not contents: the library's string must begin exactly where the walk
    // stands. A byte left between two pieces therefore shows as a mismatch.
    bool Take(const char* token, size_t length) {
        if (!clean || token != at || length > static_cast<size_t>(end - at)) return clean = false;
        at += length;
        return true;
    }
    void Blanks() {
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
    }
    bool Bytes(size_t count, char value) {
        if (!clean || count > static_cast<size_t>(end - at)) return clean = false;
        for (size_t k = 0; k < count; ++k)
            if (at[k] != value) return clean = false;
        at += count;
        return true;
    }
};

// For "Host: a" the buffer is expected to hold Host, one NUL, a blank, a and two NULs, and each
// step consumes one of these. MHD_NO ends the iteration, and clean is false by then, so
// IsCleanHead learns of it.
MHD_Result WalkHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize, const char* value,
                      size_t valueSize) {
    auto* walk = static_cast<HeadWalk*>(cls);
    if (!IsToken(std::string_view(key, keySize))) return walk->clean = false, MHD_NO;
    if (!walk->Take(key, keySize) || !walk->Bytes(1, '\0')) return MHD_NO;
    walk->Blanks();
    // An empty value has no bytes to place, so its pointer is not compared; the blanks before it
    // have already been passed.
    if (valueSize && !walk->Take(value, valueSize)) return MHD_NO;
    // A tab may stand inside a value; other control bytes and 0x7F refuse the head. Bytes from
    // 0x80 up are let through.
    for (size_t k = 0; k < valueSize; ++k) {
        const auto c = static_cast<unsigned char>(value[k]);
        if ((c < 0x20 && c != '\t') || c == 0x7F) return walk->clean = false, MHD_NO;
    }
    walk->Blanks();
    return walk->Bytes(2, '\0') ? MHD_YES : MHD_NO;
}

bool IsCleanHead(MHD_Connection* connection, const char* method, const char* version, size_t targetLength) {
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!size || !method || !version) return false;
    // The method is the first thing in the head, so its pointer is also the start of the buffer
    // and header_size leads from there to the end.
    HeadWalk walk{method, method + size->header_size};
    walk.at += strlen(method);
    walk.Bytes(1, '\0');
    // The target is stepped over by length alone. ReadHead has run HasStrayBytes on it before this
    // call, and the NUL expected next shows whether the length fits.
    walk.at += targetLength;
    walk.Bytes(1, '\0');
    walk.Take(version, strlen(version));
    walk.Bytes(2, '\0');
    if (!walk.clean) return false;
    // The walk relies on getting the headers in the order in which they lie in the buffer; any
    // other order would fail the address compare in Take.
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &WalkHeader, &walk);
    // The blank line that closes the head. Afterwards the walk must stand exactly at the end, so
    // that no byte remains unexplained.
    walk.Bytes(2, '\0');
    return walk.clean && walk.at == walk.end;
}

// Transfer codings other than chunked alone are not understood: the body's end could not be found.
bool IsUnknownCoding(MHD_Connection* connection) {
    const char* coding = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Transfer-Encoding");
    // The trimmed view is copied because strcasecmp needs a terminating NUL. "gzip, chunked"
    // counts as unknown; no header at all does not.
    return coding && strcasecmp(std::string(Trim(coding)).c_str(), "chunked") != 0;
}

// A missing header and an empty one both give an empty string, so callers cannot tell them apart.
std::string HeaderValue(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? value : "";
}

void FreeString(void* cls) {
    delete static_cast<std::string*>(cls);
}

// Drops one reference only; the file's bytes stay as long as the cache or another answer still
// holds them.
void FreeStaticFile(void* cls) {
    delete static_cast<std::shared_ptr<const ZOT_HttpStaticFile>*>(cls);
}

MHD_Response* AnswerFromString(std::string text) {
    // The library reads the bytes after this function has returned, so the string moves to the
    // heap and its address is taken there. The response owns it from then on and frees it through
    // FreeString; if no response was made, the callback never runs and the string is deleted here.
    auto* kept = new std::string(std::move(text));
    MHD_Response* answer =
        MHD_create_response_from_buffer_with_free_callback_cls(kept->size(), kept->data(), &FreeString, kept);
    if (!answer) delete kept;
    return answer;
}

} // namespace

ZOT_HttpAgent::~ZOT_HttpAgent() {
    if (m_answer) MHD_destroy_response(m_answer);
}

MHD_Response* ZOT_HttpAgent::MakeStatusAnswer(uint32_t status, bool close, bool tls) {
    // Busy or stopping: a short page says so, with a link that asks the same address again (a browser or
    // tool may also follow Retry-After). It loads nothing, so it needs no connection of its own.
    static constexpr char kBusy[] =
        "<!DOCTYPE html>\n<html><head><meta charset='utf-8'><title>Server busy</title></head>\n"
        "<body style='font-family: sans-serif; margin: 80px auto; max-width: 36em'>\n"
        "<h1 style='font-size: 1.3em'>The server is busy</h1>\n"
        "<p>It has too many connections from this address open, or it is stopping. Try again in a "
        "moment.</p>\n<p><a href=''>Try again</a></p>\n</body></html>\n";
    const bool busy = status == 503;
    // The page is static, so the library neither copies nor frees it, and sizeof less 1 leaves out
    // the closing NUL. Statuses other than 503 get an empty body.
    MHD_Response* answer = MHD_create_response_from_buffer(
        busy ? sizeof(kBusy) - 1 : 0, busy ? const_cast<char*>(kBusy) : nullptr, MHD_RESPMEM_PERSISTENT);
    if (!answer) return nullptr;
    AddSecurityHeaders(answer, tls);
    // HTTP requires a 405 to name the allowed methods; the list must match those that ReadHead
    // accepts.
    if (status == 405) MHD_add_response_header(answer, "Allow", "GET, HEAD, POST");
    if (busy) {
        MHD_add_response_header(answer, "Retry-After", "1");
        MHD_add_response_header(answer, "Content-Type", "text/html; charset=utf-8");
    }
    if (close) MHD_add_response_header(answer, "Connection", "close");
    return answer;
}

// Replaces an answer set before. When memory runs out m_answer ends up null while m_status still
// holds the code, so whoever takes the answer must be ready for null.
void ZOT_HttpAgent::SetStatusAnswer(uint32_t status, bool close) {
    if (m_answer) MHD_destroy_response(m_answer);
    m_answer = MakeStatusAnswer(status, close || m_server->IsStopping(), m_tls);
    m_status = status;
}

// Ownership passes to the caller, and clearing m_answer keeps the destructor from releasing it
// too. A second call gives null.
MHD_Response* ZOT_HttpAgent::TakeAnswer(uint32_t* status) {
    MHD_Response* answer = m_answer;
    m_answer = nullptr;
    if (status) *status = m_status;
    return answer;
}

// The checks run from the framing to the meaning, and nothing is stored until size, framing,
// coding, method and target length have passed. After a 431, 400, 501, 405 or 414 the request is
// therefore still empty, whereas a 503 or 413 leaves it filled.
uint32_t ZOT_HttpAgent::ReadHead(MHD_Connection* connection, const char* method, const char* version,
                                 const std::string& target, const char* peer, int64_t localUid) {
    HeadScan scan;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &ScanHeader, &scan);
    // When the library gives no size, the byte limit is not applied here; IsCleanHead then refuses
    // the head with 400.
    const MHD_ConnectionInfo* size =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (scan.lines > ZOT_HttpServer::MAX_HEAD_LINES ||
        (size && size->header_size > ZOT_HttpServer::MAX_HEAD_BYTES))
        return 431;
    if (IsAmbiguous(scan, version) || HasStrayBytes(target) ||
        !IsCleanHead(connection, method, version, target.size()))
        return 400;
    if (IsUnknownCoding(connection)) return 501;
    const bool get = strcmp(method, "GET") == 0;
    const bool head = strcmp(method, "HEAD") == 0;
    // Method names are case-sensitive in HTTP, so "get" gets a 405 too.
    if (!get && !head && strcmp(method, "POST") != 0) return 405;
    if (target.size() > ZOT_HttpServer::MAX_TARGET_LENGTH) return 414;

    m_target = target;
    m_contentType = HeaderValue(connection, "Content-Type");
    m_ifNoneMatch = HeaderValue(connection, "If-None-Match");
    m_ifModifiedSince = HeaderValue(connection, "If-Modified-Since");
    // HEAD is handled as GET with a flag beside it, so that tests for a GET elsewhere in this
    // class cover both.
    m_request.SetMethod(get || head ? ZOT_HTTP_METHOD_GET : ZOT_HTTP_METHOD_POST);
    m_request.SetHead(head ? 1 : 0);
    m_request.SetUrl(target.c_str());
    m_request.SetUserAgent(HeaderValue(connection, "User-Agent").c_str());
    m_request.SetHost(HeaderValue(connection, "Host").c_str());
    m_request.SetReferer(HeaderValue(connection, "Referer").c_str());
    m_request.SetContentType(m_contentType.c_str());
    m_request.SetPeerAddress(peer);
    m_request.SetLocalPeerUid(localUid);
    for (std::string_view cookie : scan.cookies)
        m_request.ParseCookieHeader(cookie);
    if (m_server->IsStopping()) return 503;

    // The server decides from the request, so this call has to follow the setters above. The
    // smaller of its limit and the general maximum holds.
    const uint64_t allowed = m_server->GetBodyLimit(&m_request);
    m_bodyLimit = allowed < ZOT_HttpServer::MAX_BODY_SIZE ? allowed : ZOT_HttpServer::MAX_BODY_SIZE;
    // IsAmbiguous has already refused differing lengths, so the first one speaks for all.
    const std::string length = HeaderValue(connection, "Content-Length");
    if (!length.empty()) {
        // strtoull reports an overflow only through errno and never clears it, so an old value
        // would look like a failure. "12x" stops at the x and gives 400.
        errno = 0;
        char* end = nullptr;
        const unsigned long long declared = strtoull(length.c_str(), &end, 10);
        if (errno || end == length.c_str() || *end) return 400;
        if (declared > m_bodyLimit) return 413;
        // Reserved only after the limit check, so the declared number cannot ask for more memory
        // than the limit. A chunked body declares no length and is bounded by AddBody alone.
        m_body.reserve(static_cast<size_t>(declared));
    }
    return 0;
}

bool ZOT_HttpAgent::AddBody(const char* data, size_t size) {
    // Written as a subtraction so that the sum cannot overflow; the body never exceeds the limit,
    // so the difference does not wrap. With a limit of 10 and 8 bytes held, 2 more fit, while 3
    // are refused and nothing is appended.
    if (size > m_bodyLimit - m_body.size()) return false;
    m_body.append(data, size);
    return true;
}

void ZOT_HttpAgent::Run() {
    // ReadHead tested this too, but the server can begin to stop between the head and the worker's
    // turn.
    if (m_server->IsStopping()) return SetStatusAnswer(503, true);
    if (m_request.GetMethod() == ZOT_HTTP_METHOD_POST) {
        if (StartsWithNoCase(m_contentType, "multipart/form-data")) {
            const std::string boundary = ParameterOf(m_contentType, "boundary");
            std::vector<std::unique_ptr<ZOT_HttpPart>> parts;
            if (!ParseMultipart(m_body, boundary, parts)) return SetStatusAnswer(400);
            m_request.SetPartBoundary(boundary.c_str());
            for (auto& part : parts) {
                // A part without a file name is a plain form field and is entered in the post data
                // as well as in the part list. This has to come before release below, after which
                // the pointer is null.
                if (!part->GetFileName()[0])
                    m_request.GetPostData()->AddField(part->GetContentName(), part->GetData(),
                                                      part->GetSize(), 0);
                // The request takes ownership only when AddPart succeeds; a part it declines stays
                // with the vector and is freed with it.
                if (m_request.AddPart(part.get())) part.release();
            }
        } else if (StartsWithNoCase(m_contentType, "application/x-www-form-urlencoded")) {
            if (!m_request.ParseUrlEncoded(m_body)) return SetStatusAnswer(400);
        } else if (!m_body.empty()) {
            m_request.SetBody(std::move(m_body));
        }
    }
    // By now the body has been parsed or moved away, so its memory is given back before the
    // handler runs. Clearing also gives a moved-from string a definite state.
    m_body.clear();
    m_body.shrink_to_fit();
    Answer(false);
}

bool ZOT_HttpAgent::RunQuick() {
    // HEAD passes as well, since ReadHead stores it as GET. A request with a body is left to Run.
    if (m_request.GetMethod() != ZOT_HTTP_METHOD_GET || !m_body.empty()) return false;
    return Answer(true);
}

bool ZOT_HttpAgent::Answer(bool quick) {
    // The response and the web data live on this stack frame and the page points to the latter, so
    // the handler must not keep either beyond its call.
    ZOT_HttpResponse response;
    tagZOT_HTTP_WEB_DATA webData;
    webData.request = &m_request;
    webData.response = &response;
    response.GetPage()->SetWebData(&webData);
    int result = 0;
    // Nothing thrown may leave this function: on the quick path the caller is the library's
    // network thread, and an exception must not unwind through C code. A throwing quick handler
    // counts as answered with 500, so the request is not run a second time on a worker.
    try {
        result = quick ? m_server->HandleQuickRequest(&m_request, &response)
                       : m_server->HandleRequest(&m_request, &response);
    } catch (const std::exception& e) {
        ZOT_REPORT(5, "ZOT_HttpAgent::Run: the handler of %s failed: %s", ZOT_EscapeJson(m_target).c_str(),
                   e.what());
        SetStatusAnswer(500);
        return true;
    } catch (...) {
        ZOT_REPORT(5, "ZOT_HttpAgent::Run: the handler of %s failed.", ZOT_EscapeJson(m_target).c_str());
        SetStatusAnswer(500);
        return true;
    }
    // Zero means that the handler did not take the request. On the quick path that only sends it
    // on to a worker; on a worker it becomes the final 404.
    if (!result) {
        if (quick) return false;
        SetStatusAnswer(404);
        return true;
    }
    BuildAnswer(response);
    return true;
}

bool ZOT_HttpAgent::AnswerFromMemory(bool bodyFollows) {
    if (bodyFollows || m_request.GetMethod() != ZOT_HTTP_METHOD_GET || !m_routes) return false;
    std::string path, type;
    if (!m_routes->Find(m_target, &path, &type)) return false;
    auto file = ZOT_HttpFileCache::Instance().Load(path, ZOT_HttpServer::MAX_BODY_SIZE);
    // The remembered file can no longer be loaded, so the route is dropped and this request, like
    // later ones, goes to the application again.
    if (!file) {
        m_routes->Forget(m_target);
        return false;
    }
    SetStaticAnswer(file, type.c_str(), 200);
    return m_answer != nullptr;
}

void ZOT_HttpAgent::SetStaticAnswer(const std::shared_ptr<const ZOT_HttpStaticFile>& file, const char* type,
                                    uint32_t status) {
    MHD_Response* answer = nullptr;
    // The client's copy is still valid, so only headers go out: 304 has no body and therefore no
    // type, but it repeats the lifetime, ETag and Last-Modified below.
    if (status == 200 && ZOT_HttpFileCache::IsCurrent(*file, m_ifNoneMatch, m_ifModifiedSince)) {
        status = 304;
        type = nullptr;
        answer = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
    } else {
        // The response gets its own reference to the file, so the bytes are sent without a copy
        // and survive even if the cache lets the file go during sending.
        auto* kept = new std::shared_ptr<const ZOT_HttpStaticFile>(file);
        answer = MHD_create_response_from_buffer_with_free_callback_cls(
            file->body.size(), const_cast<char*>(file->body.data()), &FreeStaticFile, kept);
        if (!answer) delete kept;
    }
    if (!answer) return SetStatusAnswer(500, true);
    static const std::string kLifetime = "max-age=" + std::to_string(ZOT_HttpServer::STATIC_MAX_AGE_SECONDS);
    AddSecurityHeaders(answer, m_tls);
    if (type) MHD_add_response_header(answer, "Content-Type", type);
    MHD_add_response_header(answer, "Cache-Control", kLifetime.c_str());
    MHD_add_response_header(answer, "ETag", file->etag.c_str());
    MHD_add_response_header(answer, "Last-Modified", file->lastModified.c_str());
    if (m_server->IsStopping()) MHD_add_response_header(answer, "Connection", "close");
    // The previous answer is released only when the new one is complete.
    if (m_answer) MHD_destroy_response(m_answer);
    m_answer = answer;
    m_status = status;
}

void ZOT_HttpAgent::BuildAnswer(ZOT_HttpResponse& response) {
    ZOT_HttpPage* page = response.GetPage();
    ZOT_HttpData* data = response.GetData();
    // A status of 0 means that the application set none.
    uint32_t status = response.GetStatus() ? response.GetStatus() : 200;
    const char* type = nullptr;
    const char* const cacheControl = "no-store";
    MHD_Response* answer = nullptr;

    // The order of these branches is the precedence: a redirect wins over data or a file the
    // handler also set, and the page is what remains when no other kind applies.
    if (!page->GetRedirect().empty()) {
        status = 302;
        answer = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (answer) MHD_add_response_header(answer, "Location", page->GetRedirect().c_str());
    } else if (response.GetBodyKind() == ZOT_HTTP_BODY_DATA) {
        type = data->GetContentType();
        // The type comes from the first source that has one: the explicit type, XML for an XML
        // reply, the name of the loaded file, then plain bytes. Loading "a.PNG" with no type set
        // gives image/png.
        if (!type[0]) type = response.GetXmlReply() ? "text/xml; charset=utf-8" : nullptr;
        if (!type) type = ZOT_HttpData::GetContentTypeByName(data->GetLoadedPath());
        if (!type) type = "application/octet-stream";
        const auto& file = data->GetStaticFile();
        // Only a bare 200 file may be remembered, because AnswerFromMemory repeats the file and
        // its type and nothing else; headers, cookies or a disposition of the application would be
        // lost on the next request.
        if (file && status == 200 && response.GetHeaders().empty() && response.GetCookies().empty() &&
            !data->GetContentDisposition()[0]) {
            // An answer of the file alone: later requests for the target are answered from memory.
            if (m_routes) m_routes->Remember(m_target, data->GetLoadedPath(), type);
            return SetStaticAnswer(file, type, status);
        }
        // A static file with answers of the application's own goes out as plain data.
        answer = AnswerFromString(file ? file->body : data->TakeBody());
    } else if (response.GetBodyKind() == ZOT_HTTP_BODY_FILE) {
        const char* path = response.GetFilePath();
        // O_NOFOLLOW makes open fail when the last path component is a symbolic link, and
        // O_CLOEXEC keeps the descriptor out of programs the process starts.
        const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st;
        // The descriptor is examined, not the path, so type and size belong to the very file that
        // is sent. A directory can be opened for reading and is turned away here.
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) close(fd);
            ZOT_REPORT(4, "ZOT_HttpAgent::BuildAnswer: cannot open %s for %s", ZOT_EscapeJson(path).c_str(),
                       ZOT_EscapeJson(m_target).c_str());
            return SetStatusAnswer(404);
        }
        type = data->GetContentType();
        if (!type[0]) type = ZOT_HttpData::GetContentTypeByName(path);
        if (!type) type = "application/octet-stream";
        // The file goes out from the descriptor, so that its size costs no memory; the library closes it.
        answer = MHD_create_response_from_fd64(static_cast<uint64_t>(st.st_size), fd);
        // The response takes over the descriptor only when it was created; otherwise it must be
        // closed here.
        if (!answer) close(fd);
    } else {
        page->ClosePage();
        type = "text/html; charset=utf-8";
        answer = AnswerFromString(page->TakeText());
    }
    if (!answer) {
        ZOT_REPORT(5, "ZOT_HttpAgent::BuildAnswer: out of memory for %s", ZOT_EscapeJson(m_target).c_str());
        return SetStatusAnswer(500, true);
    }

    for (const auto& [name, value] : response.GetHeaders())
        MHD_add_response_header(answer, name.c_str(), value.c_str());
    // Each cookie needs a header line of its own, as Set-Cookie values cannot be joined with
    // commas.
    for (const auto& [name, value] : response.GetCookies())
        MHD_add_response_header(answer, "Set-Cookie",
                                ZOT_HttpResponse::FormatCookie(name, value, m_tls).c_str());
    // A redirect has no body to be saved, so a disposition left in the data is not sent with it.
    if (data->GetContentDisposition()[0] && status != 302)
        MHD_add_response_header(answer, "Content-Disposition", data->GetContentDisposition());
    AddSecurityHeaders(answer, m_tls);
    if (type) MHD_add_response_header(answer, "Content-Type", type);
    MHD_add_response_header(answer, "Cache-Control", cacheControl);
    if (m_server->IsStopping()) MHD_add_response_header(answer, "Connection", "close");
    if (m_answer) MHD_destroy_response(m_answer);
    m_answer = answer;
    m_status = status;
}
