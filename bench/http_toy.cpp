// The web layer's toy server for bench/http.sh: "/static" streams a file, "/cached" sends it from the
// layer's memory with its validators, "/page" builds a page of the same size line by line, as the web
// pages do. Prints the port it listens on, then serves until its
// standard input closes.
//
//   http_toy <static-file>
#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpServer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

class ToyServer : public ZOT_HttpServer {
public:
    explicit ToyServer(std::string file, size_t size) : m_file(std::move(file)), m_size(size) {}
    ~ToyServer() override { StopAll(); }

    int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override {
        const std::string url = request->GetUrl();
        if (url == "/static") {
            response->SetBodyKind(ZOT_HTTP_BODY_FILE);
            response->SetFilePath(m_file.c_str());
            return 1;
        }
        if (url == "/cached") {
            response->SetBodyKind(ZOT_HTTP_BODY_DATA);
            return response->GetData()->LoadStaticFile(m_file.c_str());
        }
        if (url != "/page") return 0;
        ZOT_HttpPage* page = response->GetPage();
        page->AddCssFile("resources/trovix.css", "all");
        if (!page->OpenPage("Toy @ bench")) return 0;
        AddPageHeader(page->GetWebData());
        page->AddString("<table class='list'>\n");
        // Rows of escaped data texts until the page has the static file's size.
        for (uint32_t row = 0; page->GetDataLength() + 120 < m_size; ++row) {
            char name[64];
            snprintf(name, sizeof(name), "Command <%u> & 'friends'", row);
            page->AddString(
                "<tr class='%s'><td width=28>%u</td><td><a href='command?cid=%u'>%s</a></td></tr>\n",
                row ? "nr" : "fr", row, row, ZOT_EscapeHtml(name).c_str());
        }
        page->AddString("</table>\n");
        while (page->GetDataLength() + 20 < m_size)
            page->AddString(" ");
        return AddPageFooter(page->GetWebData());
    }

    int AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) override {
        return webData->response->GetPage()->AddString("<div id='header'>Toy</div><div id='content'>\n");
    }
    int AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) override {
        return webData->response->GetPage()->AddString("</div>");
    }

private:
    std::string m_file;
    size_t m_size;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: http_toy <static-file>\n");
        return 2;
    }
    struct stat st;
    if (stat(argv[1], &st) != 0) {
        perror(argv[1]);
        return 1;
    }
    ToyServer server(argv[1], static_cast<size_t>(st.st_size));
    uint32_t error = 0;
    if (!server.StartProcess(0, &error)) {
        fprintf(stderr, "http_toy: cannot start: %s\n", strerror(static_cast<int>(error)));
        return 1;
    }
    printf("%u\n", server.GetPort());
    fflush(stdout);
    char buffer[256];
    while (read(0, buffer, sizeof(buffer)) > 0) {
    }
    server.StopAll();
    return 0;
}
