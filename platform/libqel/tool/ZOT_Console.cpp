/*
 * Reads single keys without blocking, draws a progress line that overwrites itself, and remembers
 * why standard output failed. ZOT_WatchConsoleOutput replaces stdout with a stream whose writes go
 * through WriteOutput; that keeps the first error in g_outputError, where ZOT_FlushConsoleOutput
 * finds it. ZOT_ConsoleKeys turns off line input so that the poll in ZOT_KbHit sees a key without
 * Enter.
 */
#include "libqel/tool/ZOT_Console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

static_assert(sizeof(termios) <= 64, "ZOT_ConsoleKeys keeps the terminal settings in 64 bytes");

int ZOT_IsConsoleInput() {
    return isatty(STDIN_FILENO) ? 1 : 0;
}

int ZOT_IsConsoleOutput() {
    return isatty(STDOUT_FILENO) ? 1 : 0;
}

namespace {

// The reason of the first write to standard output that failed; 0 while none did.
std::atomic<int> g_outputError{0};

// Writes of the watched stream: all of the bytes, or the count that got through (0 on a failure, as
// stdio's cookie streams expect), with the reason kept.
ssize_t WriteOutput(void*, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = write(STDOUT_FILENO, data + done, size - done);
        // A signal that arrives before any byte was written is no failure, so the same bytes are
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int none = 0;
            // The exchange succeeds only while the value is still 0, so later failures never
            // replace the first reason.
            g_outputError.compare_exchange_strong(none, n < 0 ? errno : EIO);
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

int ZOT_WatchConsoleOutput() {
    static const cookie_io_functions_t kOutput{nullptr, WriteOutput, nullptr, nullptr};
    FILE* watched = fopencookie(nullptr, "w", kOutput);
    if (!watched) return 0;
    // Buffered as stdio buffers the descriptor itself: by line on a terminal, by block elsewhere.
    setvbuf(watched, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    // Text still held by the old stream must go out first, or it would appear after text written
    // through the new one.
    fflush(stdout);
    stdout = watched;
    return 1;
}

int ZOT_FlushConsoleOutput(int* error) {
    errno = 0;
    const bool flushFailed = fflush(stdout) != 0;
    // The kept reason wins over errno, which counts only when this flush failed.
    const int code = g_outputError.load() ? g_outputError.load() : flushFailed ? errno : 0;
    if (!flushFailed && !ferror(stdout) && code == 0) {
        if (error) *error = 0;
        return 1;
    }
    if (error) *error = code ? code : EIO;
    return 0;
}

int ZOT_KbHit() {
    if (!ZOT_IsConsoleInput()) return 0;
    pollfd fd{STDIN_FILENO, POLLIN, 0};
    return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) ? 1 : 0;
}

int ZOT_GetChar() {
    if (!ZOT_IsConsoleInput()) return -1;
    unsigned char c = 0;
    return read(STDIN_FILENO, &c, 1) == 1 ? c : -1;
}

ZOT_ConsoleKeys::ZOT_ConsoleKeys() {
    if (!ZOT_IsConsoleInput()) return;
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    // ISIG stays set, so Ctrl-C still raises SIGINT.
    raw.c_lflag &= ~(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
    memcpy(m_saved, &saved, sizeof(saved));
    m_active = 1;
}

ZOT_ConsoleKeys::~ZOT_ConsoleKeys() {
    if (!m_active) return;
    termios saved{};
    memcpy(&saved, m_saved, sizeof(saved));
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int ZOT_ConsoleKeys::IsEscPressed() {
    if (!m_active) return 0;
    int esc = 0;
    while (ZOT_KbHit()) {
        int c = ZOT_GetChar();
        // At end of input poll keeps reporting readable while read returns nothing; without the
        // break this loop would not end.
        if (c < 0) break;
        if (c == ZOT_KEY_ESC) esc = 1;
    }
    return esc;
}

void ZOT_ConsoleProgress::Show(const char* text) {
    if (!m_terminal || !text || m_last == text) return;
    m_last = text;
    // The erase to the end of the line removes the tail of a longer text shown before.
    printf("\r%s\033[K", text);
    m_lineShown = 1;
    fflush(stdout);
}

void ZOT_ConsoleProgress::Finish() {
    if (!m_lineShown) return;
    printf("\r\033[K");
    fflush(stdout);
    m_lineShown = 0;
}
