// FailingDiskShim: the preloaded library behind FailingDisk (see FailingDisk.h). It stands in for the C
// library's calls that change files and, while the control block is armed, counts those inside the armed
// folder as steps and fails the ones the block names. Unarmed, every call goes straight through.
#include "common/FailingDisk.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using failing_disk::Control;

// Stays null when the variable is unset or the file cannot be opened or mapped; IsArmed is then
// false and the wrappers only forward. Once set it is never unmapped, so a call late in the
// process can still read it.
Control* g_control = nullptr;

void MapControl() {
    const char* path = getenv(failing_disk::kControlVariable);
    if (!path || !*path) return;
    // Opened and closed by system call number and not through the open wrapper; the syscall
    // wrapper below forwards numbers other than SYS_openat2 untouched.
    const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CLOEXEC));
    if (fd < 0) return;
    // MAP_SHARED carries the test's arming into this process and the step counts back to the test.
    // The mapping outlives the descriptor, which can be closed at once.
    void* map = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::syscall(SYS_close, fd);
    if (map != MAP_FAILED) g_control = static_cast<Control*>(map);
}

// The gate for the rest: StepAt and StepFd ask it first, so the helpers behind them use g_control
// without a null check. Arm stores armed last, so whoever sees it set also sees the folder, error
// and range written before.
bool IsArmed() {
    return g_control && __atomic_load_n(&g_control->armed, __ATOMIC_SEQ_CST) != 0;
}

// The folder's own path, links resolved; false when it is not known.
bool RealFolder(const char* folder, char* out) {
    return realpath(folder, out) != nullptr;
}

// Whether resolved (a path without links) is the armed folder or lies in it.
bool IsUnder(const char* resolved) {
    // The character after the prefix decides: with the folder "/tmp/a", "/tmp/a" and "/tmp/a/x"
    // match, but "/tmp/ab" does not. The folder is compared as text and not resolved here, so it
    // must be armed with its own links already resolved.
    const size_t n = strlen(g_control->folder);
    return strncmp(resolved, g_control->folder, n) == 0 && (resolved[n] == 0 || resolved[n] == '/');
}

// Whether path (absolute, its folder resolvable) lies inside the armed folder.
bool IsInside(const char* path) {
    // Only the parent is resolved, because the last part may not exist yet, or may be a link that
    // the call renames or removes itself. It follows that the armed folder's own path is not
    // inside: for "/tmp/a" the parent "/tmp" is compared.
    char copy[PATH_MAX];
    if (snprintf(copy, sizeof(copy), "%s", path) >= static_cast<int>(sizeof(copy))) return false;
    char* slash = strrchr(copy, '/');
    if (!slash) return false;
    // For "/x" the slash is the root itself and is kept, giving "/"; for "/tmp/a/x" the cut leaves
    // "/tmp/a".
    if (slash == copy) slash[1] = 0; else *slash = 0;
    char resolved[PATH_MAX];
    if (!RealFolder(copy, resolved)) {
        // A folder that no longer resolves: its name as it stands.
        snprintf(resolved, sizeof(resolved), "%s", copy);
    }
    return IsUnder(resolved);
}

// The absolute name of path taken relative to dirFd.
bool Absolute(int dirFd, const char* path, char* out) {
    if (!path) return false;
    // snprintf returns the length it needed, so PATH_MAX or more means the name was cut; the
    // result is false and the call goes through uncounted.
    if (path[0] == '/') return snprintf(out, PATH_MAX, "%s", path) < PATH_MAX;
    char base[PATH_MAX];
    if (dirFd == AT_FDCWD) {
        if (!getcwd(base, sizeof(base))) return false;
    } else {
        char link[64];
        snprintf(link, sizeof(link), "/proc/self/fd/%d", dirFd);
        // readlink does not terminate the text, so one byte is kept free for the zero set below.
        const ssize_t n = readlink(link, base, sizeof(base) - 1);
        if (n <= 0) return false;
        base[n] = 0;
    }
    return snprintf(out, PATH_MAX, "%s/%s", base, path) < PATH_MAX;
}

// The name a descriptor was opened under; false for anything but a file or folder.
bool NameOfFd(int fd, char* out) {
    char link[64];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, out, PATH_MAX - 1);
    // Pipes and sockets have link texts such as "pipe:[123]", without a leading slash.
    if (n <= 0 || out[0] != '/') return false;
    out[n] = 0;
    return true;
}

