// Mail through a small SMTP listener that the test runs on 127.0.0.1: what arrives (envelope,
// headers, body, attachment bytes) and what is refused before any connection is made.
#include "libkor/mail/ZOT_SmtpClient.h"
#include "common/ClosedPort.h"
#include "common/SmtpListener.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/containers/ZOT_StringList.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// These tests drive the SMTP client against a listener and compare what it recorded with what was
// sent. Connect opens a session of its own to check the server and login, and a later send opens
// another, so tests that count connections take the count after Connect. Refusals are checked
// three ways: the call returns 0, the log holds an error, and the listener sees nothing new. The
// certificate test has no listener; it runs openssl as a child process and exchanges SMTP text
// with it over pipes. The helpers up front run such children and take received messages apart.
extern char** environ;

namespace {

using smtp_test::DecodeBase64;
using smtp_test::DecodeHeaderWords;
using smtp_test::Mail;
using smtp_test::ParseMail;
using smtp_test::Session;
using smtp_test::SmtpListener;

// A quoted-printable body decoded; a raw '=' the encoder left fails the test.
std::string DecodeBody(const std::string& body) {
    bool valid = true;
    std::string text = smtp_test::DecodeQuotedPrintable(body, &valid);
    EXPECT_TRUE(valid) << body;
    return text;
}

// A child process with pipes to its standard input and output; killed and reaped at the end.
class Child {
public:
    // Starts args[0], looked up in PATH, with its standard input and output on two pipes. A failed
    // pipe or spawn throws nothing: m_pid stays or becomes -1, which Running and Wait report.
    explicit Child(const std::vector<std::string>& args) {
        int in[2], out[2];
        // Close-on-exec keeps the raw pipe ends out of the child, and out of any other child
        // started meanwhile. The copies made by dup2 below lose that flag, so descriptors 0 and 1
        // survive the exec.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Standard error is discarded, so the text that WaitUntil collects holds standard output
        // alone.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (const std::string& a : args) {
            // The spawn call wants char* but does not change the strings. The pointers borrow from
            // args, which outlives the call.
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        // The argument array must end with a null pointer; without it the spawn would read past
        // the end.
        argv.push_back(nullptr);
        // posix_spawnp returns an error number rather than -1, hence the comparison with 0. The
        // pid is unspecified after a failure, so it is put back to -1 to keep the destructor from
        // signalling some other process.
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop the child's ends. If it kept out[1] open, reading m_out would not
        // report end of file after the child exits, and RunQuietly would wait out its whole time
        // limit.
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Child() {
        // Only a child that has not been reaped is signalled: Wait sets m_pid to -1, since a
        // reaped pid may already belong to another process. waitpid then blocks until the child is
        // gone, so no zombie is left behind.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_in >= 0) {
            close(m_in);
        }
        if (m_out >= 0) {
            close(m_out);
        }
    }
    // Tells whether the spawn worked, not whether the process is still alive: it stays true after
    // the child exits, until Wait reaps it.
    bool Running() const { return m_pid > 0; }
    void Write(const std::string& text) {
        // A short write counts as a failure too; there is no retry loop, so this suits short texts
        // that fit in the pipe's buffer.
        if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
            ADD_FAILURE() << "cannot write to the child";
        }
    }
    // Reads output until done(output) holds; false after the time-out or when the output closes.
    bool WaitUntil(const std::function<bool(const std::string&)>& done, std::string* output, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The condition is tested before any reading, so text left in *output by an earlier call
        // counts. The certificate test relies on this when it passes the same string to WaitUntil
        // and then WaitFor.
        while (!done(*output)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Waiting in slices of 50 ms lets the loop look at the deadline again even if the
            // child prints nothing, so the time-out is overrun by about one slice at most. An
            // interrupted poll is simply retried.
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) {
                continue;
            }
            char chunk[1024];
            ssize_t n = read(m_out, chunk, sizeof(chunk));
            // When the child closes its output, poll reports the hang-up and read returns 0. That
            // ends the wait as false, even though the text gathered so far stays in *output.
            if (n <= 0) {
                return false;
            }
            output->append(chunk, static_cast<size_t>(n));
        }
        return true;
    }
    // Searches everything gathered so far and not just the newest chunk, so a text split over two
    // reads is still found.
    bool WaitFor(const std::string& text, std::string* output, int timeoutMs) {
        return WaitUntil([&](const std::string& o) { return o.find(text) != std::string::npos; }, output,
                         timeoutMs);
    }
    // Exit status once the child ended by itself; -1 when it could not be started.
    int Wait() {
        // Also -1 when a signal ended the child, since there is no exit status then. It blocks
        // until the child exits, so output the child still has to write should be drained first,
        // as RunQuietly does.
        if (m_pid <= 0) {
            return -1;
        }
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Marks the child as reaped so that the destructor neither signals nor waits for it again.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
};

