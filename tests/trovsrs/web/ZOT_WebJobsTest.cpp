// The periodic job pages of the web interface: the form reader and its refusals, the enable, disable and
// delete forms, the polled status and a job added through the form that the task manager starts.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/WaitFor.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/ScriptedTaskEngine.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"

#include <pugixml.hpp>

#include <atomic>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

// Named, so that the folder's unity build keeps its helpers apart from the other suites'.
namespace web_jobs_test {

using web_test::Answer;
using web_test::WebTestSite;

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

constexpr uint32_t kNoId = 0xFFFFFFFF;
// 2026-03-02 10:00:00 UTC.
constexpr int64_t kStart = 1772445600;

// The schedule clock of every job while it lives; the test moves it.
std::atomic<int64_t> g_jobNow{0};
int64_t JobNow() {
    return g_jobNow.load();
}
struct ScopedJobClock {
    ScopedJobClock() {
        g_jobNow = kStart;
        ZOT_PeriodicJob::SetClock(&JobNow);
    }
    ~ScopedJobClock() { ZOT_PeriodicJob::SetClock(nullptr); }
    ScopedJobClock(const ScopedJobClock&) = delete;
    ScopedJobClock& operator=(const ScopedJobClock&) = delete;
};

class WebJobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
        m_user = m_site.Controller().GetUserConfig();
    }

    Answer Get(const std::string& route) {
        return WebTestSite::Send(*m_web, "/" + route + Joiner(route) + "sid=" + m_sid,
                                 WebTestSite::Cookie(m_sid));
    }
    Answer Post(const std::string& route, const Fields& fields) {
        return WebTestSite::Send(*m_web, "/" + route + Joiner(route) + "sid=" + m_sid,
                                 WebTestSite::Cookie(m_sid), &fields);
    }
    static const char* Joiner(const std::string& route) {
        return route.find('?') == std::string::npos ? "?" : "&";
    }

    // The form token, as every page of the session carries it.
    std::string Token() {
        const std::string page = Get("periodic_jobs").page;
        std::smatch m;
        EXPECT_TRUE(std::regex_search(page, m, std::regex("name='token' value='([0-9a-f]{64})'")));
        return m.empty() ? std::string() : std::string(m[1]);
    }

    uint32_t AddCommand(const std::string& name) {
        ZOT_MutexLock owner(*m_user->GetMutex());
        uint32_t id = kNoId;
        EXPECT_EQ(m_user->GetCommandList()->AddCommand(name.c_str(), &id), 1);
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(m_user->GetCommandList()->GetCommand(id, &command), 1);
        command->AddInputDir(m_site.Dir().Path().c_str());
        return id;
    }
    void DeleteCommand(uint32_t id) {
        ZOT_MutexLock owner(*m_user->GetMutex());
        EXPECT_EQ(m_user->GetCommandList()->DeleteCommand(id), 1);
    }

    // A job put straight into the list (daily at 06:15 on the command), then changed by setup.
    uint32_t AddStoredJob(const std::string& name, uint32_t command,
                          const std::function<void(ZOT_PeriodicJob*)>& setup = {}) {
        ZOT_MutexLock owner(*m_user->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(m_user->GetPeriodicJobs()->AddJobA(name.c_str(), &job), 1);
        job->SetTimeUnits(ZOT_JOB_UNITS_DAYS);
        job->SetTimeValue(1);
        job->SetTimeOfDay("06:15");
        job->AddCommand(command);
        if (setup) setup(job);
        return job->GetJobId();
    }

    // Every field of the listed job as text ("" when it is not listed), read under the lock.
    std::string JobText(uint32_t id) {
        ZOT_MutexLock owner(*m_user->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        if (!m_user->GetPeriodicJobs()->GetJob(id, &job)) return {};
        return FieldsText(*job);
    }
    static std::string FieldsText(const ZOT_PeriodicJob& job) {
        ZOT_ConfigObj obj("Job");
        EXPECT_EQ(job.Serialize(&obj), 1);
        std::string text;
        AppendFields(&obj, &text);
        return text;
    }
    static void AppendFields(const ZOT_ConfigObj* obj, std::string* text) {
        for (ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
            *text += std::string(field->GetName()) + "=";
            if (field->IsConfigObj())
                AppendFields(static_cast<const ZOT_ConfigObj*>(field), text);
            else
                *text += std::string(field->GetValueView()) + ";";
        }
    }
    ZOT_PeriodicJob Job(uint32_t id) {
        ZOT_MutexLock owner(*m_user->GetMutex());
        ZOT_PeriodicJob* job = nullptr;
        EXPECT_EQ(m_user->GetPeriodicJobs()->GetJob(id, &job), 1);
        return job ? ZOT_PeriodicJob(*job) : ZOT_PeriodicJob();
    }
    uint32_t JobCount() {
        ZOT_MutexLock owner(*m_user->GetMutex());
        return m_user->GetPeriodicJobs()->Count();
    }
    // The jobs as the configuration file holds them.
    std::vector<ZOT_PeriodicJob> SavedJobs() {
        ZOT_ConfigObj file("SearchConf");
        uint32_t error = 0;
        EXPECT_EQ(file.Load(m_user->GetConfigFileName(), &error), 1) << error;
        std::vector<ZOT_PeriodicJob> out;
        ZOT_ConfigObj* child = nullptr;
        if (!file.GetField("PeriodicJobs", &child)) return out;
        ZOT_PeriodicJobs jobs;
        EXPECT_EQ(jobs.Deserialize(child), 1);
        for (auto* item = jobs.GetHead(); item; item = item->GetNext())
            out.push_back(*item->GetData());
        return out;
    }
    void Save() {
        uint32_t error = 0;
        ASSERT_EQ(m_user->SaveConfig(&error), 1) << error;
    }

    // Before the site: a task's scripted engine reports to it until the controller goes.
    ScriptBoard m_board;
    WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
    ZOT_SearchConfigUser* m_user = nullptr;
};

// The task manager's thread runs the job's start.
class WebJobsThreads : public WebJobsTest {};

bool Has(const Answer& answer, const std::string& text) {
    return answer.page.find(text) != std::string::npos;
}

} // namespace

