// ZOT_SmtpClient: sends e-mail (HTML or text body, or a file attachment) through an SMTP server with
// libcurl: plain SMTP with STARTTLS when offered, STARTTLS required, or SMTPS; certificates verified.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class ZOT_ProgressObj;
class ZOT_StringList;

// Connect modes of the e-mail settings.
enum : uint32_t {
    ZOT_SMTP_TLS_IF_AVAILABLE = 0, // STARTTLS when the server offers it, else plain
    ZOT_SMTP_TLS = 1,              // STARTTLS required: nothing is sent without it
    ZOT_SMTP_SSL = 2,              // TLS from the first byte (SMTPS, usually port 465)
};

class ZOT_SmtpClient : public ZOT_Object {
public:
    ZOT_SmtpClient();
    ~ZOT_SmtpClient() override;
    ZOT_SmtpClient(const ZOT_SmtpClient&) = delete;
    ZOT_SmtpClient& operator=(const ZOT_SmtpClient&) = delete;

    // Checks the settings by opening a session (greeting, EHLO, TLS as the mode asks and, with the
    // login flag, authentication) and keeps them for the sends. A nonzero secure flag makes TLS
    // required in mode 0. Port 0 takes 465 for SMTPS and 25 otherwise. 1 when the session opened.
    int Connect(const char* server, uint16_t port, const char* account, const char* password, int login,
                int secure, uint32_t connectMode);

    // Sends one message through the connected server. The recipient text may list several addresses
    // separated by ',' or ';'. Report format 0 sends the body as HTML, any other as plain text.
    // Header fields holding CR or LF are refused before anything is sent. The progress object, when
    // given, follows the upload in percent. 1 when the server accepted the message.
    int SendMessageA(const char* from, const char* to, const char* subject, const char* message,
                     uint32_t reportFormat, ZOT_ProgressObj* progress);
    // The same with the body given as lines, joined with CR LF. A null list is refused.
    int SendMessageA(const char* from, const char* to, const char* subject, const ZOT_StringList* lines,
                     uint32_t reportFormat, ZOT_ProgressObj* progress);
    // Sends the file as an attachment (its type from the report format: 6 PDF, 9 Excel, 14 JSON, ...)
    // with a short text body naming it, and note (optional) as a line of its own after that.
    int SendMessageFile(const char* from, const char* to, const char* subject, const char* fileName,
                        uint32_t reportFormat, ZOT_ProgressObj* progress, const char* note = nullptr);

    // Time limit of one session in milliseconds (default 120000); connecting alone is limited to 30 s.
    void SetTimeout(uint32_t milliseconds) { m_timeoutMs = milliseconds; }
    [[nodiscard]] uint32_t GetTimeout() const { return m_timeoutMs; }
    // A flag whose setting ends the session under way at once (libcurl looks at it at least once a second
    // while it waits on the server): the call fails saying so. Borrowed; null: none.
    void SetStopFlag(const std::atomic<bool>* stop) { m_stop = stop; }
    // A file of extra trusted CA certificates (PEM) in place of the system store; empty: system store.
    void SetCaFile(const char* path);

    [[nodiscard]] int IsConnected() const { return m_connected; }
    [[nodiscard]] const char* GetServerName() const { return m_server; }
    [[nodiscard]] uint16_t GetServerPort() const { return m_port; }
    [[nodiscard]] uint32_t GetSentMessages() const { return m_sentMessages; }
    // What went wrong in the last failed call (no secrets in it).
    [[nodiscard]] const std::string& GetLastErrorText() const { return m_lastErrorText; }

    // Largest attachment sent (bytes); bigger files are refused.
    static constexpr uint64_t kMaxAttachmentSize = 64ull << 20;

    // 1 when the text may go into a header field: no CR, no LF.
    static int IsHeaderSafe(const char* text);
    // Splits a recipient text at ',' and ';' and checks every address; 0 when one is not usable.
    static int ParseRecipients(const char* text, std::vector<std::string>* addresses);
    // 1 for a bare address "local@domain" without blanks, controls or any of <>()[],;:\".
    static int IsValidAddress(const char* address);
    // 1 for a mail server's name as every road that sets one takes it: 1 to 259 bytes of letters, digits,
    // '-', '.', '_', ':' (an IPv6 address, bracketed in the URL here) and non-ASCII bytes (an
    // international name); no blank, control, line break, markup or URL character.
    static int IsValidServerName(const char* name);

private:
    struct Attachment {
        std::string name;
        std::string contentType;
        std::string bytes;
    };

    // Bounds what cleaning up the handle (its QUIT) may still take; see the source.
    void BoundSessionEnd(void* handle, std::chrono::steady_clock::time_point start, bool failed) const;
    int Send(const char* caller, const char* from, const char* to, const char* subject,
             const std::string& body, uint32_t reportFormat, const Attachment* attachment,
             ZOT_ProgressObj* progress);
    int Fail(const char* caller, const std::string& text);
    // 1 when the stop flag is set.
    [[nodiscard]] bool IsStopped() const { return m_stop && m_stop->load(); }
    // Server, TLS, login and time limits on a libcurl handle; url and errorBuffer must outlive it.
    void ApplySettings(void* curl, std::string* url, char* errorBuffer) const;

    int m_connected = 0;
    char m_server[260] = {};
    uint16_t m_port = 0;
    std::string m_account;
    std::string m_password;
    int m_login = 0;
    uint32_t m_mode = ZOT_SMTP_TLS_IF_AVAILABLE;
    uint32_t m_timeoutMs = 120000;
    const std::atomic<bool>* m_stop = nullptr;
    std::string m_caFile;
    uint32_t m_sentMessages = 0;
    std::string m_lastErrorText;
};