// Runs a command to its end and returns its exit status, dropping its output. The condition is
// never true, so WaitUntil keeps reading until end of file; this also keeps the child from
// blocking on a full pipe.
int RunQuietly(const std::vector<std::string>& args) {
    Child child(args);
    std::string out;
    child.WaitUntil([](const std::string&) { return false; }, &out,
                    static_cast<int>(test_wait::kPatienceMs)); // until the output closes
    return child.Wait();
}

// The parts of a multipart body, each parsed as a small mail (headers and body).
std::vector<Mail> SplitParts(const Mail& mail) {
    // at() throws if the mail has no content type, which fails the test instead of going on with
    // an empty boundary.
    std::string type = mail.headers.at("content-type");
    size_t b = type.find("boundary=\"");
    // The 10 is the length of boundary=" including its quote, so the value runs from b + 10 to the
    // next quote. In the body each delimiter is that value with two hyphens in front.
    std::string boundary = "--" + type.substr(b + 10, type.find('"', b + 10) - b - 10);
    std::vector<Mail> parts;
    size_t pos = mail.body.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        // Two hyphens right after the delimiter mark the closing one, so no part follows it.
        if (mail.body.compare(pos, 2, "--") == 0) {
            break;
        }
        size_t next = mail.body.find(boundary, pos);
        // Drops the CR LF after the delimiter and the one before the next, which belong to the
        // delimiters. With pos 50 and next 100 it takes 46 characters, 52 to 97, leaving out 50,
        // 51, 98 and 99.
        parts.push_back(ParseMail(mail.body.substr(pos + 2, next - pos - 4)));
        pos = next;
    }
    return parts;
}

} // namespace

