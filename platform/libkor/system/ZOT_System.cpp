/*
 * Answers questions about the machine, the process and its account by asking the kernel, the
 * password database, /proc and the environment at the time of the call, and writes to the system
 * log. Host and user name look first at an override shared by the process. Text results mostly
 * leave through CopyOut, which refuses what does not fit rather than cutting it. The override, the
 * registered error texts and the syslog connection are shared state, each behind its own mutex.
 */
#include "libkor/system/ZOT_System.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <security/pam_appl.h>
#include <string>
#include <sys/mman.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

namespace {

// An empty optional means no override, which differs from an override with an empty text. The lock
// guards both names.
struct Identity {
    std::mutex lock;
    std::optional<std::string> host;
    std::optional<std::string> user;
};

Identity& GetIdentity() {
    static Identity* identity = new Identity(); // never destroyed: read by threads during exit
    return *identity;
}

// Texts for codes that neither errno nor PAM explains. ZOT_RegisterErrorDescr adds to them at run
// time, so reads need the lock too.
struct ErrorTexts {
    std::mutex lock;
    std::map<uint32_t, std::string> texts{
        {ZOT_ERROR_NO_FILE_OBJECT, "Cannot create a file object"},
        {ZOT_ERROR_BAD_OBJECT_DATA, "The received data is invalid"},
        {ZOT_ERROR_DUPLICATE_REPORT, "An equal report exists already"},
    };
};

ErrorTexts& GetErrorTexts() {
    // Kept on the heap and never freed, so that a lookup during exit still finds the table.
    static ErrorTexts* texts = new ErrorTexts();
    return *texts;
}

int CopyOut(const std::string& text, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    // The terminating NUL needs a byte as well: "root" fits a capacity of 5, while a capacity of 4
    // gives an empty text and 0.
    if (text.size() >= capacity) {
        out[0] = '\0';
        return 0;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}

// The password database entry of the effective user: name and home directory.
bool AccountOf(std::string* name, std::string* home) {
    // The limit is only a hint and may be -1, in which case 16384 is used. On ERANGE the buffer
    // doubles and the lookup runs again, until it has reached 1 MiB.
    long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    for (;;) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        int rc = getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An account without an entry gives rc 0 and a null result, so both must be tested.
        if (rc != 0 || !result) return false;
        // The fields of pw point into buffer, so they are copied before it goes out of scope.
        if (name) *name = result->pw_name ? result->pw_name : "";
        if (home) *home = result->pw_dir ? result->pw_dir : "";
        return true;
    }
}

// Accepts only an absolute path from either source: a relative HOME is passed over in favour of
// the account's entry, and an empty result means that no home is known.
std::string HomeDirectory() {
    const char* env = getenv("HOME");
    if (env && env[0] == '/') return env;
    std::string home;
    if (AccountOf(nullptr, &home) && !home.empty() && home[0] == '/') return home;
    return {};
}

// Reads "Name:   value kB" lines of /proc/meminfo.
bool ReadMemInfo(uint64_t* totalKb, uint64_t* availableKb) {
    FILE* f = fopen("/proc/meminfo", "re");
    if (!f) return false;
    char line[256];
    bool haveTotal = false, haveAvailable = false;
    while (fgets(line, sizeof(line), f)) {
        unsigned long long value = 0;
        if (sscanf(line, "MemTotal: %llu kB", &value) == 1) {
            *totalKb = value;
            haveTotal = true;
        } else if (sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
            *availableKb = value;
            haveAvailable = true;
        }
    }
    fclose(f);
    // Both figures are needed, since the load is worked out from the pair.
    return haveTotal && haveAvailable;
}

// Guards the ident text and the openlog state together, since a change of source replaces both.
std::mutex g_syslogLock;

// openlog keeps the pointer: the text must outlive every later syslog call, so it is never freed.
std::string& SyslogIdent() {
    static std::string* ident = new std::string();
    return *ident;
}

} // namespace

int ZOT_InitSystem(uint32_t) {
    signal(SIGPIPE, SIG_IGN);
    // Loads the time zone once at start-up, because localtime_r is not required to do so itself.
    tzset();
    return 1;
}

uint32_t ZOT_GetProcId() {
    return static_cast<uint32_t>(getpid());
}

uint32_t ZOT_GetCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first, so a process pinned to 4 of 64 processors gets 4. The count
    // of online processors is the fallback when the mask cannot be read.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<uint32_t>(n);
    }
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<uint32_t>(n) : 1;
}

