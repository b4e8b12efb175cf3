/*
 * Checks that ZOT_HttpPage and the message helpers of HttpToyApp keep text apart from markup. The
 * main test writes each text into an element, an attribute and a URL, parses the finished page
 * with gumbo and compares what comes back. The others search the page buffer for exact markup or
 * check which redirect targets are taken. Pages follow one order: settings for the head first,
 * then OpenPage, the content, and ClosePage before the whole page is parsed.
 */
#include "libqel/http/ZOT_HttpPage.h"

#include "libkor/text/ZOT_Escape.h"
#include "qel/HttpToyApp.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <string>
#include <vector>

namespace {

// What a browser makes of a page: every element's tag, its attributes and the text of its children.
struct ParsedPage {
    // Holds every element in document order, marked or not, so that an unexpected one shows.
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::string>> attributes; // name, value of marked elements
    // One string for each marked element, empty when it has no text, which keeps the positions
    // predictable.
    std::vector<std::string> texts;                              // text of the marked elements
};

// Visits an element before its children, so the three lists fill in document order. Nodes that are
// not elements end the walk at once; their text is collected by the parent.
void Walk(const GumboNode* node, ParsedPage& out) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    const GumboElement& element = node->v.element;
    out.tags.push_back(gumbo_normalized_tagname(element.tag));
    if (const GumboAttribute* mark = gumbo_get_attribute(&element.attributes, "data-case")) {
        (void)mark;
        std::string text;
        for (unsigned k = 0; k < element.children.length; ++k) {
            auto* child = static_cast<const GumboNode*>(element.children.data[k]);
            // Gumbo gives text made only of blanks a node type of its own, so both types are
            // joined. Text inside nested elements is not included.
            if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) text += child->v.text.text;
        }
        out.texts.push_back(text);
        for (unsigned k = 0; k < element.attributes.length; ++k) {
            auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[k]);
            // The strings are copied here, because the tree they belong to is destroyed before
            // Parse returns.
            out.attributes.emplace_back(attribute->name, attribute->value);
        }
    }
    for (unsigned k = 0; k < element.children.length; ++k)
        Walk(static_cast<const GumboNode*>(element.children.data[k]), out);
}

ParsedPage Parse(const std::string& html) {
    ParsedPage page;
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    Walk(output->root, page);
    // The tree must be released with the options it was made with, and only after Walk has taken
    // its copies.
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    return page;
}

// A query value as a browser's form reader gives it back.
std::string DecodeQueryValue(const std::string& href) {
    // Takes everything after the first equals sign, so "page?v=a%20b" leaves "a%20b". Without an
    // equals sign npos + 1 wraps to 0 and the whole text is decoded.
    std::string value = href.substr(href.find('=') + 1), out;
    EXPECT_TRUE(ZOT_DecodeUrlComponent(value, true, &out)) << href;
    return out;
}

const std::string kFFFD = "\xEF\xBF\xBD";

} // namespace