// Follows one HTML message from Connect to the decoded body, checking the login, envelope, line
// lengths, headers, progress and log on the way.
TEST(ZOT_SmtpClient, HtmlMessageArrivesWithHeadersAndBody) {
    SmtpListener server;
    ZOT_CaptureLogSink capture;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(
        smtp.Connect("127.0.0.1", server.Port(), "mailer", "s3cret-Pass", 1, 0, ZOT_SMTP_TLS_IF_AVAILABLE))
        << smtp.GetLastErrorText();
    EXPECT_TRUE(smtp.IsConnected());

    // Picked to strain the encoding: non-ASCII letters, a raw equals sign, a line far over the
    // length limit, a lone dot (which would end the SMTP data if sent bare), a line that starts
    // with dots, and a blank before a line break.
    std::string html = "<html><body><h1>Trovix Summary – Grüße</h1>\n"
                       "<p>a=b and a long line " +
                       std::string(200, 'x') +
                       "</p>\n"
                       ".\n"
                       "..dots\n"
                       "trailing blank \n"
                       "</body></html>";
    ZOT_ProgressObjEx progress;
    ASSERT_TRUE(smtp.SendMessageA("reports@example.com", "alice@example.com; bob@example.org",
                                  "File Search Report – Köln ✓", html.c_str(), 0, &progress))
        << smtp.GetLastErrorText();
    EXPECT_EQ(progress.GetProgress(), 100u);
    EXPECT_EQ(smtp.GetSentMessages(), 1u);

    std::vector<Session> sessions = server.Sessions();
    ASSERT_EQ(sessions.size(), 2u) << "one session for Connect, one for the message";
    // The PLAIN login is an empty identity, NUL, user, NUL, password: 1 + 6 + 1 + 11 = 19 bytes.
    // The length is given explicitly because the literal begins with a NUL and would otherwise
    // make an empty string.
    EXPECT_EQ(sessions[0].authPlain, std::string("\0mailer\0s3cret-Pass", 19)) << "Connect logs in";
    EXPECT_FALSE(sessions[0].gotData);
    const Session& s = sessions[1];
    ASSERT_TRUE(s.gotData);
    EXPECT_EQ(s.authPlain, std::string("\0mailer\0s3cret-Pass", 19));
    // Compares just the 21 characters of the bracketed address, because a MAIL FROM command may
    // carry parameters such as SIZE after it.
    EXPECT_EQ(s.mailFrom.substr(0, 21), "<reports@example.com>");
    ASSERT_EQ(s.rcpt.size(), 2u);
    EXPECT_EQ(s.rcpt[0], "<alice@example.com>");
    EXPECT_EQ(s.rcpt[1], "<bob@example.org>");

    // i is the start of a line, and each step moves it past the next CR LF. The assertion in the
    // body must come before that step: with no CR LF left, npos + 2 would wrap round to 1 and the
    // loop would start over.
    for (size_t i = 0; i < s.data.size(); i = s.data.find("\r\n", i) + 2) {
        size_t eol = s.data.find("\r\n", i);
        ASSERT_NE(eol, std::string::npos) << "every line ends with CR LF";
        EXPECT_LE(eol - i, 78u) << "line too long: " << s.data.substr(i, eol - i);
    }
    Mail mail = ParseMail(s.data);
    EXPECT_EQ(mail.headers["from"], "reports@example.com");
    // The semicolon given by the caller becomes a comma in the header, while the envelope above
    // carries one RCPT per address.
    EXPECT_EQ(mail.headers["to"], "alice@example.com, bob@example.org");
    EXPECT_EQ(DecodeHeaderWords(mail.headers["subject"]), "File Search Report – Köln ✓");
    EXPECT_EQ(mail.headers["mime-version"], "1.0");
    EXPECT_EQ(mail.headers["content-type"], "text/html; charset=UTF-8");
    EXPECT_EQ(mail.headers["content-transfer-encoding"], "quoted-printable");
    EXPECT_FALSE(mail.headers["date"].empty());
    EXPECT_NE(mail.headers["message-id"].find('@'), std::string::npos);

    std::string expected;
    // The source text has bare line feeds, but mail lines end in CR LF, so each one is widened
    // before the comparison. The extra CR LF added below is the end of the last line, which the
    // source leaves open.
    for (char c : html) {
        expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(DecodeBody(mail.body), expected + "\r\n");

    // The capture was installed before Connect, so this covers the login as well as the sending,
    // at every level it caught.
    for (const ZOT_CaptureLogSink::Entry& e : capture.GetEntries()) {
        EXPECT_EQ(e.text.find("s3cret-Pass"), std::string::npos) << e.text;
    }
}

// Format 1 gives text/plain where 0 gave text/html. A body that already has CR LF keeps it without
// doubling, and gains one at its end.
TEST(ZOT_SmtpClient, TextFormatAndPlainSubject) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    ASSERT_TRUE(
        smtp.SendMessageA("a@example.com", "b@example.com", "Plain subject", "line 1\r\nline 2", 1, nullptr));
    std::vector<Session> delivered = server.Deliveries();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].authPlain.empty()) << "no login without the login flag";
    Mail mail = ParseMail(delivered[0].data);
    EXPECT_EQ(mail.headers["subject"], "Plain subject");
    EXPECT_EQ(mail.headers["content-type"], "text/plain; charset=UTF-8");
    EXPECT_EQ(DecodeBody(mail.body), "line 1\r\nline 2\r\n");
}

