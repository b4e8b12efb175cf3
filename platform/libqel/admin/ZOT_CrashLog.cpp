/*
 * Appends a report to a file when a fatal signal arrives, then lets the signal end the process.
 * Init prepares what the handler needs while the process is still healthy: the path, the program
 * name, a loaded unwinder and an alternate stack; only then does it register the handler. Handler
 * and path are process-wide, so a later Init merely switches the file. The handler takes no lock
 * and formats its line by hand in a stack buffer.
 */
#include "libqel/admin/ZOT_CrashLog.h"

#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SecretKey.h"

#include <cerrno>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kStackSize = 64 * 1024;
constexpr int kMaxFrames = 64;

// Read by the handler: written before the handler is installed and only under g_lock afterwards
// (a crash during a rename may see either name, both complete).
char g_path[2][4096];
// Selects the path in use. Init fills the other buffer first and then flips this index, which the
// handler can read in one step.
volatile sig_atomic_t g_pathIndex = 0;
char g_program[64];
std::mutex g_lock;
bool g_installed = false;

// Async-signal-safe helpers: no allocation, no stdio.
size_t AppendText(char* out, size_t pos, size_t cap, const char* text) {
    while (*text && pos + 1 < cap)
        out[pos++] = *text++;
    return pos;
}

// Digits are produced lowest first and copied out in reverse; 7 with width 2 is stored as '7', '0'
// and comes out as "07". The do loop makes 0 print one digit. No terminator is written, as callers
// track the length in pos.
size_t AppendNumber(char* out, size_t pos, size_t cap, unsigned long long value, int width = 0) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value && n < 24);
    while (n < width && n < 24)
        digits[n++] = '0';
    while (n && pos + 1 < cap)
        out[pos++] = digits[--n];
    return pos;
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

// Civil date of a day count since 1970 (no locale, no allocation).
void CivilFromDays(long long days, long long* y, unsigned* m, unsigned* d) {
    // Shifts the origin to 1 March of year 0, so that a leap day falls at the end of a counted
    // year. Day 0 becomes 719468: era 4, day 135080 of the era, year 1969, day 306 of that year,
    // which is month index 10 and gives 1 January; January and February then add one to the year,
    // making 1970.
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = static_cast<long long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = year + (*m <= 2);
}

void CrashHandler(int sig, siginfo_t*, void*) {
    // open, write and the other calls may change errno; it is restored before the signal is raised
    // again.
    int saved = errno;
    // O_APPEND keeps earlier reports, O_NOFOLLOW refuses a symbolic link as the file, and 0600
    // limits a new file to its owner. If the open fails, the report is skipped but the signal is
    // still raised.
    int fd = open(g_path[g_pathIndex], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        char line[512];
        size_t pos = 0;
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        long long days = now.tv_sec / 86400;
        long long secs = now.tv_sec % 86400;
        long long year = 0;
        unsigned month = 0, day = 0;
        CivilFromDays(days, &year, &month, &day);
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(year), 4);
        pos = AppendText(line, pos, sizeof(line), "-");
        pos = AppendNumber(line, pos, sizeof(line), month, 2);
        pos = AppendText(line, pos, sizeof(line), "-");
        pos = AppendNumber(line, pos, sizeof(line), day, 2);
        pos = AppendText(line, pos, sizeof(line), " ");
        // Seconds of the UTC day split up: 45296 gives 12:34:56.
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(secs / 3600), 2);
        pos = AppendText(line, pos, sizeof(line), ":");
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(secs / 60 % 60), 2);
        pos = AppendText(line, pos, sizeof(line), ":");
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(secs % 60), 2);
        pos = AppendText(line, pos, sizeof(line), " UTC ");
        pos = AppendText(line, pos, sizeof(line), g_program);
        pos = AppendText(line, pos, sizeof(line), " pid ");
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(getpid()));
        pos = AppendText(line, pos, sizeof(line), ": fatal signal ");
        pos = AppendNumber(line, pos, sizeof(line), static_cast<unsigned long long>(sig));
        pos = AppendText(line, pos, sizeof(line), " (");
        pos = AppendText(line, pos, sizeof(line), SignalName(sig));
        pos = AppendText(line, pos, sizeof(line), ")\n");
        // Best effort: a failed write has nowhere to be reported from here.
        ZOT_WriteAll(fd, line, pos);
        void* frames[kMaxFrames];
        int count = backtrace(frames, kMaxFrames);
        // Writes straight to the descriptor, unlike backtrace_symbols, which allocates its result
        // with malloc.
        backtrace_symbols_fd(frames, count, fd);
        ZOT_WriteAll(fd, "\n", 1);
        close(fd);
    }
    // Default action, then the signal again: the process ends as it would have without us.
    signal(sig, SIG_DFL);
    errno = saved;
    // The signal is blocked while its handler runs, so this one stays pending and takes the
    // default action when the handler returns.
    raise(sig);
}

} // namespace

