/*
 * Sends mail over SMTP through libcurl. Connect checks and stores the server, mode and login, then
 * runs a trial session that goes no further than the login. Send builds the complete MIME message
 * in memory and delivers it over a session of its own with the same settings, so it needs a
 * successful Connect before it although no connection is kept between the two. Failures of both go
 * through Fail, which keeps the text for the caller, logs it and yields the 0 returned. Both
 * sessions poll the stop flag in WatchSession and finish through BoundSessionEnd.
 */
#include "libkor/mail/ZOT_SmtpClient.h"

#include "libkor/containers/ZOT_StringList.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_FormText.h"
#include "libkor/threads/ZOT_ProgressObj.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

constexpr uint32_t kConnectTimeoutMs = 30000;

// Clients may be constructed on several threads at once: the first runs the setup, the others wait
// until it is finished.
void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Three bytes become four characters of 6 bits each: "Man" is 0x4D616E, whose top 6 bits are 19,
// "T", and the whole is "TWFu". With lineLength 0 the output is one unbroken line, as an encoded
// word needs.
std::string Base64(const std::string& in, size_t lineLength) {
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve(in.size() / 3 * 4 + in.size() / 38 + 8);
    size_t column = 0;
    auto put = [&](char c) {
        // The break goes in before the character that would overflow, so the result does not end
        // in a line break of its own.
        if (lineLength && column == lineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    for (; i + 3 <= in.size(); i += 3) {
        uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        put(table[v >> 18]);
        put(table[(v >> 12) & 63]);
        put(table[(v >> 6) & 63]);
        put(table[v & 63]);
    }
    // One or two bytes are left: the missing ones count as zero and "=" stands for each. "M" alone
    // gives "TQ==", "Ma" gives "TWE=".
    if (i < in.size()) {
        uint32_t v = p[i] << 16;
        if (i + 1 < in.size()) {
            v |= p[i + 1] << 8;
        }
        put(table[v >> 18]);
        put(table[(v >> 12) & 63]);
        put(i + 1 < in.size() ? table[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

// Quoted-printable (RFC 2045) with CR LF line ends: keeps text readable and every line short,
// whatever the body's own line lengths or bytes.
std::string QuotedPrintable(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    size_t column = 0;
    // A line holds at most 75 characters plus the "=" of a soft break, the 76 that
    // quoted-printable allows. The piece goes in whole, so an "=XX" is not torn apart.
    auto emit = [&](const char* piece, size_t n) {
        if (column + n > 75) {
            out += "=\r\n";
            column = 0;
        }
        out.append(piece, n);
        column += n;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // CR LF and a bare LF thus both end a line once; a CR without LF is encoded as =0D.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue; // the LF that follows ends the line
        }
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // Blanks at a line's end can be stripped on the way, so they are encoded: "a " before a
        // line feed becomes "a=20".
        bool lineEnd = i + 1 == text.size() || text[i + 1] == '\n' || text[i + 1] == '\r';
        bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnd);
        // A dot opening a line is encoded so no server can mistake it for the end of the data.
        if (c == '.' && column == 0) {
            literal = false;
        }
        if (literal) {
            char one = static_cast<char>(c);
            emit(&one, 1);
        } else {
            char three[3] = {'=', hex[c >> 4], hex[c & 15]};
            emit(three, 3);
        }
    }
    return out;
}

bool IsPlainAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c < 32 || c > 126) {
            return false;
        }
    }
    return true;
}

// A subject as one or more RFC 2047 encoded words when it is not plain ASCII (UTF-8 split on
// character boundaries), folded so no header line grows long.
std::string EncodeHeaderText(const std::string& text) {
    // A plain subject stays readable unless it is too long for one header line or contains "=?",
    // which a mail reader could take for the start of an encoded word.
    if (IsPlainAscii(text) && text.size() <= 900 && text.find("=?") == std::string::npos) {
        return text;
    }
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        // 45 bytes make 60 Base64 characters, with the 12 around them 72: under the 75 an encoded
        // word may have.
        size_t end = std::min(text.size(), i + 45);
        // Steps back while the cut would fall inside a UTF-8 character: after 44 ASCII letters and
        // a two-byte character, the cut moves from 45 to 44.
        while (end < text.size() && end > i && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        // A run of continuation bytes with no character start: cut at 45 regardless, or the loop
        // would not advance.
        if (end == i) {
            end = std::min(text.size(), i + 45);
        }
        // Readers drop the blank space between two adjacent encoded words, so the fold adds
        // nothing to the subject.
        if (!out.empty()) {
            out += "\r\n ";
        }
        out += "=?UTF-8?B?" + Base64(text.substr(i, end - i), 0) + "?=";
        i = end;
    }
    return out;
}

std::string RandomHex(size_t bytes) {
    std::vector<unsigned char> raw(bytes);
    if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
        // Only uniqueness matters here, not secrecy.
        uint64_t seed = static_cast<uint64_t>(time(nullptr)) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                        reinterpret_cast<uintptr_t>(&raw);
        for (unsigned char& b : raw) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : raw) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// RFC 5322 date in UTC with English names, independent of the locale.
std::string MailDate() {
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = time(nullptr);
    struct tm t {};
    gmtime_r(&now, &t);
    char text[64];
    snprintf(text, sizeof(text), "%s, %02d %s %04d %02d:%02d:%02d +0000", days[t.tm_wday % 7], t.tm_mday,
             months[t.tm_mon % 12], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

// The name this host gives in EHLO and Message-ID: letters, digits, '-' and '.' only.
std::string LocalName() {
    // Zeroed, with its last byte held back, so that a name cut short is still terminated. An empty
    // name yields "localhost" below.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    std::string out;
    for (const char* p = host; *p; ++p) {
        char c = *p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.') {
            out += c;
        }
    }
    return out.empty() ? "localhost" : out;
}

// Formats not listed go out as generic bytes, so the attachment can still be sent.
const char* ContentTypeOf(uint32_t reportFormat) {
    switch (reportFormat) {
    case 0:
        return "text/html; charset=UTF-8";
    case 1:
        return "text/plain; charset=UTF-8";
    case 2:
        return "text/csv; charset=UTF-8";
    case 5:
        return "application/xml";
    case 6:
        return "application/pdf";
    case 9:
        return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
    case 14:
        return "application/json";
    default:
        return "application/octet-stream";
    }
}

// Header parameter for a file name: quoted when plain ASCII, RFC 2231 form otherwise.
std::string FileNameParameter(const char* key, const std::string& name) {
    // A quote or backslash would need escaping inside the quoted form, so such a name also takes
    // the percent form. The key "filename" with "é.pdf" gives filename*=UTF-8''%C3%A9.pdf.
    bool plain = true;
    for (unsigned char c : name) {
        if (c < 32 || c > 126 || c == '"' || c == '\\') {
            plain = false;
        }
    }
    if (plain) {
        return std::string(key) + "=\"" + name + "\"";
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out = std::string(key) + "*=UTF-8''";
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("-._~", c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

struct Upload {
    const std::string* data;
    size_t offset;
};

// Hands curl the next piece, at most what is left, so offset cannot pass the size and the
// subtraction does not wrap. With nothing left it returns 0, curl's end of data.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user) {
    auto* upload = static_cast<Upload*>(user);
    size_t room = size * count;
    size_t left = upload->data->size() - upload->offset;
    size_t n = std::min(room, left);
    memcpy(buffer, upload->data->data() + upload->offset, n);
    upload->offset += n;
    return n;
}

// What a session's progress callback looks at: the caller's progress and stop flag.
struct Watch {
    ZOT_ProgressObj* progress;
    const std::atomic<bool>* stop;
};

int WatchSession(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    const auto* watch = static_cast<const Watch*>(user);
    // The total is 0 while no upload size is known, and dividing by it must be avoided. 50 of 200
    // bytes give 25.
    if (watch->progress && ultotal > 0) {
        watch->progress->SetProgress(static_cast<uint32_t>(std::min<curl_off_t>(100, ulnow * 100 / ultotal)));
    }
    // Nonzero ends the transfer at once (CURLE_ABORTED_BY_CALLBACK).
    return watch->stop && watch->stop->load() ? 1 : 0;
}

void SetWatch(CURL* c, const Watch* watch) {
    // Curl leaves the progress callback uncalled while NOPROGRESS is on, its default; without this
    // line the stop flag would not be seen during a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, WatchSession);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, watch);
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

} // namespace

ZOT_SmtpClient::ZOT_SmtpClient() {
    CurlGlobalInit();
}

ZOT_SmtpClient::~ZOT_SmtpClient() {
    // Wipes the password before the string frees its memory; a plain memset here could be
    // optimised away.
    if (!m_password.empty()) {
        OPENSSL_cleanse(m_password.data(), m_password.size());
    }
}

void ZOT_SmtpClient::SetCaFile(const char* path) {
    m_caFile = path ? path : "";
}

// Keeps the text for the caller to read later, logs it as an error with the method's name, and
// returns 0 so that a failing step can return this call directly.
int ZOT_SmtpClient::Fail(const char* caller, const std::string& text) {
    m_lastErrorText = text;
    ZOT_REPORT(5, "ZOT_SmtpClient::%s: %s", caller, text.c_str());
    return 0;
}

// A line break in a value would end its header line and let the rest pass as further headers. Null
// is refused too, which Send counts on.
int ZOT_SmtpClient::IsHeaderSafe(const char* text) {
    return text && !strpbrk(text, "\r\n");
}

// The name goes into the URL that ApplySettings builds, so characters that structure a URL, such
// as "/", "@" and "?", are refused. A colon passes for IPv6 addresses, and bytes from 0x80 up for
// names beyond ASCII.
int ZOT_SmtpClient::IsValidServerName(const char* name) {
    if (!name || !*name || strlen(name) >= 260) return 0;
    for (const char* p = name; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!(c >= 0x80 || isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':')) return 0;
    }
    return 1;
}

int ZOT_SmtpClient::IsValidAddress(const char* address) {
    if (!address || !*address) {
        return 0;
    }
    const char* at = strchr(address, '@');
    // One "@" (no quoted local part is taken), and a domain of non-empty labels.
    if (!at || at == address || at[1] == 0 || strchr(at + 1, '@') || at[1] == '.' || strstr(at, "..")) {
        return 0;
    }
    // These characters have a meaning of their own in address lists, headers or the "<...>" that
    // Send puts around an address. Bytes above 127 pass.
    for (const char* p = address; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c <= 32 || c == 127 || strchr("<>()[],;:\\\"", c)) {
            return 0;
        }
    }
    return 1;
}

// Splits at commas and semicolons and trims blanks. Empty pieces are skipped, so "A; ,B" holds two
// entries, but one invalid address refuses the whole list. The output is written on success alone,
// and a null addresses turns the call into a mere check.
int ZOT_SmtpClient::ParseRecipients(const char* text, std::vector<std::string>* addresses) {
    std::vector<std::string> out;
    if (!text) {
        return 0;
    }
    std::string all = text;
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find_first_of(",;", pos);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string one = all.substr(pos, end - pos);
        size_t first = one.find_first_not_of(" \t");
        size_t last = one.find_last_not_of(" \t");
        one = first == std::string::npos ? std::string() : one.substr(first, last - first + 1);
        if (!one.empty()) {
            if (!IsValidAddress(one.c_str())) {
                return 0;
            }
            out.push_back(one);
        }
        pos = end + 1;
    }
    if (out.empty()) {
        return 0;
    }
    if (addresses) {
        *addresses = std::move(out);
    }
    return 1;
}

// Ends a session so that its QUIT (sent when the handle is cleaned up) keeps to the session's limit: after
// a failure nothing is waited for (the connection is shut, the QUIT fails at once); after a success the
// reply to it is waited for no longer than what is left of the limit (at least a second).
void ZOT_SmtpClient::BoundSessionEnd(void* handle, std::chrono::steady_clock::time_point start,
                                     bool failed) const {
    CURL* c = static_cast<CURL*>(handle);
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (failed) {
        // Shut down, not closed: the descriptor still belongs to curl, which closes it in its
        // cleanup.
        if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK && socket != CURL_SOCKET_BAD)
            shutdown(socket, SHUT_RDWR);
        return;
    }
    // With a limit of 60000 ms and 45500 ms spent, 14500 ms are left and the timeout is 14 s. Less
    // than a second left, or a negative rest, becomes 1.
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const int64_t left = static_cast<int64_t>(m_timeoutMs) - spent.count();
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                     static_cast<long>(std::max<int64_t>(1, left / 1000)));
}