// A subject's encoded words carry UTF-8: a subject (a command's name) that is not UTF-8 or holds a control
// character goes in the plain-text escape, where its raw bytes went inside a word that says UTF-8.
TEST(ZOT_SmtpClient, ASubjectThatIsNotUtf8ArrivesInItsOneSpelling) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    // In the first subject the byte E9 is followed by a plain letter, which is not valid UTF-8, so
    // it arrives as the four characters \xe9. The second is valid and arrives unchanged, its
    // backslash included. In the third the escape character becomes \x1b.
    const struct {
        const char* subject;
        const char* decoded;
    } cases[] = {
        {"Report M\xE9il", "Report M\\xe9il"},
        {"Report K\xC3\xB6ln \\ \xE2\x9C\x93", "Report K\xC3\xB6ln \\ \xE2\x9C\x93"},
        {"Report \x1B[2J", "Report \\x1b[2J"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(smtp.SendMessageA("a@example.com", "b@example.com", c.subject, "body", 1, nullptr))
            << smtp.GetLastErrorText();
    const std::vector<Session> delivered = server.Deliveries();
    ASSERT_EQ(delivered.size(), std::size(cases));
    // Relies on the listener giving its deliveries in the order of sending, so that entry k
    // belongs to case k.
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(DecodeHeaderWords(ParseMail(delivered[k].data).headers["subject"]), cases[k].decoded);
}

TEST(ZOT_SmtpClient, StringListBodyArrivesAsCrLfLines) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    std::string longLine(300, 'y');
    // Each list entry becomes one line closed by CR LF, so an empty entry shows as a blank line,
    // and an empty list still gives a body of one bare CR LF. The 300-character entry must come
    // back as one line, whatever breaks the encoding put into it.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        uint32_t format;
        const char* type;
        std::string body; // decoded, as it arrives
    } cases[] = {
        {"text lines",
         {"Search finished", "", ".", "..dots", "Grüße ✓", "last"},
         1,
         "text/plain; charset=UTF-8",
         "Search finished\r\n\r\n.\r\n..dots\r\nGrüße ✓\r\nlast\r\n"},
        {"html lines",
         {"<html><body>", "<p>a=b</p>", "</body></html>"},
         0,
         "text/html; charset=UTF-8",
         "<html><body>\r\n<p>a=b</p>\r\n</body></html>\r\n"},
        {"one long line", {longLine}, 1, "text/plain; charset=UTF-8", longLine + "\r\n"},
        {"no lines", {}, 1, "text/plain; charset=UTF-8", "\r\n"},
    };
    for (const Case& c : cases) {
        ZOT_StringList lines;
        for (const std::string& l : c.lines) {
            ASSERT_TRUE(lines.AddString(l.c_str()));
        }
        ASSERT_TRUE(smtp.SendMessageA("a@example.com", "b@example.com", c.name, &lines, c.format, nullptr))
            << c.name << ": " << smtp.GetLastErrorText();
    }
    std::vector<Session> delivered = server.Deliveries();
    ASSERT_EQ(delivered.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        Mail mail = ParseMail(delivered[i].data);
        EXPECT_EQ(mail.headers["subject"], cases[i].name);
        EXPECT_EQ(mail.headers["content-type"], cases[i].type) << cases[i].name;
        EXPECT_EQ(DecodeBody(mail.body), cases[i].body) << cases[i].name;
    }
}

TEST(ZOT_SmtpClient, StringListBodyRefusals) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    // Connect has already made a connection, so the final check compares with this count and not
    // with zero.
    int connectionsAfterConnect = server.Connections();
    ZOT_StringList lines;
    ASSERT_TRUE(lines.AddString("body"));
    // A null list is refused although the rest of its message is fine; the second case has a good
    // list but a line break in the subject that would start a header of its own.
    struct Case {
        const char* subject;
        const ZOT_StringList* lines;
    } cases[] = {{"s", nullptr}, {"s\r\nBcc: victim@example.com", &lines}};
    for (const Case& c : cases) {
        // A new capture for each round, so an error logged by the previous case cannot satisfy
        // this one.
        ZOT_CaptureLogSink capture;
        EXPECT_FALSE(smtp.SendMessageA("a@example.com", "b@example.com", c.subject, c.lines, 1, nullptr));
        EXPECT_FALSE(smtp.GetLastErrorText().empty());
        EXPECT_TRUE(capture.Contains("ZOT_SmtpClient::SendMessageA:", 5));
    }
    EXPECT_EQ(server.Connections(), connectionsAfterConnect) << "nothing may reach the server";
    EXPECT_EQ(smtp.GetSentMessages(), 0u);
}

