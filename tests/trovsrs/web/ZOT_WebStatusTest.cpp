// The status home page, the run pages and their XML polls against the real task manager and engine on
// real trees; the message console, help and About.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "common/ClosedPort.h"
#include "common/WaitFor.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "qel/RuleEvalTestUtil.h"
#include "trovsrs/tasks/ZOT_SearchTask.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"
#include "trovsrs/web/WebTestSite.h"

#include <pugixml.hpp>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <thread>

using web_test::Answer;
using web_test::WebTestSite;

namespace web_status_test {

using Fields = std::vector<std::pair<std::string, std::string>>;
// The id that stands for none: S() leaves the cid field out for it, and a command without a task
// reports it as its task id, 4294967295 in the XML.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Expected sizes go through the library's own formatter, so the tests compare text with text and
// do not depend on the unit or rounding it picks.
std::string FormatSize(uint64_t bytes) {
    char text[64] = "";
    ZOT_FormatSize(bytes, text, sizeof(text));
    return text;
}

// The form token of a confirmation page ("" when it has none).
std::string TokenOf(const std::string& page) {
    // The match holds iterators into page, so the token is copied out with str() before it is
    // returned. The pattern wants exactly 64 lowercase hex digits; anything else counts as no
    // token.
    std::smatch match;
    static const std::regex field("name='token' value='([0-9a-f]{64})'");
    return std::regex_search(page, match, field) ? match[1].str() : std::string();
}

// Counts matches that do not overlap, because the search goes on behind the whole match: "aa" is
// found once in "aaa". The part must not be empty, since the position would then stay where it is
// and the loop would not end.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The fixture holds one site with its web server and one logged-in session. Tests build commands
// straight in the user configuration, drive the server through Get and Post, and read the outcome
// back from the commands XML, which is the same poll a browser uses. The task manager stays off
// until a test calls StartManager, since some tests need it not to run.
class WebStatusTest : public ::testing::Test {
protected:
    // The order matters: the commands are registered before the login, which already is a request
    // to the server. A fatal failure here makes gtest skip the test body, so the tests may rely on
    // a session id of 32 characters.
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
    }
    // Stops the manager just for tests that got it started; m_started is set after both steps of
    // StartManager succeeded. It runs before the members are destroyed, so no search is left
    // working on a site that is going away.
    void TearDown() override {
        if (m_started) {
            Manager()->Stop();
        }
    }

    ZOT_SearchTaskManager* Manager() { return m_site.Controller().GetTaskManager(); }
    ZOT_SearchConfigUser* User() { return m_site.Controller().GetUserConfig(); }

    // The report manager is initialised before the task manager starts, as the searches leave
    // reports that the tests later read and delete.
    void StartManager() {
        ASSERT_EQ(m_site.Controller().GetReportManager()->Init(), 1);
        ASSERT_EQ(Manager()->Start(), 1);
        m_started = true;
    }

    // A command over folder finding "*.txt"; perfMode 2 scans one file per 50 ms.
    uint32_t AddCommand(const std::string& name, const std::string& folder, uint32_t perfMode = 0) {
        // Held to the end of the function, because the command is filled in through the pointer
        // that GetCommand hands out, and the task manager or a poll could otherwise meet a
        // half-configured command.
        ZOT_MutexLock owner(*User()->GetMutex());
        uint32_t id = kNoId;
        EXPECT_EQ(User()->GetCommandList()->AddCommand(name.c_str(), &id), 1) << name;
        ZOT_SearchCommand* command = nullptr;
        EXPECT_EQ(User()->GetCommandList()->GetCommand(id, &command), 1);
        EXPECT_TRUE(rule_eval_test::ImportRules("<rules><name op='WILDCARD'>*.txt</name></rules>",
                                                command->GetSearchRules()));
        command->AddInputDir(folder.c_str());
        command->SetPerfMode(perfMode);
        // One thread walks the folders, so input folders are met one after the other. The test on
        // the order of the errors list counts on the folder added first being walked first.
        command->SetDirScanThreads(1);
        return id;
    }

    // count files "f<k>.txt" of k+1 bytes each, and one file the rule does not find; total bytes found.
    uint64_t MakeTree(const std::string& folder, int count) {
        // Creates missing parent folders too and accepts a folder that already exists. The sizes
        // add up to count * (count + 1) / 2: for 20 files 1 + 2 + ... + 20 = 210 bytes. The extra
        // log file makes the number of files scanned one higher than the number found, which lets
        // a test tell the two counters apart.
        std::filesystem::create_directories(folder);
        uint64_t bytes = 0;
        for (int k = 0; k < count; ++k) {
            // The stream is a temporary, closed at the end of the statement, so the file is
            // complete on disk before a search can start.
            std::ofstream(folder + "/f" + std::to_string(k) + ".txt") << std::string(k + 1, 'x');
            bytes += k + 1;
        }
        std::ofstream(folder + "/other.log") << "not found";
        return bytes;
    }

    // The sid goes into the cookie alone; the url has to carry its own session id, which S() adds
    // for m_sid. Requests for another session therefore spell out the url by hand.
    Answer Get(const std::string& url, const std::string& sid) {
        return WebTestSite::Send(*m_web, url, WebTestSite::Cookie(sid));
    }
    Answer Get(const std::string& url) { return Get(url, m_sid); }
    Answer Post(const std::string& url, const Fields& fields, const std::string& sid) {
        // Passing the address of the fields is what sets this request apart from Get, which hands
        // over none. An empty list is still passed, so a form without a token can be posted.
        return WebTestSite::Send(*m_web, url, WebTestSite::Cookie(sid), &fields);
    }
    Answer Post(const std::string& url, const Fields& fields) { return Post(url, fields, m_sid); }
    // The token the confirmation page at url carries.
    std::string Token(const std::string& url) {
        // Fetches the page anew on every call. A page without a token gives "" and a recorded
        // failure naming the url, while the test goes on with the empty token.
        const std::string token = TokenOf(Get(url).page);
        EXPECT_EQ(token.size(), 64u) << url;
        return token;
    }
    // Builds for example "/command?sid=<session>&cid=3", or the same without cid when no command
    // is meant. As there is always a query part, callers can append further fields with "&".
    std::string S(const std::string& route, uint32_t cid = kNoId) {
        std::string url = "/" + route + "?sid=" + m_sid;
        if (cid != kNoId) url += "&cid=" + std::to_string(cid);
        return url;
    }

