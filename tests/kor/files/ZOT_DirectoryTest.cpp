/*
 * Checks directory snapshots: reading a folder into sorted lists of directories and files, looking
 * names up, and carrying a snapshot through a config object and its encoded bytes. The fixture
 * builds one tree of ordinary, hidden, read-only, oddly named, linked and locked entries, and
 * tests parse it with varied filters, flags, depths and a callback. A failed Parse or Deserialize
 * must leave the object empty, even if it held a snapshot before. The later tests feed hand-built,
 * nested, large and mutated objects to Deserialize and bound the memory it takes as well as its
 * answer.
 */
#include "libkor/files/ZOT_Directory.h"
#include "common/ByteMutator.h"
#include "common/CraftedConfigFile.h"
#include "common/HeapCounter.h"
#include "common/PeakRss.h"
#include "common/TempDir.h"
#include "common/UnprivilegedRun.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kControlName = "n\x01me";           // byte 0x01 inside a name
// The last hex escape stops at the dot, which is no hex digit, so the name is 7 bytes: three
// letters, two invalid bytes and the extension.
const std::string kInvalidUtf8Name = "bad\xff\xfe.c"; // not UTF-8

// Creates or truncates the file and then sets its mode exactly. A failed ASSERT in here ends the
// helper and marks the test failed, but the caller runs on.
void WriteFile(const std::string& path, const std::string& content, mode_t mode = 0644) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0); // past the umask
}

// A fixture tree in its own temporary folder, readable by every account (the unreadable-folder check
// may run under another user id):
//   sub/inner.txt   locked/ (mode 0)   loop -> .   self -> self   dangling -> missing
//   a.txt (5 bytes, fixed time)   b.log   .hidden   "n\x01me"   "bad\xff\xfe.c"
class ZOT_DirectoryTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_root.empty());
        ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
        WriteFile(Path("sub/inner.txt"), "inner");
        // The folder has to be writable while its file is created; the mode drops to 0 afterwards.
        ASSERT_EQ(mkdir(Path("locked").c_str(), 0755), 0);
        WriteFile(Path("locked/secret"), "s");
        ASSERT_EQ(chmod(Path("locked").c_str(), 0), 0);
        ASSERT_EQ(symlink(".", Path("loop").c_str()), 0);
        ASSERT_EQ(symlink("self", Path("self").c_str()), 0);
        ASSERT_EQ(symlink("missing", Path("dangling").c_str()), 0);
        WriteFile(Path("a.txt"), "12345", 0444);
        // 2024-03-05 07:04:09.25 UTC.
        struct timespec times[2] = {{1709622249, 250000000}, {1709622249, 250000000}};
        // The times are set after the content, since writing would move the last write time.
        ASSERT_EQ(utimensat(AT_FDCWD, Path("a.txt").c_str(), times, 0), 0);
        WriteFile(Path("b.log"), "0123456789");
        WriteFile(Path(".hidden"), "");
        WriteFile(Path(kControlName), "xy");
        WriteFile(Path(kInvalidUtf8Name), "xyz");
    }
    std::string Path(const std::string& name) const { return m_root + "/" + name; }

    // Takes the length from nameLength instead of searching for the terminator, so a wrong stored
    // length shows up in the comparison.
    static std::vector<std::string> NamesOf(const tagZOT_DIR_LIST* list) {
        std::vector<std::string> names;
        for (const tagZOT_DIR_ITEM* item = list->head; item; item = item->next)
            names.emplace_back(item->name, item->nameLength);
        return names;
    }

    // m_temp has to stay declared before m_root: members are initialised in that order, and the
    // reference is bound to what m_temp supplies.
    TempDir m_temp{0755};
    const std::string& m_root = m_temp.Path();
};

using Names = std::vector<std::string>;