TEST(ZOT_SmtpClient, AttachmentArrivesByteForByte) {
    SmtpListener server;
    TempDir dir;
    // Every byte value, CR LF dot CR LF sequences and a length that is not a multiple of three.
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        // Since 7 is odd, i * 7 takes every byte value once in each run of 256, and i / 256 shifts
        // the pattern by one per run: i = 0 gives 0, i = 1 gives 7, i = 256 gives 1.
        bytes += static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    // These 11 bytes bring the length to 20011, which leaves 1 when divided by three, so the
    // base64 text has to end in padding.
    bytes += "\r\n.\r\n.\r\nend";
    std::string path = dir.Path() + "/trovix_report_20240101_120000.pdf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the client reads it.
    std::ofstream(path, std::ios::binary) << bytes;

    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "u", "p", 1, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    ZOT_ProgressObjEx progress;
    ASSERT_TRUE(
        smtp.SendMessageFile("a@example.com", "b@example.com", "Report attached", path.c_str(), 6, &progress))
        << smtp.GetLastErrorText();
    EXPECT_EQ(progress.GetProgress(), 100u);

    std::vector<Session> delivered = server.Deliveries();
    ASSERT_EQ(delivered.size(), 1u);
    Mail mail = ParseMail(delivered[0].data);
    EXPECT_EQ(mail.headers["subject"], "Report attached");
    // rfind with position 0 can match only at the start, so this checks the prefix while leaving
    // the boundary's value open.
    ASSERT_EQ(mail.headers["content-type"].rfind("multipart/mixed; boundary=\"", 0), 0u);
    std::vector<Mail> parts = SplitParts(mail);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].headers["content-type"], "text/plain; charset=UTF-8");
    // The first part is a text that names the attached file; the file itself is the second part.
    EXPECT_NE(DecodeBody(parts[0].body).find("trovix_report_20240101_120000.pdf"), std::string::npos);
    EXPECT_EQ(parts[1].headers["content-type"],
              "application/pdf; name=\"trovix_report_20240101_120000.pdf\"");
    EXPECT_EQ(parts[1].headers["content-disposition"],
              "attachment; filename=\"trovix_report_20240101_120000.pdf\"");
    EXPECT_EQ(parts[1].headers["content-transfer-encoding"], "base64");
    EXPECT_EQ(DecodeBase64(parts[1].body), bytes);
}

TEST(ZOT_SmtpClient, AttachmentTypesAndNonAsciiName) {
    SmtpListener server;
    TempDir dir;
    // The format number, not the file's content, picks the type: all three files hold the same two
    // characters. A plain ASCII name goes in quotes; a name with ü takes the starred form, with
    // the UTF-8 bytes C3 BC as %C3%BC and the blank as %20; a line feed in a name becomes an
    // underscore.
    struct Case {
        uint32_t format;
        const char* name;
        const char* type;
        const char* disposition;
    } cases[] = {
        {9, "report.xlsx",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; name=\"report.xlsx\"",
         "attachment; filename=\"report.xlsx\""},
        {14, "Bericht ü.json", "application/json; name*=UTF-8''Bericht%20%C3%BC.json",
         "attachment; filename*=UTF-8''Bericht%20%C3%BC.json"},
        {6, "line\nfeed.pdf", "application/pdf; name=\"line_feed.pdf\"",
         "attachment; filename=\"line_feed.pdf\""},
    };
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    for (const Case& c : cases) {
        std::string path = dir.Path() + "/" + c.name;
        std::ofstream(path, std::ios::binary) << "{}";
        ASSERT_TRUE(
            smtp.SendMessageFile("a@example.com", "b@example.com", "s", path.c_str(), c.format, nullptr))
            << c.name;
    }
    std::vector<Session> delivered = server.Deliveries();
    ASSERT_EQ(delivered.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<Mail> parts = SplitParts(ParseMail(delivered[i].data));
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[1].headers["content-type"], cases[i].type);
        EXPECT_EQ(parts[1].headers["content-disposition"], cases[i].disposition);
        EXPECT_EQ(DecodeBase64(parts[1].body), "{}");
    }
}