    // The commands XML, parsed: one attribute map per command id ("text": the content).
    std::map<uint32_t, std::map<std::string, std::string>> Commands(pugi::xml_node* rootOut = nullptr) {
        // Each call is a request of its own, so two calls may see different moments of a running
        // search. Figures that belong together have to be read from one returned map.
        Answer a = Get(S("commands"));
        EXPECT_EQ(a.contentType, "text/xml");
        // The document is a member because the root handed out through rootOut points into it.
        // That node is valid until the next call of Commands(), which includes calls made through
        // TaskStatus, TaskText or TaskId.
        m_xml.reset();
        EXPECT_TRUE(m_xml.load_string(a.body.c_str())) << a.body;
        pugi::xml_node root = m_xml.child("commands");
        if (rootOut) *rootOut = root;
        std::map<uint32_t, std::map<std::string, std::string>> out;
        for (pugi::xml_node c : root.children("command")) {
            // Keyed by id, so looking up a command that is not listed gives an empty row and empty
            // strings rather than an error.
            auto& row = out[c.attribute("id").as_uint()];
            for (pugi::xml_attribute attribute : c.attributes())
                row[attribute.name()] = attribute.value();
            row["text"] = c.text().get();
        }
        return out;
    }
    std::string TaskText(uint32_t cid) { return Commands()[cid]["text"]; }
    uint32_t TaskStatus(uint32_t cid) {
        // An unlisted command has an empty status here, on which std::stoul throws; the test then
        // fails instead of going on with a made-up status.
        return static_cast<uint32_t>(std::stoul(Commands()[cid]["tstatus"]));
    }
    // For a command without a task the text is 4294967295, which converts to kNoId, so callers can
    // compare the result with that constant.
    uint32_t TaskId(uint32_t cid) { return static_cast<uint32_t>(std::stoul(Commands()[cid]["tid"])); }

    // Starts cid through its confirmation; the answer of the POST.
    Answer Start(uint32_t cid) {
        // The arguments are evaluated before the call, so the confirmation page is fetched and its
        // token read before the POST goes out.
        return Post(S("start_command", cid), {{"token", Token(S("start_command", cid))}});
    }
    // Asks the server again on each try, so it waits for what a browser would see and not for the
    // state inside the manager. The result tells whether the status was seen; a status that comes
    // and goes between two polls can be missed.
    bool WaitStatus(uint32_t cid, uint32_t status) {
        return test_wait::WaitFor([&] { return TaskStatus(cid) == status; });
    }

    // Declared before m_web, which is made from it: members are destroyed in reverse order, so the
    // web server goes first and the site it works on afterwards.
    WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
    bool m_started = false;
    pugi::xml_document m_xml;
};

// ---- Status page and the commands XML ---------------------------------------------------------------

TEST_F(WebStatusTest, ARunFromThePostedStartShowsItsResultsInThePoll) {
    StartManager();
    const std::string tree = m_site.Dir() / "tree";
    const uint64_t bytes = MakeTree(tree, 20);
    const uint32_t cid = AddCommand("Twenty", tree);

    Answer started = Start(cid);
    EXPECT_EQ(started.redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(cid)) << started.page;
    // Waits for the text and not just for the end of the search, so a run that ends in another way
    // fails here with its own status text in the message.
    ASSERT_TRUE(test_wait::WaitFor([&] { return TaskText(cid) == "Completed"; })) << TaskText(cid);
    // One reading for all the checks below, so they describe the same moment.
    auto row = Commands()[cid];
    // The tree holds 21 files, of which the rule finds 20; the list's "files" attribute counts
    // results. Their space is 1 + 2 + ... + 20 = 210 bytes.
    EXPECT_EQ(row["files"], "20");
    EXPECT_EQ(row["space"], FormatSize(bytes));
    EXPECT_EQ(row["tstatus"], "1");
    EXPECT_EQ(row["icon"], "resources/ready_16px.png");
    EXPECT_EQ(row["errors"], "0");
    // The task stays attached to the command after it ended, so the finished run still has a task
    // id.
    EXPECT_NE(row["tid"], "4294967295");

    // The page and the command XML say the same; the command XML counts the files scanned (21).
    const std::string page = Get(S("status")).page;
    // The row must carry the command id as its first attribute, which is also what RowIds searches
    // for.
    EXPECT_NE(page.find("<tr cid='" + std::to_string(cid) + "' class='qvr'>"), std::string::npos) << page;
    EXPECT_NE(page.find(">Completed</span>"), std::string::npos);
    EXPECT_NE(page.find("</span></td><td>20</td>"), std::string::npos) << "the results after the status";
    EXPECT_NE(page.find("id='ctrl_" + std::to_string(cid) + "'><img title='Start Command'"),
              std::string::npos);
    Answer one = Get(S("command_status", cid));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(one.body.c_str())) << one.body;
    pugi::xml_node command = doc.child("command");
    EXPECT_EQ(command.attribute("cid").as_uint(), cid);
    // The same attribute name means something else here: "files" is the number scanned, 21 with
    // the log file, and the 20 results are in "rcount".
    EXPECT_STREQ(command.attribute("files").value(), "21");
    EXPECT_STREQ(command.attribute("rcount").value(), "20");
    EXPECT_STREQ(command.attribute("rspace").value(), FormatSize(bytes).c_str());
    EXPECT_STREQ(command.text().get(), "Completed");
    const std::string commandPage = Get(S("command", cid)).page;
    EXPECT_NE(commandPage.find("<tr><td>Total Files:</td><td>21</td></tr>"), std::string::npos)
        << commandPage;
    EXPECT_NE(commandPage.find("<tr><td>Results:</td><td>20</td></tr>"), std::string::npos);
    // The two sizes by the names trovix gives them, not both as "Disk Space".
    EXPECT_NE(commandPage.find("<tr><td>Total Space:</td><td>"), std::string::npos) << commandPage;
    EXPECT_NE(commandPage.find("<tr><td>Results Size:</td><td>" + FormatSize(bytes) + "</td></tr>"),
              std::string::npos)
        << commandPage;
}

