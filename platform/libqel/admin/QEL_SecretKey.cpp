/*
 * Loads the key text that seals a configuration's secrets from a file in the configuration's
 * folder, and creates that file when it is absent. Reading and creating share one checking routine
 * with three results: 1 read, 0 refused, -1 absent. Only the absent result leads to creation, so a
 * refused key file is never replaced, which would make everything sealed under it unreadable.
 */
#include "libqel/admin/QEL_SecretKey.h"

#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/files/ZOT_WriteAll.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"

#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kKeyBytes = 32;
constexpr size_t kKeyChars = kKeyBytes * 2;

void SetError(uint32_t* error, int code) {
    if (error) *error = static_cast<uint32_t>(code);
}

// Reads and checks an existing key file; -1 when it does not exist.
int ReadKey(const std::string& path, std::string* keyText, uint32_t* error) {
    // With O_NOFOLLOW a symbolic link in the last part of the path fails with an error other than
    // ENOENT, so it is refused and not taken for a missing file.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return -1;
        SetError(error, errno);
        ZOT_REPORT(5, "QEL_SecretKey::LoadOrCreate: cannot open key file %s (%s)", path.c_str(),
                   strerror(errno));
        return 0;
    }
    struct stat st {};
    // Checks the open descriptor, not the path, so the file checked is the one read below. Mode
    // 0600 passes; 0640 leaves 040 after the mask and is refused.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        SetError(error, EACCES);
        ZOT_REPORT(5, "QEL_SecretKey::LoadOrCreate: key file %s must be a 0600 file of this user",
                   path.c_str());
        return 0;
    }
    // Room for 64 digits and a two-byte line end. A 65th digit still leaves len above 64 and fails
    // the check, and a failed or empty read gives len 0 and fails too.
    char buffer[kKeyChars + 2];
    ssize_t got = read(fd, buffer, sizeof(buffer));
    close(fd);
    size_t len = got > 0 ? static_cast<size_t>(got) : 0;
    while (len && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r'))
        --len;
    bool ok = len == kKeyChars;
    for (size_t i = 0; ok && i < len; ++i)
        ok = isxdigit(static_cast<unsigned char>(buffer[i])) != 0;
    if (!ok) {
        SetError(error, EINVAL);
        ZOT_REPORT(5, "QEL_SecretKey::LoadOrCreate: key file %s is malformed", path.c_str());
        return 0;
    }
    keyText->assign(buffer, len);
    return 1;
}

} // namespace

// "/etc/a.cfg" gives "/etc", "/a.cfg" gives "/" and "a.cfg" gives ".".
std::string QEL_SecretKey::FolderOf(const char* path) {
    if (!path) return ".";
    const char* slash = strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, slash - path);
}

int QEL_SecretKey::Read(const char* folder, std::string* keyText, uint32_t* error) {
    if (!folder || !*folder || !keyText) {
        SetError(error, EINVAL);
        return 0;
    }
    return ReadKey(std::string(folder) + "/" + QEL_SECRET_KEY_FILE, keyText, error);
}

int QEL_SecretKey::LoadOrCreate(const char* folder, std::string* keyText, uint32_t* error) {
    int found = Read(folder, keyText, error);
    // Read has also refused a null or empty folder and a null keyText by now, so both can be used
    // below.
    if (found >= 0) return found;
    std::string path = std::string(folder) + "/" + QEL_SECRET_KEY_FILE;

    unsigned char raw[kKeyBytes];
    if (RAND_bytes(raw, sizeof(raw)) != 1) {
        SetError(error, EIO);
        ZOT_REPORT(5, "QEL_SecretKey::LoadOrCreate: no random bytes for a new key");
        return 0;
    }
    static const char hex[] = "0123456789abcdef";
    std::string text(kKeyChars, '0');
    for (size_t i = 0; i < kKeyBytes; ++i) {
        // High half first: byte 0xA7 becomes "a7".
        text[2 * i] = hex[raw[i] >> 4];
        text[2 * i + 1] = hex[raw[i] & 15];
    }
    // Written under a temporary name and linked into place, so a reader never sees a partial key and
    // of two processes creating it at once, one wins and the other reads the winner's key.
    ZOT_ReplaceFile out;
    std::string line = text + "\n";
    uint32_t code = 0;
    if (!out.Open(path.c_str()) || !ZOT_WriteAll(out.GetFd(), line.data(), line.size()))
        code = static_cast<uint32_t>(errno);
    else
        code = out.CommitNew();
    // Another process created the file first, so its key is read under the same checks. The
    // comparison turns -1, the file being gone again, into 0.
    if (code == EEXIST) return ReadKey(path, keyText, error) > 0;
    if (code) {
        SetError(error, code);
        ZOT_REPORT(5, "QEL_SecretKey::LoadOrCreate: cannot write key file %s (%s)", path.c_str(),
                   ZOT_GetErrorText(code).c_str());
        return 0;
    }
    *keyText = text;
    return 1;
}