TEST(ZOT_SmtpClient, UnsafeHeadersAndBadAddressesAreRefusedBeforeConnecting) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    int connectionsAfterConnect = server.Connections();
    // Three kinds of bad input: line breaks in the subject or an address, which could add headers;
    // missing values, including a recipient text made of separators alone; and malformed
    // addresses, such as one with a blank in the domain or with its own angle brackets.
    struct Case {
        const char* from;
        const char* to;
        const char* subject;
    } cases[] = {
        {"a@example.com", "b@example.com", "Report\r\nBcc: victim@example.com"},
        {"a@example.com", "b@example.com", "Report\nX-Injected: 1"},
        {"a@example.com", "b@example.com", "Report\r"},
        {"a@example.com", "b@example.com\r\nBcc: victim@example.com", "s"},
        {"a@example.com\n", "b@example.com", "s"},
        {"", "b@example.com", "s"},
        {"a@example.com", "", "s"},
        {"a@example.com", " ; , ", "s"},
        {"a@example.com", "no-at-sign", "s"},
        {"a@example.com", "b@example.com>, c@example.com", "s"},
        {"a@example.com", "b@exa mple.com", "s"},
        {"<a@example.com>", "b@example.com", "s"},
        {"a@", "b@example.com", "s"},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        EXPECT_FALSE(smtp.SendMessageA(c.from, c.to, c.subject, "body", 0, nullptr))
            << c.to << " / " << c.subject;
        EXPECT_FALSE(smtp.GetLastErrorText().empty());
        EXPECT_TRUE(capture.Contains("ZOT_SmtpClient::SendMessageA:", 5));
    }
    TempDir dir;
    std::string path = dir.Path() + "/r.pdf";
    std::ofstream(path) << "x";
    // The file exists here, so the line break in the subject is the only reason to refuse. The
    // next two calls have a good subject and fail on the path.
    EXPECT_FALSE(smtp.SendMessageFile("a@example.com", "b@example.com", "a\r\nb", path.c_str(), 6, nullptr));
    EXPECT_FALSE(smtp.SendMessageFile("a@example.com", "b@example.com", "s",
                                      (dir.Path() + "/missing.pdf").c_str(), 6, nullptr));
    EXPECT_FALSE(smtp.SendMessageFile("a@example.com", "b@example.com", "s", dir.Path().c_str(), 6, nullptr))
        << "a directory is not an attachment";
    EXPECT_EQ(server.Connections(), connectionsAfterConnect) << "nothing may reach the server";
    EXPECT_TRUE(server.Deliveries().empty());
    EXPECT_EQ(smtp.GetSentMessages(), 0u);
}

TEST(ZOT_SmtpClient, ConnectFailures) {
    // This listener turns logins down; the plain one accepts them but offers no TLS.
    SmtpListener refusing(false);
    SmtpListener plain;
    // A port that nothing listens on, and that no other program takes meanwhile.
    ClosedPort closed;
    const uint16_t closedPort = closed.Port();

    // The first five cases fail at the server: no listener, a refused login, or TLS that cannot be
    // had. The fourth differs from a working login just by its secure flag, which turns TLS if
    // available into TLS required. The last four fail on an argument: an unknown mode, an empty
    // name, or a name with URL parts in it.
    struct Case {
        const char* name;
        const char* server;
        uint16_t port;
        int login;
        int secure;
        uint32_t mode;
    } cases[] = {
        {"nothing listens", "127.0.0.1", closedPort, 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE},
        {"login refused", "127.0.0.1", refusing.Port(), 1, 0, ZOT_SMTP_TLS_IF_AVAILABLE},
        {"TLS required, not offered", "127.0.0.1", plain.Port(), 1, 0, ZOT_SMTP_TLS},
        {"secure flag demands TLS", "127.0.0.1", plain.Port(), 1, 1, ZOT_SMTP_TLS_IF_AVAILABLE},
        {"SMTPS to a plain server", "127.0.0.1", plain.Port(), 1, 0, ZOT_SMTP_SSL},
        {"unknown mode", "127.0.0.1", plain.Port(), 0, 0, 3},
        {"no server", "", plain.Port(), 0, 0, 0},
        {"URL in the name", "127.0.0.1/evil", plain.Port(), 0, 0, 0},
        {"user in the name", "x@127.0.0.1", plain.Port(), 0, 0, 0},
    };
    for (const Case& c : cases) {
        ZOT_CaptureLogSink capture;
        ZOT_SmtpClient smtp;
        smtp.SetTimeout(test_wait::kPatienceMs);
        EXPECT_FALSE(smtp.Connect(c.server, c.port, "mailer", "pw-never-sent", c.login, c.secure, c.mode))
            << c.name;
        EXPECT_FALSE(smtp.IsConnected()) << c.name;
        EXPECT_TRUE(capture.Contains("ZOT_SmtpClient::Connect:", 5)) << c.name;
        EXPECT_FALSE(capture.Contains("pw-never-sent")) << c.name;
        // A failed Connect must leave nothing to send with, so a perfectly good message is refused
        // as well.
        EXPECT_FALSE(smtp.SendMessageA("a@example.com", "b@example.com", "s", "b", 0, nullptr)) << c.name;
    }
    // Without TLS the password must never have reached the plain server.
    for (const Session& s : plain.Sessions()) {
        EXPECT_TRUE(s.authPlain.empty());
    }
    EXPECT_TRUE(plain.Deliveries().empty());
}