// The status page and its poll on the network thread come from kept rows: equal to the worker's
// answer, declined after any change until a worker built them again, never kept while a search runs.
TEST_F(WebStatusTest, TheQuickAnswerIsTheWorkersAndNeverOlderThanAChange) {
    StartManager();
    const std::string tree = m_site.Dir() / "tree";
    MakeTree(tree, 5);
    const uint32_t cid = AddCommand("Alpha", tree);
    // Sends the request the way the network thread handles it. A result of 1 means it was answered
    // there, 0 that it was declined and has to go to a worker.
    const auto quick = [&](const char* route) {
        return WebTestSite::SendQuick(*m_web, S(route), WebTestSite::Cookie(m_sid));
    };
    // Without the clock: the header's time and the XML root's.
    const auto timeless = [](const Answer& a) {
        static const std::regex times("id='stime'>[^<]*<|stime=\"[^\"]*\"");
        // An HTML answer fills page and an XML answer fills body, so joining both lets one
        // function serve the two routes. Without the cut, answers built a second apart would
        // differ in nothing but the clock.
        return std::regex_replace(a.page + a.body, times, "");
    };
    // Must run before any worker request that follows the change, because such a request builds
    // the rows again and the quick answer would then be given.
    const auto declines = [&](const char* change) {
        EXPECT_EQ(quick("commands").result, 0) << change;
        EXPECT_EQ(quick("status").result, 0) << change;
    };
    // The task manager's own holds may make a quick request decline at any time (built once more);
    // whenever it answers, it answers what a worker answers. The quick answers: commands, then status.
    const auto same = [&](const char* change) {
        std::vector<Answer> answers;
        for (const char* route : {"commands", "status"}) {
            Answer whole, fast;
            // Each attempt first lets a worker build the rows and then asks the quick way. If the
            // manager takes the lock in between, the rows lapse and the pair is asked again, so
            // the two answers compared come from the same attempt.
            for (int attempt = 0; attempt < 100 && fast.result != 1; ++attempt) {
                whole = Get(S(route));
                fast = quick(route);
            }
            EXPECT_EQ(fast.result, 1) << change << ", " << route;
            EXPECT_EQ(timeless(fast), timeless(whole)) << change << ", " << route;
            EXPECT_EQ(fast.contentType, whole.contentType);
            answers.push_back(fast);
        }
        return answers;
    };
    declines("nothing built yet");
    // Index 1 is the status page and index 0 the commands XML, in the order the lambda asks for
    // them.
    EXPECT_NE(same("idle")[1].page.find("command?sid=" + m_sid + "&cid=" + std::to_string(cid) + "'>Alpha<"),
              std::string::npos);

    // Starting and ending a search changes the row, so the answers after it are compared once
    // more, now with results in them.
    ASSERT_EQ(Start(cid).redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(cid));
    ASSERT_TRUE(WaitStatus(cid, 1));
    same("a search ended");
    {
        // The block ends the hold before the next request. The kept rows lapse when the lock is
        // released, and the requests that follow need the lock free for the worker.
        ZOT_MutexLock owner(*User()->GetMutex());
        ASSERT_EQ(User()->GetCommandList()->RenameCommand(cid, "Beta"), 1);
    }
    declines("renamed");
    EXPECT_NE(same("renamed")[0].body.find("name=\"Beta\""), std::string::npos);
    const std::string slowTree = m_site.Dir() / "slow";
    MakeTree(slowTree, 60); // three seconds at one file per 50 ms
    // Performance mode 2 keeps this search slow enough to be caught running further down; adding
    // the command is itself the change tested here.
    const uint32_t second = AddCommand("Gamma", slowTree, 2);
    declines("added");
    same("added");
    {
        ZOT_MutexLock owner(*User()->GetMutex()); // changes nothing: built once more
    }
    // Letting go of the lock is enough to drop the kept rows. They are not compared with the
    // configuration, so a hold that changed nothing costs one more build but can never leave an
    // old answer standing.
    declines("a hold without change");
    same("a hold without change");
    ZOT_SearchCommand* command = nullptr;
    uint32_t reportId = kNoId;
    {
        // The report id is copied out under the lock, and the deletion runs after the block with
        // the lock released.
        ZOT_MutexLock owner(*User()->GetMutex());
        ASSERT_EQ(User()->GetCommandList()->GetCommand(cid, &command), 1);
        reportId = command->GetLastReportId();
    }
    // Deleting a report does not touch the command list, yet it alters what a row shows, so the
    // kept rows must lapse for this too.
    ASSERT_EQ(m_site.Controller().GetReportManager()->DeleteReport(0, reportId, 1), 1);
    declines("report deleted");
    same("report deleted");

    // A running search (one file per 50 ms) changes all the time: never kept.
    ASSERT_EQ(Start(second).redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(second));
    ASSERT_TRUE(WaitStatus(second, 11));
    // A worker has just answered, which would normally leave rows behind for the quick way; the
    // decline that follows shows that it keeps none while the search runs.
    EXPECT_EQ(Get(S("commands")).result, 1);
    declines("running");
}

// The command ids of a status page's rows, in page order.
std::vector<uint32_t> RowIds(const std::string& page) {
    // A row of the status table starts with its cid attribute, so rows of other tables on the page
    // do not match. Page order is kept, which lets a test compare the result directly with the
    // expected slice of ids.
    std::vector<uint32_t> ids;
    static const std::regex row("<tr cid='(\\d+)'");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), row); it != std::sregex_iterator(); ++it)
        ids.push_back(static_cast<uint32_t>(std::stoul((*it)[1])));
    return ids;
}

// A long command list comes a page at a time on the status page and in its poll, every command
// reachable through the pager: the rows of the page asked for in list order, each link with the
// session, the caption naming the page for the poll; a page past the last shows the last. Who asks the
// poll for no page gets every command, as before there were pages.
TEST_F(WebStatusTest, ALongListComesAPageAtATime) {
    const uint32_t rows = ZOT_SearchWebSrv::LIST_PAGE_ROWS;
    // Two full pages and a third of 30 rows, whatever the page size is. The cases with 250 rows
    // expect everything on one page, so this count must stay at or below 250, which holds for a
    // page size of up to 110.
    const uint32_t count = 2 * rows + 30;
    std::vector<uint32_t> ids;
    for (uint32_t k = 0; k < count; ++k)
        ids.push_back(AddCommand("Command " + std::to_string(k), m_site.Dir() / "tree"));
    // Without a leading slash, since the page writes its links relative; the requests below put
    // the slash in front.
    const std::string status = "status?sid=" + m_sid;
    // The bounds from and to are positions in ids, with to excluded. The other three are the
    // figures the page has to report about itself: its number, the number of pages and the rows
    // per page.
    struct Case {
        std::string query;
        uint32_t from, to, page, pages, size;
    };
    // Besides the plain pages these cover the corrections: page 9 becomes the last page 3, page 0
    // the first, page 2 becomes 1 when 250 rows hold the whole list, and a size of 7 falls back to
    // the default.
    const std::vector<Case> cases = {
        {"", 0, rows, 1, 3, rows},
        {"&page=2", rows, 2 * rows, 2, 3, rows},
        {"&page=3", 2 * rows, count, 3, 3, rows},
        {"&page=9", 2 * rows, count, 3, 3, rows},
        {"&page=0", 0, rows, 1, 3, rows},
        {"&rows=250", 0, count, 1, 1, 250},
        {"&rows=250&page=2", 0, count, 1, 1, 250},
        {"&rows=7", 0, rows, 1, 3, rows},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // Built from the ids in the order they were added, so a page that lists the right commands
        // in another order fails as well.
        const std::vector<uint32_t> expected(ids.begin() + c.from, ids.begin() + c.to);
        const std::string page = Get("/" + status + c.query).page;
        EXPECT_EQ(RowIds(page), expected);
        // The four links of every row carry the session, none of them an empty one.
        EXPECT_EQ(Count(page, "?sid=" + m_sid + "&cid="), 4 * expected.size());
        EXPECT_EQ(Count(page, "?sid=&"), 0u);
        EXPECT_NE(page.find("ccount='" + std::to_string(count) + "' cpage='" + std::to_string(c.page) +
                            "' cpages='" + std::to_string(c.pages) + "' crows='" + std::to_string(c.size) +
                            "'"),
                  std::string::npos);
        // The caption counts from one and includes its last row, so from needs one added while to
        // fits as it is: the positions 0 to rows become "Commands 1 - rows".
        const std::string counted = "Commands " + std::to_string(c.from + 1) + " - " + std::to_string(c.to) +
                                    " of " + std::to_string(count) + ":";
        // Compares two truth values, so the caption has to be there with several pages and has to
        // be absent with just one.
        EXPECT_EQ(page.find(counted) != std::string::npos, c.pages > 1) << counted;
        // The last page has no next page, so the link is looked for on the pages before it.
        if (c.page < c.pages)
            EXPECT_NE(page.find("<a href='" + status + "&page=" + std::to_string(c.page + 1) + "'>"),
                      std::string::npos);
        EXPECT_NE(page.find("Commands per page:"), std::string::npos);

        // The poll of that page: the same commands, and the page they are.
        const Answer polled = Get(S("commands") + c.query);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(polled.body.c_str())) << polled.body;
        const pugi::xml_node root = doc.child("commands");
        std::vector<uint32_t> listed;
        for (pugi::xml_node command : root.children("command"))
            listed.push_back(command.attribute("id").as_uint());
        // A poll without page fields lists every command and carries no page attribute, which is
        // how a caller can tell that the answer is not a part of the list.
        if (c.query.empty()) {
            EXPECT_EQ(listed, ids);
            EXPECT_FALSE(root.attribute("page"));
        } else {
            EXPECT_EQ(listed, expected);
            EXPECT_EQ(root.attribute("page").as_uint(), c.page);
            EXPECT_EQ(root.attribute("pages").as_uint(), c.pages);
            EXPECT_EQ(root.attribute("rows").as_uint(), c.size);
        }
        EXPECT_EQ(root.attribute("ccount").as_uint(), count);
    }
    // The network thread answers a page from the kept rows as a worker does.
    const std::string second = "/" + status + "&page=2";
    Answer fast;
    // The worker's answer is thrown away; it is asked for because it builds the rows that the
    // quick request right after it needs.
    for (int attempt = 0; attempt < 100 && fast.result != 1; ++attempt) {
        Get(second);
        fast = WebTestSite::SendQuick(*m_web, second, WebTestSite::Cookie(m_sid));
    }
    ASSERT_EQ(fast.result, 1);
    EXPECT_EQ(RowIds(fast.page), std::vector<uint32_t>(ids.begin() + rows, ids.begin() + 2 * rows));
}

