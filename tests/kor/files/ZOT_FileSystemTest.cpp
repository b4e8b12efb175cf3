/*
 * Checks path handling in two layers. The first tests work on text: normalizing, joining,
 * splitting, validating names and recognizing roots, mostly as tables of input and expected
 * output. The later ones build real folders, files and links below a fresh temporary directory
 * from MakeTempDir, because existence, deletion and containment depend on what is on disk. In
 * those tests the steps build on each other, so their order matters.
 */
#include "libkor/files/ZOT_FileSystem.h"

#include "common/FileBytes.h"
#include "libkor/files/ZOT_TempFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses EXPECT because an ASSERT macro returns without a value and does not compile in a function
// that returns a string. After a failure the caller therefore still goes on with whatever the
// buffer holds.
std::string MakeTempDir() {
    char dir[4096];
    uint32_t error = 0;
    EXPECT_EQ(ZOT_CreateTempDir("fs-", dir, sizeof(dir), &error), 1) << error;
    return dir;
}

// A failed ASSERT leaves only this helper; the calling test runs on. An existing file is emptied
// by O_TRUNC.
void Touch(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    close(fd);
}

} // namespace

// ".." removes the component before it, stops at the root of an absolute path, and is kept where a
// relative path has nothing left to remove: "a/b/../../.." loses b, then a, and ends as "..". A
// relative path that folds to nothing becomes ".". Control bytes, spaces and bytes that are not
// UTF-8 pass through unchanged.
TEST(ZOT_FileSystem, NormalizePathTable) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/a/b/c", "/a/b/c"},
        {"/a//b///c/", "/a/b/c"},
        {"/a/./b/../c", "/a/c"},
        {"/../..", "/"},
        {"/", "/"},
        {"///x", "/x"},
        // '\' is a byte of a local name; only a share path is written with it as a separator.
        {"C:\\reports\\x.qvr", "C:\\reports\\x.qvr"},
        {"/t/back\\slash/./x", "/t/back\\slash/x"},
        {"/\\x\\", "/\\x\\"},
        {"/t/sp /tab\t", "/t/sp /tab\t"},
        {"\\\\host\\share\\dir\\..\\f", "//host/share/f"},
        {"//host/share\\dir", "//host/share/dir"},
        {"//host/share/../..", "//host"},
        {"a/b/../../..", ".."},
        {"../x/./y", "../x/y"},
        {"a/..", "."},
        {"./", "."},
        {"/tmp/x\x01y/\xFF", "/tmp/x\x01y/\xFF"},
    };
    for (const Case& c : cases) {
        char out[256];
        EXPECT_EQ(ZOT_NormalizePath(c.path, out, sizeof(out), 0), 1) << c.path;
        EXPECT_STREQ(out, c.expected) << c.path;
    }
}

TEST(ZOT_FileSystem, NormalizePathAbsoluteAndLimits) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    char out[4096];
    EXPECT_EQ(ZOT_NormalizePath("sub/../f.txt", out, sizeof(out), ZOT_NORMALIZE_ABSOLUTE), 1);
    // When the working directory is "/" it already ends in the separator, and adding another would
    // expect "//f.txt".
    EXPECT_EQ(std::string(out), std::string(cwd) + (std::string(cwd) == "/" ? "" : "/") + "f.txt");
    EXPECT_EQ(ZOT_NormalizePath("/abs", out, sizeof(out), ZOT_NORMALIZE_ABSOLUTE), 1);
    EXPECT_STREQ(out, "/abs");
    // Six bytes hold five characters and the terminator, too few for "/abcdef". The call fails and
    // leaves an empty string, not a cut path that could name another file.
    char small[6];
    EXPECT_EQ(ZOT_NormalizePath("/abcdef", small, sizeof(small), 0), 0);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(ZOT_NormalizePath("", out, sizeof(out), 0), 0);
    EXPECT_EQ(ZOT_NormalizePath(nullptr, out, sizeof(out), 0), 0);
}

