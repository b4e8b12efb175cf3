#include "libqel/http/ZOT_HttpServer.h"

#include "common/TempDir.h"
#include "libkor/net/ZOT_NetCertificate.h"
#include "libkor/text/ZOT_Text.h"
#include "qel/HttpToyApp.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

namespace {

const char* const kCsp = "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
                         "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

std::string Pattern(size_t size) {
    std::string data(size, '\0');
    for (size_t k = 0; k < size; ++k)
        data[k] = static_cast<char>((k * 131 + k / 251) & 0xFF);
    return data;
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    ASSERT_TRUE(out.good()) << path;
}

struct HttpCase {
    const char* name;
    std::function<httplib::Result(httplib::Client&)> send;
    int status;
    int handlerRuns; // how many times the request reached HandleRequest
    std::function<void(const httplib::Response&)> check;
};

} // namespace

// What the installed library does on its own, which the layer relies on lifting: url-encoded bodies
// over 8 KiB refused, five requests per keep-alive connection.
TEST(ZOT_HttpServer, InstalledLibraryLimits) {
    httplib::Server bare;
    int runs = 0;
    bare.Post("/form", [&](const httplib::Request&, httplib::Response& res) {
        ++runs;
        res.set_content("ok", "text/plain");
    });
    int port = bare.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { bare.listen_after_bind(); });
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    auto small = client.Post("/form", "a=1", "application/x-www-form-urlencoded");
    auto big = client.Post("/form", "a=" + std::string(9 * 1024, 'x'), "application/x-www-form-urlencoded");
    bare.stop();
    listener.join();
    ASSERT_TRUE(small) << httplib::to_string(small.error());
    ASSERT_TRUE(big) << httplib::to_string(big.error());
    EXPECT_EQ(small->status, 200);
    EXPECT_EQ(small->get_header_value("Keep-Alive"), "timeout=5, max=5");
    EXPECT_EQ(big->status, 413);
    EXPECT_EQ(runs, 1);
}

class HttpServerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        app.filesDir = dir.Path();
        uint32_t error = 0;
        ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
        ASSERT_NE(app.GetPort(), 0u);
    }

    TempDir dir;
    HttpToyApp app;
};