// The kept rows are served while another thread holds the configuration's lock (no task manager runs
// here to take a lock of its own).
TEST_F(WebStatusTest, TheQuickAnswerTakesNoConfigurationLock) {
    AddCommand("Alpha", m_site.Dir() / "tree");
    const auto quick = [&](const char* route) {
        return WebTestSite::SendQuick(*m_web, S(route), WebTestSite::Cookie(m_sid));
    };
    // A worker builds the rows first; without this the quick requests would decline for lack of
    // rows and say nothing about the lock.
    ASSERT_EQ(Get(S("commands")).result, 1);
    // The holder raises holding once it owns the lock, and the test raises release when it is done
    // asking. Both are atomic because two threads use them without a common lock.
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        ZOT_MutexLock owner(*User()->GetMutex());
        holding = true;
        // The wait is bounded, so a quick answer that did block on the lock would come through
        // once the holder gives up, by which time holding is false again.
        test_wait::WaitFor([&] { return release.load(); });
        holding = false; // still inside the hold
    });
    ASSERT_TRUE(test_wait::WaitFor([&] { return holding.load(); }));
    EXPECT_EQ(quick("status").result, 1);
    EXPECT_EQ(quick("commands").result, 1);
    // Cleared inside the hold, the flag proves by still being true that the lock was taken during
    // both answers.
    EXPECT_TRUE(holding.load()) << "the answers waited for the lock";
    release = true;
    holder.join();
    // The rows outlive the hold itself but not its end: on release the configuration may have
    // changed, so a worker has to build them again.
    EXPECT_EQ(quick("status").result, 0) << "the hold ended";
}

TEST_F(WebStatusTest, ARunningSearchCountsItsResultsAsItGoes) {
    StartManager();
    const std::string tree = m_site.Dir() / "tree";
    // At one file per 50 ms the 60 files take about three seconds, which leaves time for several
    // polls in the middle of the run.
    MakeTree(tree, 60);
    const uint32_t cid = AddCommand("Slow", tree, 2);
    ASSERT_EQ(Start(cid).redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(cid));
    // Polled until a reading is still running and counts some of the 60 results, or the search has ended.
    std::map<std::string, std::string> seen;
    // A count of 0 or 60 proves nothing about counting along the way, so just the values between
    // them are accepted, and only with the running status 11.
    const auto counting = [&] {
        return seen["tstatus"] == "11" && seen["files"] != "0" && seen["files"] != "60";
    };
    ASSERT_TRUE(test_wait::WaitFor([&] {
        // The whole row is replaced by one poll, so status and count belong to the same moment.
        seen = Commands()[cid];
        return counting() || seen["text"] == "Completed";
    }));
    // Checked again on the last reading, because the wait also ends when the search completes
    // without a count in between having been seen.
    EXPECT_TRUE(counting()) << seen["text"] << ", results " << seen["files"];
}

TEST_F(WebStatusTest, NothingStartsWithoutTheSessionsPostedToken) {
    StartManager();
    const std::string tree = m_site.Dir() / "tree";
    MakeTree(tree, 3);
    const uint32_t cid = AddCommand("Guarded", tree);
    // A second login gives a second valid session, so its token is real and fails for no other
    // reason than belonging to someone else.
    const std::string other = WebTestSite::Login(*m_web);
    ASSERT_EQ(other.size(), 32u);
    const std::string othersToken =
        TokenOf(Get("/start_command?sid=" + other + "&cid=" + std::to_string(cid), other).page);
    ASSERT_EQ(othersToken.size(), 64u);
    struct Case {
        const char* what;
        bool post;
        Fields fields;
        const char* text;
    };
    // The three ways to reach the page without a good token, each with the text that has to
    // appear: the form itself, a missing token and a foreign one.
    const std::vector<Case> cases = {
        {"a GET shows the confirmation", false, {}, "<input type=submit value='Start'>"},
        {"a POST without token", true, {}, "Cannot access the security token."},
        {"a POST with another session's token",
         true,
         {{"token", othersToken}},
         "The security token is invalid."},
    };
    // The number of requests the manager has handled so far. If it is the same after all cases,
    // none of them got through to the manager, which is stronger than seeing no task.
    const uint32_t processed = Manager()->GetCommandsProcessed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer a = c.post ? Post(S("start_command", cid), c.fields) : Get(S("start_command", cid));
        EXPECT_TRUE(a.redirect.empty());
        EXPECT_NE(a.page.find(c.text), std::string::npos) << a.page;
    }
    EXPECT_EQ(Manager()->GetCommandsProcessed(), processed);
    EXPECT_EQ(TaskId(cid), kNoId);
    EXPECT_EQ(Manager()->GetTaskCount(), 0u);
}

