// WebTestSite: a controller on private folders with its web application (not listening), a folder of
// static files, and requests handed to HandleRequest as the HTTP layer would.
#pragma once

#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/http/ZOT_HttpRequest.h"
#include "libqel/http/ZOT_HttpResponse.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace web_test {

// What one request gave.
struct Answer {
    int result = -1;
    uint32_t bodyKind = 99;
    uint32_t status = 0;
    std::string page;        // the page text so far (not closed)
    std::string body;        // the data body
    std::string contentType; // the data's content type
    std::string disposition;
    std::string filePath;
    std::string redirect;
    std::vector<std::pair<std::string, std::string>> cookies;
    std::vector<std::pair<std::string, std::string>> headers;
};

class WebTestSite {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "correct horse 7";

    // makeWeb: a subclass of the application (probes), built on the controller.
    template <class W = ZOT_SearchWebSrv> std::unique_ptr<W> Make(ZOT_WebSessions::Clock clock = {}) {
        auto web = std::make_unique<W>(&m_controller, std::move(clock));
        web->SetResourcesDir(m_dir / "httpd/resources");
        web->SetLoginFailureDelay(0);
        return web;
    }

    WebTestSite() {
        namespace fs = std::filesystem;
        fs::create_directories(m_dir / "etc");
        fs::create_directories(m_dir / "httpd/resources");
        std::vector<std::string> words = {"trovsrs", "-conf_name", m_dir / "etc/trovsr.cfg", "-state_dir",
                                          m_dir / "state"};
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        uint32_t code = 0;
        m_ready = m_controller.Init(static_cast<int>(argv.size()), argv.data(), &code) == 1;
        ZOT_SearchConfigUser* config = m_controller.GetUserConfig();
        ZOT_MutexLock owner(*config->GetMutex());
        config->SetServerUserName(kUser);
        config->SetServerPassword(kPassword);
        config->SetEnableOsLogon(0);
        // Logins go by what is saved.
        uint32_t error = 0;
        m_ready = m_ready && config->SaveConfig(&error) == 1;
    }

    [[nodiscard]] bool IsReady() const { return m_ready; }
    ZOT_SearchCtrl& Controller() { return m_controller; }
    [[nodiscard]] const TempDir& Dir() const { return m_dir; }
    std::string ResourcesDir() const { return m_dir / "httpd/resources"; }
    std::string ReportsDir() { return m_controller.GetUserConfig()->GetReportsDirectory(); }

    static void Write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    // One request. fields: the posted fields (method POST when given).
    static Answer Send(ZOT_SearchWebSrv& web, const std::string& url, const std::string& cookie = {},
                       const std::vector<std::pair<std::string, std::string>>* fields = nullptr,
                       const char* peer = "127.0.0.1") {
        return Run(web, url, cookie, fields, peer, false);
    }
    // A GET through the handler a network thread runs (result 0: it declined, a worker would run it).
    static Answer SendQuick(ZOT_SearchWebSrv& web, const std::string& url, const std::string& cookie) {
        return Run(web, url, cookie, nullptr, "127.0.0.1", true);
    }

    // Logs in with the server login; the session id ("" on failure).
    static std::string Login(ZOT_SearchWebSrv& web, const char* user = kUser,
                             const char* password = kPassword) {
        std::vector<std::pair<std::string, std::string>> fields = {{"username", user},
                                                                   {"password", password}};
        Answer a = Send(web, "/login", {}, &fields);
        const std::string prefix = "status?sid=";
        if (a.redirect.rfind(prefix, 0) != 0) return {};
        return a.redirect.substr(prefix.size());
    }

    // The value of the single-line field name as a browser shows it and sends it back untouched: the
    // attribute's entities undone, line breaks dropped.
    static std::string ShownValue(const std::string& page, const std::string& name) {
        const size_t field = page.find("name='" + name + "'");
        const size_t start = page.find("value='", field);
        if (field == std::string::npos || start == std::string::npos) return "(no field " + name + ")";
        const std::string raw = page.substr(start + 7, page.find('\'', start + 7) - start - 7);
        std::string value;
        for (size_t i = 0; i < raw.size();) {
            bool entity = false;
            for (const auto& [text, c] : std::vector<std::pair<std::string, char>>{
                     {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}})
                if (raw.compare(i, text.size(), text) == 0) {
                    value += c;
                    i += text.size();
                    entity = true;
                    break;
                }
            if (!entity && raw[i] != '\n' && raw[i] != '\r') value += raw[i];
            if (!entity) ++i;
        }
        return value;
    }

    static std::string Cookie(const std::string& sid) {
        return std::string(ZOT_SearchWebSrv::SESSION_COOKIE) + "=" + sid;
    }

private:
    static Answer Run(ZOT_SearchWebSrv& web, const std::string& url, const std::string& cookie,
                      const std::vector<std::pair<std::string, std::string>>* fields, const char* peer,
                      bool quick) {
        ZOT_HttpRequest request;
        request.SetMethod(fields ? ZOT_HTTP_METHOD_POST : ZOT_HTTP_METHOD_GET);
        request.SetUrl(url.c_str());
        request.SetPeerAddress(peer);
        if (!cookie.empty()) request.ParseCookieHeader(cookie);
        if (fields)
            for (const auto& [name, value] : *fields)
                // Whole, as the HTTP layer keeps a decoded value (a NUL included).
                request.GetPostData()->AddField(name.c_str(), value.data(),
                                                static_cast<uint32_t>(value.size()), 0);
        ZOT_HttpResponse response;
        Answer a;
        a.result =
            quick ? web.HandleQuickRequest(&request, &response) : web.HandleRequest(&request, &response);
        a.bodyKind = response.GetBodyKind();
        a.status = response.GetStatus();
        a.page = response.GetPage()->GetDataBuffer();
        a.body = response.GetData()->GetBody();
        a.contentType = response.GetData()->GetContentType();
        a.disposition = response.GetData()->GetContentDisposition();
        a.filePath = response.GetFilePath();
        a.redirect = response.GetPage()->GetRedirect();
        a.cookies = response.GetCookies();
        a.headers = response.GetHeaders();
        return a;
    }
    TempDir m_dir;
    ZOT_SearchCtrl m_controller;
    bool m_ready = false;
};

} // namespace web_test