// Hostile texts into element text, a quoted attribute and a URL query value: the parsed page gives the
// same texts back (what HTML cannot carry as U+FFFD, the URL exactly) and no element more.
TEST(ZOT_HttpPage, HostileTextsRoundTrip) {
    struct Case {
        std::string text;
        std::string shown; // what text and attribute give back
    };
    // In the bad UTF-8 case C3 needs a continuation byte and 28 is none, so C3 becomes one U+FFFD
    // and the bracket stays. In the control case C2 85 is a single character, U+0085, and gives
    // one U+FFFD for its two bytes. The case with ready-made entities must come back literally:
    // the parser decodes once, so its ampersands have to be escaped again.
    const Case cases[] = {
        {"<script>alert(1)</script>", "<script>alert(1)</script>"},
        {"a & b > c < d", "a & b > c < d"},
        {"\"double\" 'single' `back`", "\"double\" 'single' `back`"},
        {"' onmouseover='x' a='", "' onmouseover='x' a='"},
        {"%s %n %d %%", "%s %n %d %%"},
        {"bad \xC3\x28 utf8 \xFF", "bad " + kFFFD + "( utf8 " + kFFFD},
        {std::string("ctl \x01\x1b\x7f \xC2\x85 end"), "ctl " + kFFFD + kFFFD + kFFFD + " " + kFFFD + " end"},
        {"&amp; &lt;b&gt; &#60;", "&amp; &lt;b&gt; &#60;"},
        {"</p><p>", "</p><p>"},
        {"line\nbreak\ttab", "line\nbreak\ttab"},
        {"日本語 ünïcödé", "日本語 ünïcödé"},
    };
    ZOT_HttpPage page;
    ASSERT_EQ(page.OpenPage("<b>title</b>"), 1);
    for (const Case& c : cases) {
        // The texts go through the format's %s, never into the format itself.
        page.AddString("<p data-case='1' title='%s'>%s</p>", ZOT_EscapeHtml(c.text).c_str(),
                       ZOT_EscapeHtml(c.text).c_str());
        page.AddString("<a data-case='2' href='page?v=%s'></a>", ZOT_EscapeUrlComponent(c.text).c_str());
        page.AddString("<span data-case='3'>");
        // AddText takes the raw text and escapes it itself; the result is held to the same
        // expectation as the text escaped by hand above.
        page.AddText(c.text.c_str());
        page.AddString("</span>");
    }
    page.ClosePage();
    const ParsedPage parsed = Parse(page.GetDataBuffer());

    // Comparing the complete list catches added elements: an unescaped "</p><p>" would put one
    // more p into it.
    std::vector<std::string> expectTags = {"html", "head", "meta", "title", "body"};
    for (size_t k = 0; k < std::size(cases); ++k) {
        expectTags.push_back("p");
        expectTags.push_back("a");
        expectTags.push_back("span");
    }
    EXPECT_EQ(parsed.tags, expectTags);
    ASSERT_EQ(parsed.texts.size(), 3 * std::size(cases));
    size_t attribute = 0;
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const Case& c = cases[k];
        // Each case has three marked elements: p at 3k, a at 3k + 1 and span at 3k + 2. The link
        // has no text, so it is judged by its href only.
        EXPECT_EQ(parsed.texts[3 * k], c.shown);
        EXPECT_EQ(parsed.texts[3 * k + 2], c.shown);
        // p: data-case, title; a: data-case, href; span: data-case.
        ASSERT_LT(attribute + 4, parsed.attributes.size());
        EXPECT_EQ(parsed.attributes[attribute + 1].first, "title");
        EXPECT_EQ(parsed.attributes[attribute + 1].second, c.shown);
        EXPECT_EQ(parsed.attributes[attribute + 3].first, "href");
        EXPECT_EQ(DecodeQueryValue(parsed.attributes[attribute + 3].second), c.text);
        // Each case adds 2 + 2 + 1 attributes, so the second one has its title at 6 and its href
        // at 8. An extra attribute would shift the names checked here.
        attribute += 5;
    }
}

TEST(ZOT_HttpPage, TitleStyleSheetsAndScriptsAreEscaped) {
    ZOT_HttpPage page;
    page.SetTitle("preset");
    page.AddCssFile("resources/a'b.css", "all");
    page.AddScript("resources/x.js?a=1&b=2", "text/javascript");
    // Goes into the body tag as it is, quotes included, so the caller must pass finished markup,
    // unlike the file names above.
    page.SetBodyTags("class='home'");
    // A null title keeps the one given to SetTitle. The refused second OpenPage does not replace
    // it either.
    ASSERT_EQ(page.OpenPage(nullptr), 1);
    EXPECT_EQ(page.OpenPage("again"), 0);
    const std::string html = page.GetDataBuffer();
    EXPECT_NE(html.find("<title>preset</title>"), std::string::npos);
    EXPECT_NE(html.find("<link rel='stylesheet' href='resources/a&#39;b.css' media='all'>"), std::string::npos);
    EXPECT_NE(html.find("<script src='resources/x.js?a=1&amp;b=2' type='text/javascript'></script>"),
              std::string::npos);
    EXPECT_NE(html.find("<body class='home'>"), std::string::npos);
    EXPECT_TRUE(page.IsOpen());
}