// A spin lock inside the shared block, so it also holds between processes that map the same file.
// The exchange returns the old value: 0 means this caller now has the lock. Acquire here pairs
// with the release in Unlock, so the next holder sees the finished text.
void Lock() {
    while (__atomic_exchange_n(&g_control->lock, 1u, __ATOMIC_ACQUIRE) != 0) {
    }
}
void Unlock() {
    __atomic_store_n(&g_control->lock, 0u, __ATOMIC_RELEASE);
}

void Note(char* buffer, size_t capacity, const char* call, const char* path, bool line) {
    Lock();
    // The end of the text is looked up under the lock; otherwise two callers could append at the
    // same place. Text that does not fit is cut by snprintf, and with 4095 of 4096 bytes used
    // nothing more is added.
    const size_t used = strnlen(buffer, capacity);
    if (used + 1 < capacity)
        snprintf(buffer + used, capacity - used, "%s %s%s", call, path, line ? "\n" : "");
    Unlock();
}

// One step of a call on path, which lies inside the armed folder: true when it must fail (errno set).
bool Step(const char* call, const char* path) {
    // The add returns the count before it, so steps are numbered from 0 and no two threads or
    // processes get the same number.
    const uint32_t step = __atomic_fetch_add(&g_control->steps, 1u, __ATOMIC_SEQ_CST);
    const uint32_t from = g_control->fromStep;
    // With fromStep 2 and count 1, steps 0 and 1 pass, step 2 fails, and step 3 passes since 3 - 2
    // >= 1. Subtracting, after the first test has ruled out step < from, avoids the overflow that
    // from + count would have with count UINT32_MAX.
    if (step < from || step - from >= g_control->count) {
        Note(g_control->passed, sizeof(g_control->passed), call, path, true);
        return false;
    }
    // Only the caller that raises failed from 0 writes the first failure, so later ones do not
    // append to it.
    if (__atomic_fetch_add(&g_control->failed, 1u, __ATOMIC_SEQ_CST) == 0)
        Note(g_control->first, sizeof(g_control->first), call, path, false);
    // Set after Note, so nothing called there can change it before the wrapper returns its failure
    // value.
    errno = static_cast<int>(g_control->error);
    return true;
}

// The order of the tests matters: Step counts as it decides, so it may run only for a name known
// to be inside the folder. A name that cannot be built makes this false and leaves the error to
// the real call.
bool StepAt(const char* call, int dirFd, const char* path) {
    if (!IsArmed()) return false;
    char full[PATH_MAX];
    return Absolute(dirFd, path, full) && IsInside(full) && Step(call, full);
}

bool StepFd(const char* call, int fd) {
    if (!IsArmed()) return false;
    struct stat st {};
    // Leaves out terminals, pipes and sockets, so output written there is no step. Folders are let
    // in for the sync of a folder descriptor.
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return false;
    char name[PATH_MAX];
    // The descriptor's name has its links resolved: the armed folder itself counts too (its sync).
    return NameOfFd(fd, name) && IsUnder(name) && Step(call, name);
}

// O_RDONLY is 0 and cannot be tested as a bit, so the writing flags are looked for instead.
// O_TMPFILE contains the O_DIRECTORY bit and must be compared whole, or a plain folder open would
// count as a write.
bool Writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

// RTLD_NEXT searches the libraries after this one, which finds the function a wrapper replaces;
// calling it by name would enter the wrapper again.
template <class F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Runs when the library is loaded, before main; calls made earlier find g_control null and pass.
__attribute__((constructor)) void Start() {
    MapControl();
}

} // namespace

