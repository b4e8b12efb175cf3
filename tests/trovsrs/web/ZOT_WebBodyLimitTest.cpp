// How much body the web interface takes before it has read any: the login form's size without a
// session, more with one, and a whole configuration only for the restore that carries its form token.
#include "trovsrs/web/ZOT_SearchWebSrv.h"

#include "qel/HttpTestClient.h"
#include "trovsrs/web/WebTestSite.h"

#include <regex>

using web_test::Answer;
using web_test::WebTestSite;

namespace {

class WebBodyLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_site.IsReady());
        m_web = m_site.Make();
        ASSERT_EQ(m_web->InitWebCommands(), 1);
        m_sid = WebTestSite::Login(*m_web);
        ASSERT_EQ(m_sid.size(), 32u);
    }
    uint64_t Limit(const std::string& url, const std::string& cookie) {
        ZOT_HttpRequest head;
        head.SetMethod(ZOT_HTTP_METHOD_POST);
        head.SetUrl(url.c_str());
        head.ParseCookieHeader(cookie);
        return m_web->GetBodyLimit(&head);
    }

    WebTestSite m_site;
    std::unique_ptr<ZOT_SearchWebSrv> m_web;
    std::string m_sid;
};

} // namespace

TEST_F(WebBodyLimitTest, LimitFollowsSessionAndToken) {
    // The restore form names its token in its target as well as in its fields.
    const Answer form =
        WebTestSite::Send(*m_web, "/restore_configuration?sid=" + m_sid, WebTestSite::Cookie(m_sid));
    std::smatch match;
    ASSERT_TRUE(std::regex_search(
        form.page, match,
        std::regex("action='(restore_configuration\\?sid=[0-9a-f]+&amp;token=[0-9a-f]{64})'")))
        << form.page;
    const std::string action = "/" + std::regex_replace(match[1].str(), std::regex("&amp;"), "&");
    const std::string token = action.substr(action.size() - 64);
    std::string otherToken = token;
    otherToken[0] = otherToken[0] == '0' ? '1' : '0';

    const std::string cookie = WebTestSite::Cookie(m_sid);
    const std::string sid = "?sid=" + m_sid;
    const struct {
        std::string url;
        std::string cookie;
        uint64_t limit;
    } rows[] = {
        {"/login", "", ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/login", cookie, ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/status" + sid, "", ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/status" + sid, WebTestSite::Cookie(std::string(32, '0')), ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/status?sid=" + std::string(32, '0'), cookie, ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/restore_configuration?token=" + token, cookie, ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
        {"/status" + sid, cookie, ZOT_SearchWebSrv::SESSION_BODY_LIMIT},
        {"/edit_command" + sid + "&token=" + token, cookie, ZOT_SearchWebSrv::SESSION_BODY_LIMIT},
        {"/restore_configuration" + sid, cookie, ZOT_SearchWebSrv::SESSION_BODY_LIMIT},
        {"/restore_configuration" + sid + "&token=" + otherToken, cookie,
         ZOT_SearchWebSrv::SESSION_BODY_LIMIT},
        {action, cookie, ZOT_HttpServer::MAX_BODY_SIZE},
        {"/Restore_Configuration" + sid + "&token=" + token, cookie, ZOT_HttpServer::MAX_BODY_SIZE},
        {action, "", ZOT_SearchWebSrv::LOGIN_BODY_LIMIT},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Limit(row.url, row.cookie), row.limit) << row.url << " cookie " << row.cookie;

    // Ended sessions fall back to the login form's size.
    m_web->ClearSessions();
    EXPECT_EQ(Limit(action, cookie), ZOT_SearchWebSrv::LOGIN_BODY_LIMIT);
}

// Over loopback: a login post that states a large body is refused from its head alone, and the
// connection is closed without the body being read; a login of the form's size still goes through.
TEST_F(WebBodyLimitTest, LargeLoginRefusedBeforeItsBody) {
    uint32_t error = 0;
    ASSERT_EQ(m_web->StartProcess(0, &error), 1) << error;
    http_test::Connection big(m_web->GetPort());
    ASSERT_TRUE(
        big.Send("POST /login HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 16777216\r\n\r\nusername=a&password="));
    const http_test::Reply refused = big.Read(false, 10000);
    EXPECT_EQ(refused.status, 413);
    EXPECT_TRUE(big.WaitClosed(10000));

    const std::string over = "username=a&password=" + std::string(ZOT_SearchWebSrv::LOGIN_BODY_LIMIT, 'p');
    EXPECT_EQ(http_test::Fetch(m_web->GetPort(),
                               http_test::Request("POST", "/login",
                                                  {"Content-Type: application/x-www-form-urlencoded"}, &over))
                  .status,
              413);
    const std::string login = std::string("username=") + WebTestSite::kUser +
                              "&password=" + ZOT_EscapeUrlComponent(WebTestSite::kPassword);
    const http_test::Reply in = http_test::Fetch(
        m_web->GetPort(),
        http_test::Request("POST", "/login", {"Content-Type: application/x-www-form-urlencoded"}, &login));
    EXPECT_EQ(in.status, 302);
    EXPECT_EQ(in.Header("Location").rfind("status?sid=", 0), 0u) << in.Header("Location");
    EXPECT_EQ(m_web->StopAll(), 1);
}