uint64_t ZOT_GetPhysicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for an unknown value, hence both tests. The factors are widened before
    // multiplying: 4194304 pages of 4096 bytes give 16 GiB.
    return pages > 0 && pageSize > 0 ? static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize) : 0;
}

int ZOT_GetHostName(char* out, uint32_t capacity) {
    {
        Identity& id = GetIdentity();
        std::lock_guard<std::mutex> guard(id.lock);
        if (id.host) return CopyOut(*id.host, out, capacity);
    }
    // Zeroed, with the last byte withheld from gethostname, so the name is terminated even if it
    // fills the space.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0 || !name[0]) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return CopyOut(name, out, capacity);
}

int ZOT_GetUserName(char* out, uint32_t capacity) {
    {
        Identity& id = GetIdentity();
        std::lock_guard<std::mutex> guard(id.lock);
        if (id.user) return CopyOut(*id.user, out, capacity);
    }
    std::string name;
    // Looks up the effective user id and ignores environment variables such as USER, so a changed
    // effective id changes the answer.
    if (!AccountOf(&name, nullptr) || name.empty()) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return CopyOut(name, out, capacity);
}

int ZOT_GetUserDir(char* out, uint32_t capacity) {
    std::string home = HomeDirectory();
    if (home.empty()) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return CopyOut(home, out, capacity);
}

int ZOT_GetUserAppConfDir(char* out, uint32_t capacity) {
    const char* env = getenv("XDG_CONFIG_HOME");
    if (env && env[0] == '/') return CopyOut(env, out, capacity);
    std::string home = HomeDirectory();
    if (home.empty()) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    // A home of "/" is handled apart, so that the path does not begin with two slashes.
    return CopyOut(home == "/" ? "/.config" : home + "/.config", out, capacity);
}

int ZOT_GetUserAppDataDir(char* out, uint32_t capacity) {
    const char* env = getenv("XDG_DATA_HOME");
    if (env && env[0] == '/') return CopyOut(env, out, capacity);
    std::string home = HomeDirectory();
    if (home.empty()) {
        if (out && capacity) out[0] = '\0';
        return 0;
    }
    return CopyOut(home == "/" ? "/.local/share" : home + "/.local/share", out, capacity);
}

int ZOT_GetSystemDisk(char* out, uint32_t capacity) {
    return CopyOut("/", out, capacity);
}

int ZOT_GetExeFileName(char* out, uint32_t capacity) {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            if (out && capacity) out[0] = '\0';
            return 0;
        }
        // readlink neither terminates the text nor reports truncation. A result that fills the
        // buffer may have been cut, so it counts as too long: 4096 bytes in a buffer of 4096 lead
        // to another try with 8192.
        if (static_cast<size_t>(n) < buffer.size())
            return CopyOut(std::string(buffer.data(), static_cast<size_t>(n)), out, capacity);
        buffer.resize(buffer.size() * 2);
    }
}

std::string ZOT_GetExeDir() {
    char exe[4096] = {};
    if (!ZOT_GetExeFileName(exe, sizeof(exe))) return {};
    std::string folder = exe;
    const size_t slash = folder.rfind('/');
    // "/usr/bin/tool" gives "/usr/bin". An executable directly under "/" gives an empty text, the
    // same as an unknown path.
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

// Cuts one more component from the folder: "/opt/app/bin" gives "/opt/app", and "/bin" gives an
// empty text.
std::string ZOT_GetExePrefix() {
    const std::string folder = ZOT_GetExeDir();
    const size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

int ZOT_GetMemoryStatus(uint64_t* total, uint64_t* available, uint32_t* loadPercent) {
    uint64_t totalKb = 0, availableKb = 0;
    if (!ReadMemInfo(&totalKb, &availableKb) || totalKb == 0) return 0;
    // Keeps the unsigned subtraction below from wrapping.
    if (availableKb > totalKb) availableKb = totalKb;
    if (total) *total = totalKb * 1024;
    if (available) *available = availableKb * 1024;
    // The available share is rounded down, so the load rounds up: 1 of 3 kB available is 33
    // percent, which gives a load of 67.
    if (loadPercent) *loadPercent = static_cast<uint32_t>(100 - (availableKb * 100) / totalKb);
    return 1;
}

void ZOT_PopulateForWrite(void* block, size_t length) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t pageSize = 4096;
    // The start is rounded up and the end down, so pages shared with neighbouring data are left
    // out. A block at 0x1010 of length 0x3000 gives 0x2000 to 0x4000, two pages; a block that
    // holds no whole page gives no call.
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + pageSize - 1) & ~(pageSize - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + length) & ~(pageSize - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)length;
#endif
}