TEST_F(WebStatusTest, StopStopsARunningSearchAndStartAllSkipsTheRunningOne) {
    StartManager();
    const std::string slowTree = m_site.Dir() / "slow";
    const std::string quickTree = m_site.Dir() / "quick";
    // 400 files at 50 ms each take about 20 seconds, so the search is still running through all
    // the checks up to the stop.
    MakeTree(slowTree, 400);
    MakeTree(quickTree, 2);
    const uint32_t slow = AddCommand("Slow", slowTree, 2);
    const uint32_t quick = AddCommand("Quick", quickTree);

    ASSERT_FALSE(Start(slow).redirect.empty());
    ASSERT_TRUE(WaitStatus(slow, 11));
    // Remembered to show later that the running search was left alone: a restart would give the
    // command another task id.
    const uint32_t slowTask = TaskId(slow);
    // A running command: its row offers the stop link, and a start only leads to its page.
    EXPECT_NE(Get(S("status"))
                  .page.find("href='stop_command?sid=" + m_sid + "&cid=" + std::to_string(slow) +
                             "' id='ctrl_" + std::to_string(slow) + "'"),
              std::string::npos);
    EXPECT_EQ(Get(S("start_command", slow)).redirect,
              "command?sid=" + m_sid + "&cid=" + std::to_string(slow));

    // Both ticked: the running one is passed over (one request reaches the manager), the other starts.
    const uint32_t processed = Manager()->GetCommandsProcessed();
    // The cid field appears twice, one entry per ticked box, which is why the fields are a list of
    // pairs and not a map.
    Answer all = Post(S("start_all_commands"), {{"token", Token(S("start_all_commands"))},
                                                {"cid", std::to_string(slow)},
                                                {"cid", std::to_string(quick)},
                                                {"start_mode", "1"}});
    EXPECT_EQ(all.redirect, "status?sid=" + m_sid) << all.page;
    // One more request than before: the start of the quick command. The running one is sorted out
    // by the web server and does not reach the manager.
    EXPECT_EQ(Manager()->GetCommandsProcessed(), processed + 1);
    EXPECT_NE(TaskId(quick), kNoId);
    EXPECT_EQ(TaskId(slow), slowTask);
    EXPECT_EQ(TaskStatus(slow), 11u);

    // A GET of stop only asks.
    Answer ask = Get(S("stop_command", slow));
    // The page shown here also supplies the token for the POST below, so no second confirmation is
    // fetched.
    EXPECT_NE(ask.page.find("Are you sure you would like to stop the operation?"), std::string::npos);
    EXPECT_EQ(TaskStatus(slow), 11u);
    Answer stopped = Post(S("stop_command", slow), {{"token", TokenOf(ask.page)}});
    EXPECT_EQ(stopped.redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(slow)) << stopped.page;
    // Read without waiting, so the answer to the POST must come after the search has left its
    // active states, not merely after the stop was asked for.
    EXPECT_FALSE(ZOT_SearchTask::IsActiveStatus(TaskStatus(slow))) << TaskStatus(slow);
    // Nothing left to stop: the stop page leads straight back.
    EXPECT_EQ(Get(S("stop_command", slow)).redirect, "command?sid=" + m_sid + "&cid=" + std::to_string(slow));
}

TEST_F(WebStatusTest, StopAllEndsEveryRunningSearch) {
    StartManager();
    const std::string a = m_site.Dir() / "a";
    const std::string b = m_site.Dir() / "b";
    // 300 files at 50 ms each run for about 15 seconds, so both searches are still active when
    // they are stopped and cannot have ended by themselves.
    MakeTree(a, 300);
    MakeTree(b, 300);
    const uint32_t first = AddCommand("A", a, 2);
    const uint32_t second = AddCommand("B", b, 2);
    Answer all = Post(S("start_all_commands"), {{"token", Token(S("start_all_commands"))},
                                                {"cid", std::to_string(first)},
                                                {"cid", std::to_string(second)},
                                                {"start_mode", "1"}});
    ASSERT_EQ(all.redirect, "status?sid=" + m_sid) << all.page;
    // Both have to be seen running before the stop is asked for; otherwise a search not yet begun
    // could pass the check at the end.
    ASSERT_TRUE(WaitStatus(first, 11));
    ASSERT_TRUE(WaitStatus(second, 11));

    Answer ask = Get(S("stop_all_commands"));
    EXPECT_NE(ask.page.find("All running commands will be canceled."), std::string::npos);
    EXPECT_EQ(TaskStatus(first), 11u);
    // As with a single stop, the states are read straight after the answer, so the request must
    // not return before both searches have ended.
    Answer done = Post(S("stop_all_commands"), {{"token", TokenOf(ask.page)}});
    EXPECT_EQ(done.redirect, "status?sid=" + m_sid) << done.page;
    for (uint32_t cid : {first, second})
        EXPECT_FALSE(ZOT_SearchTask::IsActiveStatus(TaskStatus(cid))) << cid;
}

