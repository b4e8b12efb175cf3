#include "libqel/http/ZOT_HttpServer.h"

#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/net/ZOT_LocalPeer.h"
#include "libkor/net/ZOT_NetCertificate.h"
#include "libkor/text/ZOT_Text.h"
#include "qel/HttpTestClient.h"
#include "qel/HttpToyApp.h"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using http_test::Connection;
using http_test::Fetch;
using http_test::Reply;
using http_test::Request;

namespace {

const char* const kCsp =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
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

std::string Post(const std::string& target, const std::string& body,
                 const char* type = "application/x-www-form-urlencoded",
                 std::vector<std::string> headers = {}) {
    headers.push_back(std::string("Content-Type: ") + type);
    return Request("POST", target, headers, &body);
}

// A multipart/form-data body of (name, file name, type, data) parts.
std::string
Multipart(const std::string& boundary,
          const std::vector<std::tuple<std::string, std::string, std::string, std::string>>& parts) {
    std::string body;
    for (const auto& [name, file, type, data] : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
        if (!file.empty()) body += "; filename=\"" + file + "\"";
        body += "\r\n";
        if (!type.empty()) body += "Content-Type: " + type + "\r\n";
        body += "\r\n" + data + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

// A head with `lines` header lines after Host, each `width` bytes long.
std::string HeadWithLines(size_t lines, size_t width) {
    std::vector<std::string> headers;
    for (size_t k = 0; k < lines; ++k) {
        std::string line = "X-L" + std::to_string(k) + ": ";
        line += std::string(width > line.size() ? width - line.size() : 1, 'v');
        headers.push_back(line);
    }
    return Request("GET", "/page", headers);
}

struct HttpCase {
    const char* name;
    std::function<std::string()> request;
    int status;      // 0: the connection ends without an answer
    int handlerRuns; // how many times the request reached HandleRequest
    std::function<void(const Reply&)> check;
    bool head = false;
    bool fromLibrary = false; // refused by the network library before the layer saw the head
};

} // namespace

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
    const std::string boundary = "b0undary-x";
    const std::string upload =
        Multipart(boundary, {{"first", "a.txt", "text/plain", "one\r\n--not-a-boundary\r\n"},
                             {"token", "", "", "t0k3n"},
                             {"second", "b.bin", "application/octet-stream", Pattern(70000)}});
    const std::string multipartType = "multipart/form-data; boundary=" + boundary;
    auto chunked = [](const std::string& target, size_t size) {
        std::string text = "POST " + target +
                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/plain\r\nTransfer-Encoding: "
                           "chunked\r\n\r\n";
        for (size_t sent = 0; sent < size; sent += 1024)
            text += "400\r\n" + std::string(1024, 'a') + "\r\n";
        return text + "0\r\n\r\n";
    };

    const HttpCase cases[] = {
        {"GET page", [] { return Request("GET", "/page"); }, 200, 1,
         [](const Reply& r) {
             EXPECT_EQ(r.Header("Content-Type"), "text/html; charset=utf-8");
             EXPECT_EQ(r.Header("Cache-Control"), "no-store");
             EXPECT_NE(r.body.find("<title>Toy</title>"), std::string::npos);
             EXPECT_NE(r.body.find("<p>hello</p></div>"), std::string::npos);
             EXPECT_EQ(r.body.substr(r.body.size() - 15), "</body></html>\n");
         }},
        {"HEAD page", [] { return Request("HEAD", "/page"); }, 200, 1,
         [](const Reply& r) {
             EXPECT_TRUE(r.body.empty());
             EXPECT_NE(r.Header("Content-Length"), "0");
         },
         true},
        {"POST three cid values", [] { return Post("/echo?x=%41", "cid=3&other=a+b%2Fc&cid=1&cid=2"); }, 200,
         1,
         [](const Reply& r) {
             EXPECT_EQ(r.body, "method=1\nurl=/echo?x=%41\nfield cid=3\nfield other=a b/c\nfield cid=1\n"
                               "field cid=2\npeer=127.0.0.1\n");
         }},
        {"9 KB url-encoded body", [&] { return Post("/echo", "big=" + nineKb); }, 200, 1,
         [&](const Reply& r) { EXPECT_NE(r.body.find("field big=" + nineKb + "\n"), std::string::npos); }},
        {"malformed escape", [] { return Post("/echo", "a=1&b=%zz"); }, 400, 0, nullptr},
        // Refused from the head alone: the client sends the head and gets its answer, no body needed.
        {"20 MiB stated length",
         [] {
             return "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\nContent-Length: "
                    "20971520\r\n\r\n";
         },
         413, 0, [](const Reply& r) { EXPECT_EQ(r.Header("Connection"), "close"); }},
        {"GET with a 20 MiB body", [] { return Request("GET", "/page", {"Content-Length: 20971520"}); }, 413,
         0, nullptr},
        {"small target, body at its limit",
         [] { return Post("/small", "a=" + std::string(8 * 1024 - 2, 'x')); }, 200, 1, nullptr},
        {"small target, 9 KB stated", [&] { return Post("/small", "a=" + nineKb); }, 413, 0, nullptr},
        {"small target, 9 KB chunked", [&] { return chunked("/small", 9 * 1024); }, 0, 0, nullptr},
        {"small target, 4 KB chunked", [&] { return chunked("/small", 4 * 1024); }, 200, 1,
         [](const Reply& r) { EXPECT_NE(r.body.find("method=1\nurl=/small\n"), std::string::npos); }},
        {"bad stated length", [] { return Request("POST", "/echo", {"Content-Length: 12x"}); }, 400, 0,
         nullptr, false, true},
        {"multipart in order", [&] { return Post("/echo", upload, multipartType.c_str()); }, 200, 1,
         [](const Reply& r) {
             EXPECT_EQ(r.body,
                       "method=1\nurl=/echo\nfield token=t0k3n\npart first file=a.txt size=23\n"
                       "part token file= size=5\npart second file=b.bin size=70000\npeer=127.0.0.1\n");
         }},
        {"multipart without its end",
         [&] { return Post("/echo", upload.substr(0, upload.size() - 20), multipartType.c_str()); }, 400, 0,
         nullptr},
        {"5 MiB file streamed", [] { return Request("GET", "/file?name=data.bin"); }, 200, 1,
         [&](const Reply& r) {
             EXPECT_TRUE(r.body == fileData) << "got " << r.body.size() << " bytes";
             EXPECT_EQ(r.Header("Content-Type"), "application/octet-stream");
         }},
        {"content type by extension", [] { return Request("GET", "/file?name=style.CSS"); }, 200, 1,
         [](const Reply& r) { EXPECT_EQ(r.Header("Content-Type"), "text/css; charset=utf-8"); }},
        {"missing file", [] { return Request("GET", "/file?name=nothing"); }, 404, 1, nullptr},
        {"XML reply", [] { return Request("GET", "/xml"); }, 200, 1,
         [](const Reply& r) {
             EXPECT_EQ(r.Header("Content-Type"), "text/xml; charset=utf-8");
             EXPECT_EQ(r.Header("Cache-Control"), "no-store");
         }},
        {"redirect", [] { return Request("GET", "/redirect"); }, 302, 1,
         [](const Reply& r) { EXPECT_EQ(r.Header("Location"), "page?from=redirect"); }},
        {"result 0", [] { return Request("GET", "/none"); }, 404, 1, nullptr},
        {"target of 260", [] { return Request("GET", "/" + std::string(259, 'a')); }, 404, 1, nullptr},
        {"target of 261", [] { return Request("GET", "/" + std::string(260, 'a')); }, 414, 0, nullptr},
        {"PUT", [] { return Post("/echo", "x=1").replace(0, 4, "PUT"); }, 405, 0,
         [](const Reply& r) { EXPECT_EQ(r.Header("Allow"), "GET, HEAD, POST"); }},
        {"DELETE", [] { return Request("DELETE", "/echo"); }, 405, 0, nullptr},
        {"handler throws", [] { return Request("GET", "/throw"); }, 500, 1, nullptr},
        {"after the throw", [] { return Request("GET", "/page"); }, 200, 1, nullptr},
        // Answered on the network thread: no worker, the same headers; a body or a POST goes to a worker.
        {"GET quick page", [] { return Request("GET", "/quick"); }, 200, 0,
         [](const Reply& r) {
             EXPECT_EQ(r.Header("Cache-Control"), "no-store");
             EXPECT_NE(r.body.find("<p>quick</p></div>"), std::string::npos);
         }},
        {"HEAD quick page", [] { return Request("HEAD", "/quick"); }, 200, 0,
         [](const Reply& r) { EXPECT_TRUE(r.body.empty()); }, true},
        {"GET quick target with a body",
         [] { return Request("GET", "/quick", {"Content-Length: 3"}) + "abc"; }, 200, 1,
         [](const Reply& r) { EXPECT_NE(r.body.find("url=/quick\n"), std::string::npos); }},
        {"POST quick target", [] { return Post("/quick", "a=1"); }, 200, 1,
         [](const Reply& r) { EXPECT_NE(r.body.find("field a=1\n"), std::string::npos); }},
        {"quick handler throws", [] { return Request("GET", "/quick-throw"); }, 500, 0, nullptr},
        {"cookie attributes", [] { return Request("GET", "/cookie"); }, 200, 1,
         [](const Reply& r) {
             EXPECT_EQ(r.Header("Set-Cookie"), "sid=abc123; HttpOnly; SameSite=Strict; Path=/");
         }},
        {"cookies read", [] { return Request("GET", "/echo", {"Cookie: a=1; sid=\"q\"; =x; b"}); }, 200, 1,
         [](const Reply& r) { EXPECT_NE(r.body.find("cookie a=1\ncookie sid=q\npeer"), std::string::npos); }},
        // The head's limits: lines after the request line (Host is one) and bytes.
        {"100 header lines", [] { return HeadWithLines(99, 40); }, 200, 1, nullptr},
        {"101 header lines", [] { return HeadWithLines(100, 40); }, 431, 0, nullptr},
        {"head just under 16 KiB", [] { return HeadWithLines(4, 4000); }, 200, 1, nullptr},
        {"head over 16 KiB", [] { return HeadWithLines(5, 3300); }, 431, 0, nullptr},
        {"head of 40 KiB", [] { return HeadWithLines(10, 4000); }, 431, 0, nullptr, false, true},
    };

    Connection client(app.GetPort());
    for (const HttpCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer that ended its connection leaves the next case a new one.
        if (!client.IsOpen()) client.Open(app.GetPort());
        const int before = app.handled.load();
        const bool sent = client.Send(c.request());
        const Reply reply = client.Read(c.head);
        if (c.status == 0) {
            EXPECT_EQ(reply.status, 0);
            EXPECT_TRUE(client.WaitClosed());
        } else {
            EXPECT_TRUE(sent || reply.status == c.status);
            ASSERT_EQ(reply.status, c.status);
        }
        EXPECT_EQ(app.handled.load() - before, c.handlerRuns);
        if (reply.status == 0) {
            client.Close();
            continue;
        }
        // Every answer the layer builds, its refusals included, carries the security headers.
        if (!c.fromLibrary) {
            EXPECT_EQ(reply.Header("Content-Security-Policy"), kCsp);
            EXPECT_EQ(reply.Header("X-Frame-Options"), "DENY");
            EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
            EXPECT_EQ(reply.Header("Referrer-Policy"), "no-referrer");
            EXPECT_EQ(reply.Count("Strict-Transport-Security"), 0u); // plain HTTP cannot set it
        }
        if (c.check) c.check(reply);
        if (reply.Header("Connection") == "close") EXPECT_TRUE(client.WaitClosed());
    }
}

// Framing a proxy in front could read otherwise is refused with 400 (a transfer coding the layer does not
// know with 501) before any handler runs, each on a connection of its own; the plain forms beside them
// still pass.
TEST_F(HttpServerFixture, AmbiguousFramingIsRefused) {
    const std::string post = "POST /echo HTTP/1.1\r\nHost: a\r\nContent-Type: text/plain\r\n";
    const struct {
        const char* name;
        std::string request;
        int status;
    } cases[] = {
        {"two different lengths", post + "Content-Length: 3\r\nContent-Length: 40\r\n\r\nabc", 400},
        {"the same length twice", post + "Content-Length: 3\r\nContent-Length: 3\r\n\r\nabc", 200},
        {"length and chunked",
         post + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /page HTTP/1.1\r\nHost: "
                "a\r\n\r\n",
         400},
        {"chunked and length",
         post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\nGET /page HTTP/1.1\r\nHost: "
                "a\r\n\r\n",
         400},
        {"space before the colon", "GET /page HTTP/1.1\r\nHost : a\r\n\r\n", 400},
        {"tab before the colon", "GET /page HTTP/1.1\r\nHost: a\r\nX-A\t: b\r\n\r\n", 400},
        {"space before the colon of the length", post + "Content-Length : 3\r\n\r\nabc", 400},
        {"HTTP/1.1 without Host", "GET /page HTTP/1.1\r\nX-A: b\r\n\r\n", 400},
        {"HTTP/1.1 with an empty Host", "GET /page HTTP/1.1\r\nHost:\r\n\r\n", 200},
        {"HTTP/1.0 without Host", "GET /page HTTP/1.0\r\n\r\n", 200},
        {"escaped NUL in the path", "GET /file%00.txt?name=x HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"escaped NUL in the query", "GET /echo?a=%00b HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"escaped control byte in the path", "GET /page%0d%0aX:%20y HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"escaped DEL in the path", "GET /page%7F HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"escaped line break in the query", "GET /echo?text=a%0Ab HTTP/1.1\r\nHost: a\r\n\r\n", 200},
        {"raw control byte in the target", std::string("GET /echo?a=\x01 HTTP/1.1\r\nHost: a\r\n\r\n"), 400},
        {"raw NUL in the target", std::string("GET /page\0.txt HTTP/1.1\r\nHost: a\r\n\r\n", 36), 400},
        {"space in the target", "GET /echo?a=1 x HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"space in the path", "GET /page x HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"two spaces before the target", "GET  /page HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"two spaces after the target", "GET /page  HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"tab in the target", "GET /page\tx HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"a length folded onto a second line",
         post + "Content-Length:\r\n 3\r\n\r\nGET /page HTTP/1.1\r\nHost: a\r\n\r\n", 400},
        {"a header folded onto a second line", "GET /page HTTP/1.1\r\nHost: a\r\nX-A: b\r\n\tc\r\n\r\n", 400},
        {"two Hosts", "GET /page HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"NUL in a header value", std::string("GET /page HTTP/1.1\r\nHost: a\r\nX-A: b\0c\r\n\r\n", 41), 400},
        {"NUL ending a header value", std::string("GET /page HTTP/1.1\r\nHost: a\0\r\n\r\n", 32), 400},
        {"control byte in a header value", "GET /page HTTP/1.1\r\nHost: a\r\nX-A: b\x01c\r\n\r\n", 400},
        // A reader that ends lines at a bare CR sees a chunked coding beside the length.
        {"CR starting a header name",
         post +
             "Content-Length: 5\r\n\rTransfer-Encoding: chunked\r\n\r\n0\r\n\r\nGET /page HTTP/1.1\r\nHost: "
             "a\r\n\r\n",
         400},
        {"CR inside a header name", "GET /page HTTP/1.1\r\nHost: a\r\nX\rA: b\r\n\r\n", 400},
        {"VT in a header name", "GET /page HTTP/1.1\r\nHost: a\r\nX\vA: b\r\n\r\n", 400},
        {"DEL in a header name", "GET /page HTTP/1.1\r\nHost: a\r\n\x7FX-A: b\r\n\r\n", 400},
        {"control byte in a header name", "GET /page HTTP/1.1\r\nHost: a\r\nX\x01-A: b\r\n\r\n", 400},
        {"byte above ASCII in a header name", "GET /page HTTP/1.1\r\nHost: a\r\nX\xC3\xA4: b\r\n\r\n", 400},
        {"mark outside the token set in a header name", "GET /page HTTP/1.1\r\nHost: a\r\nX(A): b\r\n\r\n",
         400},
        {"every mark of the token set in a header name",
         "GET /page HTTP/1.1\r\nHost: a\r\nX!#$%&'*+-.^_`|~09az: b\r\n\r\n", 200},
        {"bare LF line ends", "GET /page HTTP/1.1\nHost: a\n\n", 400},
        {"one bare LF among CRLF", "GET /page HTTP/1.1\r\nHost: a\nX-A: b\r\n\r\n", 400},
        {"bare LF after a blank", "GET /page HTTP/1.1\r\nHost: a \nX-A: b\r\n\r\n", 400},
        {"a lone colon after a bare LF", "GET /page HTTP/1.1\r\nHost: a\n:\n\r\n", 400},
        {"no blank after the colon, blanks after the value",
         "GET /page HTTP/1.1\r\nHost:a\r\nX-A: b \t\r\n\r\n", 200},
        {"unknown transfer coding", post + "Transfer-Encoding: xchunked\r\n\r\n", 501},
        {"a coding before chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n", 501},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = app.handled.load();
        Connection client(app.GetPort());
        ASSERT_TRUE(client.IsOpen());
        client.Send(c.request);
        const Reply reply = client.Read(false);
        ASSERT_EQ(reply.status, c.status) << reply.body.substr(0, 200);
        if (c.status >= 400) {
            // Nothing behind the refused head is read as a request of its own.
            EXPECT_TRUE(client.WaitClosed());
            EXPECT_EQ(app.handled.load(), before);
        } else {
            EXPECT_EQ(app.handled.load() - before, 1);
        }
    }
}

// Static files come from memory with validators and a lifetime; the browser's copy gets 304 while the
// file stands and the new bytes as soon as it changes.
TEST_F(HttpServerFixture, StaticFilesRevalidate) {
    WriteFile(dir / "site.css", "body{color:red}");
    const Reply first = Fetch(app.GetPort(), Request("GET", "/static?name=site.css"));
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "body{color:red}");
    EXPECT_EQ(first.Header("Cache-Control"), "max-age=600");
    EXPECT_EQ(first.Header("Content-Type"), "text/css; charset=utf-8");
    EXPECT_EQ(first.Header("Content-Security-Policy"), kCsp);
    const std::string tag = first.Header("ETag");
    const std::string modified = first.Header("Last-Modified");
    ASSERT_FALSE(tag.empty());
    ASSERT_FALSE(modified.empty());

    const struct {
        const char* name;
        std::vector<std::string> headers;
        int status;
    } checks[] = {
        {"same tag", {"If-None-Match: " + tag}, 304},
        {"weak form in a list", {"If-None-Match: \"other\", W/" + tag}, 304},
        {"other tag", {"If-None-Match: \"other\""}, 200},
        {"other tag wins over the date", {"If-None-Match: \"other\"", "If-Modified-Since: " + modified}, 200},
        {"same date", {"If-Modified-Since: " + modified}, 304},
        {"older date", {"If-Modified-Since: Sat, 01 Jan 2000 00:00:00 GMT"}, 200},
        {"date that does not parse", {"If-Modified-Since: yesterday"}, 200},
    };
    // The target, once answered with the file alone, is answered from memory without the handler.
    const int handled = app.handled.load();
    for (const auto& c : checks) {
        SCOPED_TRACE(c.name);
        const Reply reply = Fetch(app.GetPort(), Request("GET", "/static?name=site.css", c.headers));
        ASSERT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.Header("ETag"), tag);
        EXPECT_EQ(reply.body, c.status == 200 ? "body{color:red}" : "");
    }