int ZOT_GetMemoryUsage(uint64_t* resident, uint64_t* virtualSize) {
    if (resident) *resident = 0;
    if (virtualSize) *virtualSize = 0;
    FILE* f = fopen("/proc/self/statm", "re");
    if (!f) return 0;
    unsigned long long pages = 0, residentPages = 0;
    // The first two fields of statm are the total and the resident size, both counted in pages.
    int n = fscanf(f, "%llu %llu", &pages, &residentPages);
    fclose(f);
    if (n != 2) return 0;
    long pageSize = sysconf(_SC_PAGESIZE);
    uint64_t size = pageSize > 0 ? static_cast<uint64_t>(pageSize) : 4096;
    if (resident) *resident = residentPages * size;
    if (virtualSize) *virtualSize = pages * size;
    return 1;
}

int ZOT_GetErrorDescr(uint32_t error, char* out, uint32_t capacity) {
    std::string text;
    if (error == 0) {
        text = "No error";
    } else if (error == ZOT_ERROR_TIMEOUT) {
        text = "The wait timed out";
    } else if (error == ZOT_ERROR_OUTCOME_UNKNOWN) {
        text =
            "The disk failed while the change was saved and it could not be taken back: whether the change "
            "was saved is not known";
    } else if (error >= ZOT_ERROR_PAM_BASE && error < ZOT_ERROR_PAM_BASE + 1000) {
        // Linux-PAM's texts do not depend on a handle.
        const char* pam = pam_strerror(nullptr, static_cast<int>(error - ZOT_ERROR_PAM_BASE));
        text = pam ? pam : "Authentication error";
    } else if (error < 100000) {
        char buffer[256];
        // This is the GNU strerror_r, which returns the text and may leave buffer unused, so the
        // returned pointer is what counts.
        const char* sys = strerror_r(static_cast<int>(error), buffer, sizeof(buffer));
        text = sys ? sys : "Unknown error";
    } else {
        ErrorTexts& texts = GetErrorTexts();
        std::lock_guard<std::mutex> guard(texts.lock);
        auto it = texts.texts.find(error);
        if (it != texts.texts.end()) text = it->second;
    }
    // Catches codes that are not in the table as well as those registered with an empty text.
    if (text.empty()) text = "Unknown error " + std::to_string(error);
    ZOT_StrnCpy(out, text.c_str(), capacity);
    return 1;
}

std::string ZOT_GetErrorText(uint32_t error) {
    char text[256];
    ZOT_GetErrorDescr(error, text, sizeof(text));
    return text;
}

void ZOT_RegisterErrorDescr(uint32_t error, const char* text) {
    // Codes outside the library's own range are ignored, as their texts come from errno or PAM.
    if (error < 100000 || error >= ZOT_ERROR_PAM_BASE || !text) return;
    ErrorTexts& texts = GetErrorTexts();
    std::lock_guard<std::mutex> guard(texts.lock);
    texts.texts[error] = text;
}

int ZOT_SystemLog(const char* source, uint32_t eventId, uint32_t level, const char* text) {
    char clean[1024];
    ZOT_ReplaceControlChars(text ? text : "", clean, sizeof(clean));
    int priority = level >= 5 ? LOG_ERR : level == 4 ? LOG_WARNING : level == 3 ? LOG_INFO : LOG_DEBUG;
    // Held until syslog returns, so that another thread cannot switch the source between openlog
    // and the write.
    std::lock_guard<std::mutex> guard(g_syslogLock);
    std::string ident = source && *source ? source : "trovix";
    std::string& current = SyslogIdent();
    if (ident != current) {
        // syslog still points at the old characters, and the assignment may move or overwrite
        // them, so the log is closed first. The ident starts empty and a source name never is, so
        // the first call opens the log.
        closelog();
        current = ident;
        openlog(current.c_str(), LOG_PID | LOG_NDELAY, LOG_DAEMON);
    }
    // The text is passed as an argument and not as the format, so percent signs in it are written
    // as they are.
    syslog(priority, "[%u] %s", static_cast<unsigned>(eventId), clean);
    return 1;
}

// Sets both names in each call: passing only a host name also drops an earlier user name override.
void ZOT_SetIdentityOverride(const char* hostName, const char* userName) {
    Identity& id = GetIdentity();
    std::lock_guard<std::mutex> guard(id.lock);
    id.host = hostName ? std::optional<std::string>(hostName) : std::nullopt;
    id.user = userName ? std::optional<std::string>(userName) : std::nullopt;
}

void ZOT_ClearIdentityOverride() {
    ZOT_SetIdentityOverride(nullptr, nullptr);
}