extern "C" {

// The static makes the lookup happen once per wrapper, at its first call; #name turns the function
// name into the string to look up.
#define FD_NEXT(type, name, ...) static auto next = Next<type (*)(__VA_ARGS__)>(#name)

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    // The mode is read only when the flags say the caller passed one; reading an absent argument
    // is undefined.
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    FD_NEXT(int, open, const char*, int, ...);
    if (Writes(flags) && StepAt("open", AT_FDCWD, path)) return -1;
    return next(path, flags, mode);
}
// A symbol of its own that programs built for large files call; it is noted as "open" too, so the
// log reads the same either way.
int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    FD_NEXT(int, open64, const char*, int, ...);
    if (Writes(flags) && StepAt("open", AT_FDCWD, path)) return -1;
    return next(path, flags, mode);
}
int openat(int dirFd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    FD_NEXT(int, openat, int, const char*, int, ...);
    // dirFd matters only for a relative path; Absolute ignores it for one starting with '/'.
    if (Writes(flags) && StepAt("open", dirFd, path)) return -1;
    return next(dirFd, path, flags, mode);
}
int openat64(int dirFd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
    va_end(args);
    FD_NEXT(int, openat64, int, const char*, int, ...);
    if (Writes(flags) && StepAt("open", dirFd, path)) return -1;
    return next(dirFd, path, flags, mode);
}
int creat(const char* path, mode_t mode) {
    FD_NEXT(int, creat, const char*, mode_t);
    if (StepAt("open", AT_FDCWD, path)) return -1;
    return next(path, mode);
}
FILE* fopen(const char* path, const char* how) {
    FD_NEXT(FILE*, fopen, const char*, const char*);
    // "r" passes unseen, while "w", "a" and "r+" count as opens for writing.
    if (how && strpbrk(how, "wa+") && StepAt("open", AT_FDCWD, path)) return nullptr;
    return next(path, how);
}
FILE* fopen64(const char* path, const char* how) {
    FD_NEXT(FILE*, fopen64, const char*, const char*);
    if (how && strpbrk(how, "wa+") && StepAt("open", AT_FDCWD, path)) return nullptr;
    return next(path, how);
}
int mkstemp(char* name) {
    FD_NEXT(int, mkstemp, char*);
    // The step comes before the name is filled in, so the log shows the template, and a failed
    // call leaves the caller's template unchanged.
    if (StepAt("mkstemp", AT_FDCWD, name)) return -1;
    return next(name);
}
int mkostemp(char* name, int flags) {
    FD_NEXT(int, mkostemp, char*, int);
    if (StepAt("mkstemp", AT_FDCWD, name)) return -1;
    return next(name, flags);
}
int mkstemps(char* name, int suffix) {
    FD_NEXT(int, mkstemps, char*, int);
    if (StepAt("mkstemp", AT_FDCWD, name)) return -1;
    return next(name, suffix);
}
int mkostemps(char* name, int suffix, int flags) {
    FD_NEXT(int, mkostemps, char*, int, int);
    if (StepAt("mkstemp", AT_FDCWD, name)) return -1;
    return next(name, suffix, flags);
}
char* mkdtemp(char* name) {
    FD_NEXT(char*, mkdtemp, char*);
    if (StepAt("mkdtemp", AT_FDCWD, name)) return nullptr;
    return next(name);
}

ssize_t write(int fd, const void* data, size_t size) {
    FD_NEXT(ssize_t, write, int, const void*, size_t);
    // A failed step writes no byte at all; short writes are not imitated.
    if (StepFd("write", fd)) return -1;
    return next(fd, data, size);
}
ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
    FD_NEXT(ssize_t, pwrite, int, const void*, size_t, off_t);
    if (StepFd("write", fd)) return -1;
    return next(fd, data, size, at);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at) {
    FD_NEXT(ssize_t, pwrite64, int, const void*, size_t, off64_t);
    if (StepFd("write", fd)) return -1;
    return next(fd, data, size, at);
}
ssize_t writev(int fd, const struct iovec* parts, int count) {
    FD_NEXT(ssize_t, writev, int, const struct iovec*, int);
    // One call is one step, however many parts it has.
    if (StepFd("write", fd)) return -1;
    return next(fd, parts, count);
}
ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t at) {
    FD_NEXT(ssize_t, pwritev, int, const struct iovec*, int, off_t);
    if (StepFd("write", fd)) return -1;
    return next(fd, parts, count, at);
}
int fsync(int fd) {
    FD_NEXT(int, fsync, int);
    if (StepFd("fsync", fd)) return -1;
    return next(fd);
}
int fdatasync(int fd) {
    FD_NEXT(int, fdatasync, int);
    if (StepFd("fdatasync", fd)) return -1;
    return next(fd);
}
int ftruncate(int fd, off_t size) {
    FD_NEXT(int, ftruncate, int, off_t);
    if (StepFd("ftruncate", fd)) return -1;
    return next(fd, size);
}
int ftruncate64(int fd, off64_t size) {
    FD_NEXT(int, ftruncate64, int, off64_t);
    if (StepFd("ftruncate", fd)) return -1;
    return next(fd, size);
}
int truncate(const char* path, off_t size) {
    FD_NEXT(int, truncate, const char*, off_t);
    if (StepAt("truncate", AT_FDCWD, path)) return -1;
    return next(path, size);
}
int fallocate(int fd, int how, off_t at, off_t size) {
    FD_NEXT(int, fallocate, int, int, off_t, off_t);
    if (StepFd("fallocate", fd)) return -1;
    return next(fd, how, at, size);
}