    const Reply head = Fetch(app.GetPort(), Request("HEAD", "/static?name=site.css"), true);
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), "15");
    // Answers from memory keep the connection for the browser's next request.
    Connection browser(app.GetPort());
    for (const char* method : {"GET", "HEAD", "GET"}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(browser.Send(Request(method, "/static?name=site.css")));
        const Reply again = browser.Read(method[0] == 'H');
        ASSERT_EQ(again.status, 200);
        EXPECT_EQ(again.Header("Connection"), "");
    }
    EXPECT_EQ(app.handled.load(), handled);
    // The same size, rewritten: the next request has the new bytes and a new tag.
    WriteFile(dir / "site.css", "body{color:tan}");
    const Reply changed =
        Fetch(app.GetPort(), Request("GET", "/static?name=site.css", {"If-None-Match: " + tag}));
    ASSERT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "body{color:tan}");
    EXPECT_NE(changed.Header("ETag"), tag);
    EXPECT_EQ(changed.Header("Content-Security-Policy"), kCsp);
    EXPECT_EQ(app.handled.load(), handled);
    // A link is refused as LoadFile refuses it.
    ASSERT_EQ(symlink((dir / "site.css").c_str(), (dir / "link.css").c_str()), 0);
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/static?name=link.css")).status, 404);
    // A request with a body and a removed file go to the handler again.
    const std::string body = "x=1";
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/static?name=site.css", std::vector<std::string>(), &body))
                  .status,
              200);
    EXPECT_EQ(app.handled.load(), handled + 2);
    ASSERT_EQ(unlink((dir / "site.css").c_str()), 0);
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/static?name=site.css")).status, 404);
    EXPECT_EQ(app.handled.load(), handled + 3);
}