TEST_F(HttpServerFixture, AnswersTable) {
    const std::string fileData = Pattern(5 * 1024 * 1024);
    WriteFile(dir / "data.bin", fileData);
    WriteFile(dir / "style.CSS", "p{}");
    const std::string nineKb = std::string(9 * 1024, 'x');

    httplib::MultipartFormDataItems upload = {
        {"first", "one\r\n--not-a-boundary\r\n", "a.txt", "text/plain"},
        {"token", "t0k3n", "", ""},
        {"second", Pattern(70000), "b.bin", "application/octet-stream"},
    };

    const HttpCase cases[] = {
        {"GET page", [](httplib::Client& c) { return c.Get("/page"); }, 200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.get_header_value("Content-Type"), "text/html; charset=utf-8");
             EXPECT_EQ(r.get_header_value("Cache-Control"), "no-store");
             EXPECT_NE(r.body.find("<title>Toy</title>"), std::string::npos);
             EXPECT_NE(r.body.find("<p>hello</p></div>"), std::string::npos);
             EXPECT_EQ(r.body.substr(r.body.size() - 15), "</body></html>\n");
             EXPECT_EQ(r.get_header_value("Keep-Alive"), "timeout=2, max=1000");
         }},
        {"HEAD page", [](httplib::Client& c) { return c.Head("/page"); }, 200, 1,
         [](const httplib::Response& r) { EXPECT_TRUE(r.body.empty()); }},
        {"POST three cid values",
         [](httplib::Client& c) {
             return c.Post("/echo?x=%41", "cid=3&other=a+b%2Fc&cid=1&cid=2", "application/x-www-form-urlencoded");
         },
         200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.body, "method=1\nurl=/echo?x=%41\nfield cid=3\nfield other=a b/c\nfield cid=1\n"
                               "field cid=2\npeer=127.0.0.1\n");
         }},
        {"9 KB url-encoded body",
         [&](httplib::Client& c) { return c.Post("/echo", "big=" + nineKb, "application/x-www-form-urlencoded"); },
         200, 1,
         [&](const httplib::Response& r) { EXPECT_NE(r.body.find("field big=" + nineKb + "\n"), std::string::npos); }},
        {"malformed escape",
         [](httplib::Client& c) { return c.Post("/echo", "a=1&b=%zz", "application/x-www-form-urlencoded"); }, 400, 0,
         nullptr},
        // Streamed from one small block: building and copying 20 MiB between the connect and the first
        // byte took over the server's 2 s idle limit on a loaded machine, and the write then failed.
        {"20 MiB body",
         [](httplib::Client& c) {
             return c.Post(
                 "/echo", size_t{20} << 20,
                 [](size_t, size_t length, httplib::DataSink& sink) {
                     static const std::string block(64 << 10, 'a');
                     return sink.write(block.data(), std::min(length, block.size()));
                 },
                 "text/plain");
         },
         413, 0, nullptr},
        {"17 MiB chunked body",
         [](httplib::Client& c) {
             auto sent = std::make_shared<size_t>(0);
             return c.Post(
                 "/echo",
                 [sent](size_t, httplib::DataSink& sink) {
                     static const std::string piece(1 << 20, 'a');
                     if (*sent == 17) {
                         sink.done();
                         return true;
                     }
                     ++*sent;
                     return sink.write(piece.data(), piece.size());
                 },
                 "text/plain");
         },
         413, 0, nullptr},
        {"GET with a 20 MiB body",
         [](httplib::Client& c) {
             return c.Get("/page", httplib::Headers{{"Content-Length", std::to_string(20 << 20)}});
         },
         413, 0, nullptr},
        {"multipart in order", [&](httplib::Client& c) { return c.Post("/echo", upload); }, 200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.body, "method=1\nurl=/echo\nfield token=t0k3n\npart first file=a.txt size=23\n"
                               "part token file= size=5\npart second file=b.bin size=70000\npeer=127.0.0.1\n");
         }},
        {"5 MiB file streamed", [](httplib::Client& c) { return c.Get("/file?name=data.bin"); }, 200, 1,
         [&](const httplib::Response& r) {
             EXPECT_TRUE(r.body == fileData) << "got " << r.body.size() << " bytes";
             EXPECT_EQ(r.get_header_value("Content-Type"), "application/octet-stream");
         }},
        {"content type by extension", [](httplib::Client& c) { return c.Get("/file?name=style.CSS"); }, 200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.get_header_value("Content-Type"), "text/css; charset=utf-8");
             EXPECT_EQ(r.get_header_value("X-Content-Type-Options"), "nosniff");
         }},
        {"missing file", [](httplib::Client& c) { return c.Get("/file?name=nothing"); }, 404, 1, nullptr},
        {"XML reply", [](httplib::Client& c) { return c.Get("/xml"); }, 200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.get_header_value("Content-Type"), "text/xml; charset=utf-8");
             EXPECT_EQ(r.get_header_value("Cache-Control"), "no-store");
         }},
        {"redirect", [](httplib::Client& c) { return c.Get("/redirect"); }, 302, 1,
         [](const httplib::Response& r) { EXPECT_EQ(r.get_header_value("Location"), "page?from=redirect"); }},
        {"result 0", [](httplib::Client& c) { return c.Get("/none"); }, 404, 1, nullptr},
        {"target of 260", [](httplib::Client& c) { return c.Get("/" + std::string(259, 'a')); }, 404, 1, nullptr},
        {"target of 261", [](httplib::Client& c) { return c.Get("/" + std::string(260, 'a')); }, 414, 0, nullptr},
        {"PUT", [](httplib::Client& c) { return c.Put("/echo", "x=1", "application/x-www-form-urlencoded"); }, 405, 0,
         [](const httplib::Response& r) { EXPECT_EQ(r.get_header_value("Allow"), "GET, HEAD, POST"); }},
        {"DELETE", [](httplib::Client& c) { return c.Delete("/echo"); }, 405, 0, nullptr},
        {"handler throws", [](httplib::Client& c) { return c.Get("/throw"); }, 500, 1, nullptr},
        {"after the throw", [](httplib::Client& c) { return c.Get("/page"); }, 200, 1, nullptr},
        {"cookie attributes", [](httplib::Client& c) { return c.Get("/cookie"); }, 200, 1,
         [](const httplib::Response& r) {
             EXPECT_EQ(r.get_header_value("Set-Cookie"), "sid=abc123; HttpOnly; SameSite=Strict; Path=/");
         }},
        {"cookies read",
         [](httplib::Client& c) { return c.Get("/echo", httplib::Headers{{"Cookie", "a=1; sid=\"q\"; =x; b"}}); }, 200, 1,
         [](const httplib::Response& r) { EXPECT_NE(r.body.find("cookie a=1\ncookie sid=q\npeer"), std::string::npos); }},
    };

    httplib::Client client("127.0.0.1", static_cast<int>(app.GetPort()));
    // Generous time-outs: the large bodies move slowly on a loaded machine.
    client.set_read_timeout(60, 0);
    client.set_write_timeout(60, 0);
    client.set_keep_alive(true);
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = app.handled.load();
        auto result = c.send(client);
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(app.handled.load() - before, c.handlerRuns);
        // Every answer, the layer's refusals included, carries the security headers.
        EXPECT_EQ(result->get_header_value("Content-Security-Policy"), kCsp);
        EXPECT_EQ(result->get_header_value("X-Frame-Options"), "DENY");
        EXPECT_EQ(result->get_header_value("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(result->get_header_value("Referrer-Policy"), "no-referrer");
        if (c.check) c.check(*result);
    }
}

