// PeakRss: runs one step in a forked copy of the test program and measures how far it raised the peak
// resident set (VmHWM, what getrusage reports as ru_maxrss) and the peak of live heap bytes above what
// the copy held when the step began. A step that blows up harms only the copy.
#pragma once

#include "common/ChildTempDir.h"
#include "common/HeapCounter.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace peak_rss {

// Sanitizer builds keep freed memory in quarantine and map shadow memory: their resident set says
// nothing about the code under test.
#if defined(TROV_SANITIZE_ADDRESS) || defined(TROV_SANITIZE_THREAD)
inline constexpr bool kMeaningful = false;
#else
inline constexpr bool kMeaningful = true;
#endif

struct Result {
    bool ran = false;      // the copy ended normally and reported
    int value = -1;        // what the step returned
    int64_t rssAbove = 0;  // bytes
    int64_t heapAbove = 0; // bytes
};

// A line "<name>: <n> kB" of /proc/self/status, in bytes.
inline int64_t StatusBytes(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t length = strlen(name);
    while (std::getline(in, line))
        if (line.compare(0, length, name) == 0 && line.size() > length && line[length] == ':')
            return std::stoll(line.substr(length + 1)) * 1024;
    return -1;
}

// Runs step in a child; fails (ran false) when the child crashes or takes longer than timeoutMs.
inline Result Measure(const std::function<int()>& step, int timeoutMs = 120000) {
    Result result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return result;
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return result;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        // Free heap pages inherited from the parent would be reused without a new page counting:
        // give them back first, then start the peak over at what the copy holds now.
        malloc_trim(0);
        if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
            (void)!write(fd, "5", 1);
            close(fd);
        }
        const int64_t base = StatusBytes("VmRSS");
        int64_t heap = 0;
        int value = 0;
        {
            heap_counter::PeakScope scope;
            value = step();
            heap = scope.PeakAbove();
        }
        const int64_t peak = StatusBytes("VmHWM");
        char line[128];
        const int n = snprintf(line, sizeof(line), "%d %lld %lld\n", value,
                               static_cast<long long>(peak - base), static_cast<long long>(heap));
        (void)!write(pipeFds[1], line, static_cast<size_t>(n));
        test_dir::RemoveChildTempDir();
        _exit(0);
    }
    close(pipeFds[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    char text[128] = {};
    const ssize_t got = read(pipeFds[0], text, sizeof(text) - 1);
    close(pipeFds[0]);
    long long rss = 0, heap = 0;
    if (done == pid && WIFEXITED(status) && got > 0 &&
        sscanf(text, "%d %lld %lld", &result.value, &rss, &heap) == 3) {
        result.ran = true;
        result.rssAbove = rss;
        result.heapAbove = heap;
    }
    return result;
}

} // namespace peak_rss
