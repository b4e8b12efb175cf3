/*
 * Checks the text that ZOT_ClsFileFacts derives from a file: its mode bits as an ls-style string,
 * its access list, and a label for the kind of program it holds. Permission strings come from bare
 * mode values, while the other tests create real files in a temporary directory and pass their
 * paths. The path-based calls return 1 with the text filled in, or 0 when the path does not exist.
 */
#include "libqel/classify/ZOT_ClsFileFacts.h"
#include "qel/ClsTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

TEST(ZOT_ClsFileFacts, PermissionStrings) {
    struct Case {
        mode_t mode;
        const char* text;
    };
    // Set-id and sticky bits share the execute column: 04755 has owner execute, so it reads s,
    // while 04644 lacks it and reads S. The sticky bit does the same with t and T.
    const Case cases[] = {
        {S_IFREG | 0644, "-rw-r--r--"},  {S_IFDIR | 0755, "drwxr-xr-x"},  {S_IFLNK | 0777, "lrwxrwxrwx"},
        {S_IFREG | 04755, "-rwsr-xr-x"}, {S_IFREG | 04644, "-rwSr--r--"}, {S_IFREG | 02750, "-rwxr-s---"},
        {S_IFDIR | 01777, "drwxrwxrwt"}, {S_IFDIR | 01776, "drwxrwxrwT"}, {S_IFIFO | 0600, "prw-------"},
        {S_IFREG | 0, "----------"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_ClsFileFacts::GetPermissionString(c.mode), c.text) << std::oct << c.mode;
}

TEST(ZOT_ClsFileFacts, AccessListTextWithAndWithoutExtendedEntries) {
    clstest::TempDir dir;
    std::string plain = dir / "plain", extended = dir / "extended";
    clstest::WriteFile(plain, "x");
    clstest::WriteFile(extended, "x");
    ASSERT_EQ(chmod(plain.c_str(), 0640), 0);
    ASSERT_EQ(chmod(extended.c_str(), 0640), 0);
    std::string text;
    ASSERT_EQ(ZOT_ClsFileFacts::GetAccessListText(plain.c_str(), &text), 1);
    EXPECT_EQ(text, "-rw-r-----");
    // The link itself is described, not its target, so the text differs from the 0640 file it
    // points to.
    ASSERT_EQ(symlink("plain", (dir / "link").c_str()), 0);
    ASSERT_EQ(ZOT_ClsFileFacts::GetAccessListText((dir / "link").c_str(), &text), 1);
    EXPECT_EQ(text, "lrwxrwxrwx");
    EXPECT_EQ(ZOT_ClsFileFacts::GetAccessListText((dir / "absent").c_str(), &text), 0);

    // An access list with one named user, written in the kernel's extended-attribute form.
    struct Entry {
        uint16_t tag, perm;
        uint32_t id;
    };
    // A 4-byte version and five 8-byte entries leave no padding, so sizeof(acl) is exactly the
    // attribute's length.
    struct {
        uint32_t version = 2;
        Entry entries[5] = {{0x01, 6, 0xFFFFFFFF},
                            {0x02, 4, 12345},
                            {0x04, 4, 0xFFFFFFFF},
                            {0x10, 4, 0xFFFFFFFF},
                            {0x20, 0, 0xFFFFFFFF}};
    } acl;
    if (setxattr(extended.c_str(), "system.posix_acl_access", &acl, sizeof(acl), 0) != 0)
        GTEST_SKIP() << "the file system here takes no access lists: " << strerror(errno);
    ASSERT_EQ(ZOT_ClsFileFacts::GetAccessListText(extended.c_str(), &text), 1);
    EXPECT_EQ(text, "user::rw-,user:12345:r--,group::r--,mask::r--,other::---");
}

TEST(ZOT_ClsFileFacts, ProgramLabels) {
    clstest::TempDir dir;
    // A 64-bit little-endian ELF header of the given type, padded.
    auto elf = [](uint8_t type) {
        std::string h(64, '\0');
        h[0] = 0x7f, h[1] = 'E', h[2] = 'L', h[3] = 'F', h[4] = 2, h[5] = 1, h[6] = 1;
        h[16] = static_cast<char>(type);
        return h;
    };
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        const char* label;
    };
    // Type 3 covers both position-independent programs and shared libraries, so the execute
    // permission decides: "pie" at 0755 is an executable, "lib.so" at 0644 a shared object.
    // Content with no known header also goes by that permission, even when empty.
    const Case cases[] = {
        {"a.sh", "#!/bin/sh\necho\n", 0755, "sh"},
        {"b.py", "#! /usr/bin/env python3\n", 0755, "python3"},
        {"c", "#!/usr/bin/env -S perl -w\n", 0644, "perl"},
        {"d", "#!\n", 0755, "Script"},
        {"exe", elf(2), 0755, "ELF Executable"},
        {"pie", elf(3), 0755, "ELF Executable"},
        {"lib.so", elf(3), 0644, "ELF Shared Object"},
        {"obj.o", elf(1), 0644, "ELF Object"},
        {"core", elf(4), 0600, "ELF Core Dump"},
        {"tool", "binary stuff", 0700, "Executable"},
        {"notes.txt", "hello", 0644, "Not a Program"},
        {"empty", "", 0755, "Executable"},
    };
    for (const Case& c : cases) {
        std::string path = dir / c.name;
        clstest::WriteFile(path, c.content);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        std::string label;
        ASSERT_EQ(ZOT_ClsFileFacts::GetProgramLabel(path.c_str(), &label), 1) << c.name;
        EXPECT_EQ(label, c.label) << c.name;
    }
    std::string label;
    EXPECT_EQ(ZOT_ClsFileFacts::GetProgramLabel(dir.Path().c_str(), &label), 1);
    EXPECT_EQ(label, "Not a Program");
    EXPECT_EQ(ZOT_ClsFileFacts::GetProgramLabel((dir / "absent").c_str(), &label), 0);
}