void ZOT_SmtpClient::ApplySettings(void* handle, std::string* url, char* errorBuffer) const {
    CURL* c = static_cast<CURL*>(handle);
    // An IPv6 address needs brackets, or its colons would be confused with the one before the
    // port.
    std::string host = strchr(m_server, ':') ? "[" + std::string(m_server) + "]" : std::string(m_server);
    // The URL's path is the name the client gives in EHLO.
    *url = std::string(m_mode == ZOT_SMTP_SSL ? "smtps://" : "smtp://") + host + ":" +
           std::to_string(m_port) + "/" + LocalName();
    curl_easy_setopt(c, CURLOPT_URL, url->c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // TRY goes on unencrypted when the server offers no TLS; ALL makes the session fail instead.
    curl_easy_setopt(
        c, CURLOPT_USE_SSL,
        static_cast<long>(m_mode == ZOT_SMTP_TLS_IF_AVAILABLE ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    // The certificate must chain to a known authority, and with 2 it must also carry the server's
    // name.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, m_caFile.c_str());
    }
    if (m_login) {
        curl_easy_setopt(c, CURLOPT_USERNAME, m_account.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.c_str());
    }
    // Keeps curl from using signals for its timeouts, which would disturb a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(std::min(kConnectTimeoutMs, m_timeoutMs)));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(m_timeoutMs));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
}

int ZOT_SmtpClient::Connect(const char* server, uint16_t port, const char* account, const char* password,
                            int login, int secure, uint32_t connectMode) {
    // Cleared first, so after a failed Connect a send is refused, even when an earlier Connect had
    // succeeded.
    m_connected = 0;
    m_lastErrorText.clear();
    if (!server || !*server) {
        return Fail("Connect", "no SMTP server given");
    }
    // Checked ahead of the copy: a name cut short could be another host.
    if (strlen(server) >= sizeof(m_server)) {
        return Fail("Connect", "the SMTP server name is too long");
    }
    if (!IsValidServerName(server)) {
        return Fail("Connect", "the SMTP server name is not a host name");
    }
    if (connectMode > ZOT_SMTP_SSL) {
        return Fail("Connect", "invalid connect mode - " + std::to_string(connectMode));
    }
    snprintf(m_server, sizeof(m_server), "%s", server);
    m_mode = connectMode;
    // The opportunistic mode alone is raised, since ApplySettings demands encryption in every
    // other mode.
    if (secure && m_mode == ZOT_SMTP_TLS_IF_AVAILABLE) {
        m_mode = ZOT_SMTP_TLS;
    }
    // Port 0 picks the usual one: 465 where TLS starts at once, 25 otherwise.
    m_port = port ? port : (m_mode == ZOT_SMTP_SSL ? 465 : 25);
    m_login = login;
    m_account = account ? account : "";
    // The old password is wiped before the assignment, which could free its memory unwiped.
    if (!m_password.empty()) {
        OPENSSL_cleanse(m_password.data(), m_password.size());
    }
    m_password = password ? password : "";
    // An empty login would be sent (and some servers take it): a login without its password is no setup.
    if (m_login && m_password.empty()) {
        return Fail("Connect", "the SMTP login has no password (type it again in the SMTP settings)");
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return Fail("Connect", "cannot create a mail session");
    }
    std::string url;
    char error[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    ApplySettings(c, &url, error);
    // Only the protocol's connection phase: greeting, EHLO, STARTTLS and the login.
    curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
    const Watch watch{nullptr, m_stop};
    SetWatch(c, &watch);
    const auto start = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(c);
    // Must run before the handle is cleaned up on return, since the cleanup sends the QUIT.
    BoundSessionEnd(c, start, rc != CURLE_OK);
    if (rc == CURLE_ABORTED_BY_CALLBACK && IsStopped()) {
        return Fail("Connect", std::string("no mail sent through ") + m_server + ": the server is stopping");
    }
    if (rc != CURLE_OK) {
        std::string text = std::string("cannot connect to ") + m_server + ":" + std::to_string(m_port) +
                           " - " + (error[0] ? error : curl_easy_strerror(rc));
        return Fail("Connect", text);
    }
    // Says that these settings worked, not that a connection is open: the trial session closes on
    // return and Send opens its own.
    m_connected = 1;
    ZOT_REPORT(2, "ZOT_SmtpClient::Connect: connected to %s:%u", m_server, static_cast<unsigned>(m_port));
    return 1;
}

int ZOT_SmtpClient::SendMessageA(const char* from, const char* to, const char* subject, const char* message,
                                 uint32_t reportFormat, ZOT_ProgressObj* progress) {
    return Send("SendMessageA", from, to, subject, message ? message : "", reportFormat, nullptr, progress);
}

int ZOT_SmtpClient::SendMessageA(const char* from, const char* to, const char* subject,
                                 const ZOT_StringList* lines, uint32_t reportFormat,
                                 ZOT_ProgressObj* progress) {
    if (!lines) {
        m_lastErrorText.clear();
        return Fail("SendMessageA", "no message lines given");
    }
    return Send("SendMessageA", from, to, subject, lines->Join("\r\n"), reportFormat, nullptr, progress);
}

int ZOT_SmtpClient::SendMessageFile(const char* from, const char* to, const char* subject,
                                    const char* fileName, uint32_t reportFormat, ZOT_ProgressObj* progress,
                                    const char* note) {
    m_lastErrorText.clear();
    if (!fileName || !*fileName) {
        return Fail("SendMessageFile", "no attachment file given");
    }
    int fd = open(fileName, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Fail("SendMessageFile",
                    std::string("cannot open the attachment - ") + fileName + " (" + strerror(errno) + ")");
    }
    Attachment attachment;
    struct stat st {};
    // fstat asks about the file already open, so the check and the read concern the same file even
    // if the name is replaced meanwhile. Directories and devices are refused.
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxAttachmentSize) {
        close(fd);
        return Fail("SendMessageFile", std::string("the attachment is too large - ") + fileName);
    }
    if (ok) {
        attachment.bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = read(fd, buffer, sizeof(buffer));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) {
                break;
            }
            attachment.bytes.append(buffer, static_cast<size_t>(n));
            // The file can grow after fstat, so the limit is checked again as the bytes arrive.
            if (attachment.bytes.size() > kMaxAttachmentSize) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    if (!ok) {
        return Fail("SendMessageFile", std::string("cannot read the attachment - ") + fileName);
    }
    // The file name goes into a header: control characters (a name may hold a line feed) become '_'.
    const char* slash = strrchr(fileName, '/');
    for (const char* p = slash ? slash + 1 : fileName; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        attachment.name += (c < 32 || c == 127) ? '_' : static_cast<char>(c);
    }
    attachment.contentType = ContentTypeOf(reportFormat);
    std::string body = "The report is attached: " + attachment.name + "\n";
    if (note && *note) body += std::string(note) + "\n";
    // The 1 makes the covering text plain; reportFormat has set the attachment's type alone.
    return Send("SendMessageFile", from, to, subject, body, 1, &attachment, progress);
}

int ZOT_SmtpClient::Send(const char* caller, const char* from, const char* to, const char* subject,
                         const std::string& body, uint32_t reportFormat, const Attachment* attachment,
                         ZOT_ProgressObj* progress) {
    m_lastErrorText.clear();
    // Everything is checked before a connection is opened.
    if (!IsHeaderSafe(from) || !IsHeaderSafe(to) || !IsHeaderSafe(subject)) {
        return Fail(caller, "a header field contains CR or LF - message refused");
    }
    // From here on from, to and subject are known to be non-null, as IsHeaderSafe refuses null, so
    // they can be joined into the texts.
    if (!IsValidAddress(from)) {
        return Fail(caller, std::string("invalid sender address - ") + from);
    }
    std::vector<std::string> recipients;
    if (!ParseRecipients(to, &recipients)) {
        return Fail(caller, std::string("invalid recipient address - ") + to);
    }
    if (!m_connected) {
        return Fail(caller, "not connected to an SMTP server");
    }

    // One recipient per folded line, so a long list does not make one overlong header line.
    std::string toHeader;
    for (const std::string& r : recipients) {
        toHeader += (toHeader.empty() ? "" : ",\r\n ") + r;
    }
    std::string data;
    data += "Date: " + MailDate() + "\r\n";
    data += std::string("From: ") + from + "\r\n";
    data += "To: " + toHeader + "\r\n";
    // Its encoded words say UTF-8: a subject that is not UTF-8 or holds a control character goes in its one
    // spelling (the plain-text escape), never as raw bytes inside a UTF-8 word.
    data += "Subject: " + EncodeHeaderText(ZOT_FormShown(subject)) + "\r\n";
    data += "Message-ID: <" + RandomHex(16) + "@" + LocalName() + ">\r\n";
    data += "MIME-Version: 1.0\r\n";
    std::string textType = reportFormat == 0 ? "text/html; charset=UTF-8" : "text/plain; charset=UTF-8";
    if (!attachment) {
        data += "Content-Type: " + textType + "\r\n";
        data += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        data += QuotedPrintable(body);
        data += "\r\n";
    } else {
        // Neither encoded part can contain "=_": quoted-printable follows "=" with hex digits or a
        // line break, and Base64 has no "_". So the boundary cannot occur in the content.
        std::string boundary = "=_trov_" + RandomHex(16);
        data += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
        data += "This is a multi-part message in MIME format.\r\n";
        data += "--" + boundary + "\r\n";
        data += "Content-Type: " + textType + "\r\n";
        data += "Content-Transfer-Encoding: quoted-printable\r\n\r\n";
        data += QuotedPrintable(body);
        // The CR LF before the dashes belongs to the boundary, not to the part that it ends.
        data += "\r\n--" + boundary + "\r\n";
        data += "Content-Type: " + attachment->contentType + "; " +
                FileNameParameter("name", attachment->name) + "\r\n";
        data +=
            "Content-Disposition: attachment; " + FileNameParameter("filename", attachment->name) + "\r\n";
        data += "Content-Transfer-Encoding: base64\r\n\r\n";
        data += Base64(attachment->bytes, 76);
        data += "\r\n--" + boundary + "--\r\n";
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        return Fail(caller, "cannot create a mail session");
    }
    CURL* c = curl.get();
    std::string url;
    char error[CURL_ERROR_SIZE] = {};
    ApplySettings(c, &url, error);
    std::string mailFrom = std::string("<") + from + ">";
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    for (const std::string& r : recipients) {
        // On failure the append returns null and leaves the old list intact, which rcpt then
        // frees.
        curl_slist* next = curl_slist_append(rcpt.get(), ("<" + r + ">").c_str());
        if (!next) {
            return Fail(caller, "out of memory");
        }
        // After the first recipient, next is the same head that rcpt holds; a reset without the
        // release would free the list just extended.
        rcpt.release();
        rcpt.reset(next);
    }
    Upload upload{&data, 0};
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, ReadUpload);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // With the size known, curl can report a total, which WatchSession needs for its percentage.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size()));
    const Watch watch{progress, m_stop};
    SetWatch(c, &watch);
    if (progress) {
        progress->SetProgress(0);
    }
    const auto start = std::chrono::steady_clock::now();
    CURLcode rc = curl_easy_perform(c);
    BoundSessionEnd(c, start, rc != CURLE_OK);
    if (rc == CURLE_ABORTED_BY_CALLBACK && IsStopped()) {
        return Fail(caller, "the message to " + std::string(to) + " was not sent: the server is stopping");
    }
    if (rc != CURLE_OK) {
        // Stays 0 when no reply came from the server, for instance when the connection failed.
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        std::string text = "cannot send the message to " + std::string(to) + " through " + m_server + ":" +
                           std::to_string(m_port) + " - " + (error[0] ? error : curl_easy_strerror(rc));
        if (code) {
            text += " (server reply " + std::to_string(code) + ")";
        }
        return Fail(caller, text);
    }
    // The upload alone can reach 100 before the server has answered; here it has accepted the
    // message.
    if (progress) {
        progress->SetProgress(100);
    }
    ++m_sentMessages;
    ZOT_REPORT(2, "ZOT_SmtpClient::%s: message of %zu bytes sent to %s", caller, data.size(), to);
    return 1;
}
