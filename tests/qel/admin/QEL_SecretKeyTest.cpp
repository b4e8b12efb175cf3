/*
 * Exercises the key file that LoadOrCreate keeps in a folder: the first call creates it, a later
 * call reads the same key back, and a file that is open to others, malformed or a symbolic link
 * makes the call fail. Each key case works in a temporary folder of its own, so no key carries
 * over to the next. FolderOf only splits a path and needs no file.
 */
#include "libqel/admin/QEL_SecretKey.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using admin_test::TempDir;

TEST(QEL_SecretKey, CreatesOnceAndReadsTheSameKey) {
    TempDir dir;
    std::string first;
    std::string second;
    ASSERT_TRUE(QEL_SecretKey::LoadOrCreate(dir.Path().c_str(), &first));
    ASSERT_TRUE(QEL_SecretKey::LoadOrCreate(dir.Path().c_str(), &second));
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first, second);
    struct stat st {};
    ASSERT_EQ(stat(dir.File(QEL_SECRET_KEY_FILE).c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries; what remains must be read and
    // write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    TempDir other;
    std::string third;
    ASSERT_TRUE(QEL_SecretKey::LoadOrCreate(other.Path().c_str(), &third));
    // A key belongs to its folder: a second folder gets a new one, not a fixed or shared value.
    EXPECT_NE(first, third);
}

TEST(QEL_SecretKey, RefusesUnsafeOrMalformedKeyFiles) {
    struct Case {
        const char* content;
        mode_t mode;
    } const cases[] = {
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n", 0644}, // readable by others
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n", 0640}, // readable by group
        {"short\n", 0600},
        {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeZ\n", 0600}, // not hex
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.File(QEL_SECRET_KEY_FILE);
        { std::ofstream(path) << c.content; }
        // Set explicitly because the mode a file gets on creation is narrowed by the umask. The
        // stream above is already closed, so the content is on file before the key is read.
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        ZOT_CaptureLogSink log;
        std::string key = "unchanged";
        uint32_t error = 0;
        EXPECT_FALSE(QEL_SecretKey::LoadOrCreate(dir.Path().c_str(), &key, &error)) << c.content << c.mode;
        // A refused file must leave the caller's key as it was and report a nonzero error.
        EXPECT_EQ(key, "unchanged");
        EXPECT_NE(error, 0u);
    }
}

TEST(QEL_SecretKey, RefusesALinkInPlaceOfTheKey) {
    TempDir dir;
    std::string target = dir.File("elsewhere");
    { std::ofstream(target) << "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n"; }
    // The target has a well-formed key and the right mode, which leaves the link itself as the
    // reason to refuse.
    chmod(target.c_str(), 0600);
    ASSERT_EQ(symlink(target.c_str(), dir.File(QEL_SECRET_KEY_FILE).c_str()), 0);
    ZOT_CaptureLogSink log;
    std::string key;
    EXPECT_FALSE(QEL_SecretKey::LoadOrCreate(dir.Path().c_str(), &key));
}

TEST(QEL_SecretKey, FolderOfAPath) {
    EXPECT_EQ(QEL_SecretKey::FolderOf("/etc/trovix/a.cfg"), "/etc/trovix");
    // For a file in the root the slash has to stay, since cutting the path before it would leave
    // an empty folder.
    EXPECT_EQ(QEL_SecretKey::FolderOf("/a.cfg"), "/");
    EXPECT_EQ(QEL_SecretKey::FolderOf("a.cfg"), ".");
    EXPECT_EQ(QEL_SecretKey::FolderOf(nullptr), ".");
}