// Joining puts exactly one slash at the seam however many the two sides bring: "/tmp//" and
// "/a.txt" give "/tmp/a.txt". An empty directory adds none, so "a" stays relative.
TEST(ZOT_FileSystem, JoinAndSplit) {
    struct Join {
        const char* dir;
        const char* name;
        const char* expected;
    } joins[] = {
        {"/tmp", "a.txt", "/tmp/a.txt"},
        {"/tmp/", "a.txt", "/tmp/a.txt"},
        {"/tmp//", "/a.txt", "/tmp/a.txt"},
        {"/", "a", "/a"},
        {"", "a", "a"},
        {"rel", "x/y", "rel/x/y"},
    };
    for (const Join& j : joins) {
        char out[64];
        EXPECT_EQ(ZOT_JoinPath(j.dir, j.name, out, sizeof(out)), 1);
        EXPECT_STREQ(out, j.expected);
    }
    // "/tmp/abc" has eight characters and needs nine bytes with its terminator, so this is the
    // smallest overflow.
    char tiny[8];
    EXPECT_EQ(ZOT_JoinPath("/tmp", "abc", tiny, sizeof(tiny)), 0);
    EXPECT_STREQ(tiny, "");

    // A trailing slash means an empty file name, and the directory is then the parent of the last
    // folder: "/a/b/" gives "" and "/a". A leading dot starts no extension (".profile"), nor does
    // a dot in a folder name ("/d.x/file"). A bare name lies in ".".
    struct Split {
        const char* path;
        const char* file;
        const char* dir;
        const char* ext;
    } splits[] = {
        {"/a/b/report.qvr", "report.qvr", "/a/b", "qvr"},
        {"/a", "a", "/", ""},
        {"name.tar.gz", "name.tar.gz", ".", "gz"},
        {"/home/u/.profile", ".profile", "/home/u", ""},
        {"/d.x/file", "file", "/d.x", ""},
        {"/a/b/", "", "/a", ""},
        {"//host/share", "share", "//host", ""},
    };
    for (const Split& s : splits) {
        EXPECT_STREQ(ZOT_GetFileName(s.path), s.file) << s.path;
        EXPECT_STREQ(ZOT_GetExtension(s.path), s.ext) << s.path;
        char dir[64];
        EXPECT_EQ(ZOT_GetDirName(s.path, dir, sizeof(dir)), 1);
        EXPECT_STREQ(dir, s.dir) << s.path;
    }
}

