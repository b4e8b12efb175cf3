#include "trovsrs/core/ZOT_FirstStartPassword.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Digest.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// The first bytes of the file (a password and its line end), NUL-terminated; 0 when it cannot be read.
int ReadStored(const std::string& path, char* out, size_t capacity) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t used = 0;
    while (used + 1 < capacity) {
        const ssize_t n = read(fd, out + used, capacity - 1 - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += size_t(n);
    }
    close(fd);
    out[used] = '\0';
    if (char* lf = strchr(out, '\n')) *lf = '\0';
    return 1;
}

} // namespace

bool ZOT_FirstStartPassword::IsUsable(const char* password) {
    return password && password[0] && strcmp(password, QEL_DEFAULT_LOGIN_PASSWORD) != 0;
}

std::string ZOT_FirstStartPassword::GetFilePath(const char* stateDir) {
    return std::string(stateDir ? stateDir : ".") + "/" + kFileName;
}

int ZOT_FirstStartPassword::MakePassword(char* out, uint32_t capacity) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr uint32_t kCount = sizeof(kLetters) - 1; // 62
    if (capacity <= kLength) return 0;
    uint32_t used = 0;
    unsigned char bytes[64];
    while (used < kLength) {
        ssize_t n = getrandom(bytes, sizeof(bytes), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ZOT_WipeSecret(out, capacity);
            return 0;
        }
        // Bytes from 248 up are dropped, so that every letter is equally likely.
        for (ssize_t i = 0; i < n && used < kLength; ++i)
            if (bytes[i] < 248) out[used++] = kLetters[bytes[i] % kCount];
    }
    ZOT_WipeSecret(bytes, sizeof(bytes));
    out[kLength] = '\0';
    return 1;
}

int ZOT_FirstStartPassword::WriteFile(const std::string& path, const char* password) {
    // An old file goes first (unlink never follows a link); the new one must be created here, now.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const std::string line = std::string(password) + "\n";
    int ok = ZOT_WriteAll(fd, line.data(), line.size()) && fsync(fd) == 0;
    if (close(fd) != 0) ok = 0;
    std::string wipe = line;
    ZOT_WipeSecret(wipe.data(), wipe.size());
    // The new name lasts only once its folder is synced.
    char folder[4096];
    if (ok) {
        const uint32_t code = ZOT_GetDirName(path.c_str(), folder, sizeof(folder)) ? ZOT_SyncFolder(folder) : ENAMETOOLONG;
        if (code) {
            errno = static_cast<int>(code);
            ok = 0;
        }
    }
    const int saved = errno;
    if (!ok) unlink(path.c_str());
    errno = saved;
    return ok;
}

int ZOT_FirstStartPassword::Ensure(ZOT_SearchConfigUser* userConfig, const char* stateDir) {
    if (!userConfig) return 0;
    const std::string path = GetFilePath(stateDir);
    const char* current = userConfig->GetServerPassword();
    if (IsUsable(current)) {
        // Changed since the first start: the file would only keep an old secret around.
        char stored[260];
        if (ReadStored(path, stored, sizeof(stored))) {
            const int same = ZOT_ConstantTimeEquals(stored, current);
            ZOT_WipeSecret(stored, sizeof(stored));
            if (!same && unlink(path.c_str()) == 0)
                ZOT_REPORT(3, "ZOT_FirstStartPassword: the server account's password was changed; %s removed",
                           path.c_str());
        }
        return 1;
    }
    char password[260];
    if (!MakePassword(password, sizeof(password))) {
        ZOT_REPORT(5, "ZOT_FirstStartPassword: no random bytes for the server account's password (ERR:%d)",
                   errno);
        return 0;
    }
    // A password that no file holds would lock the account out for good: it is stored only once its
    // file is written, so that a start after a failed write makes one again.
    if (!WriteFile(path, password)) {
        const int writeError = errno;
        ZOT_WipeSecret(password, sizeof(password));
        ZOT_REPORT(5,
                   "Cannot write %s: %s. The server account %s has no password yet and cannot log in; the "
                   "next start makes one again.",
                   path.c_str(), strerror(writeError), userConfig->GetServerUserName());
        return 1;
    }
    userConfig->SetServerPassword(password);
    ZOT_WipeSecret(password, sizeof(password));
    uint32_t error = 0;
    if (!userConfig->SaveConfig(&error))
        ZOT_REPORT(5, "ZOT_FirstStartPassword: cannot save the user configuration (%s)",
                   ZOT_ConfigFile::GetErrorText(error).c_str());
    ZOT_REPORT(3, "The server account %s has a new password; it is in %s", userConfig->GetServerUserName(),
               path.c_str());
    return 1;
}