// A peer that floods its head with header lines is answered 431 and cut off long before it has sent
// its lines: the server never holds more than one connection's small pool of them.
TEST_F(HttpServerFixture, HeaderFloodIsCutEarly) {
    Connection flood(app.GetPort());
    ASSERT_TRUE(flood.Send("GET /page HTTP/1.1\r\nHost: a\r\n"));
    const std::string line = "X-Flood: " + std::string(4000, 'f') + "\r\n";
    size_t sent = 0;
    const size_t total = 20000 * line.size();
    Reply reply;
    while (sent < total && flood.Send(line, 2000)) {
        sent += line.size();
        pollfd p{flood.Fd(), POLLIN, 0};
        if (poll(&p, 1, 0) > 0) break;
    }
    reply = flood.Read(false);
    EXPECT_TRUE(reply.status == 431 || reply.status == 0) << reply.status;
    EXPECT_TRUE(flood.WaitClosed());
    EXPECT_LT(sent, total / 4) << "the server kept reading the flood";
    EXPECT_EQ(app.handled.load(), 0);
    // Others are served meanwhile and after.
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page")).status, 200);
}

// Heads that arrive a byte at a time are cut once the head time-out passes, counted from the
// connection's start and again from each answer; other clients are served while they hang on.
TEST(ZOT_HttpServer, SlowHeadsAreCut) {
    HttpToyApp app;
    ZOT_HttpServer::Limits limits;
    limits.headMs = 1500;
    app.SetLimits(limits);
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    const uint32_t port = app.GetPort();
    // Every slow connection starts after this: none may be cut before the head time has passed since.
    const auto start = std::chrono::steady_clock::now();

    // 48 slow peers from three addresses, each with part of a request line.
    std::vector<std::unique_ptr<Connection>> slow;
    for (int k = 0; k < 48; ++k) {
        const std::string source = "127.0.0." + std::to_string(2 + k / 16);
        slow.push_back(std::make_unique<Connection>(port, source.c_str()));
        ASSERT_TRUE(slow.back()->IsOpen()) << k;
        ASSERT_TRUE(slow.back()->Send("GET /pa"));
    }
    // A keep-alive client whose second head comes late is cut as well.
    Connection lateSecond(port, "127.0.0.9");
    ASSERT_TRUE(lateSecond.Send(Request("GET", "/page")));
    ASSERT_EQ(lateSecond.Read().status, 200);
    ASSERT_TRUE(lateSecond.Send("GET /pa"));

    const Reply real = Fetch(port, Request("GET", "/page"));
    EXPECT_EQ(real.status, 200);
    // (A machine too slow to get here within the head time may rightly have cut some already.)
    const bool inTime = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(limits.headMs);
    for (auto& peer : slow) {
        pollfd p{peer->Fd(), POLLIN, 0};
        if (inTime) EXPECT_EQ(poll(&p, 1, 0), 0) << "a slow peer was dropped before its time";
    }
    // One more byte now and then keeps no connection alive past the time-out.
    bool allCut = false;
    while (!allCut && std::chrono::steady_clock::now() - start < test_wait::kPatience) {
        allCut = true;
        for (auto& peer : slow) {
            if (!peer->IsOpen()) continue;
            peer->Send("g", 100);
            if (!peer->WaitClosed(20)) allCut = false;
        }
    }
    EXPECT_TRUE(allCut) << "slow heads were still connected after the test patience";
    EXPECT_TRUE(lateSecond.WaitClosed());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(limits.headMs));
    EXPECT_EQ(Fetch(port, Request("GET", "/page")).status, 200);
    EXPECT_EQ(app.StopAll(), 1);
}