// Each forbidden byte becomes one underscore, so the length stays the same. The exceptions are the
// empty name, which grows to "_", and "..", which shrinks to it. Three dots are an ordinary name
// and stay.
TEST(ZOT_FileSystem, FileNameValidation) {
    struct Case {
        const char* name;
        int valid;
        const char* normalized;
    } cases[] = {
        {"Daily scan 2024", 1, "Daily scan 2024"},
        {"caf\xC3\xA9", 1, "caf\xC3\xA9"},
        {"a/b", 0, "a_b"},
        {"a\\b:c*d?e\"f<g>h|i", 0, "a_b_c_d_e_f_g_h_i"},
        {"tab\tname", 0, "tab_name"},
        {"x\x01y", 0, "x_y"},
        {"", 0, "_"},
        {".", 0, "_"},
        {"..", 0, "_"},
        {"...", 1, "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZOT_ValidateFileName(c.name), c.valid) << c.name;
        char buffer[64];
        // Normalizing works in place, so the literal is copied to a writable buffer first. That
        // buffer needs room for one character even when the name is empty.
        snprintf(buffer, sizeof(buffer), "%s", c.name);
        ZOT_NormalizeFileName(buffer);
        EXPECT_STREQ(buffer, c.normalized);
        // Whatever normalizing leaves must pass validation, also for names that failed it before.
        EXPECT_EQ(ZOT_ValidateFileName(buffer), 1);
    }
}

// A share counts as a root in either slash style, with or without a trailing separator; one more
// folder below it does not.
TEST(ZOT_FileSystem, DiskRoots) {
    EXPECT_EQ(ZOT_IsDiskRoot("/"), 1);
    EXPECT_EQ(ZOT_IsDiskRoot("//host/share"), 1);
    EXPECT_EQ(ZOT_IsDiskRoot("\\\\host\\share\\"), 1);
    EXPECT_EQ(ZOT_IsDiskRoot("//host/share/dir"), 0);
    EXPECT_EQ(ZOT_IsDiskRoot("/home"), 0);
    EXPECT_EQ(ZOT_IsDiskRoot(""), 0);
}

TEST(ZOT_FileSystem, ExistsCreateAndDelete) {
    std::string dir = MakeTempDir();
    std::string nested = dir + "/x/y/z";
    uint32_t error = 0;
    EXPECT_EQ(ZOT_IsPathExists(nested.c_str()), 0);
    // Creates the missing parents x and x/y as well as the last folder.
    EXPECT_EQ(ZOT_CreateDirectory(nested.c_str(), 0700, &error), 1) << error;
    EXPECT_EQ(ZOT_IsPathExists(nested.c_str()), 1);
    EXPECT_EQ(ZOT_IsFileExists(nested.c_str()), 0);
    EXPECT_EQ(ZOT_CreateDirectory(nested.c_str(), 0700, &error), 1); // exists already: fine

    std::string file = nested + "/f.txt";
    Touch(file);
    EXPECT_EQ(ZOT_IsFileExists(file.c_str()), 1);
    // The two checks split by kind: IsPathExists answers for directories and IsFileExists for
    // files, so neither alone tells whether a name is free.
    EXPECT_EQ(ZOT_IsPathExists(file.c_str()), 0);
    // A regular file stands where a parent folder is needed, which gives ENOTDIR.
    EXPECT_EQ(ZOT_CreateDirectory((file + "/sub").c_str(), 0700, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOTDIR));

    EXPECT_EQ(ZOT_DeleteFileEx(nested.c_str(), 0xFFFFFFFF, &error), 0); // never a directory
    EXPECT_EQ(error, static_cast<uint32_t>(EISDIR));
    EXPECT_EQ(ZOT_DeleteFileEx(file.c_str(), 0xFFFFFFFF, &error), 1);
    EXPECT_EQ(ZOT_IsFileExists(file.c_str()), 0);
    EXPECT_EQ(ZOT_DeleteFileEx(file.c_str(), 0xFFFFFFFF, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(ZOT_DeleteFile(file.c_str()), 0);

    // A dangling link is a file that can be deleted; it does not exist for IsFileExists.
    std::string link = dir + "/dangling";
    ASSERT_EQ(symlink("/nonexistent/target", link.c_str()), 0);
    // The existence check follows the link and finds no target, while deletion removes the link
    // itself.
    EXPECT_EQ(ZOT_IsFileExists(link.c_str()), 0);
    EXPECT_EQ(ZOT_DeleteFile(link.c_str()), 1);
}

// Containment is decided on the real location, not the text. In "escape/../secret.txt" the link
// leads to dir/outside, ".." climbs to dir, and the result is dir/secret.txt; folding the text
// first would give reports/secret.txt and wrongly pass. Names that do not exist yet are accepted
// below the directory, but the directory itself is not inside itself.
TEST(ZOT_FileSystem, PathInsideResolvesDotsAndLinks) {
    std::string dir = MakeTempDir();
    std::string reports = dir + "/reports";
    ASSERT_EQ(ZOT_CreateDirectory(reports.c_str()), 1);
    std::string outside = dir + "/outside";
    ASSERT_EQ(ZOT_CreateDirectory(outside.c_str()), 1);
    ASSERT_EQ(symlink(outside.c_str(), (reports + "/escape").c_str()), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (reports + "/dangling").c_str()), 0);
    // The file has to exist so that the row with ".." after the link reaches a real target and is
    // not refused merely as missing.
    test_files::WriteAll(dir + "/secret.txt", "outside");
    struct Case {
        std::string path;
        int inside;
    } cases[] = {
        {reports + "/r.qvr", 1},
        {reports + "/new/deeper.qvr", 1},
        {reports + "/../outside/x", 0},
        {reports + "/./../reports/ok", 1},
        {reports, 0},
        {reports + "/escape/x.qvr", 0}, // through a link that leaves the directory
        {reports + "x/file", 0},        // a sibling whose name starts the same
        // ".." after a link climbs from the link's target, not from the folder holding the link.
        {reports + "/escape/../secret.txt", 0},
        {reports + "/dangling", 0},     // would be created wherever the link points
        {reports + "/new/../x.qvr", 0}, // ".." below a name that does not exist yet
        {"/etc/passwd", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_IsPathInside(reports.c_str(), c.path.c_str()), c.inside) << c.path;
}