// ---- The form reader
// --------------------------------------------------------------------------------------------

TEST_F(WebJobsTest, EveryRefusedFormLeavesTheStoredJobAsItWas) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t gone = AddCommand("Gone");
    const uint32_t nightly = AddStoredJob("Nightly", docs, [](ZOT_PeriodicJob* job) {
        job->SetEnabled(1);
        ASSERT_EQ(job->Reset(), 1);
    });
    AddStoredJob("Weekly", docs);
    DeleteCommand(gone);
    const std::string before = JobText(nightly);
    ASSERT_FALSE(before.empty());

    // A form that would change every field read before the bad one: without jenable (disables), another
    // value, units and time. Each row spoils one field.
    const std::string token = Token();
    const auto form = [&](const std::string& field, const std::string& value) {
        Fields fields = {{"token", token},
                         {"job_name", "Nightly"},
                         {"job_value", "5"},
                         {"job_units", "4"},
                         {"job_time", "07:45"},
                         {"job_day", "3"},
                         {"job_commands", std::to_string(docs)}};
        for (auto& [name, text] : fields)
            if (name == field) text = value;
        return fields;
    };
    const struct {
        const char* field;
        std::string value;
        std::string message;
    } rows[] = {
        {"job_value", "0", "Periodic job time value must be a whole number from 1 to 4294967295."},
        {"job_value", "", "Periodic job time value is missing."},
        {"job_value", "abc", "Periodic job time value must be a whole number from 1 to 4294967295."},
        {"job_value", "-5", "Periodic job time value must be a whole number from 1 to 4294967295."},
        {"job_value", "4294967296", "Periodic job time value must be a whole number from 1 to 4294967295."},
        {"job_time", "9:30", "Set time of the day (HH:MM) to execute the job."},
        {"job_time", "24:00", "Set time of the day (HH:MM) to execute the job."},
        {"job_time", "12:60", "Set time of the day (HH:MM) to execute the job."},
        {"job_time", "", "Set time of the day (HH:MM) to execute the job."},
        {"job_units", "9", "Periodic job time units is missing."},
        {"job_units", "0", "Periodic job time units is missing."},
        {"job_day", "0", "Select the day of the week."},
        {"job_day", "8", "Select the day of the week."},
        {"job_commands", std::to_string(gone), "Invalid Command Id - " + std::to_string(gone)},
        {"job_commands", "x", "Command ID must be a whole number from 0 to 4294967294."},
        {"job_name", "Weekly", "The specified periodic job name is already in use."},
        {"job_name", "", "Periodic job name is missing."},
        // Refused by name, never cut or stored with a control character.
        {"job_name", std::string(260, 'j'), "The periodic job name is too long (at most 259 bytes)."},
        {"job_name", "Job\x1B[2J", "The periodic job name contains one or more special characters."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.field) + "=" + row.value);
        const Answer a = Post("edit_job?jid=" + std::to_string(nightly), form(row.field, row.value));
        EXPECT_EQ(a.result, 1);
        EXPECT_TRUE(a.redirect.empty());
        EXPECT_TRUE(Has(a, row.message)) << a.page;
        EXPECT_EQ(JobText(nightly), before);
    }
    // Commands left out altogether.
    Fields noCommands = form("", "");
    noCommands.pop_back();
    EXPECT_TRUE(Has(Post("edit_job?jid=" + std::to_string(nightly), noCommands),
                    "Select at least one command to execute."));
    EXPECT_EQ(JobText(nightly), before);

    // An added job with a taken name is not added.
    Fields taken = form("job_name", "Weekly");
    EXPECT_TRUE(Has(Post("add_job", taken), "The specified periodic job name is already in use."));
    EXPECT_EQ(JobCount(), 2u);

    // The same form without a spoilt field is taken as a whole; "09:30" is a time of day.
    const Answer ok = Post("edit_job?jid=" + std::to_string(nightly), form("job_time", "09:30"));
    EXPECT_EQ(ok.redirect, "periodic_jobs?sid=" + m_sid) << ok.page;
    const ZOT_PeriodicJob edited = Job(nightly);
    EXPECT_EQ(edited.IsEnabled(), 0);
    EXPECT_EQ(edited.GetTimeValue(), 5u);
    EXPECT_EQ(edited.GetTimeUnits(), 4u);
    EXPECT_STREQ(edited.GetTimeOfDay(), "09:30");
    EXPECT_EQ(edited.GetDayOfWeek(), 3u);
    EXPECT_STREQ(edited.GetJobName(), "Nightly");
}