TEST_F(ZOT_DirectoryTree, ListsEntriesWithTheirFacts) {
    ZOT_Directory dir;
    // The preset 99 shows that a successful parse writes 0.
    uint32_t error = 99;
    ASSERT_EQ(dir.Parse(m_root.c_str(), "*", ZOT_DIR_PARSE_OWNERS, 0, 1, &error), 1);
    EXPECT_EQ(error, 0u);
    EXPECT_STREQ(dir.GetFullPath(), m_root.c_str());
    EXPECT_EQ(dir.GetAttributes() & ZOT_FILE_ATTRIBUTE_DIRECTORY, ZOT_FILE_ATTRIBUTE_DIRECTORY);
    char owner[260];
    // This process created the tree, so its effective user is the expected owner of the entries.
    ZOT_GetOwnerName(geteuid(), owner, sizeof(owner));
    EXPECT_STREQ(dir.GetUserNameA(), owner);

    // Byte order; a link to a directory is listed among the directories.
    EXPECT_EQ(NamesOf(dir.GetDirList()), (Names{"locked", "loop", "sub"}));
    // b.log sorts before the invalid name since '.' (0x2e) is below 'a' (0x61). Links with no
    // reachable directory behind them count as files.
    EXPECT_EQ(NamesOf(dir.GetFileList()),
              (Names{".hidden", "a.txt", "b.log", kInvalidUtf8Name, "dangling", kControlName, "self"}));
    EXPECT_EQ(dir.GetDirCount(), 3u);
    EXPECT_EQ(dir.GetFileCount(), 7u);

    struct Case {
        std::string name;
        bool isDir;
        uint32_t attributes;
    } cases[] = {
        {"sub", true, ZOT_FILE_ATTRIBUTE_DIRECTORY},
        {"loop", true, ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_REPARSE_POINT},
        {"self", false, ZOT_FILE_ATTRIBUTE_REPARSE_POINT}, // a link to itself: not followed, a file
        {"dangling", false, ZOT_FILE_ATTRIBUTE_REPARSE_POINT},
        {"a.txt", false, ZOT_FILE_ATTRIBUTE_READONLY},
        {".hidden", false, ZOT_FILE_ATTRIBUTE_HIDDEN},
        {kControlName, false, 0},
        {kInvalidUtf8Name, false, 0},
    };
    for (const Case& c : cases) {
        // A name is looked up in the list of its own kind and must be absent from the other. The
        // attributes are compared as a whole, so an extra bit fails too.
        tagZOT_DIR_ITEM* item = nullptr;
        ASSERT_EQ(c.isDir ? dir.GetDir(c.name.c_str(), &item) : dir.GetFile(c.name.c_str(), &item), 1)
            << c.name;
        EXPECT_EQ(item->attributes, c.attributes) << c.name;
        EXPECT_STREQ(item->owner, owner) << c.name;
        EXPECT_NE(item->date.creationTime, 0u) << c.name;
        EXPECT_EQ(c.isDir ? dir.IsFileExists(c.name.c_str()) : dir.IsDirExists(c.name.c_str()), 0) << c.name;
    }
    tagZOT_DIR_ITEM* a = nullptr;
    ASSERT_EQ(dir.GetFile("a.txt", &a), 1);
    EXPECT_EQ(a->size, 5u);
    // Times are 100 ns ticks since 1601: 1709622249 + 11644473600 = 13354095849 seconds, times
    // 10000000, plus 2500000 for the quarter second.
    EXPECT_EQ(a->date.lastWriteTime, 133540958492500000ULL);
    EXPECT_EQ(a->date.lastAccessTime, 133540958492500000ULL);
    // The files' sizes: 5 + 10 + 0 + 2 + 3, plus the links' own sizes.
    uint64_t links = std::string("self").size() + std::string("missing").size();
    // A link's own size is the length of its target, 4 and 7 here, so the total is 31. The link to
    // a directory is in the other list and adds nothing.
    EXPECT_EQ(dir.GetTotalSize(), 20u + links);
}