TEST(ZOT_HttpServer, SecureCookieOverTls) {
    TempDir dir;
    ZOT_NetCertificate certificate;
    uint32_t error = 0;
    ASSERT_EQ(certificate.Init(dir.Path().c_str(), &error), 1) << error;
    HttpToyApp app;
    app.SetTlsFiles((dir / ZOT_NetCertificate::CERT_FILE).c_str(), (dir / ZOT_NetCertificate::KEY_FILE).c_str());
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    httplib::SSLClient client("127.0.0.1", static_cast<int>(app.GetPort()));
    client.enable_server_certificate_verification(false);
    auto result = client.Get("/cookie");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Set-Cookie"), "sid=abc123; HttpOnly; SameSite=Strict; Path=/; Secure");
    EXPECT_EQ(result->get_header_value("Content-Security-Policy"), kCsp);
    // Plain HTTP on the TLS port gets no answer.
    httplib::Client plain("127.0.0.1", static_cast<int>(app.GetPort()));
    plain.set_read_timeout(5, 0);
    auto refused = plain.Get("/cookie");
    EXPECT_FALSE(refused && refused->status == 200);
}

TEST(ZOT_HttpServer, StartFailures) {
    TempDir dir;
    HttpToyApp first;
    uint32_t error = 0;
    ASSERT_EQ(first.StartProcess(0, &error), 1);
    EXPECT_EQ(first.StartProcess(0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EBUSY));
    // The refused second start leaves the running server serving.
    httplib::Client still("127.0.0.1", static_cast<int>(first.GetPort()));
    auto answer = still.Get("/page");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    HttpToyApp second;
    EXPECT_EQ(second.StartProcess(first.GetPort(), &error), 0);
    EXPECT_NE(error, 0u);

    HttpToyApp tls;
    WriteFile(dir / "cert.pem", "not a certificate");
    tls.SetTlsFiles((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
    EXPECT_EQ(tls.StartProcess(0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));
}

// A stopped server can start again on a new port.
TEST(ZOT_HttpServer, RestartsAfterStopAll) {
    HttpToyApp app;
    uint32_t error = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
        httplib::Client client("127.0.0.1", static_cast<int>(app.GetPort()));
        auto result = client.Get("/page");
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(app.StopAll(), 1);
    }
}

// Form tokens: the same for one session and server, different for another session or another server
// (another start key), and a token one character off is refused.
TEST(ZOT_HttpServer, PostTokens) {
    HttpToyApp server, other;
    tagZOT_HTTP_WEB_DATA session, session2, none;
    ZOT_StrnCpy(session.sessionId, "0123456789abcdef0123456789abcdef", sizeof(session.sessionId));
    ZOT_StrnCpy(session2.sessionId, "0123456789abcdef0123456789abcdee", sizeof(session2.sessionId));
    char token[260], again[260], token2[260], otherKey[260];
    ASSERT_EQ(server.BuildPostToken(&session, token, sizeof(token), nullptr), 1);
    ASSERT_EQ(server.BuildPostToken(&session, again, sizeof(again), nullptr), 1);
    ASSERT_EQ(server.BuildPostToken(&session2, token2, sizeof(token2), nullptr), 1);
    ASSERT_EQ(other.BuildPostToken(&session, otherKey, sizeof(otherKey), nullptr), 1);
    EXPECT_EQ(strlen(token), 64u);
    EXPECT_STREQ(token, again);
    EXPECT_STRNE(token, token2);
    EXPECT_STRNE(token, otherKey);
    EXPECT_EQ(server.BuildPostToken(&none, again, sizeof(again), nullptr), 0);
    EXPECT_STREQ(again, "");
    EXPECT_EQ(server.BuildPostToken(&session, again, 64, nullptr), 0);

    const struct {
        std::string token;
        int accepted;
    } checks[] = {
        {token, 1},
        {std::string(token).substr(0, 63), 0},
        {std::string(token) + "0", 0},
        {std::string(token2), 0},
        {std::string(otherKey), 0},
        {"", 0},
    };
    for (const auto& c : checks)
        EXPECT_EQ(server.CheckPostToken(&session, c.token.c_str()), c.accepted) << c.token;
    // Every single-character change.
    for (size_t k = 0; k < 64; ++k) {
        std::string changed = token;
        changed[k] = changed[k] == '0' ? '1' : '0';
        EXPECT_EQ(server.CheckPostToken(&session, changed.c_str()), 0) << k;
    }
    EXPECT_EQ(server.CheckPostToken(&none, ""), 0);
}