// Two sessions edit one job: the form of the one that saved second was opened before the other's save,
// so it comes back with what was typed and a message that says why; the stored job keeps the first
// save. A form of a page from before the revision field is taken as before.
TEST_F(WebJobsTest, AJobFormOpenedBeforeAnotherSessionsSaveIsRefused) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t nightly = AddStoredJob("Nightly", docs);
    const std::string jid = std::to_string(nightly);
    const auto revisionOf = [](const Answer& page) {
        std::smatch m;
        EXPECT_TRUE(std::regex_search(page.page, m, std::regex("name='revision' value='(\\d+)'")))
            << page.page;
        return m.empty() ? std::string() : std::string(m[1]);
    };
    const std::string opened = revisionOf(Get("edit_job?jid=" + jid));
    const auto form = [&](const std::string& value, const std::string& revision) {
        Fields fields = {{"token", Token()},
                         {"job_name", "Nightly"},
                         {"job_value", value},
                         {"job_units", "3"},
                         {"job_time", "06:15"},
                         {"job_day", "2"},
                         {"job_commands", std::to_string(docs)}};
        if (!revision.empty()) fields.push_back({"revision", revision});
        return fields;
    };
    // The other session saves "every 9 days" from a form it opened at the same revision.
    std::string other = WebTestSite::Login(*m_web);
    std::swap(m_sid, other);
    EXPECT_EQ(Post("edit_job?jid=" + jid, form("9", opened)).redirect, "periodic_jobs?sid=" + m_sid);
    std::swap(m_sid, other);
    ASSERT_EQ(Job(nightly).GetTimeValue(), 9u);

    const Answer refused = Post("edit_job?jid=" + jid, form("4", opened));
    EXPECT_TRUE(refused.redirect.empty());
    EXPECT_TRUE(Has(refused, std::string("The periodic job Nightly ") + ZOT_EditRevision::CHANGED_MEANWHILE))
        << refused.page;
    EXPECT_TRUE(Has(refused, "name='job_value' class='job_value' maxlength=10 value='4'")) << refused.page;
    EXPECT_EQ(revisionOf(refused), opened);
    EXPECT_EQ(Job(nightly).GetTimeValue(), 9u);
    // Opened again, the form saves; so does one without the field.
    EXPECT_EQ(Post("edit_job?jid=" + jid, form("4", revisionOf(Get("edit_job?jid=" + jid)))).redirect,
              "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(Job(nightly).GetTimeValue(), 4u);
    EXPECT_EQ(Post("edit_job?jid=" + jid, form("5", "")).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(Job(nightly).GetTimeValue(), 5u);
}

TEST_F(WebJobsTest, AnAddedJobIsArmedSavedAndListedWithItsRow) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t logs = AddCommand("Logs");
    const Fields fields = {{"token", Token()},
                           {"jenable", "4294967295"},
                           {"job_name", "Morning"},
                           {"job_value", "2"},
                           {"job_units", "3"},
                           {"job_time", "09:30"},
                           {"job_day", "5"},
                           {"job_commands", std::to_string(logs)},
                           {"job_commands", std::to_string(docs)}};
    const Answer a = Post("add_job", fields);
    ASSERT_EQ(a.redirect, "periodic_jobs?sid=" + m_sid) << a.page;
    ASSERT_EQ(JobCount(), 1u);
    uint32_t id = kNoId;
    {
        ZOT_MutexLock owner(*m_user->GetMutex());
        id = m_user->GetPeriodicJobs()->GetHead()->GetId();
    }
    const ZOT_PeriodicJob job = Job(id);
    EXPECT_EQ(job.GetJobId(), id);
    EXPECT_EQ(job.IsEnabled(), 1);
    EXPECT_NE(job.GetNextRun(), 0) << "an enabled job is armed";
    EXPECT_EQ(job.GetTimeValue(), 2u);
    EXPECT_EQ(job.GetDayOfWeek(), 5u);
    std::vector<uint32_t> commands;
    for (auto* item = job.GetScheduledCommands()->GetHead(); item; item = item->GetNext())
        commands.push_back(item->GetId());
    EXPECT_EQ(commands, (std::vector<uint32_t>{logs, docs}));

    const std::vector<ZOT_PeriodicJob> saved = SavedJobs();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(FieldsText(saved[0]), FieldsText(job));

    // The list shows the row by job id with its status; the form shows the stored values.
    const Answer list = Get("periodic_jobs");
    EXPECT_TRUE(Has(list, "<tr jid='" + std::to_string(id) + "'>")) << list.page;
    EXPECT_TRUE(Has(list, "action='disable_job?sid=" + m_sid + "&amp;jid=" + std::to_string(id) + "'"));
    EXPECT_FALSE(Has(list, "No periodic file search operations scheduled."));
    const Answer form = Get("edit_job?jid=" + std::to_string(id));
    EXPECT_TRUE(Has(form, "Setup Periodic Job - Morning")) << form.page;
    EXPECT_TRUE(Has(form, "value='09:30'"));
    EXPECT_TRUE(Has(form, "<option value='3' selected>Days</option>"));
    EXPECT_TRUE(Has(form, "<option value='5' selected>Thursday</option>"));
    EXPECT_TRUE(Has(form, "name='job_commands' value='" + std::to_string(docs) + "' checked"));
    // The add form says what leaving the box unticked does.
    EXPECT_TRUE(Has(Get("add_job"), "Unticked, the job is saved but does not run until it is enabled."));
}