// An address holds MAX_CONNECTIONS_PER_ADDRESS connections; one more is answered 503 with Retry-After (or
// closed soon when it asks nothing), and a freed slot serves again.
TEST_F(HttpServerFixture, ConnectionsPerAddressAreCappedWithAnAnswer) {
    std::vector<std::unique_ptr<Connection>> held;
    for (uint32_t k = 0; k < ZOT_HttpServer::MAX_CONNECTIONS_PER_ADDRESS; ++k) {
        held.push_back(std::make_unique<Connection>(app.GetPort(), "127.0.0.2"));
        ASSERT_TRUE(held.back()->IsOpen());
    }
    // The server counts a connection once its network thread took it: the first request of each
    // shows that all were taken.
    for (auto& connection : held) {
        ASSERT_TRUE(connection->Send(Request("GET", "/page")));
        ASSERT_EQ(connection->Read().status, 200);
    }
    const int handled = app.handled.load();
    Connection extra(app.GetPort(), "127.0.0.2");
    extra.Send(Request("GET", "/page"));
    const Reply busy = extra.Read(false);
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.Header("Retry-After"), "1");
    EXPECT_EQ(busy.Header("Connection"), "close");
    EXPECT_NE(busy.body.find("too many connections"), std::string::npos) << busy.body;
    // A short page that says to retry, with a link that asks again.
    EXPECT_EQ(busy.Header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_NE(busy.body.find("Try again in a moment."), std::string::npos) << busy.body;
    EXPECT_NE(busy.body.find("<a href=''>Try again</a>"), std::string::npos) << busy.body;
    EXPECT_TRUE(extra.WaitClosed());
    EXPECT_EQ(app.handled.load(), handled) << "a request over the limit reached the application";
    // One that asks nothing holds its place only briefly.
    Connection silent(app.GetPort(), "127.0.0.2");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(silent.WaitClosed());
    // Its short head time, not the head time of a connection within the limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(ZOT_HttpServer::HEAD_SECONDS * 1000));

    held.pop_back();
    ASSERT_TRUE(test_wait::WaitFor([&] { return app.GetConnectionCount() == held.size(); }));
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page"), false, "127.0.0.2").status, 200);
}

