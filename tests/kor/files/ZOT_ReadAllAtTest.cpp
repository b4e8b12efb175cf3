// Ranges read whole from a file, the descriptor's position untouched; a range past the end fails.
#include "libkor/files/ZOT_ReadAllAt.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

// Covers ranges that touch the end from both sides. Length 0 at the end succeeds, while 11 bytes
// starting 10 before it fail with EIO although ten could be read: a partial range is never a
// success.
TEST(ZOT_ReadAllAt, RangesOfAFile) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    std::string data(300000, '\0');
    // The i / 251 term breaks the 256-byte period that i * 131 alone would have, so data read from
    // a wrong offset does not match by accident.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + i / 251);
    std::ofstream(dir / "data", std::ios::binary) << data;
    const int fd = open((dir / "data").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct Case {
        uint64_t offset;
        size_t length;
        int result;
        int error; // errno after a failure
    };
    const Case cases[] = {
        {0, data.size(), 1, 0}, {12345, 200000, 1, 0},          {data.size() - 1, 1, 1, 0},
        {data.size(), 0, 1, 0}, {data.size() - 10, 11, 0, EIO}, {data.size() + 100, 1, 0, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
        std::string got(c.length, 'x');
        // Cleared so that a value left by an earlier call cannot pass for this one's.
        errno = 0;
        ASSERT_EQ(ZOT_ReadAllAt(fd, got.data(), c.length, c.offset), c.result);
        if (c.result)
            EXPECT_TRUE(got == data.substr(c.offset, c.length));
        else
            EXPECT_EQ(errno, c.error);
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 0);
    }
    close(fd);
    char byte = 0;
    EXPECT_EQ(ZOT_ReadAllAt(fd, &byte, 1, 0), 0);
    EXPECT_EQ(errno, EBADF);
}