TEST_F(WebJobsTest, NamesAreEscapedOnThePagesAndRefAlwaysClosesToAPageOfTheSite) {
    const std::string hostile = "<img src=x onerror=alert(1)>'\"&";
    const uint32_t docs = AddCommand(hostile);
    const uint32_t id = AddStoredJob(hostile, docs);
    for (const std::string& route : {std::string("periodic_jobs"), "edit_job?jid=" + std::to_string(id),
                                     "delete_job?jid=" + std::to_string(id), std::string("add_job")}) {
        const Answer a = Get(route);
        EXPECT_EQ(a.result, 1) << route;
        EXPECT_FALSE(Has(a, "<img")) << route;
        EXPECT_TRUE(Has(a, "&lt;img src=x onerror=alert(1)&gt;&#39;&quot;&amp;")) << route;
    }
    const struct {
        const char* ref;
        const char* close;
    } refs[] = {{"", "status"},
                {"settings", "settings"},
                {"status", "status"},
                {"javascript:alert(1)", "status"},
                {"http:%2F%2Fexample.org", "status"}};
    for (const auto& row : refs) {
        const Answer a = Get(std::string("periodic_jobs?ref=") + row.ref);
        EXPECT_TRUE(Has(a, std::string("href='") + row.close + "?sid=" + m_sid + "'>Close</a>")) << row.ref;
    }
    EXPECT_TRUE(Has(Get("edit_job?jid=99"), "Invalid periodic job ID - 99"));
    EXPECT_TRUE(Has(Get("edit_job"), "Job ID is missing (address field &quot;jid&quot;)"));
}