// The limit by address counts a peer on this machine as the user holding its socket, whatever loopback
// address it uses, and any other peer by its address; beyond twice the limit a connection is closed
// unanswered. (Another local user keeps a count of its own: see the web interface's tests.)
TEST(ZOT_HttpServer, ConnectionsCountByLocalUserOrAddress) {
    HttpToyApp app;
    ZOT_HttpServer::Limits limits;
    limits.perAddress = 2;
    app.SetLimits(limits);
    uint32_t error = 0;
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
    // Holds a served connection from source; false when its request was not served.
    std::vector<std::unique_ptr<Connection>> held;
    const auto hold = [&](const char* source) {
        held.push_back(std::make_unique<Connection>(app.GetPort(), source));
        return held.back()->Send(Request("GET", "/page")) && held.back()->Read().status == 200;
    };
    ASSERT_TRUE(hold("127.0.0.2"));
    ASSERT_TRUE(hold("127.0.0.3"));
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page"), false, "127.0.0.4").status, 503);

    // An address of this machine that is not loopback reaches the server as a peer from elsewhere would.
    std::string remote;
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) == 0) {
        for (const ifaddrs* at = interfaces; at && remote.empty(); at = at->ifa_next) {
            if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET || !(at->ifa_flags & IFF_UP)) continue;
            char text[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(at->ifa_addr)->sin_addr, text,
                      sizeof(text));
            if (!ZOT_IsLoopbackAddress(text)) remote = text;
        }
        freeifaddrs(interfaces);
    }
    if (!remote.empty()) {
        EXPECT_TRUE(hold(remote.c_str())) << remote;
        EXPECT_TRUE(hold(remote.c_str())) << remote;
        EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page"), false, remote.c_str()).status, 503);
    }

    // Of three more of the local user's, two are taken beyond the limit and the third, beyond twice the
    // limit, is closed at once, unanswered, whichever of them the server takes last. (Those taken beyond
    // the limit that ask nothing are closed too once their short head time passes: a machine too slow to
    // look before that may rightly see them closed first.) The connections answered 503 above keep their
    // places until the server has seen their peers close them.
    ASSERT_TRUE(test_wait::WaitFor([&] { return app.GetConnectionCount() == held.size(); }));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Connection>> more;
    std::vector<pollfd> ends;
    for (const char* source : {"127.0.0.5", "127.0.0.6", "127.0.0.7"}) {
        more.push_back(std::make_unique<Connection>(app.GetPort(), source));
        ASSERT_TRUE(more.back()->IsOpen());
        ends.push_back({more.back()->Fd(), POLLIN, 0});
    }
    ASSERT_GT(poll(ends.data(), ends.size(), static_cast<int>(test_wait::kPatienceMs)), 0);
    const bool inTime = std::chrono::steady_clock::now() - start <
                        std::chrono::milliseconds(ZOT_HttpServer::OVER_LIMIT_HEAD_MS);
    int closed = 0;
    for (size_t k = 0; k < more.size(); ++k) {
        if (!ends[k].revents) continue;
        ++closed;
        EXPECT_EQ(more[k]->Read(false, 0).status, 0);
        EXPECT_TRUE(more[k]->WaitClosed());
    }
    if (inTime) {
        EXPECT_EQ(closed, 1);
        for (size_t k = 0; k < more.size(); ++k)
            if (!ends[k].revents) {
                more[k]->Send(Request("GET", "/page"));
                EXPECT_EQ(more[k]->Read(false).status, 503);
            }
    }
    EXPECT_EQ(app.handled.load(), 2 + (remote.empty() ? 0 : 2));

    // Freed places serve again.
    held.clear();
    more.clear();
    ASSERT_TRUE(test_wait::WaitFor([&] { return app.GetConnectionCount() == 0; }));
    EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page"), false, "127.0.0.8").status, 200);
    EXPECT_EQ(app.StopAll(), 1);
}