TEST(ZOT_HttpPage, RedirectTakesOnlyRelativeUrls) {
    const struct {
        const char* url;
        bool accepted;
    } cases[] = {
        {"status?sid=abc", true},
        {"/", true},
        {"page?next=http://x", true},
        {"http://evil.example/", false},
        {"javascript:alert(1)", false},
        {"//evil.example/", false},
        {"/\\evil.example", false},
        {"status\r\nSet-Cookie: a=b", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ZOT_HttpPage page;
        // The first argument is a format, so the URL is passed through %s.
        EXPECT_EQ(page.RedirectTo("%s", c.url), c.accepted ? 1 : 0);
        EXPECT_EQ(page.GetRedirect(), c.accepted ? c.url : "");
    }
}

// Message pages: a whole page with header and footer on an unopened page, a block on an open one;
// the message is text, so markup in it is shown, not run.
TEST(ZOT_HttpPage, MessagePages) {
    HttpToyApp app;
    ZOT_HttpRequest request;
    ZOT_HttpResponse response;
    tagZOT_HTTP_WEB_DATA webData;
    webData.request = &request;
    webData.response = &response;
    ZOT_HttpPage* page = response.GetPage();
    page->SetWebData(&webData);
    page->SetBackLink("status?sid=1&x=2");
    // The 200 becomes the top margin in pixels, and the Back button takes its href from
    // SetBackLink, escaped for the attribute.
    ASSERT_EQ(app.AddErrorMessage(page, 200, 1, "Cannot find %s", "<b>x</b>"), 1);
    page->ClosePage();
    std::string html = page->GetDataBuffer();
    EXPECT_NE(html.find("<div id='header'>Toy</div><div id='content'><div class='error_message' "
                        "style='margin-top:200px'><p>Cannot find &lt;b&gt;x&lt;/b&gt;</p><p class='message_buttons'>"
                        "<a class='button' href='status?sid=1&amp;x=2'>Back</a></p></div>\n</div>"),
              std::string::npos)
        << html;
    ParsedPage parsed = Parse(html);
    EXPECT_EQ(std::count(parsed.tags.begin(), parsed.tags.end(), "b"), 0);

    ZOT_HttpResponse open;
    ASSERT_EQ(open.GetPage()->OpenPage("Status"), 1);
    // Marks where the message will begin. Comparing everything behind it shows that an open page
    // gets the block alone, without header or footer.
    const uint32_t before = open.GetPage()->GetDataLength();
    ASSERT_EQ(app.AddInfoMessage(open.GetPage(), 20, 0, "%u started", 3u), 1);
    EXPECT_EQ(std::string(open.GetPage()->GetDataBuffer() + before),
              "<div class='info_message' style='margin-top:20px'><p>3 started</p></div>\n");

    ZOT_HttpResponse custom;
    // Here the style class and the back link are arguments of the call, so no SetBackLink is
    // needed.
    ASSERT_EQ(app.AddMessage(custom.GetPage(), 200, "info_message", "status?sid=9", "%s", "Saved."), 1);
    html = custom.GetPage()->GetDataBuffer();
    EXPECT_NE(html.find("<p>Saved.</p><p class='message_buttons'><a class='button' href='status?sid=9'>Back</a>"),
              std::string::npos);

    ZOT_HttpResponse warning;
    warning.GetPage()->OpenPage("Warning");
    ASSERT_EQ(app.ShowSystemAccountWarning(warning.GetPage(), "Tro<v>ix", "status?sid=9"), 1);
    html = warning.GetPage()->GetDataBuffer();
    EXPECT_NE(html.find("The Tro&lt;v&gt;ix server"), std::string::npos);
    EXPECT_NE(html.find("href='status?sid=9'>Continue</a>"), std::string::npos);
}