// ---- Enable, disable, delete
// ------------------------------------------------------------------------------------------

TEST_F(WebJobsTest, EnableAllStopsAtTheJobThatCannotBeArmedAndKeepsNothing) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t first = AddStoredJob("First", docs);
    // A schedule that the form never stores: Reset fails on it.
    const uint32_t second =
        AddStoredJob("Second", docs, [](ZOT_PeriodicJob* job) { job->SetTimeOfDay("late"); });
    const uint32_t third = AddStoredJob("Third", docs);
    Save();

    const Answer a = Post("enable_all_jobs", {{"token", Token()}});
    EXPECT_TRUE(Has(a, "Cannot reset periodic job - " + std::to_string(second))) << a.page;
    EXPECT_TRUE(a.redirect.empty());
    // The job enabled before the one that failed is not left enabled in memory, where the next save
    // would store it.
    EXPECT_EQ(Job(first).IsEnabled(), 0);
    EXPECT_EQ(Job(second).IsEnabled(), 0);
    EXPECT_EQ(Job(third).IsEnabled(), 0);
    for (const ZOT_PeriodicJob& job : SavedJobs())
        EXPECT_EQ(job.IsEnabled(), 0) << job.GetJobName();

    // One enable of the same job gives the same message and leaves it disabled.
    EXPECT_TRUE(Has(Post("enable_job?jid=" + std::to_string(second), {{"token", Token()}}),
                    "Cannot reset periodic job - " + std::to_string(second)));
    EXPECT_EQ(Job(second).IsEnabled(), 0);
}