TEST(ZOT_SmtpClient, SmtpsVerifiesTheServerCertificate) {
    TempDir dir;
    // Two throw-away certificates: one for 127.0.0.1, one for another name.
    auto makeCert = [&](const std::string& name, const std::string& san) {
        // Writes a self-signed certificate and a key without a passphrase, as name.pem and
        // name.key. The subject alternative name is the part that the client's check of the server
        // name goes by. Returns openssl's exit status, 0 when both were made.
        return RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                           "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
                           dir.Path() + "/" + name + ".key", "-out", dir.Path() + "/" + name + ".pem",
                           "-days", "1", "-subj", "/CN=trov-test", "-addext", "subjectAltName=" + san});
    };
    ASSERT_EQ(makeCert("local", "IP:127.0.0.1"), 0) << "openssl (package openssl) is needed";
    ASSERT_EQ(makeCert("other", "DNS:other.example"), 0);
    ASSERT_TRUE(std::filesystem::exists(dir.Path() + "/local.pem"));
    ASSERT_TRUE(std::filesystem::exists(dir.Path() + "/other.pem"));

    // Trust and name are tested apart: the first case has the right address but an unknown issuer,
    // the third a trusted issuer but the wrong name. Only the second meets both conditions.
    struct Case {
        const char* name;
        const char* cert;   // the server's certificate
        const char* caFile; // what the client trusts ("" the system store)
        bool connects;
    } cases[] = {
        {"self-signed, not trusted", "local", "", false},
        {"trusted certificate for the address", "local", "local", true},
        {"trusted, but for another name", "other", "other", false},
    };
    for (const Case& c : cases) {
        // One TLS connection; what the client sends comes out on standard output, the SMTP replies go in.
        Child server({"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", "1", "-cert",
                      dir.Path() + "/" + c.cert + ".pem", "-key", dir.Path() + "/" + c.cert + ".key"});
        ASSERT_TRUE(server.Running());
        std::string output;
        // It announces its port as "ACCEPT 127.0.0.1:<port>".
        auto announced = [](const std::string& o) {
            size_t at = o.find("ACCEPT ");
            // Waits for the end of the line too, because a read may stop in the middle of the port
            // number.
            return at != std::string::npos && o.find('\n', at) != std::string::npos;
        };
        ASSERT_TRUE(server.WaitUntil(announced, &output, static_cast<int>(test_wait::kPatienceMs)))
            << "openssl s_server did not start: " << output;
        size_t line = output.find("ACCEPT ");
        // The server was asked for port 0, so the system picked one and it has to be read from the
        // announcement. stoi stops at the line end after the digits.
        int port = std::stoi(output.substr(output.find(':', line) + 1));
        // Both replies, the greeting and the answer to EHLO, are written ahead of time and wait in
        // the pipe until s_server passes them on over its connection. No login is asked for below,
        // so Connect needs no further reply.
        server.Write("220 trov-tls ESMTP\r\n250 trov-tls\r\n");

        ZOT_CaptureLogSink capture;
        ZOT_SmtpClient smtp;
        smtp.SetTimeout(test_wait::kPatienceMs);
        if (*c.caFile) {
            smtp.SetCaFile((dir.Path() + "/" + c.caFile + ".pem").c_str());
        }
        int ok =
            smtp.Connect("127.0.0.1", static_cast<uint16_t>(port), "u", "tls-secret", 0, 0, ZOT_SMTP_SSL);
        EXPECT_EQ(ok != 0, c.connects) << c.name << ": " << smtp.GetLastErrorText();
        if (c.connects) {
            // EHLO in the child's output shows that the client finished the handshake and went on
            // to speak SMTP through it.
            EXPECT_TRUE(server.WaitFor("EHLO", &output, static_cast<int>(test_wait::kPatienceMs)))
                << "the greeting was answered over TLS";
        } else {
            // The error has to name the certificate, so that a failure for some other reason, such
            // as a time-out, does not pass for a proper refusal.
            EXPECT_NE(smtp.GetLastErrorText().find("certificate"), std::string::npos)
                << smtp.GetLastErrorText();
            EXPECT_EQ(output.find("EHLO"), std::string::npos);
        }
    }
}