int ZOT_CrashLog::InstallThreadStack() {
    stack_t current{};
    // With a null first argument sigaltstack only queries; SS_DISABLE means that no alternate
    // stack is set.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return 1; // this thread has one already
    void* memory = mmap(nullptr, kStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 0;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kStackSize);
        return 0;
    }
    // The stack stays mapped for the thread's life; a thread that ends leaves it to the process
    // (a few pages), as the kernel forgets the registration itself.
    return 1;
}

int ZOT_CrashLog::Init(const char* fileName) {
    // m_fileName and the g_path buffers have the same size, so this one check ensures that the
    // name fits both uncut.
    if (!fileName || !*fileName || strlen(fileName) >= sizeof(m_fileName)) {
        ZOT_REPORT(5, "ZOT_CrashLog::Init: invalid crash log file name");
        return 0;
    }
    std::lock_guard<std::mutex> lock(g_lock);
    // The first call uses slot 0; later calls write the slot the handler is not reading.
    int next = g_installed ? 1 - g_pathIndex : 0;
    QEL_SetText(g_path[next], fileName);
    g_pathIndex = next;
    QEL_SetText(m_fileName, fileName);
    // Keeps a product name already stored by the other Init; otherwise the executable's short name
    // is used.
    if (!g_program[0]) QEL_SetText(g_program, program_invocation_short_name);
    if (g_installed) {
        // The event belongs to this object, while g_installed covers the process, so a second
        // object must set its own.
        m_installed.Set();
        return 1;
    }
    // backtrace() loads its unwinder on first use; do that now, not inside the handler.
    void* frames[2];
    backtrace(frames, 2);
    if (!InstallThreadStack())
        ZOT_REPORT(4, "ZOT_CrashLog::Init: no alternate signal stack; stack overflows will not be logged");
    struct sigaction action {};
    action.sa_sigaction = CrashHandler;
    // SA_SIGINFO selects the three-argument handler, SA_ONSTACK runs it on the alternate stack
    // where the thread has one, and SA_RESETHAND restores the default action on entry, so a
    // repeated fault does not re-enter it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        if (sigaction(sig, &action, nullptr) != 0) {
            ZOT_REPORT(5, "ZOT_CrashLog::Init: cannot install the handler of signal %d", sig);
            return 0;
        }
    g_installed = true;
    m_installed.Set();
    ZOT_REPORT(2, "ZOT_CrashLog::Init: crash log - %s", fileName);
    return 1;
}

int ZOT_CrashLog::Init(QEL_Config* config, QEL_ConfigUser* userOptions) {
    uint32_t product = config ? config->GetProductType() : 0xFFFFFFFF;
    // Must precede the call below, which fills g_program only when it is empty. A null config
    // gives product type 0xFFFFFFFF.
    QEL_SetText(g_program, QEL_GetProductSName(product));
    const char* options = userOptions ? userOptions->GetConfigFileName() : "";
    std::string folder = options[0] ? QEL_SecretKey::FolderOf(options) : std::string(".");
    std::string path = folder + "/" + QEL_GetProductSName(product) + "_crash.log";
    return Init(path.c_str());
}