TEST_F(WebJobsTest, ChangesNeedAPostWithTheTokenAndAGetOnlyShowsTheList) {
    ScopedJobClock clock;
    const uint32_t docs = AddCommand("Docs");
    const uint32_t off = AddStoredJob("Off", docs);
    const uint32_t on = AddStoredJob("On", docs, [](ZOT_PeriodicJob* job) {
        job->SetEnabled(1);
        job->SetTimeUnits(ZOT_JOB_UNITS_MINUTES);
        job->SetTimeValue(5);
        ASSERT_EQ(job->Reset(), 1);
    });
    const auto state = [&] { return JobText(off) + "|" + JobText(on) + "|" + std::to_string(JobCount()); };
    const std::string before = state();
    const std::string offId = std::to_string(off);
    const std::string onId = std::to_string(on);
    const std::string routes[] = {"enable_job?jid=" + offId, "disable_job?jid=" + onId, "enable_all_jobs",
                                  "disable_all_jobs",        "delete_job?jid=" + onId,  "delete_all_jobs"};
    for (const std::string& route : routes) {
        SCOPED_TRACE(route);
        const Answer get = Get(route);
        EXPECT_EQ(get.result, 1);
        if (route.find("delete") == std::string::npos) {
            EXPECT_TRUE(get.redirect.empty());
            EXPECT_TRUE(Has(get, "<tr jid='" + onId + "'>")) << get.page;
        }
        EXPECT_TRUE(Has(Post(route, {}), "Cannot access the security token."));
        EXPECT_TRUE(Has(Post(route, {{"token", std::string(64, 'a')}}), "The security token is invalid."));
        EXPECT_EQ(state(), before);
    }
    EXPECT_TRUE(Has(Get("delete_all_jobs"), "All periodic jobs will be deleted."));
    EXPECT_TRUE(Has(Get("delete_job?jid=" + onId), "On - periodic job will be deleted."));

    // With the token each form does what it says, and saves it.
    const std::string token = Token();
    EXPECT_EQ(Post("enable_job?jid=" + offId, {{"token", token}}).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(Job(off).IsEnabled(), 1);
    EXPECT_NE(Job(off).GetNextRun(), 0);
    // A minute later: enabling all must not move the next run of a job that was enabled already.
    g_jobNow = kStart + 60;
    EXPECT_EQ(Post("enable_all_jobs", {{"token", token}}).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(Job(on).GetNextRun(), kStart + 5 * 60);
    EXPECT_EQ(Post("disable_job?jid=" + onId, {{"token", token}}).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(Job(on).IsEnabled(), 0);
    EXPECT_EQ(SavedJobs().at(1).IsEnabled(), 0);
    EXPECT_EQ(SavedJobs().at(0).IsEnabled(), 1);
    EXPECT_TRUE(Has(Post("disable_job?jid=77", {{"token", token}}), "Invalid periodic job - 77"));
    EXPECT_TRUE(Has(Post("enable_job?jid=77", {{"token", token}}), "Invalid periodic job ID - 77"));
    EXPECT_EQ(Post("delete_job?jid=" + offId, {{"token", token}}).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(JobCount(), 1u);
    EXPECT_EQ(Post("delete_all_jobs", {{"token", token}}).redirect, "periodic_jobs?sid=" + m_sid);
    EXPECT_EQ(JobCount(), 0u);
    EXPECT_TRUE(SavedJobs().empty());
    EXPECT_TRUE(Has(Get("periodic_jobs"), "No periodic file search operations scheduled."));
}

// ---- The polled status
// ------------------------------------------------------------------------------------------

TEST_F(WebJobsTest, TheStatusXmlParsesAndCarriesEachJobsStatusInListOrder) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t armed = AddStoredJob("Armed", docs, [](ZOT_PeriodicJob* job) {
        job->SetEnabled(1);
        ASSERT_EQ(job->Reset(), 1);
    });
    const uint32_t off = AddStoredJob("Off", docs);
    const uint32_t broken = AddStoredJob("Broken", docs, [](ZOT_PeriodicJob* job) {
        job->SetEnabled(1);
        job->SetTimeOfDay("<late & \"soon\">");
    });
    const uint32_t running = AddStoredJob("Running", docs, [](ZOT_PeriodicJob* job) {
        job->SetEnabled(1);
        job->SetRunning(1);
    });
    std::vector<std::pair<uint32_t, std::string>> expected;
    for (uint32_t id : {armed, off, broken, running}) {
        ZOT_PeriodicJob job = Job(id);
        char status[260] = "";
        job.BuildStatusString(status, sizeof(status));
        expected.emplace_back(id, status);
    }
    EXPECT_EQ(expected[1].second, "Disabled");
    EXPECT_EQ(expected[3].second, "Running");

    const Answer a = Get("get_jobs_status");
    EXPECT_EQ(a.contentType, "text/xml");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(a.body.data(), a.body.size())) << a.body;
    pugi::xml_node root = doc.child("jobs");
    EXPECT_TRUE(
        std::regex_match(root.attribute("stime").value(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
    std::vector<std::pair<uint32_t, std::string>> got;
    for (pugi::xml_node job : root.children("job"))
        got.emplace_back(job.attribute("id").as_uint(), job.text().get());
    EXPECT_EQ(got, expected);

    // Without the session cookie it is refused like every page.
    const Answer stranger = WebTestSite::Send(*m_web, "/get_jobs_status?sid=" + m_sid);
    EXPECT_TRUE(stranger.body.empty());
    EXPECT_TRUE(Has(stranger, "Session ID is invalid."));
}

// ---- A job added through the form runs
// --------------------------------------------------------------------------

// A change of the jobs on the web writes anew only the jobs: its save never waits for the command list
// (held here by another thread all the while), and the file holds the change when the page answers.
TEST_F(WebJobsThreads, AJobChangeIsSavedWithoutTheCommandList) {
    const uint32_t docs = AddCommand("Docs");
    const uint32_t kept = AddStoredJob("Kept", docs);
    const uint32_t gone = AddStoredJob("Gone", docs);
    Save();
    const std::string token = Token();
    const struct {
        std::string route;
        std::function<bool(const std::vector<ZOT_PeriodicJob>&)> saved;
    } cases[] = {
        {"disable_all_jobs",
         [](const std::vector<ZOT_PeriodicJob>& jobs) {
             return jobs.size() == 2 && !jobs[0].IsEnabled() && !jobs[1].IsEnabled();
         }},
        {"delete_job?jid=" + std::to_string(gone),
         [&](const std::vector<ZOT_PeriodicJob>& jobs) {
             return jobs.size() == 1 && jobs[0].GetJobId() == kept;
         }},
        {"delete_all_jobs", [](const std::vector<ZOT_PeriodicJob>& jobs) { return jobs.empty(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.route);
        std::atomic<bool> held{false}, release{false};
        std::thread holder([&] {
            ZOT_MutexLock list(*m_user->GetCommandList()->GetMutex());
            held = true;
            test_wait::WaitFor([&] { return release.load(); });
        });
        ASSERT_TRUE(test_wait::WaitFor([&] { return held.load(); }));
        std::atomic<bool> answered{false};
        Answer a;
        std::thread poster([&] {
            a = Post(c.route, {{"token", token}});
            answered = true;
        });
        EXPECT_TRUE(test_wait::WaitFor([&] { return answered.load(); }))
            << "the save waited for the commands";
        release = true;
        holder.join();
        poster.join();
        EXPECT_EQ(a.redirect, "periodic_jobs?sid=" + m_sid) << a.page;
        EXPECT_TRUE(c.saved(SavedJobs()));
    }
}

TEST_F(WebJobsThreads, AJobAddedForEveryMinuteStartsItsCommandWhenTheMinuteIsUp) {
    ScopedJobClock clock;

    ZOT_SearchTaskManager* manager = m_site.Controller().GetTaskManager();
    ScriptBoard& board = m_board;
    ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
    manager->SetEngineFactory(board.Factory());
    const uint32_t docs = AddCommand("Docs");
    const Fields fields = {{"token", Token()}, {"jenable", "1"},   {"job_name", "Every minute"},
                           {"job_value", "1"}, {"job_units", "1"}, {"job_commands", std::to_string(docs)}};
    ASSERT_EQ(Post("add_job", fields).redirect, "periodic_jobs?sid=" + m_sid);

    // Not due a second early.
    g_jobNow = kStart + 59;
    manager->CheckPeriodicJobs();
    EXPECT_EQ(board.created.load(), 0u);

    // Due: the manager's own cycle starts the command.
    g_jobNow = kStart + 60;
    ASSERT_EQ(manager->Start(), 1);
    ASSERT_TRUE(test_wait::WaitFor([&] { return board.created.load() == 1; })) << "the job never started";
    // Ended only once its search runs: an end before that is overwritten by the start.
    ASSERT_TRUE(test_wait::WaitFor([&] { return board.EngineStatus("Docs") == 11; }));
    ASSERT_TRUE(board.End("Docs", 1, 0));
    ASSERT_TRUE(test_wait::WaitFor([&] { return manager->GetCompletedTasks() == 1; }));
    manager->Stop();
    EXPECT_EQ(board.created.load(), 1u);
}

TEST_F(WebJobsThreads, PagesChangeAndReadJobsWhileTheManagerStartsThem) {
    ScopedJobClock clock;
    ZOT_SearchTaskManager* manager = m_site.Controller().GetTaskManager();
    ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
    manager->SetEngineFactory(m_board.Factory());
    const uint32_t docs = AddCommand("Docs");
    const auto minutes = [](ZOT_PeriodicJob* job) {
        job->SetTimeUnits(ZOT_JOB_UNITS_MINUTES);
        job->SetEnabled(1);
        ASSERT_EQ(job->Reset(), 1);
    };
    const uint32_t switched = AddStoredJob("Switched", docs, minutes);
    const uint32_t edited = AddStoredJob("Edited", docs, minutes);
    const std::string token = Token();
    ASSERT_EQ(manager->Start(), 1);

    constexpr int kRounds = 30;
    std::atomic<int> refused{0};
    const std::string list = "periodic_jobs?sid=" + m_sid;
    const auto expectList = [&](const Answer& a) {
        if (a.redirect != list) ++refused;
    };
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            expectList(Post((i % 2 ? "enable_job?jid=" : "disable_job?jid=") + std::to_string(switched),
                            {{"token", token}}));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i)
            expectList(
                Post("edit_job?jid=" + std::to_string(edited), {{"token", token},
                                                                {"jenable", "1"},
                                                                {"job_name", "Edited"},
                                                                {"job_value", std::to_string(1 + i % 3)},
                                                                {"job_units", "1"},
                                                                {"job_commands", std::to_string(docs)}}));
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (Get("get_jobs_status").body.find("<job id=") == std::string::npos) ++refused;
            if (Get("periodic_jobs").page.find("<tr jid=") == std::string::npos) ++refused;
            // The jobs fall due while the pages change them.
            g_jobNow += 60;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(refused.load(), 0);
    // Every change re-armed its job from the clock of then: an hour on, both are due.
    g_jobNow += 3600;
    EXPECT_TRUE(test_wait::WaitFor([&] { return m_board.created.load() >= 1; })) << "no job was started";
    // The manager's check re-arms both from the clock, which stands still from here: none falls due again.
    // The jobs stay listed, as the manager saves what it holds whenever it changed a job.
    EXPECT_TRUE(test_wait::WaitFor([&] {
        ZOT_MutexLock owner(*m_user->GetMutex());
        for (auto* item = m_user->GetPeriodicJobs()->GetHead(); item; item = item->GetNext())
            if (item->GetData() && item->GetData()->GetNextRun() <= g_jobNow.load()) return false;
        return true;
    })) << "the jobs due an hour on were not re-armed";
    EXPECT_TRUE(test_wait::WaitFor([&] { return m_board.EngineStatus("Docs") == 11; }));
    EXPECT_TRUE(m_board.End("Docs", 1, 0));
    manager->Stop();
    // The file holds the last change of each (the switch ended on an enable, the edits on a value), and
    // the run-time state the manager gave them after the pages' saves: none of the saves went over a later
    // one.
    const std::vector<ZOT_PeriodicJob> saved = SavedJobs();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].IsEnabled(), 1);
    EXPECT_EQ(saved[1].GetTimeValue(), static_cast<uint32_t>(1 + (kRounds - 1) % 3));
    EXPECT_EQ(FieldsText(saved[0]), JobText(switched));
    EXPECT_EQ(FieldsText(saved[1]), JobText(edited));
}

} // namespace web_jobs_test
