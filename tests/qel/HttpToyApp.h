// A toy web application on the HTTP layer for tests: a page, an echo of what arrived, a streamed file,
// a static file, a redirect, a cookie, a handler that throws, one that blocks and one that returns 0;
// "/quick" answers on the network thread ("/quick" with a body or POST reaches the echo on a worker).
// Targets under "/small" may send SMALL_BODY bytes of body, as a login form without a session.
#pragma once

#include "common/WaitFor.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpServer.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

class HttpToyApp : public ZOT_HttpServer {
public:
    ~HttpToyApp() override { StopAll(); }

    // Folder of the files "/file?name=..." streams.
    std::string filesDir;
    // Requests that reached HandleRequest.
    std::atomic<int> handled{0};
    // "/sleep": handlers that began and ended their one-second sleep.
    std::atomic<int> sleepers{0};
    std::atomic<int> sleepersDone{0};
    // "/gather": handlers inside at once; each waits until gatherTarget are inside.
    std::atomic<int> gathered{0};
    int gatherTarget = 0;
    static constexpr uint64_t SMALL_BODY = 8 * 1024;

    uint64_t GetBodyLimit(const ZOT_HttpRequest* head) override {
        return std::string(head->GetUrl()).rfind("/small", 0) == 0 ? SMALL_BODY : DEFAULT_BODY_LIMIT;
    }

    int HandleQuickRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override {
        const std::string url = request->GetUrl();
        if (url == "/quick-throw") throw std::runtime_error("toy failure");
        if (url != "/quick") return 0;
        ZOT_HttpPage* page = response->GetPage();
        if (!page->OpenPage("Quick")) return 0;
        AddPageHeader(page->GetWebData());
        page->AddString("<p>%s</p>", "quick");
        return AddPageFooter(page->GetWebData());
    }

    int HandleRequest(ZOT_HttpRequest* request, ZOT_HttpResponse* response) override {
        ++handled;
        const std::string url = request->GetUrl();
        const std::string path = url.substr(0, url.find('?'));
        const std::string query = url.find('?') == std::string::npos ? "" : url.substr(url.find('?') + 1);
        ZOT_HttpPage* page = response->GetPage();
        if (path == "/page") {
            if (!page->OpenPage("Toy")) return 0;
            AddPageHeader(page->GetWebData());
            page->AddString("<p>%s</p>", "hello");
            return AddPageFooter(page->GetWebData());
        }
        if (path == "/echo" || path == "/small" || path == "/quick") {
            // One line per fact, as plain text the tests compare.
            std::string text = "method=" + std::to_string(request->GetMethod()) + "\n";
            text += std::string("url=") + request->GetUrl() + "\n";
            for (ZOT_Field* f = request->GetPostData()->GetHead(); f; f = f->GetNext())
                text += "field " + std::string(f->GetName()) + "=" + std::string(f->GetValueView()) + "\n";
            for (auto* item = request->GetPartList()->GetHead(); item; item = item->GetNext()) {
                ZOT_HttpPart* part = item->GetData();
                text += "part " + std::string(part->GetContentName()) + " file=" + part->GetFileName() +
                        " size=" + std::to_string(part->GetSize()) + "\n";
            }
            for (ZOT_Field* f = request->GetCookies()->GetHead(); f; f = f->GetNext())
                text += "cookie " + std::string(f->GetName()) + "=" + std::string(f->GetValueView()) + "\n";
            text += std::string("peer=") + request->GetPeerAddress() + "\n";
            response->SetBodyKind(ZOT_HTTP_BODY_DATA);
            response->GetData()->SetData(text.data(), static_cast<uint32_t>(text.size()));
            response->GetData()->SetContentType("text/plain; charset=utf-8");
            return 1;
        }
        if (path == "/file") {
            response->SetBodyKind(ZOT_HTTP_BODY_FILE);
            response->SetFilePath((filesDir + "/" + query.substr(query.find('=') + 1)).c_str());
            return 1;
        }
        if (path == "/static") {
            response->SetBodyKind(ZOT_HTTP_BODY_DATA);
            if (!response->GetData()->LoadStaticFile(
                    (filesDir + "/" + query.substr(query.find('=') + 1)).c_str()))
                return 0;
            return 1;
        }
        if (path == "/redirect") return page->RedirectTo("page?from=%s", "redirect");
        if (path == "/cookie") {
            response->SetCookie("sid", "abc123");
            page->OpenPage("Cookie");
            return 1;
        }
        if (path == "/xml") {
            response->SetBodyKind(ZOT_HTTP_BODY_DATA);
            response->SetXmlReply(1);
            response->GetData()->SetData("<a/>", 4);
            return 1;
        }
        if (path == "/throw") throw std::runtime_error("toy failure");
        if (path == "/sleep") {
            ++sleepers;
            std::this_thread::sleep_for(std::chrono::seconds(1)); // the work StopAll must wait for
            ++sleepersDone;
            page->OpenPage("Slept");
            return 1;
        }
        if (path == "/gather") {
            ++gathered;
            const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
            while (gathered.load() < gatherTarget) {
                if (std::chrono::steady_clock::now() > end) return 0; // 404 tells the test
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            page->OpenPage("Gathered");
            return 1;
        }
        return 0;
    }

    int AddPageHeader(tagZOT_HTTP_WEB_DATA* webData) override {
        return webData->response->GetPage()->AddString("<div id='header'>Toy</div><div id='content'>");
    }

    int AddPageFooter(tagZOT_HTTP_WEB_DATA* webData) override {
        return webData->response->GetPage()->AddString("</div>");
    }
};
