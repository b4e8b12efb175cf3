// WebReportsSite: the web application on a controller whose task manager runs real searches over a
// private tree, so that the report pages work on reports the server made itself.
#pragma once

#include "common/WaitFor.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"
#include "trovsrs/web/ZOT_WebTask.h"

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace web_reports_test {

using Fields = std::vector<std::pair<std::string, std::string>>;
inline constexpr uint32_t kNoId = 0xFFFFFFFF;
// How long a task request waits for the task manager's answer: the tests' shared patience.
inline constexpr uint32_t kWaitMs = static_cast<uint32_t>(test_wait::kPatience.count());

class WebReportsSite {
public:
    WebReportsSite() {
        m_ready = m_site.IsReady() && Reports()->Init() == 1;
        m_web = m_site.Make();
        m_ready = m_ready && m_web->InitWebCommands() == 1 && Tasks()->Start() == 1;
        m_sid = web_test::WebTestSite::Login(*m_web);
        m_ready = m_ready && m_sid.size() == 32;
    }
    ~WebReportsSite() {
        m_web.reset();
        Tasks()->Stop();
    }

    [[nodiscard]] bool IsReady() const { return m_ready; }
    ZOT_SearchWebSrv& Web() { return *m_web; }
    // Ends the web application (its tasks stop with it).
    void DropWeb() { m_web.reset(); }
    web_test::WebTestSite& Site() { return m_site; }
    ZOT_SearchCtrl& Controller() { return m_site.Controller(); }
    ZOT_SearchReportManager* Reports() { return m_site.Controller().GetReportManager(); }
    ZOT_SearchTaskManager* Tasks() { return m_site.Controller().GetTaskManager(); }
    ZOT_SearchConfigUser* User() { return m_site.Controller().GetUserConfig(); }
    const std::string& Sid() const { return m_sid; }
    std::string Tree() const { return m_site.Dir() / "tree"; }

    // A file of the tree with size bytes.
    void AddFile(const std::string& relative, size_t size = 1) {
        const std::filesystem::path path = std::filesystem::path(Tree()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    }

    // A command that finds the names matching the wildcard in the tree (or in dir).
    uint32_t AddCommand(const std::string& name, const std::string& wildcard, const std::string& dir = {}) {
        ZOT_MutexLock owner(*User()->GetMutex());
        uint32_t id = kNoId;
        EXPECT_EQ(User()->GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(User()->GetCommandList()->GetCommand(id, &command), 1);
        EXPECT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>" + wildcard + "</name></rules>",
                                                command->GetSearchRules()));
        command->AddInputDir((dir.empty() ? Tree() : dir).c_str());
        return id;
    }

    uint32_t LastReport(uint32_t commandId) {
        return CommandId(commandId, &ZOT_SearchCommand::GetLastReportId);
    }
    uint32_t LastTask(uint32_t commandId) { return CommandId(commandId, &ZOT_SearchCommand::GetLastTaskId); }

    // One of the command's ids, read under the configuration's lock (kNoId for an unknown command).
    uint32_t CommandId(uint32_t commandId, uint32_t (ZOT_SearchCommand::*get)() const) {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (!User()->GetCommandList()->GetCommand(commandId, &command)) return kNoId;
        return (command->*get)();
    }

    // Runs the command through the task manager as the pages do and waits for its new report and
    // for its task to end: the report is stored before the task's actions run, and until the task
    // ends the results pages say the operation is in progress.
    uint32_t RunSearch(uint32_t commandId) {
        const uint32_t before = LastReport(commandId);
        uint32_t taskId = kNoId;
        EXPECT_EQ(m_web->RunTaskRequest(ZOT_TASK_CMD_START, commandId, 1, kWaitMs, &taskId), 1);
        const bool done =
            test_wait::WaitFor([&] {
                const uint32_t id = LastReport(commandId);
                return id != kNoId && id != before &&
                       !ZOT_SearchTask::IsActiveStatus(Tasks()->GetTaskStatus(LastTask(commandId)));
            });
        EXPECT_TRUE(done) << "the search of command " << commandId << " made no report";
        return LastReport(commandId);
    }

    web_test::Answer Get(const std::string& url, bool withCookie = true) {
        return web_test::WebTestSite::Send(*m_web, url,
                                           withCookie ? web_test::WebTestSite::Cookie(m_sid) : "");
    }
    web_test::Answer Post(const std::string& url, const Fields& fields) {
        return web_test::WebTestSite::Send(*m_web, url, web_test::WebTestSite::Cookie(m_sid), &fields);
    }
    // A filter post: answered with a redirect to the page it changed, which is then asked for as the
    // browser does. The page, or the post's own answer when it was no redirect (a failure shows).
    web_test::Answer Filter(const std::string& url, const Fields& fields) {
        web_test::Answer posted = Post(url, fields);
        EXPECT_FALSE(posted.redirect.empty()) << "a filter post was answered in place: " << posted.page;
        if (posted.redirect.empty()) return posted;
        return Get("/" + posted.redirect);
    }
    std::string S() const { return "?sid=" + m_sid; }
    std::string Token() {
        tagZOT_HTTP_WEB_DATA data;
        snprintf(data.sessionId, sizeof(data.sessionId), "%s", m_sid.c_str());
        char token[260] = "";
        m_web->BuildPostToken(&data, token, sizeof(token), nullptr);
        return token;
    }

    // The wtask_status reply of the task: status code, text and link (status 99 without a reply).
    struct TaskState {
        uint32_t status = 99;
        std::string text, link;
    };
    TaskState PollTask(uint32_t taskId) {
        TaskState state;
        web_test::Answer a = Get("/wtask_status" + S() + "&wt=" + std::to_string(taskId));
        pugi::xml_document doc;
        if (a.result != 1 || !doc.load_string(a.body.c_str())) return state;
        pugi::xml_node root = doc.child("wtask");
        state.status = root.attribute("status").as_uint(99);
        state.text = root.text().get();
        state.link = root.attribute("slink").value();
        return state;
    }
    // Waits until the task leaves idle and running; its last state.
    TaskState WaitTask(uint32_t taskId) {
        TaskState state;
        const bool done = test_wait::WaitFor([&] {
            state = PollTask(taskId);
            return state.status != 10 && state.status != 11 && state.status != 99;
        });
        EXPECT_TRUE(done) << "web task " << taskId << " did not finish";
        return state;
    }
    // The task id of a save_report answer ("wtask?sid=..&wt=N"), or kNoId.
    static uint32_t TaskOf(const web_test::Answer& a) {
        // No std::regex here: threads of one test call it at once.
        const std::string prefix = "wtask?sid=";
        const size_t at = a.redirect.find("&wt=");
        if (a.redirect.rfind(prefix, 0) != 0 || at != prefix.size() + 32) return kNoId;
        const std::string digits = a.redirect.substr(at + 4);
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return kNoId;
        return static_cast<uint32_t>(std::stoul(digits));
    }
    // Posts an export of the report and returns its web task id (kNoId when refused).
    uint32_t Export(uint32_t reportId, uint32_t format, const std::string& title = "Export", uint32_t mode = 0) {
        return TaskOf(
            Post("/save_report" + S() + "&rid=" + std::to_string(reportId) + "&rm=" + std::to_string(mode),
                 {{"token", Token()}, {"report_format", std::to_string(format)}, {"report_title", title}}));
    }

private:
    web_test::WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
    bool m_ready = false;
};

} // namespace web_reports_test
