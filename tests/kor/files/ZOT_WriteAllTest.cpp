// Every byte written across partial writes, and a failure after a partial write reported as one.
#include "libkor/files/ZOT_WriteAll.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

// A pipe holds far less than the buffer, so the writes come back partial while the reader drains it.
TEST(ZOT_WriteAll, LongBufferThroughAPipeArrivesWhole) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string data(3 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 131 + i / 251);
    std::string received;
    std::thread reader([&] {
        char buffer[8192];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
            received.append(buffer, static_cast<size_t>(n));
    });
    EXPECT_EQ(ZOT_WriteAll(fds[1], data.data(), data.size()), 1);
    close(fds[1]);
    reader.join();
    close(fds[0]);
    EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";
}

// A file size limit makes the first write short and the next one fail: the call fails with that
// error, after writing what fitted. Run in a child, since the limit holds for the whole process.
TEST(ZOT_WriteAll, FailureAfterAShortWriteIsReported) {
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/limited";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        std::string data(10000, 'x');
        int ok = ZOT_WriteAll(fd, data.data(), data.size());
        _exit(ok == 0 && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 4096);
}

TEST(ZOT_WriteAll, ClosedDescriptorFails) {
    errno = 0;
    EXPECT_EQ(ZOT_WriteAll(-1, "x", 1), 0);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(ZOT_WriteAll(-1, "", 0), 1); // nothing to write
}

} // namespace