TEST_F(WebStatusTest, RequestsTheTaskManagerRefusesSaySo) {
    // The task manager does not run: every request is refused at once.
    const std::string tree = m_site.Dir() / "tree";
    MakeTree(tree, 1);
    // The name contains markup so that the refusal text also shows whether it is escaped.
    const uint32_t cid = AddCommand("Refused <one>", tree);
    struct Case {
        std::string route;
        std::string text;
    };
    const std::vector<Case> cases = {
        {S("start_command", cid), "Cannot Start Command - Refused &lt;one&gt;"},
        {S("start_all_commands"), "Cannot Start Command - Refused &lt;one&gt;"},
        {S("stop_all_commands"), "Cannot stop running tasks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        // The same fields go to all three routes. The start of a single command finds its id in
        // the address, while starting all needs it among the fields as the ticked box.
        Fields fields = {{"token", Token(c.route)}, {"cid", std::to_string(cid)}};
        Answer a = Post(c.route, fields);
        // A successful request answers with a redirect, so an empty one together with the text
        // shows that the refusal stays on the page.
        EXPECT_TRUE(a.redirect.empty()) << a.redirect;
        EXPECT_NE(a.page.find(c.text), std::string::npos) << a.page;
        // Refused, not late: no word of a request that may still be carried out.
        EXPECT_EQ(a.page.find("late_note"), std::string::npos);
    }
}

TEST_F(WebStatusTest, StartAllWithNothingTickedOrNoCommands) {
    Answer none = Get(S("start_all_commands"));
    EXPECT_NE(none.page.find("No file search commands configured."), std::string::npos) << none.page;
    // The folder need not exist, as no search is started here; the command is there to give the
    // form a row.
    const uint32_t cid = AddCommand("Only", "/nonexistent");
    Answer form = Get(S("start_all_commands"));
    EXPECT_NE(form.page.find("<input type='checkbox' class='senable' name='cid' value='" +
                             std::to_string(cid) + "' checked>"),
              std::string::npos)
        << form.page;
    // A browser sends nothing for a box that is not ticked, so an empty selection arrives as a
    // form with a token and no cid. The token has to be valid to get as far as this message.
    Answer empty = Post(S("start_all_commands"), {{"token", TokenOf(form.page)}});
    EXPECT_NE(empty.page.find("Select at least one command to execute."), std::string::npos) << empty.page;
}

// A share host lost is listed before the errors it may explain, whichever the search met first: here a
// missing folder, walked first, then the share of a host where nothing listens.
TEST_F(WebStatusTest, ALostShareHostLeadsTheErrorsList) {
    StartManager();
    // Kept in scope for the whole test, since the search uses its port number long after this
    // line.
    ClosedPort closed;
    const std::string host = "//127.0.0.1:" + std::to_string(closed.Port());
    const uint32_t cid = AddCommand("Lost", m_site.Dir() / "missing");
    {
        ZOT_MutexLock owner(*User()->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        ASSERT_EQ(User()->GetCommandList()->GetCommand(cid, &command), 1);
        // Added after the missing folder, so the search meets the lost host second and the list
        // has to bring it forward.
        command->AddInputDir((host + "/share").c_str());
    }
    ASSERT_FALSE(Start(cid).redirect.empty());
    // Waits for any end of the search instead of "Completed", because the checks are about the
    // listed errors and not about how such a run is rated.
    ASSERT_TRUE(test_wait::WaitFor([&] { return !ZOT_SearchTask::IsActiveStatus(TaskStatus(cid)); }));
    const std::string listed = Get(S("command_errors", cid)).page;
    const size_t lost = listed.find("Connection to the host lost");
    // The closing "<" ties the match to the end of a cell, so a longer path that merely contains
    // the name does not count.
    const size_t missing = listed.find("/missing<");
    const size_t share = listed.find(host + "/share<");
    ASSERT_NE(lost, std::string::npos) << listed;
    ASSERT_NE(missing, std::string::npos) << listed;
    ASSERT_NE(share, std::string::npos) << listed;
    // Positions in the page stand for the order of the rows: the lost host first, then the two
    // folders in the order they were walked.
    EXPECT_LT(lost, missing) << listed;
    EXPECT_LT(missing, share) << listed;
}

// A folder name with a line break and a byte that is not UTF-8 is listed as trovix shows it, one error in
// one row, and told apart from the name a browser would make of it.
TEST_F(WebStatusTest, ErrorsShowAFolderNameInThePlainTextEscape) {
    StartManager();
    // The byte E9 is a letter in Latin-1 but on its own no valid UTF-8, and the line break would
    // split the entry in two if it were written out as it is.
    const std::string missing = m_site.Dir() / "gone\nforged caf\xE9";
    const uint32_t cid = AddCommand("Hostile", missing);
    ASSERT_FALSE(Start(cid).redirect.empty());
    ASSERT_TRUE(test_wait::WaitFor([&] { return !ZOT_SearchTask::IsActiveStatus(TaskStatus(cid)); }));
    const std::string listed = Get(S("command_errors", cid)).page;
    // The page shows the escapes as text: a backslash and n for the line break, and \xe9 for the
    // byte.
    EXPECT_NE(listed.find("/gone\\nforged caf\\xe9</td>"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("\nforged"), std::string::npos) << listed;
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. With it in place of the
    // byte, different names would look the same.
    EXPECT_EQ(listed.find("caf\xEF\xBF\xBD"), std::string::npos) << listed;
}

TEST_F(WebStatusTest, ErrorsOfAMissingFolderAreListedAndSavedPerCommand) {
    StartManager();
    const std::string tree = m_site.Dir() / "clean";
    MakeTree(tree, 2);
    // The name holds characters that HTML reserves, so the listing must escape it while the saved
    // text file must keep it as it is.
    const std::string missing = m_site.Dir() / "missing <b>&";
    const uint32_t broken = AddCommand("Broken", missing);
    const uint32_t clean = AddCommand("Clean", tree);
    // The two run one after the other, the second starting once the first has ended, and the
    // checks below then show that each command has an errors list of its own.
    for (uint32_t cid : {broken, clean}) {
        ASSERT_FALSE(Start(cid).redirect.empty());
        ASSERT_TRUE(test_wait::WaitFor([&] { return !ZOT_SearchTask::IsActiveStatus(TaskStatus(cid)); }));
    }

    const std::string listed = Get(S("command_errors", broken)).page;
    EXPECT_NE(listed.find("<div style='margin-top: 100px;' class='caption'>File Search Errors</div>"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("<tr class='qvr'>"), std::string::npos);
    EXPECT_NE(listed.find("missing &lt;b&gt;&amp;"), std::string::npos);
    EXPECT_EQ(listed.find("missing <b>"), std::string::npos);
    EXPECT_EQ(Commands()[broken]["errors"], "1");

    const std::string nothing = Get(S("command_errors", clean)).page;
    EXPECT_NE(nothing.find("No file search errors to display."), std::string::npos) << nothing;
    EXPECT_NE(nothing.find("href='command?sid=" + m_sid + "&amp;cid=" + std::to_string(clean) + "'"),
              std::string::npos)
        << nothing;
    // Without errors there is nothing to write, so the page says so instead of offering a download
    // link.
    EXPECT_NE(Get(S("save_command_errors", clean)).page.find("No file search errors to save."),
              std::string::npos);

    // The saved list is named with the command's id, served only with a session.
    const std::string saved = Get(S("save_command_errors", broken)).page;
    const std::string shown = "trovsrs_errors_" + std::to_string(broken);
    std::smatch link;
    // The stored name has 32 hex digits between the shown name and the extension, and the link
    // carries the session. The text of the link leaves the digits out.
    ASSERT_TRUE(
        std::regex_search(saved, link,
                          std::regex("Download the errors log file: <a href='resources/(" + shown +
                                     "-[0-9a-f]{32}\\.txt)\\?sid=" + m_sid + "'>" + shown + "\\.txt</a>")))
        << saved;
    const std::string name = link[1];
    Answer download = Get("/resources/" + name + "?sid=" + m_sid);
    // Markup is expected unescaped here, because the download is a plain text file and not a page.
    EXPECT_NE(download.body.find("missing <b>&"), std::string::npos) << download.body;
    EXPECT_EQ(download.contentType, "application/octet-stream");
    // The browser is told the short name, without the hex digits that make up the stored one.
    EXPECT_EQ(download.disposition, "attachment; filename=\"" + shown + ".txt\"");
    struct stat st {};
    ASSERT_EQ(stat((m_web->GetDownloadsDir() + "/" + name).c_str(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type; 0600 leaves reading and
    // writing to the owner and nothing to the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The right file name alone is not enough: this request has neither a cookie nor a session id
    // in the address, and gets no content.
    EXPECT_TRUE(WebTestSite::Send(*m_web, "/resources/" + name).body.empty());
}

TEST_F(WebStatusTest, BothXmlRepliesParseAndGiveHostileNamesBack) {
    // Both kinds of quotes, angle brackets and an ampersand, which together would break an
    // attribute or an element if any of them were written out raw.
    const std::string name = "q' \"d\" <b> & end";
    const uint32_t cid = AddCommand(name, "/nonexistent");
    // Taken before the poll and compared with the root's cstatus; nothing changes the list in
    // between, so the two must agree.
    const uint32_t status = User()->GetCommandList()->GetCommandsStatus();
    pugi::xml_node root;
    auto commands = Commands(&root);
    EXPECT_EQ(root.attribute("ccount").as_uint(), 1u);
    EXPECT_EQ(root.attribute("cstatus").as_uint(), status);
    EXPECT_FALSE(std::string(root.attribute("stime").value()).empty());
    ASSERT_EQ(commands.count(cid), 1u);
    // Without task: no task id, status 10.
    EXPECT_EQ(commands[cid]["name"], name);
    EXPECT_EQ(commands[cid]["tid"], "4294967295");
    EXPECT_EQ(commands[cid]["tstatus"], "10");
    EXPECT_EQ(commands[cid]["text"], "Idle");

    Answer one = Get(S("command_status", cid));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(one.body.c_str())) << one.body;
    EXPECT_STREQ(doc.child("command").attribute("tstatus").value(), "10");

    // The page escapes the name; an unknown or absent id has no XML and an error page.
    const std::string page = Get(S("status")).page;
    EXPECT_NE(page.find("q&#39; &quot;d&quot; &lt;b&gt; &amp; end"), std::string::npos) << page;
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    struct Case {
        std::string query;
        std::string message;
    };
    // With one command in the list the next id is unused. A missing field and an empty one get the
    // same message.
    const std::vector<Case> cases = {
        {"&cid=" + std::to_string(cid + 1), "Invalid command ID - " + std::to_string(cid + 1)},
        {"", "Command ID is missing (address field &quot;cid&quot;)"},
        {"&cid=", "Command ID is missing (address field &quot;cid&quot;)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The XML route declines with 0 where the page route answers with a message, as a script
        // reads the one and a person the other.
        EXPECT_EQ(Get(S("command_status") + c.query).result, 0);
        EXPECT_NE(Get(S("command") + c.query).page.find(c.message), std::string::npos);
        // The page names no function of the server.
        const std::string start = Get(S("start_command") + c.query).page;
        EXPECT_NE(start.find(c.message), std::string::npos) << start;
        EXPECT_EQ(start.find("ZOT_"), std::string::npos) << start;
    }
    // What is no id is refused by name before any page reads it.
    for (const char* route : {"command_status", "command", "start_command"}) {
        // A value that is no number is turned away with status 400, on the XML route as well,
        // whereas a well-formed but unknown id above gets the ordinary error page.
        const Answer a = Get(S(route) + "&cid=x");
        EXPECT_EQ(a.status, 400u) << route;
        EXPECT_NE(a.page.find("Command ID must be a whole number"), std::string::npos) << a.page;
    }
}

// A long name is shortened in its middle between whole escapes: the row never shows half an escape.
TEST_F(WebStatusTest, ALongNameIsShortenedBetweenWholeEscapes) {
    // Escaped, the name is 17 + 4 + 30 = 51 characters, the byte E9 taking four as \xe9, which
    // puts the escape right where the name is cut. It must go as a whole, which leaves 17 letters,
    // three dots and 18 letters.
    AddCommand(std::string(17, 'a') + "\xE9" + std::string(30, 'b'), "/nonexistent");
    const std::string page = Get(S("status")).page;
    EXPECT_NE(page.find(">" + std::string(17, 'a') + "..." + std::string(18, 'b') + "<"), std::string::npos)
        << page;
    EXPECT_EQ(page.find("\\x..."), std::string::npos) << page;
}

TEST_F(WebStatusTest, AnEmptyListSaysSoAndKeepsTheToolbar) {
    const std::string page = Get(S("status")).page;
    EXPECT_NE(page.find("No file search commands configured."), std::string::npos);
    EXPECT_NE(
        page.find("<input type='button' value='Start All' data-href='start_all_commands?sid=" + m_sid + "'>"),
        std::string::npos);
    EXPECT_NE(page.find("id='commands_status' cstatus='"), std::string::npos);
    EXPECT_NE(page.find("sid='" + m_sid + "'"), std::string::npos);
    // The table is absent altogether, while the status element stays, so the poll still has its
    // figures to compare with when a command is added.
    EXPECT_EQ(page.find("commands_table"), std::string::npos);
}

// ---- Message console, help and About --------------------------------------------------------------

TEST_F(WebStatusTest, TheConsoleListsNewestFirstWithTheLevelsIcon) {
    ZOT_DebugLog* log = m_site.Controller().GetMessageLog();
    // Empties the log first, as the checks on the first and the last row need these four messages
    // to be the only ones.
    log->Clear();
    // 6: a diagnostic level that the log keeps.
    const std::vector<std::pair<uint32_t, const char*>> levels = {{6, "resources/idle_16px.png"},
                                                                  {3, "resources/ready_16px.png"},
                                                                  {4, "resources/warning_16px.png"},
                                                                  {5, "resources/error_16px.png"}};
    for (const auto& [level, icon] : levels)
        ASSERT_EQ(log->AddMessage(level, ("message " + std::to_string(level) + " <i>").c_str()), 1);
    const std::string page = Get(S("message_console")).page;
    size_t last = 0;
    // Walks the messages from the last added to the first, so on a page with the newest on top
    // each one must be found behind the one before.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        const std::string text = "message " + std::to_string(it->first) + " &lt;i&gt;";
        const size_t at = page.find(text);
        ASSERT_NE(at, std::string::npos) << text << page;
        EXPECT_GT(at, last) << "newest first";
        // Goes back from the text to the start of its own row, so the icon is looked for between
        // the two and not taken from a neighbouring row.
        const size_t row = page.rfind("<tr class='", at);
        EXPECT_NE(page.substr(row, at - row).find(it->second), std::string::npos) << text;
        last = at;
    }
    // The first row is the level 5 message, added last, and the last row further down is the level
    // 6 one, added first.
    EXPECT_NE(page.find("<tr class='fr'><td style='text-align: center;' width=28><img align=top "
                        "src='resources/error_16px.png'>"),
              std::string::npos)
        << page;
    EXPECT_NE(
        page.find(
            "<tr class='lr'><td style='text-align: center;'><img align=top src='resources/idle_16px.png'>"),
        std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    // A message of two lines shows two lines, its text still escaped.
    ASSERT_EQ(log->AddMessage(4, "first line\nsecond <b> line"), 1);
    EXPECT_NE(Get(S("message_console")).page.find("<td>first line<br>second &lt;b&gt; line</td>"),
              std::string::npos);
}

TEST_F(WebStatusTest, ClearingTakesThePostedTokenAndKeepsLaterMessages) {
    ZOT_DebugLog* log = m_site.Controller().GetMessageLog();
    ASSERT_EQ(log->AddMessage(4, "before the clearing"), 1);
    // Showing the confirmation clears nothing; the message is still there afterwards, and again
    // after the POST without a token.
    Answer ask = Get(S("clear_message_log"));
    EXPECT_NE(ask.page.find("Clear server message log"), std::string::npos);
    EXPECT_NE(Get(S("message_console")).page.find("before the clearing"), std::string::npos);
    EXPECT_NE(Post(S("clear_message_log"), {}).page.find("Cannot access the security token."),
              std::string::npos);
    EXPECT_NE(Get(S("message_console")).page.find("before the clearing"), std::string::npos);

    // The token is the one from the first page, so the refused POST in between must not have used
    // it up.
    Answer cleared = Post(S("clear_message_log"), {{"token", TokenOf(ask.page)}});
    EXPECT_EQ(cleared.redirect, "status?sid=" + m_sid);
    // Written after the clearing, this message tells an emptied log from one that stopped taking
    // messages.
    ASSERT_EQ(log->AddMessage(3, "after the clearing"), 1);
    const std::string page = Get(S("message_console")).page;
    EXPECT_EQ(page.find("before the clearing"), std::string::npos);
    EXPECT_NE(page.find("after the clearing"), std::string::npos);
}

TEST_F(WebStatusTest, TheSavedMessageLogDownloadsOnlyWithASession) {
    ASSERT_EQ(m_site.Controller().GetMessageLog()->AddMessage(5, "saved line"), 1);
    const std::string page = Get(S("save_message_log")).page;
    std::smatch found;
    // The group covers the folder and the stored name but not the session, so that the same file
    // can be asked for with and without one.
    ASSERT_TRUE(std::regex_search(page, found,
                                  std::regex("Download the message log file: <a href='(resources/"
                                             "trovsrs_message_log-[0-9a-f]{32}\\.txt)\\?sid=" +
                                             m_sid + "'>trovsrs_message_log\\.txt</a>")))
        << page;
    const std::string link = found[1];
    Answer with = Get("/" + link + "?sid=" + m_sid);
    EXPECT_NE(with.body.find("saved line"), std::string::npos);
    EXPECT_EQ(with.disposition, "attachment; filename=\"trovsrs_message_log.txt\"");
    // Sent without cookie and session id. The body must not hold the line, and the page has to
    // name the reason.
    Answer without = WebTestSite::Send(*m_web, "/" + link);
    EXPECT_EQ(without.body.find("saved line"), std::string::npos);
    EXPECT_NE(without.page.find("Session ID is missing."), std::string::npos);
}

TEST_F(WebStatusTest, HelpLinksWithAndWithoutAWebFolder) {
    QEL_Config* config = m_site.Controller().GetProductConfig();
    struct Case {
        const char* folder;
        const char* link;
    };
    // The folder is given with no slashes, with slashes at both ends and empty; in each case the
    // link must have single slashes between its parts.
    const std::vector<Case> cases = {{"", "http://help.example/server_reports.html"},
                                     {"docs/v18", "http://help.example/docs/v18/server_reports.html"},
                                     {"/help/", "http://help.example/help/server_reports.html"}};
    config->SetWebServerName("help.example");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Set anew for each case while the server keeps running, so the page has to read the
        // folder at each request and not once at the start.
        config->SetWebDirectory(c.folder);
        const std::string page = Get(S("help")).page;
        EXPECT_NE(page.find(std::string("<a href='") + c.link +
                            "' target=\"_blank\" rel=\"noopener noreferrer\">File Search Reports</a>"),
                  std::string::npos)
            << page;
        EXPECT_EQ(Count(page, "<li>"), 7u);
    }
}

// A probe that succeeds but reports zero bytes. Either pointer may be null when the caller wants
// just one of the figures.
int NoMemoryFigure(uint64_t* resident, uint64_t* virtualSize) {
    if (resident) *resident = 0;
    if (virtualSize) *virtualSize = 0;
    return 1;
}

TEST_F(WebStatusTest, AboutShowsTheBuildAndTheResidentMemory) {
    const std::string page = Get(S("about")).page;
    EXPECT_NE(page.find("<tr class='fr'><td>Product:</td><td>Trovix Server v18.4.12</td></tr>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<td>Build OS:</td><td>Linux (64-Bit) ("), std::string::npos);
    // The day may be padded with a space instead of a zero, as the compiler's __DATE__ does, hence
    // the class that takes both.
    EXPECT_TRUE(std::regex_search(page, std::regex("<td>Build Date:</td><td>[A-Z][a-z]{2} [ 0-9]\\d \\d{4} "
                                                   "\\d\\d:\\d\\d:\\d\\d</td>")));
    std::smatch memory;
    ASSERT_TRUE(std::regex_search(page, memory, std::regex("<td>Memory Usage:</td><td>([^<]*)</td>")));
    // The real probe is in place here, so a figure must be shown; only after it is replaced does
    // the page fall back to NA.
    EXPECT_NE(memory[1].str(), "NA");
    m_web->SetMemoryUsageProbe(&NoMemoryFigure);
    EXPECT_NE(Get(S("about")).page.find("<td>Memory Usage:</td><td>NA</td>"), std::string::npos);
}

} // namespace web_status_test

namespace web_status_test {

// Adds nothing to its base; it gives the threaded test a suite name of its own, by which a gtest
// filter can pick it or leave it out.
class WebStatusThreads : public WebStatusTest {};

// Browsers poll the list and the page while searches start and end and the list changes.
TEST_F(WebStatusThreads, PollsWhileSearchesStartEndAndTheListChanges) {
    StartManager();
    const std::string tree = m_site.Dir() / "tree";
    MakeTree(tree, 30);
    const uint32_t first = AddCommand("First", tree);
    const uint32_t second = AddCommand("Second", tree);
    std::atomic<bool> done{false};
    // The pollers count their bad replies instead of using test macros, and the main thread judges
    // the sum once they have been joined.
    std::atomic<uint32_t> badReplies{0};
    std::atomic<uint32_t> replies{0};
    std::vector<std::thread> pollers;
    for (int k = 0; k < 4; ++k)
        pollers.emplace_back([&, k] {
            while (!done.load()) {
                // The even pollers ask for the XML and the odd ones for the page. As the last two
                // try the quick way first, each route is polled in both manners.
                const bool xml = k % 2 == 0;
                // Two pollers try the network thread's handler first, as the server does.
                Answer a;
                if (k >= 2)
                    a = WebTestSite::SendQuick(*m_web, xml ? S("commands") : S("status"),
                                               WebTestSite::Cookie(m_sid));
                // Taken when the quick way declined, and also by the pollers that did not try it,
                // whose fresh answer does not have the result 1.
                if (a.result != 1) a = Get(xml ? S("commands") : S("status"));
                // Each poller parses into a document of its own. Commands() must not be used here,
                // since its document is a member that the main thread uses at the same time.
                pugi::xml_document doc;
                const bool ok =
                    xml ? static_cast<bool>(doc.load_string(a.body.c_str())) && doc.child("commands")
                        : a.page.find("id='commands_status'") != std::string::npos;
                if (!ok) badReplies.fetch_add(1);
                replies.fetch_add(1);
            }
        });
    for (int round = 0; round < 3; ++round) {
        Answer all = Post(S("start_all_commands"), {{"token", Token(S("start_all_commands"))},
                                                    {"cid", std::to_string(first)},
                                                    {"cid", std::to_string(second)},
                                                    {"start_mode", "1"}});
        EXPECT_EQ(all.redirect, "status?sid=" + m_sid) << all.page;
        uint32_t added = kNoId;
        {
            // The block lets go of the lock before the waiting below, whose polls need it free.
            ZOT_MutexLock owner(*User()->GetMutex());
            EXPECT_EQ(
                User()->GetCommandList()->AddCommand(("Added " + std::to_string(round)).c_str(), &added), 1);
        }
        for (uint32_t cid : {first, second})
            EXPECT_TRUE(test_wait::WaitFor([&] { return !ZOT_SearchTask::IsActiveStatus(TaskStatus(cid)); }));
        // Held to the end of the round and released before the next round posts its start.
        // Deleting what was added brings the list back to two commands while the pollers keep
        // reading it.
        ZOT_MutexLock owner(*User()->GetMutex());
        EXPECT_EQ(User()->GetCommandList()->DeleteCommand(("Added " + std::to_string(round)).c_str()), 1);
    }
    // On a fast machine the rounds could be over after a handful of polls; asking for 20 replies
    // makes sure the final count of bad ones means something.
    EXPECT_TRUE(test_wait::WaitFor([&] { return replies.load() >= 20; }));
    // Set before the joins, as the pollers run until they see it. After the joins no thread adds
    // to the counters any more.
    done.store(true);
    for (std::thread& t : pollers)
        t.join();
    EXPECT_EQ(badReplies.load(), 0u);
}

} // namespace web_status_test