int rename(const char* from, const char* to) {
    FD_NEXT(int, rename, const char*, const char*);
    // The destination alone decides: a move into the folder is a step, a move out of it is not.
    if (StepAt("rename", AT_FDCWD, to)) return -1;
    return next(from, to);
}
int renameat(int fromFd, const char* from, int toFd, const char* to) {
    FD_NEXT(int, renameat, int, const char*, int, const char*);
    if (StepAt("rename", toFd, to)) return -1;
    return next(fromFd, from, toFd, to);
}
int renameat2(int fromFd, const char* from, int toFd, const char* to, unsigned int flags) {
    FD_NEXT(int, renameat2, int, const char*, int, const char*, unsigned int);
    if (StepAt("rename", toFd, to)) return -1;
    return next(fromFd, from, toFd, to, flags);
}
int link(const char* from, const char* to) {
    FD_NEXT(int, link, const char*, const char*);
    if (StepAt("link", AT_FDCWD, to)) return -1;
    return next(from, to);
}
int linkat(int fromFd, const char* from, int toFd, const char* to, int flags) {
    FD_NEXT(int, linkat, int, const char*, int, const char*, int);
    if (StepAt("link", toFd, to)) return -1;
    return next(fromFd, from, toFd, to, flags);
}
int symlink(const char* target, const char* path) {
    FD_NEXT(int, symlink, const char*, const char*);
    // Only the place of the new link is checked; the target is mere text and may name nothing.
    if (StepAt("symlink", AT_FDCWD, path)) return -1;
    return next(target, path);
}
int symlinkat(const char* target, int dirFd, const char* path) {
    FD_NEXT(int, symlinkat, const char*, int, const char*);
    if (StepAt("symlink", dirFd, path)) return -1;
    return next(target, dirFd, path);
}
int unlink(const char* path) {
    FD_NEXT(int, unlink, const char*);
    if (StepAt("unlink", AT_FDCWD, path)) return -1;
    return next(path);
}
int unlinkat(int dirFd, const char* path, int flags) {
    FD_NEXT(int, unlinkat, int, const char*, int);
    // Noted as "unlink" even when the flags ask for a folder's removal.
    if (StepAt("unlink", dirFd, path)) return -1;
    return next(dirFd, path, flags);
}
int rmdir(const char* path) {
    FD_NEXT(int, rmdir, const char*);
    if (StepAt("rmdir", AT_FDCWD, path)) return -1;
    return next(path);
}
int mkdir(const char* path, mode_t mode) {
    FD_NEXT(int, mkdir, const char*, mode_t);
    if (StepAt("mkdir", AT_FDCWD, path)) return -1;
    return next(path, mode);
}
int mkdirat(int dirFd, const char* path, mode_t mode) {
    FD_NEXT(int, mkdirat, int, const char*, mode_t);
    if (StepAt("mkdir", dirFd, path)) return -1;
    return next(dirFd, path, mode);
}

// openat2 has no C library wrapper: the program calls it through syscall.
long syscall(long number, ...) {
    va_list args;
    va_start(args, number);
    // How many arguments the caller passed is not known here, so the six a Linux system call can
    // have at most are taken and forwarded; the kernel uses those that the call defines.
    long a[6];
    for (long& value : a)
        value = va_arg(args, long);
    va_end(args);
    FD_NEXT(long, syscall, long, ...);
    // The arguments are the folder descriptor, the path, the open_how and its size. A null
    // open_how is left for the kernel to refuse.
    if (number == SYS_openat2) {
        const auto* how = reinterpret_cast<const open_how*>(a[2]);
        if (how && Writes(static_cast<int>(how->flags)) &&
            StepAt("open", static_cast<int>(a[0]), reinterpret_cast<const char*>(a[1])))
            return -1;
    }
    return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // extern "C"