TEST_F(ZOT_DirectoryTree, LookupsAreExactAndCaseSensitive) {
    WriteFile(Path("readme.txt"), "r");
    ZOT_Directory dir;
    uint32_t error = 0;
    ASSERT_EQ(dir.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
    tagZOT_DIR_ITEM* item = nullptr;
    // The near misses differ from a real name by case, by a missing last letter or by a trailing
    // space, so a lookup may not fold case, match prefixes or trim.
    struct Case {
        const char* name;
        int file;
        int dir;
    } cases[] = {
        {"readme.txt", 1, 0}, {"README.TXT", 0, 0}, {"readme.tx", 0, 0}, {"readme.txt ", 0, 0},
        {"sub", 0, 1},        {"SUB", 0, 0},        {"", 0, 0},          {nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dir.IsFileExists(c.name), c.file) << (c.name ? c.name : "null");
        EXPECT_EQ(dir.IsDirExists(c.name), c.dir) << (c.name ? c.name : "null");
        EXPECT_EQ(dir.GetFile(c.name, &item), c.file) << (c.name ? c.name : "null");
    }
}

TEST_F(ZOT_DirectoryTree, FilterAndFlagsTable) {
    // The flags combine with the pattern: FILTER_DIRS applies it to directories too, while NO_DIRS
    // and NO_FILES empty their list whatever the pattern says. The last case shows that the
    // pattern itself is case sensitive.
    struct Case {
        const char* filter;
        uint32_t flags;
        Names dirs;
        Names files;
    } cases[] = {
        {"*.txt", 0, {"locked", "loop", "sub"}, {"a.txt"}}, // directories pass unless asked
        {"*.txt", ZOT_DIR_PARSE_FILTER_DIRS, {}, {"a.txt"}},
        {"?oo?", ZOT_DIR_PARSE_FILTER_DIRS | ZOT_DIR_PARSE_NO_FILES, {"loop"}, {}},
        {"*",
         ZOT_DIR_PARSE_NO_DIRS | ZOT_DIR_PARSE_NO_HIDDEN,
         {},
         {"a.txt", "b.log", kInvalidUtf8Name, "dangling", kControlName, "self"}},
        {"bad??.c", 0, {"locked", "loop", "sub"}, {kInvalidUtf8Name}}, // '?' takes one invalid byte
        {"n?me", ZOT_DIR_PARSE_NO_DIRS, {}, {kControlName}},
        {"A.TXT", ZOT_DIR_PARSE_NO_DIRS, {}, {}},
    };
    for (const Case& c : cases) {
        ZOT_Directory dir;
        uint32_t error = 0;
        ASSERT_EQ(dir.Parse(m_root.c_str(), c.filter, c.flags, 0, 0, &error), 1) << c.filter;
        EXPECT_EQ(NamesOf(dir.GetDirList()), c.dirs) << c.filter << " flags " << c.flags;
        EXPECT_EQ(NamesOf(dir.GetFileList()), c.files) << c.filter << " flags " << c.flags;
        EXPECT_EQ(dir.GetParseFlags(), c.flags);
        EXPECT_STREQ(dir.GetFileFilter(), c.filter);
    }
}

TEST_F(ZOT_DirectoryTree, WithoutAttributesOnlyKindAndNameFacts) {
    ZOT_Directory dir;
    uint32_t error = 0;
    // The fifth argument is 0, so sizes and times are not gathered and the owner flag has no
    // effect.
    ASSERT_EQ(dir.Parse(m_root.c_str(), "*", ZOT_DIR_PARSE_OWNERS, 0, 0, &error), 1);
    tagZOT_DIR_ITEM* item = nullptr;
    ASSERT_EQ(dir.GetFile("b.log", &item), 1);
    // b.log holds 10 bytes on disk, yet its size stays 0 in this mode.
    EXPECT_EQ(item->size, 0u);
    EXPECT_EQ(item->date.lastWriteTime, 0u);
    EXPECT_STREQ(item->owner, "");
    ASSERT_EQ(dir.GetDir("loop", &item), 1);
    // Telling a directory from a file still needs the link's target, so both bits are set.
    EXPECT_EQ(item->attributes, ZOT_FILE_ATTRIBUTE_DIRECTORY | ZOT_FILE_ATTRIBUTE_REPARSE_POINT);
    ASSERT_EQ(dir.GetFile(".hidden", &item), 1);
    EXPECT_EQ(item->attributes, ZOT_FILE_ATTRIBUTE_HIDDEN);
}

// Records the folder, the name and the attributes of a call, then returns 0 to drop a file with
// the extension log and 1 to keep it.
int KeepAllButLogs(const char* name, const char* path, uint32_t attributes, void* userData) {
    auto* seen = static_cast<std::vector<std::string>*>(userData);
    seen->push_back(std::string(path) + "|" + name + "|" + std::to_string(attributes));
    return strcmp(ZOT_GetExtension(name), "log") != 0;
}

TEST_F(ZOT_DirectoryTree, FileMatchCallbackSeesFilesAndCanDropThem) {
    std::vector<std::string> seen;
    ZOT_Directory dir;
    dir.SetFileMatchCallback(KeepAllButLogs, &seen);
    EXPECT_EQ(dir.GetFileMatchUserData(), &seen);
    uint32_t error = 0;
    // The pattern also takes names without a dot, such as self and dangling. The depth of 1 brings
    // in sub/inner.txt, and the hidden file is dropped before the callback sees it.
    ASSERT_EQ(dir.Parse(m_root.c_str(), "*.*", ZOT_DIR_PARSE_NO_HIDDEN, 1, 1, &error), 1);
    EXPECT_EQ(dir.IsFileExists("b.log"), 0);
    EXPECT_EQ(dir.IsFileExists("a.txt"), 1);
    EXPECT_EQ(dir.IsDirExists("sub"), 1); // directories never reach the callback
    // Both lists are sorted, so the order of the calls across folders is not part of the check.
    std::sort(seen.begin(), seen.end());
    Names expected = {
        m_root + "/sub|inner.txt|0",
        m_root + "|a.txt|" + std::to_string(ZOT_FILE_ATTRIBUTE_READONLY),
        m_root + "|b.log|0",
        m_root + "|" + kInvalidUtf8Name + "|0",
        m_root + "|dangling|" + std::to_string(ZOT_FILE_ATTRIBUTE_REPARSE_POINT),
        m_root + "|" + kControlName + "|0",
        m_root + "|self|" + std::to_string(ZOT_FILE_ATTRIBUTE_REPARSE_POINT),
    };
    if (geteuid() == 0) expected.push_back(m_root + "/locked|secret|0"); // root reads the locked folder
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

TEST_F(ZOT_DirectoryTree, LevelsDescendButNeverThroughLinks) {
    // A second link, to a sibling folder with a file in it, shows that the rule is not limited to
    // cycles.
    ASSERT_EQ(symlink("sub", Path("tosub").c_str()), 0);
    ZOT_Directory dir;
    uint32_t error = 0;
    // A followed "loop -> ." would nest the tree into itself at every level.
    ASSERT_EQ(dir.Parse(m_root.c_str(), "*", 0, 5, 1, &error), 1);
    tagZOT_DIR_ITEM* item = nullptr;
    for (const char* link : {"loop", "tosub"}) {
        ASSERT_EQ(dir.GetDir(link, &item), 1) << link;
        EXPECT_EQ(item->subDirectory, nullptr) << link;
    }
    ASSERT_EQ(dir.GetDir("sub", &item), 1);
    ASSERT_NE(item->subDirectory, nullptr);
    // The child snapshot has a full path, a file list and a size total of its own; the 5 bytes are
    // those of inner.txt.
    EXPECT_EQ(item->subDirectory->GetFullPath(), Path("sub"));
    EXPECT_EQ(NamesOf(item->subDirectory->GetFileList()), Names{"inner.txt"});
    EXPECT_EQ(item->subDirectory->GetTotalSize(), 5u);

    ZOT_Directory flat;
    ASSERT_EQ(flat.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
    ASSERT_EQ(flat.GetDir("sub", &item), 1);
    // With depth 0 even a real directory is listed without a child snapshot.
    EXPECT_EQ(item->subDirectory, nullptr);
}

TEST_F(ZOT_DirectoryTree, FailuresLeaveAnEmptySnapshot) {
    std::string tooLong(5000, 'a');
    // The expected errors are errno values. The empty path gives EINVAL, where opening it would
    // give ENOENT, so it is told apart from a missing folder.
    struct Case {
        std::string path;
        uint32_t error;
    } cases[] = {
        {Path("missing"), ENOENT},     {Path("a.txt"), ENOTDIR}, {Path("self"), ELOOP}, {"", EINVAL},
        {"/" + tooLong, ENAMETOOLONG},
    };
    for (const Case& c : cases) {
        ZOT_Directory dir;
        uint32_t error = 0;
        // A good parse comes first, so the empty lists afterwards show that the failure dropped
        // the old snapshot.
        ASSERT_EQ(dir.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
        EXPECT_EQ(dir.Parse(c.path.c_str(), "*", 0, 0, 1, &error), 0) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(dir.GetDirList()->head, nullptr);
        EXPECT_EQ(dir.GetFileCount(), 0u);
        EXPECT_STREQ(dir.GetFullPath(), "");
    }
    ZOT_Directory dir;
    uint32_t error = 0;
    EXPECT_EQ(dir.Parse(nullptr, "*", 0, 0, 1, &error), 0);
    EXPECT_EQ(error, uint32_t(EINVAL));
}

// The unreadable folder must really be unreadable: root reads every folder, so under root the checks run
// as an unprivileged user.
std::string CheckUnreadable(const std::string& root) {
    // Answers with text rather than assertions: an empty string is success, and other text is the
    // failure the caller reports.
    ZOT_Directory dir;
    uint32_t error = 0;
    std::string locked = root + "/locked";
    // Named directly, the locked folder is an error; met below the root, it must not fail the
    // parse that follows.
    if (dir.Parse(locked.c_str(), "*", 0, 0, 1, &error) || error != EACCES)
        return "parsing the locked folder was not refused with EACCES (error " + std::to_string(error) + ")";
    if (!dir.Parse(root.c_str(), "*", 0, 2, 1, &error))
        return "parsing the tree failed (error " + std::to_string(error) + ")";
    tagZOT_DIR_ITEM* item = nullptr;
    if (!dir.GetDir("locked", &item)) return "the locked folder is not listed";
    if (item->subDirectory) return "the locked folder was entered";
    return "";
}

TEST_F(ZOT_DirectoryTree, UnreadableFolderIsListedButNotEntered) {
    // The failure text serves two ends: why the check could not run, which skips the test, or what
    // the check found wrong.
    unprivileged_test::Outcome outcome =
        unprivileged_test::RunUnprivileged([&] { return CheckUnreadable(m_root); });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// Compares two snapshots field by field and goes down into matching child snapshots, with where
// growing into the path of the entry. A failed ASSERT ends just the present level of the
// recursion.
void ExpectSameSnapshot(const ZOT_Directory& a, const ZOT_Directory& b, const std::string& where) {
    EXPECT_STREQ(a.GetFullPath(), b.GetFullPath()) << where;
    EXPECT_STREQ(a.GetFileFilter(), b.GetFileFilter()) << where;
    EXPECT_STREQ(a.GetUserNameA(), b.GetUserNameA()) << where;
    EXPECT_EQ(a.GetParseFlags(), b.GetParseFlags()) << where;
    EXPECT_EQ(a.GetAttributes(), b.GetAttributes()) << where;
    EXPECT_EQ(memcmp(a.GetDate(), b.GetDate(), sizeof(tagZOT_FILE_DATE)), 0) << where;
    EXPECT_EQ(memcmp(a.GetSignature(), b.GetSignature(), 32), 0) << where;
    EXPECT_EQ(a.GetTotalSize(), b.GetTotalSize()) << where;
    // Putting the lists in arrays lets one loop compare the directories and then the files.
    const tagZOT_DIR_LIST* listsA[] = {a.GetDirList(), a.GetFileList()};
    const tagZOT_DIR_LIST* listsB[] = {b.GetDirList(), b.GetFileList()};
    for (int l = 0; l < 2; ++l) {
        ASSERT_EQ(listsA[l]->count, listsB[l]->count) << where;
        const tagZOT_DIR_ITEM* x = listsA[l]->head;
        const tagZOT_DIR_ITEM* y = listsB[l]->head;
        for (; x && y; x = x->next, y = y->next) {
            std::string name(x->name, x->nameLength);
            EXPECT_EQ(name, std::string(y->name, y->nameLength)) << where;
            // nameLength leaves out the terminator, and a name holds no zero byte.
            EXPECT_EQ(x->nameLength, strlen(x->name)) << where;
            EXPECT_EQ(x->size, y->size) << where << name;
            EXPECT_EQ(x->attributes, y->attributes) << where << name;
            EXPECT_EQ(memcmp(&x->date, &y->date, sizeof(x->date)), 0) << where << name;
            EXPECT_STREQ(x->owner, y->owner) << where << name;
            ASSERT_EQ(x->subDirectory == nullptr, y->subDirectory == nullptr) << where << name;
            if (x->subDirectory) ExpectSameSnapshot(*x->subDirectory, *y->subDirectory, where + "/" + name);
        }
        // Both chains must end together; a chain longer than the other would show here even if the
        // counts agreed.
        EXPECT_EQ(x, nullptr);
        EXPECT_EQ(y, nullptr);
    }
}

TEST_F(ZOT_DirectoryTree, SerializeRoundTripThroughTheCodec) {
    ZOT_Directory original;
    uint32_t error = 0;
    // Depth 1 gives sub a child snapshot, so nested data makes the trip as well.
    ASSERT_EQ(original.Parse(m_root.c_str(), "*", ZOT_DIR_PARSE_OWNERS, 1, 1, &error), 1);
    ZOT_ConfigObj obj("DirectoryObj");
    ASSERT_EQ(original.Serialize(&obj), 1);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(obj, bytes), 1);
    // The copy is read from an object decoded from bytes, not from the one that was serialised, so
    // a value lost in the encoding shows up.
    std::unique_ptr<ZOT_ConfigObj> decoded;
    ASSERT_EQ(ZOT_ConfigCodec::Decode(bytes.data(), bytes.size(), &decoded), 1);

    ZOT_Directory copy;
    ASSERT_EQ(copy.Deserialize(decoded.get()), 1);
    ExpectSameSnapshot(original, copy, "root");
    EXPECT_EQ(copy.IsFileExists(kControlName.c_str()), 1);
    EXPECT_EQ(copy.IsFileExists(kInvalidUtf8Name.c_str()), 1);

    // Serialising the copy gives the same tree again.
    ZOT_ConfigObj again("DirectoryObj");
    ASSERT_EQ(copy.Serialize(&again), 1);
    EXPECT_EQ(again.IsEqual(&obj), 1);

    // Deserialize replaces what was there.
    ASSERT_EQ(copy.Deserialize(decoded.get()), 1);
    // The root has 7 files, so appending instead of replacing would give 14.
    EXPECT_EQ(copy.GetFileCount(), original.GetFileCount());
}

TEST_F(ZOT_DirectoryTree, SignatureFollowsTheListing) {
    ZOT_Directory first;
    ZOT_Directory second;
    uint32_t error = 0;
    ASSERT_EQ(first.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
    ASSERT_EQ(second.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
    // Two objects that parsed the folder separately agree, so the signature does not depend on the
    // object that computed it.
    EXPECT_EQ(memcmp(first.GetSignature(), second.GetSignature(), 32), 0);
    WriteFile(Path("b.log"), "01234567890"); // one byte longer
    ASSERT_EQ(second.Parse(m_root.c_str(), "*", 0, 0, 1, &error), 1);
    EXPECT_NE(memcmp(first.GetSignature(), second.GetSignature(), 32), 0);
}

// A well-formed one-file snapshot object whose entry field can then be spoiled.
std::unique_ptr<ZOT_ConfigObj> OneFileObject() {
    // The top fields describe the folder itself, and the list of directories is present but empty.
    // The single file has size 7, which the tests expect as the total.
    auto obj = std::make_unique<ZOT_ConfigObj>("DirectoryObj");
    obj->AddField("FullPath", "/x");
    obj->AddField("FileFilter", "*");
    obj->AddField("ParseFlags", uint32_t(0));
    obj->AddField("Attributes", uint32_t(ZOT_FILE_ATTRIBUTE_DIRECTORY));
    obj->AddField("UserName", "u");
    obj->AddField("CreationTime", uint64_t(1));
    obj->AddField("LastWriteTime", uint64_t(2));
    obj->AddField("LastAccessTime", uint64_t(3));
    obj->AddConfigObj("Dirs");
    // AddConfigObj returns the child it added, so the calls chain from the list to its entry.
    ZOT_ConfigObj* item = obj->AddConfigObj("Files")->AddConfigObj("Item");
    item->AddField("Name", "f");
    item->AddField("Attributes", uint32_t(0));
    item->AddField("Size", uint64_t(7));
    item->AddField("CreationTime", uint64_t(1));
    item->AddField("LastWriteTime", uint64_t(2));
    item->AddField("LastAccessTime", uint64_t(3));
    item->AddField("Owner", "u");
    return obj;
}

TEST(ZOT_Directory, DeserializeRefusesMalformedObjects) {
    const std::string kLongOwner(260, 'o');
    {
        auto obj = OneFileObject();
        ZOT_Directory dir;
        // The untouched object loads, so a refusal below comes from the one change made to it.
        ASSERT_EQ(dir.Deserialize(obj.get()), 1);
        EXPECT_EQ(dir.IsFileExists("f"), 1);
        EXPECT_EQ(dir.GetTotalSize(), 7u);
    }
    // Replacement values are text with an explicit length, so the name with a zero byte inside
    // arrives with its 3 bytes. 16 is the directory attribute, which a file entry may not carry.
    // An owner of 259 bytes is the longest accepted, so 260 is the first length refused.
    struct Case {
        const char* what;
        const char* field; // in the file entry; null: the top object
        const char* value; // null: remove the field
        uint32_t length;
    } cases[] = {
        {"slash in name", "Name", "a/b", 3},
        {"empty name", "Name", "", 0},
        {"dot-dot name", "Name", "..", 2},
        {"NUL in name", "Name", "a\0b", 3},
        {"no name", "Name", nullptr, 0},
        {"size not a number", "Size", "12x", 3},
        {"directory bit on a file", "Attributes", "16", 2},
        {"no owner", "Owner", nullptr, 0},
        {"owner beyond 259 bytes", "Owner", kLongOwner.c_str(), 260},
        {"no file list", nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        auto obj = OneFileObject();
        ZOT_ConfigObj* files = nullptr;
        ASSERT_EQ(obj->GetField("Files", &files), 1);
        if (!c.field) {
            // RemoveField hands the detached field to the caller, who has to delete it.
            delete obj->RemoveField("Files");
        } else {
            ZOT_ConfigObj* item = static_cast<ZOT_ConfigObj*>(files->GetHead());
            // The old field goes first, so the spoiled one is the sole field of that name.
            delete item->RemoveField(c.field);
            if (c.value) item->AddField(c.field, c.value, c.length, 0);
        }
        ZOT_Directory dir;
        uint32_t error = 0;
        TempDir empty;
        ASSERT_EQ(dir.Parse(empty.Path().c_str(), "*", 0, 0, 1, &error), 1); // a previous snapshot is dropped
        EXPECT_EQ(dir.Deserialize(obj.get()), 0) << c.what;
        EXPECT_EQ(dir.GetFileCount(), 0u) << c.what;
        EXPECT_STREQ(dir.GetFullPath(), "") << c.what;
    }
    // A subdirectory snapshot under a file entry.
    auto obj = OneFileObject();
    ZOT_ConfigObj* files = nullptr;
    ASSERT_EQ(obj->GetField("Files", &files), 1);
    // A child snapshot belongs to directory entries; under a file it makes the whole object
    // invalid.
    static_cast<ZOT_ConfigObj*>(files->GetHead())->AddConfigObj("Directory");
    ZOT_Directory dir;
    EXPECT_EQ(dir.Deserialize(obj.get()), 0);
    EXPECT_EQ(dir.Deserialize(nullptr), 0);
}

// A snapshot object whose directory list holds `nested` subdirectories, each with a snapshot of one file.
std::unique_ptr<ZOT_ConfigObj> NestedObject(uint32_t nested) {
    auto obj = OneFileObject();
    ZOT_ConfigObj* dirs = nullptr;
    EXPECT_EQ(obj->GetField("Dirs", &dirs), 1);
    // The numbers in the names are not padded, so d10 comes after d9 although it sorts before d2
    // in byte order; loading must accept entries that are not sorted.
    for (uint32_t i = 0; i < nested; ++i) {
        ZOT_ConfigObj* item = dirs->AddConfigObj("Item");
        item->AddField("Name", ("d" + std::to_string(i)).c_str());
        item->AddField("Attributes", uint32_t(ZOT_FILE_ATTRIBUTE_DIRECTORY));
        item->AddField("Size", uint64_t(0));
        item->AddField("CreationTime", uint64_t(1));
        item->AddField("LastWriteTime", uint64_t(2));
        item->AddField("LastAccessTime", uint64_t(3));
        item->AddField("Owner", "u");
        auto sub = OneFileObject();
        // A child snapshot has the same fields as a top one and is recognised in its entry by the
        // name Directory.
        sub->SetName("Directory");
        // release passes the ownership of the child to the entry.
        item->AddField(sub.release());
    }
    return obj;
}

// Nested snapshots a peer sends cost memory by what they hold, and their number is bounded.
TEST(ZOT_Directory, NestedSnapshotsAreCheapAndBounded) {
    // The limit counts the nested snapshots without the top one: 10 under a limit of 10 load, 10
    // under a limit of 9 do not.
    struct Case {
        uint32_t nested;
        uint32_t limit;
        int loads;
    } cases[] = {
        {1000, ZOT_Directory::DEFAULT_MAX_SNAPSHOTS, 1},
        {ZOT_Directory::DEFAULT_MAX_SNAPSHOTS + 1, ZOT_Directory::DEFAULT_MAX_SNAPSHOTS, 0},
        {10, 9, 0},
        {10, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nested) + " nested, limit " + std::to_string(c.limit));
        auto obj = NestedObject(c.nested);
        ZOT_CaptureLogSink log;
        int loaded = 0;
        int64_t peak = 0;
        {
            // The object is built before the measuring scope opens, so the peak holds what loading
            // adds to it.
            ZOT_Directory dir;
            heap_counter::PeakScope scope;
            loaded = dir.Deserialize(obj.get(), c.limit);
            peak = scope.PeakAbove();
            EXPECT_EQ(dir.GetDirCount(), c.loads ? c.nested : 0u);
            tagZOT_DIR_ITEM* last = nullptr;
            if (c.loads) {
                // Looking up the last entry shows that loading reached the end of the list.
                ASSERT_EQ(dir.GetDir(("d" + std::to_string(c.nested - 1)).c_str(), &last), 1);
                ASSERT_NE(last->subDirectory, nullptr);
                EXPECT_EQ(last->subDirectory->IsFileExists("f"), 1);
                EXPECT_EQ(last->subDirectory->GetTotalSize(), 7u);
            }
        }
        EXPECT_EQ(loaded, c.loads);
        if (!c.loads) {
            EXPECT_TRUE(log.Contains("more than " + std::to_string(c.limit) + " nested", 4));
        }
        // A nested snapshot costs its object and its entries, not a pool page of its own.
        const int64_t perSnapshot = static_cast<int64_t>(sizeof(ZOT_Directory)) + 1024;
        // The bound allows for limit + 1 snapshots at most, so a refused load may not cost more
        // than that either. For 10 nested and a limit of 9 it is 10 times the class size plus
        // 1024, with 64 KiB on top.
        EXPECT_LT(peak, perSnapshot * std::min(c.nested, c.limit + 1) + (64 << 10));
    }
}

// A snapshot as a peer sends it, decoded under the codec's budget and read (peak resident set measured in
// a copy of the process): 10 MB of entries with the smallest values cost a few times their bytes; as many
// bytes of the smallest nodes are refused before a node is built.
TEST(ZOT_Directory, SnapshotFromAPeerCostsAFewTimesItsBytes) {
    std::vector<uint8_t> entries;
    {
        auto obj = OneFileObject();
        ZOT_ConfigObj* files = nullptr;
        ASSERT_EQ(obj->GetField("Files", &files), 1);
        // Encoding after every entry would be slow, so the size is measured at i = 0, 1024, 2048
        // and so on. Once the bytes reach 10 MiB the loop ends at the next multiple of 1024;
        // entries added after the last encoding are not in the bytes.
        for (uint32_t i = 0; entries.empty() || i % 1024 != 0 || entries.size() < (10u << 20); ++i) {
            ZOT_ConfigObj* item = files->AddConfigObj("Item");
            item->AddField("Name", ("f" + std::to_string(i)).c_str());
            item->AddField("Attributes", uint32_t(0));
            item->AddField("Size", uint64_t(0));
            item->AddField("CreationTime", uint64_t(0));
            item->AddField("LastWriteTime", uint64_t(0));
            item->AddField("LastAccessTime", uint64_t(0));
            item->AddField("Owner", "");
            if (i % 1024 == 0) {
                entries.clear();
                ASSERT_EQ(ZOT_ConfigCodec::Encode(*obj, entries), 1);
            }
        }
    }
    // The node count follows from the length of the first input, so that the two inputs are
    // comparable in bytes and differ in shape.
    const std::vector<uint8_t> tiny = test_files::TinyNodes(static_cast<uint32_t>(entries.size() / 5 - 2));
    struct Case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        int reads;
        int64_t maxRss;
    };
    const Case cases[] = {
        {"entries of the smallest values", &entries, 1, 12 * static_cast<int64_t>(entries.size())},
        {"the smallest nodes", &tiny, 0, 2 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const peak_rss::Result r = peak_rss::Measure([&] {
            std::unique_ptr<ZOT_ConfigObj> obj;
            // 0 means the decoder refused the bytes, 1 that the snapshot was read, 2 that the
            // bytes decoded but Deserialize refused them. The smallest nodes must give 0, not 2.
            if (!ZOT_ConfigCodec::Decode(c.bytes->data(), c.bytes->size(), &obj)) return 0;
            ZOT_Directory dir;
            return dir.Deserialize(obj.get()) ? 1 : 2;
        });
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.value, c.reads);
        // Where the resident set is not a meaningful measure the bound is skipped, but the figures
        // are still printed.
        if (peak_rss::kMeaningful) {
            EXPECT_LT(r.rssAbove, c.maxRss);
        }
        printf("%zu bytes of %s: peak RSS +%lld KiB (%.1f times the bytes), heap +%lld KiB\n",
               c.bytes->size(), c.what, static_cast<long long>(r.rssAbove >> 10),
               double(r.rssAbove) / double(c.bytes->size()), static_cast<long long>(r.heapAbove >> 10));
    }
}

// Seeded random changes to an encoded snapshot: whatever decodes is refused or read, and a snapshot that
// was read serialises to one that reads back with the same listing.
TEST(ZOT_Directory, RandomMutationsOfAnEncodedSnapshot) {
    std::vector<uint8_t> encoded;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(*NestedObject(3), encoded), 1);
    const std::string bytes(encoded.begin(), encoded.end());
    // The fixed seed makes the same 2000 mutations come up in each run.
    ByteMutator mutator(28004);
    int read = 0;
    for (int iteration = 0; iteration < 2000; ++iteration) {
        const std::string b = mutator.Mutate(bytes);
        std::unique_ptr<ZOT_ConfigObj> obj;
        if (!ZOT_ConfigCodec::Decode(reinterpret_cast<const uint8_t*>(b.data()), b.size(), &obj)) continue;
        ZOT_Directory dir;
        int ok = 0;
        int64_t peak = 0;
        {
            heap_counter::PeakScope scope;
            ok = dir.Deserialize(obj.get());
            peak = scope.PeakAbove();
        }
        // The allowance is 64 bytes for an input byte plus 64 KiB: 1000 bytes may cost up to
        // 129536. Decoding happened before the scope opened and is not included.
        ASSERT_LT(peak, 64 * static_cast<int64_t>(b.size()) + (64 << 10)) << iteration;
        if (!ok) {
            // The counts are unsigned and small, so a sum of 0 means that both lists are empty
            // after the refusal.
            ASSERT_EQ(dir.GetDirCount() + dir.GetFileCount(), 0u);
            continue;
        }
        ++read;
        ZOT_ConfigObj again("DirectoryObj");
        ASSERT_EQ(dir.Serialize(&again), 1);
        ZOT_Directory copy;
        ASSERT_EQ(copy.Deserialize(&again), 1) << iteration;
        // The signature covers the listing in one comparison; the counts and the path are checked
        // beside it.
        ASSERT_EQ(memcmp(copy.GetSignature(), dir.GetSignature(), 32), 0);
        ASSERT_EQ(copy.GetDirCount(), dir.GetDirCount());
        ASSERT_EQ(copy.GetFileCount(), dir.GetFileCount());
        ASSERT_STREQ(copy.GetFullPath(), dir.GetFullPath());
    }
    EXPECT_GT(read, 0); // changes inside values (times, names) keep a snapshot readable
}

TEST(ZOT_Directory, GetDateTimeValueTakesFieldsFromTheRight) {
    // The number runs from the position to the end of the text, and the text is then cut there, so
    // 2024 gives 24 and leaves 20.
    char year[] = "2024";
    EXPECT_EQ(ZOT_Directory::GetDateTimeValue(year, 2), 24);
    EXPECT_STREQ(year, "20");

    char stamp[] = "20240305071409";
    struct Step {
        uint32_t position;
        uint16_t value;
    } steps[] = {{12, 9}, {10, 14}, {8, 7}, {6, 5}, {4, 3}, {0, 2024}};
    // The steps go from right to left because a call takes in whatever follows its position: once
    // 09 is cut off at position 12, position 10 reads 14 and not 1409.
    for (const Step& s : steps)
        EXPECT_EQ(ZOT_Directory::GetDateTimeValue(stamp, s.position), s.value) << s.position;
    EXPECT_STREQ(stamp, "");

    char big[] = "99999";
    EXPECT_EQ(ZOT_Directory::GetDateTimeValue(big, 0), 0xFFFF); // saturates, no wrap to 34463
    char shortText[] = "12";
    EXPECT_EQ(ZOT_Directory::GetDateTimeValue(shortText, 5), 0); // past the end: nothing written
    EXPECT_STREQ(shortText, "12");
    EXPECT_EQ(ZOT_Directory::GetDateTimeValue(shortText, 2), 0); // at the end: no digits
    EXPECT_STREQ(shortText, "12");
}

TEST(ZOT_Directory, SettersAreBoundedToTheirMembers) {
    ZOT_Directory dir;
    std::string longText(5000, 'p');
    dir.SetFullPath(longText.c_str());
    // Longer text is cut rather than refused: 4095 characters plus the terminator make 4096 bytes,
    // and 259 plus one make 260 for the user name and the filter.
    EXPECT_EQ(strlen(dir.GetFullPath()), 4095u);
    dir.SetUserName(longText.c_str());
    EXPECT_EQ(strlen(dir.GetUserNameA()), 259u);
    dir.SetFileFilter(longText.c_str());
    EXPECT_EQ(strlen(dir.GetFileFilter()), 259u);
    dir.SetFullPath(nullptr);
    EXPECT_STREQ(dir.GetFullPath(), "");
    tagZOT_FILE_DATE date{1, 2, 3};
    dir.SetDate(&date);
    EXPECT_EQ(dir.GetDate()->lastWriteTime, 2u);
    // A null date is ignored and the old one stays, whereas a null path empties the path.
    dir.SetDate(nullptr);
    EXPECT_EQ(dir.GetDate()->lastWriteTime, 2u);
}

} // namespace
