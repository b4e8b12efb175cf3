#include "libkor/text/ZOT_FormText.h"

#include <gtest/gtest.h>

namespace {

// A list of paths written into one text and read back: every name comes back whole and exact.
TEST(ZOT_FormText, PathListsGiveBackEveryName) {
    const std::vector<std::vector<std::string>> lists = {
        {"/t/semi;dir", "/t/x"},
        {"/t/a;", "/t/;b", "/t/;;"},
        {"/t/back\\slash", "/t/sp ", "/t/tab\t", "/t/caf\xE9", "/t/rep\xEF\xBF\xBD", "/t/esc\x1B[2J"},
        {"\\\\host\\share", "//host/share"},
        {"/only"},
    };
    for (const auto& paths : lists) {
        const std::string text = ZOT_JoinPathList(paths);
        EXPECT_EQ(ZOT_SplitPathList(text), paths) << text;
    }
    EXPECT_EQ(ZOT_JoinPathList({"/t/semi;dir", "/x"}), "/t/semi;;dir;/x");
}

TEST(ZOT_FormText, PathListsAsTyped) {
    const struct {
        std::string text;
        std::vector<std::string> paths;
    } cases[] = {
        {" /a; /b ;\t/c", {"/a", "/b ", "/c"}},
        {"/a;;;/b", {"/a;", "/b"}},
        {";  ;/a;", {"/a"}},
        {" rel", {" rel"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_SplitPathList(c.text), c.paths) << c.text;
    // The join stops before the text would pass the limit, never inside a path.
    EXPECT_EQ(ZOT_JoinPathList({"/aaa", "/bbb", "/c"}, 9), "/aaa;/bbb");
    EXPECT_EQ(ZOT_JoinPathList({"/aaa", "/bbb"}, 8), "/aaa");
}

// A form shows one spelling of each text and takes it back as the text it was shown for.
TEST(ZOT_FormText, OneSpellingComesBackAsTheTextItStandsFor) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"caf\xC3\xA9 *.txt", "caf\xC3\xA9 *.txt"},
        {"^a.*\\.txt$", "^a.*\\.txt$"}, // a '\' alone leaves a free text as it is
        {"caf\xE9", "caf\\xe9"},
        {"esc\x1B[2J", "esc\\x1b[2J"},
        {"rep\xEF\xBF\xBD", "rep\xEF\xBF\xBD"},
        {"rtl\xE2\x80\xAE", "rtl\\u202e"},
        {"a\\b\xE9", "a\\\\b\\xe9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZOT_FormShown(c.text), c.shown) << c.text;
        EXPECT_EQ(ZOT_FormTakeBack(c.shown, c.text), c.text) << c.text;
        EXPECT_EQ(ZOT_FormTakeBack(c.shown + "x", c.text), c.shown + "x") << c.text;
    }
    // Names: a '\' too is spelled, so that no two names read alike.
    EXPECT_EQ(ZOT_FormTakeBackName("back\\\\slash", "back\\slash"), "back\\slash");
    EXPECT_EQ(ZOT_FormTakeBackName("back\\slash", "back\\slash"), "back\\slash");
}

// Look-alikes in a list: each piece stands for the one it was shown as, whichever were removed.
TEST(ZOT_FormText, PathListsTakeBackWhatWasChosen) {
    const std::vector<std::string> before = {"/t/dir\xE9", "/t/dir\xE8", "/t/dir\xEF\xBF\xBD", "/t/semi;dir",
                                             "/t/back\\slash"};
    const std::string shown = ZOT_FormShownPaths(before);
    EXPECT_EQ(shown, "/t/dir\\xe9;/t/dir\\xe8;/t/dir\xEF\xBF\xBD;/t/semi;;dir;/t/back\\\\slash");
    EXPECT_EQ(ZOT_FormTakeBackPaths(shown, before), before);
    EXPECT_EQ(ZOT_FormTakeBackPaths("/t/dir\\xe8;/t/dir\xEF\xBF\xBD", before),
              (std::vector<std::string>{"/t/dir\xE8", "/t/dir\xEF\xBF\xBD"}));
    EXPECT_EQ(ZOT_FormTakeBackPaths("/t/back\\\\slash; /t/typed ;/t/dir\\xe9", before),
              (std::vector<std::string>{"/t/back\\slash", "/t/typed ", "/t/dir\xE9"}));
    // Past what the field holds, an unchanged field still keeps every path.
    EXPECT_EQ(ZOT_FormTakeBackPaths(ZOT_FormShownPaths(before, 20), before, 20), before);
}

} // namespace
