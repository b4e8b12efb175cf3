#include "libqel/network/QEL_SharePath.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NormalCase {
    const char* input;
    const char* expected; // nullptr: refused
};

TEST(QEL_SharePath, EveryFormComesToOneForm) {
    const NormalCase cases[] = {
        {"\\\\Host\\Share\\dir", "//host/Share/dir"},
        {"//host/share/dir/", "//host/share/dir"},
        {"smb://HOST:1445/share/dir", "//host:1445/share/dir"},
        {"SMB://host/share", "//host/share"},
        {"//host:445//share///a/./b", "//host:445/share/a/b"},
        {"\\\\host/share\\mixed/seps", "//host/share/mixed/seps"},
        {"//host/share/a/../b", "//host/share/b"},
        {"//host/share/../../..", "//host/share"}, // never above the share
        {"//host", "//host"},
        {"//127.0.0.1:8445", "//127.0.0.1:8445"},
        {"//[::1]:445/s", "//[::1]:445/s"},
        {"//host/share/with space/\xc3\xa9t\xc3\xa9", "//host/share/with space/\xc3\xa9t\xc3\xa9"},
        {"//host/share/.hidden/..x", "//host/share/.hidden/..x"},
        // Nothing may ride on the host into the URL: a login, options, a bad port.
        {"smb://user:pw@host/share", nullptr},
        {"//host;x/share", nullptr},
        {"//host:0/share", nullptr},
        {"//host:65536/share", nullptr},
        {"//host:/share", nullptr},
        {"//host%2f/share", nullptr},
        {"//", nullptr},
        // Local paths are no shares.
        {"/home/user", nullptr},
        {"relative/dir", nullptr},
        {"smb:/host/share", nullptr},
    };
    for (const NormalCase& c : cases) {
        char out[4096];
        int ok = QEL_NormalizeSharePath(c.input, out, sizeof(out));
        if (c.expected) {
            EXPECT_EQ(ok, 1) << c.input;
            EXPECT_STREQ(out, c.expected) << c.input;
        } else {
            EXPECT_EQ(ok, 0) << c.input;
            EXPECT_STREQ(out, "") << c.input;
        }
    }
}

TEST(QEL_SharePath, TooSmallBufferIsRefusedNotCut) {
    char out[12];
    EXPECT_EQ(QEL_NormalizeSharePath("//host/share/dir", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(QEL_NormalizeSharePath("//host/sh", out, sizeof(out)), 1);
}

TEST(QEL_SharePath, SplitsHostPortShareAndRest) {
    tagQEL_SHARE_PARTS parts{};
    ASSERT_EQ(QEL_SplitSharePath("//host:1445/share/a/b", &parts), 1);
    EXPECT_STREQ(parts.host, "host");
    EXPECT_EQ(parts.port, 1445u);
    EXPECT_STREQ(parts.share, "share");
    EXPECT_STREQ(parts.rest, "/a/b");
    ASSERT_EQ(QEL_SplitSharePath("//host", &parts), 1);
    EXPECT_EQ(parts.port, 0u);
    EXPECT_STREQ(parts.share, "");
    EXPECT_STREQ(parts.rest, "");
    EXPECT_EQ(QEL_SplitSharePath("/local/dir", &parts), 0);
}

TEST(QEL_SharePath, UrlEncodesWhatTheUrlWouldReadOtherwise) {
    char url[4096];
    ASSERT_EQ(QEL_SharePathToUrl("//host:1445/share/a b/100%;x@y?z#w:v/\xc3\xa9", url, sizeof(url)), 1);
    EXPECT_STREQ(url, "smb://host:1445/share/a%20b/100%25%3Bx%40y%3Fz%23w%3Av/\xc3\xa9");
    ASSERT_EQ(QEL_SharePathToUrl("//host/hidden$", url, sizeof(url)), 1);
    EXPECT_STREQ(url, "smb://host/hidden$");
    EXPECT_EQ(QEL_SharePathToUrl("/local", url, sizeof(url)), 0);
}

TEST(QEL_SharePath, TellsSharesFromLocalPaths) {
    EXPECT_EQ(QEL_IsSharePath("//h/s"), 1);
    EXPECT_EQ(QEL_IsSharePath("\\\\h\\s"), 1);
    EXPECT_EQ(QEL_IsSharePath("smb://h/s"), 1);
    EXPECT_EQ(QEL_IsSharePath("/h/s"), 0);
    EXPECT_EQ(QEL_IsSharePath(""), 0);
    EXPECT_EQ(QEL_IsSharePath(nullptr), 0);
}

TEST(QEL_SharePath, LoginsInTheHostPartAreNeverShown) {
    const NormalCase cases[] = {
        {"smb://user:secret@host/share/dir", "smb://***@host/share/dir"},
        {"//dom;user:pw@host", "//***@host"},
        {"\\\\u:p@h\\s", "\\\\***@h\\s"},
        {"//host/share/mail@example.txt", "//host/share/mail@example.txt"}, // a name, not a login
        {"/local/a@b", "/local/a@b"},
    };
    for (const NormalCase& c : cases) {
        char out[4096];
        QEL_RedactSharePath(c.input, out, sizeof(out));
        EXPECT_STREQ(out, c.expected) << c.input;
    }
}

} // namespace