TEST(ZOT_SmtpClient, SilentServerTimesOut) {
    SmtpListener server;
    server.SetSilent(true);
    ZOT_SmtpClient smtp;
    smtp.SetTimeout(700);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    // Measured in seconds, while the patience below counts milliseconds: dividing by 2000 gives
    // half of it in seconds, so a minute allows 30.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The listener stays silent for the test patience (a minute): only the client's own limit ends the
    // wait well before that, and a machine forty times slower than a loaded one still returns within half.
    EXPECT_LT(seconds, test_wait::kPatience.count() / 2000.0) << "the session time limit must end the wait";
}

// A server that takes the message and never answers (nor the QUIT that ends the session): the session's
// limit bounds the whole mail, its end included.
TEST(ZOT_SmtpClient, AServerSilentAfterTheDataHoldsTheMailNoLongerThanItsLimit) {
    SmtpListener server;
    ZOT_SmtpClient smtp;
    smtp.SetTimeout(1000);
    ASSERT_TRUE(smtp.Connect("127.0.0.1", server.Port(), "", "", 0, 0, ZOT_SMTP_TLS_IF_AVAILABLE));
    // Set after Connect, which needs a server that answers; only the message's session meets the
    // silence.
    server.SetSilentAfterData(true);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(smtp.SendMessageA("a@trov.test", "b@trov.test", "stalled", "body", 1, nullptr));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The listener did receive the message although the send returned 0. A failed send therefore
    // does not prove that nothing arrived, and sending again may deliver it twice.
    EXPECT_EQ(server.Deliveries().size(), 1u);
    // The listener stays silent for the test patience (a minute): only the client's own bounds end the
    // wait well before that.
    EXPECT_LT(seconds, test_wait::kPatience.count() / 2000.0) << "the mail's end must keep to its limit";
}

TEST(ZOT_SmtpClient, RecipientParsing) {
    struct Case {
        const char* text;
        int ok;
        std::vector<std::string> addresses;
    } cases[] = {
        {"a@x.org", 1, {"a@x.org"}},
        {" a@x.org ; b@y.org,c@z.org ", 1, {"a@x.org", "b@y.org", "c@z.org"}},
        {"a@x.org;;", 1, {"a@x.org"}},
        {"ü@bücher.de", 1, {"ü@bücher.de"}},
        {"", 0, {}},
        {"a@x.org, bad", 0, {}},
        {"@x.org", 0, {}},
        {"a(b)@x.org", 0, {}},
        {"a@@b.com", 0, {}},
        {"a@b@c.com", 0, {}},
        {"a@.b.com", 0, {}},
        {"a@b..com", 0, {}},
        {"a@x.org\t, b@y.org", 1, {"a@x.org", "b@y.org"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        EXPECT_EQ(ZOT_SmtpClient::ParseRecipients(c.text, &got), c.ok) << c.text;
        // The addresses are compared after success alone; what a refused text leaves in the output
        // is not laid down here.
        if (c.ok) {
            EXPECT_EQ(got, c.addresses) << c.text;
        }
    }
    // A null text is refused before the output pointer matters, so both may be null.
    EXPECT_FALSE(ZOT_SmtpClient::ParseRecipients(nullptr, nullptr));
}