TEST(ZOT_HttpServer, SecureCookieOverTls) {
    TempDir dir;
    ZOT_NetCertificate certificate;
    uint32_t error = 0;
    ASSERT_EQ(certificate.Init(dir.Path().c_str(), &error), 1) << error;
    HttpToyApp app;
    app.SetTlsFiles((dir / ZOT_NetCertificate::CERT_FILE).c_str(),
                    (dir / ZOT_NetCertificate::KEY_FILE).c_str());
    ASSERT_EQ(app.StartProcess(0, &error), 1) << error;

    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    ASSERT_NE(context, nullptr);
    // One request over a TLS connection of its own; the whole answer.
    const auto overTls = [&](const std::string& request) {
        Connection tcp(app.GetPort());
        EXPECT_TRUE(tcp.IsOpen());
        SSL* tls = SSL_new(context);
        SSL_set_fd(tls, tcp.Fd());
        EXPECT_EQ(SSL_connect(tls), 1);
        EXPECT_GE(SSL_version(tls), TLS1_2_VERSION);
        EXPECT_EQ(SSL_write(tls, request.data(), static_cast<int>(request.size())),
                  static_cast<int>(request.size()));
        std::string text;
        char chunk[4096];
        int n;
        while ((n = SSL_read(tls, chunk, sizeof(chunk))) > 0)
            text.append(chunk, static_cast<size_t>(n));
        SSL_free(tls);
        return text;
    };
    const std::string text = overTls(Request("GET", "/cookie", {"Connection: close"}));
    EXPECT_EQ(text.rfind("HTTP/1.1 200", 0), 0u) << text.substr(0, 200);
    EXPECT_NE(text.find("Set-Cookie: sid=abc123; HttpOnly; SameSite=Strict; Path=/; Secure\r\n"),
              std::string::npos);
    EXPECT_NE(text.find(std::string("Content-Security-Policy: ") + kCsp + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("Strict-Transport-Security: max-age=31536000\r\n"), std::string::npos);
    // A head refused before any handler runs carries it too.
    const std::string refused = overTls("GET /cookie HTTP/1.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 400", 0), 0u) << refused.substr(0, 200);
    EXPECT_NE(refused.find("Strict-Transport-Security: max-age=31536000\r\n"), std::string::npos);
    SSL_CTX_free(context);
    // Plain HTTP on the TLS port gets no answer.
    Connection plain(app.GetPort());
    plain.Send(Request("GET", "/cookie"));
    EXPECT_NE(plain.Read(false, 5000).status,
              200); // must not be answered: a slow machine only looks less long
}

