// WebEditPages: the web application on a private controller, logged in, with helpers that post forms with
// their token and read the stored commands and their edit copies back.
#pragma once

#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace web_test {

using Fields = std::vector<std::pair<std::string, std::string>>;

class WebEditPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
        // Report files of actions go below a folder of the test's own.
        m_site.Controller().GetTaskManager()->GetActionsCtrl()->SetOutputRoot(OutputFolder("").c_str());
    }

    // A folder below the actions' output root of this site (made when missing).
    std::string OutputFolder(const std::string& name) {
        const std::filesystem::path path = std::filesystem::path(m_site.Dir() / "exports") / name;
        std::filesystem::create_directories(path);
        return path.lexically_normal().string();
    }

    ZOT_SearchConfigUser* User() { return m_site.Controller().GetUserConfig(); }

    Answer Get(const std::string& url) {
        return WebTestSite::Send(*m_web, Url(url), WebTestSite::Cookie(m_sid));
    }
    // A POST with the form token of the session first, unless withToken is false. A post to a command
    // under edit carries the stamp its pages show now, unless fields name one.
    Answer Post(const std::string& url, Fields fields, bool withToken = true) {
        if (withToken) fields.insert(fields.begin(), {"token", Token()});
        const bool stamped =
            std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.first == "edit"; });
        if (!stamped) fields.emplace_back("edit", Stamp(url));
        return WebTestSite::Send(*m_web, Url(url), WebTestSite::Cookie(m_sid), &fields);
    }
    // The edit stamp of the copy of the command named by "cid=" in url; empty when none.
    std::string Stamp(const std::string& url) {
        const size_t at = url.find("cid=");
        if (at == std::string::npos) return {};
        return m_web->GetEditCommands()->Stamp(
            m_sid, static_cast<uint32_t>(std::strtoul(url.c_str() + at + 4, nullptr, 10)));
    }
    // "route?x=1" -> "/route?sid=...&x=1".
    std::string Url(const std::string& url) const {
        const size_t question = url.find('?');
        if (question == std::string::npos) return "/" + url + "?sid=" + m_sid;
        return "/" + url.substr(0, question) + "?sid=" + m_sid + "&" + url.substr(question + 1);
    }
    std::string Token() {
        tagZOT_HTTP_WEB_DATA data;
        snprintf(data.sessionId, sizeof(data.sessionId), "%s", m_sid.c_str());
        char token[260] = "";
        EXPECT_EQ(m_web->BuildPostToken(&data, token, sizeof(token), nullptr), 1);
        return token;
    }
    std::string Home() const { return "status?sid=" + m_sid; }

    // A stored command with the name and input directories; its id.
    uint32_t AddStored(const std::string& name, std::initializer_list<std::string> dirs = {}) {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        uint32_t id = 0xFFFFFFFF;
        EXPECT_EQ(User()->GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(User()->GetCommandList()->GetCommand(id, &command), 1);
        for (const std::string& dir : dirs)
            command->AddInputDir(dir.c_str());
        return id;
    }
    // Calls read with the stored command (null when none) under the configuration's locks.
    void WithStored(uint32_t id, const std::function<void(ZOT_SearchCommand*)>& read) {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        User()->GetCommandList()->GetCommand(id, &command);
        read(command);
    }
    // Calls read with the edit copy; false when there is none.
    bool WithCopy(uint32_t id, const std::function<void(ZOT_SearchCommand*)>& read) {
        return m_web->GetEditCommands()->With(m_sid, id, [&](ZOT_SearchCommand* command) {
            read(command);
            return 1;
        }) == 1;
    }
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_MutexLock list(*User()->GetCommandList()->GetMutex());
        for (auto* item = User()->GetCommandList()->GetHead(); item; item = item->GetNext())
            names.emplace_back(item->GetData()->GetName());
        return names;
    }
    static std::vector<std::string> Inputs(const ZOT_SearchCommand* command) {
        std::vector<std::string> paths;
        for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext())
            paths.emplace_back(item->GetName());
        return paths;
    }

    WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
};

} // namespace web_test
