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

} // namespace
