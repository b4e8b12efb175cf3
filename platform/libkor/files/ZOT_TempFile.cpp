/*
 * Keeps one private directory per process and creates uniquely named files and subdirectories in
 * it. The calls that need the directory go through PrivateDir, which makes it under a lock on
 * first use and registers its removal at exit. The recorded process id keeps a forked child from
 * using or removing its parent's directory. Callers receive paths copied into their own buffers,
 * with no descriptor left open.
 */
#include "libkor/files/ZOT_TempFile.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct TempState {
    std::mutex lock;
    std::string dir; // empty until made
    pid_t owner = 0; // the process that made it (a forked child makes its own)
    bool exitHook = false;
};

TempState& GetState() {
    static TempState* state = new TempState(); // never destroyed: read by the exit hook
    return *state;
}

// FTW_DEPTH reports a directory as FTW_DP after its content, so rmdir comes when the entries are
// gone. Returning 0 keeps the walk going past an entry that could not be removed.
int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

void RemoveAtExit() {
    TempState& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    // A forked child inherits this hook and the path, but its pid differs from owner, so it leaves
    // the parent's directory alone. With FTW_PHYS a symbolic link is removed itself and not
    // followed.
    if (!state.dir.empty() && state.owner == getpid())
        nftw(state.dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    state.dir.clear();
}

std::string BaseDirectory() {
    const char* env = getenv("TMPDIR");
    struct stat st {};
    // A relative TMPDIR would depend on the current directory, so it falls back to /tmp.
    if (env && env[0] == '/' && stat(env, &st) == 0 && S_ISDIR(st.st_mode)) return env;
    return "/tmp";
}

// The private directory, made on first use; empty with errno set on failure.
std::string PrivateDir(bool create) {
    TempState& state = GetState();
    std::lock_guard<std::mutex> guard(state.lock);
    pid_t self = getpid();
    if (!state.dir.empty() && state.owner == self) return state.dir;
    if (!create) {
        errno = ENOENT;
        return {};
    }
    std::string pattern = BaseDirectory() + "/trovix-" + std::to_string(self) + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        // Reporting may change errno, which callers read after an empty result.
        int saved = errno;
        ZOT_REPORT(5, "ZOT_GetTempDir: cannot create temporary directory %s: %s (ERR:%d)", pattern.c_str(),
                   ZOT_GetErrorText(static_cast<uint32_t>(saved)).c_str(), saved);
        errno = saved;
        return {};
    }
    state.dir = name.data();
    state.owner = self;
    // A child that makes its own directory has inherited both the hooks and this flag, so nothing
    // is registered twice.
    if (!state.exitHook) {
        atexit(RemoveAtExit);
        at_quick_exit(RemoveAtExit);
        state.exitHook = true;
    }
    return state.dir;
}

} // namespace

int ZOT_GetTempDir(char* out, uint32_t capacity, uint32_t create) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    std::string dir = PrivateDir(create != 0);
    if (dir.empty() || dir.size() >= capacity) return 0;
    ZOT_StrnCpy(out, dir.c_str(), capacity);
    return 1;
}

int ZOT_CreateTempFile(const char* prefix, const char* suffix, char* out, uint32_t capacity,
                       uint32_t* error) {
    if (error) *error = 0;
    if (out && capacity) out[0] = '\0';
    std::string dir = PrivateDir(true);
    if (dir.empty()) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    std::string tail = suffix ? suffix : "";
    std::string pattern = dir + "/" + (prefix ? prefix : "") + "XXXXXX" + tail;
    // Checked before the file is made, so a path that cannot be returned leaves no file behind. A
    // slash would lead out of the private directory.
    if (!out || pattern.size() >= capacity || strchr(prefix ? prefix : "", '/') ||
        tail.find('/') != std::string::npos) {
        if (error) *error = EINVAL;
        return 0;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The suffix length tells where the six X stand: for ".txt" they end 4 characters before the
    // end.
    int fd = mkostemps(name.data(), static_cast<int>(tail.size()), O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    close(fd);
    ZOT_StrnCpy(out, name.data(), capacity);
    return 1;
}

int ZOT_CreateTempDir(const char* prefix, char* out, uint32_t capacity, uint32_t* error) {
    if (error) *error = 0;
    if (out && capacity) out[0] = '\0';
    std::string dir = PrivateDir(true);
    if (dir.empty()) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    std::string pattern = dir + "/" + (prefix ? prefix : "") + "XXXXXX";
    if (!out || pattern.size() >= capacity || strchr(prefix ? prefix : "", '/')) {
        if (error) *error = EINVAL;
        return 0;
    }
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    ZOT_StrnCpy(out, name.data(), capacity);
    return 1;
}