TEST(ZOT_HttpServer, StartFailures) {
    TempDir dir;
    HttpToyApp first;
    uint32_t error = 0;
    ASSERT_EQ(first.StartProcess(0, &error), 1);
    EXPECT_EQ(first.StartProcess(0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EBUSY));
    // The refused second start leaves the running server serving.
    EXPECT_EQ(Fetch(first.GetPort(), Request("GET", "/page")).status, 200);

    HttpToyApp second;
    EXPECT_EQ(second.StartProcess(first.GetPort(), &error), 0);
    EXPECT_NE(error, 0u);

    HttpToyApp tls;
    WriteFile(dir / "cert.pem", "not a certificate");
    tls.SetTlsFiles((dir / "cert.pem").c_str(), (dir / "key.pem").c_str());
    EXPECT_EQ(tls.StartProcess(0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));
    // Files that exist but do not load; the refused start leaves the first server serving.
    WriteFile(dir / "key.pem", "not a key");
    EXPECT_EQ(tls.StartProcess(0, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(EINVAL));
    EXPECT_EQ(Fetch(first.GetPort(), Request("GET", "/page")).status, 200);
}

// A stopped server can start again on a new port.
TEST(ZOT_HttpServer, RestartsAfterStopAll) {
    HttpToyApp app;
    uint32_t error = 0;
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(app.StartProcess(0, &error), 1) << error;
        EXPECT_EQ(Fetch(app.GetPort(), Request("GET", "/page")).status, 200);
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
