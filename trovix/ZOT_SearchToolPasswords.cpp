// The secrets of the server words: never taken as a value on the command line (every user of the
// machine can read it there), but from a file only the user can read, a variable, the terminal, or —
// the connect password — the user configuration, where it is stored sealed.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_WipeSecret.h"
#include "libqel/admin/QEL_ConfigUser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One secret: its bare word (asks on the terminal), its file word and its variable.
struct tagZOT_SECRET_WORDS {
    const char* word;
    const char* fileWord;
    const char* variable;
    const char* prompt;
};

const tagZOT_SECRET_WORDS kSecrets[] = {
    {"password", "password_file", "TROVIX_PASSWORD", "Password: "},
    {"user_password", "user_password_file", "TROVIX_USER_PASSWORD", "Password of the user: "},
    {"share_password", "share_password_file", "TROVIX_SHARE_PASSWORD", "Password of the share: "},
};

// A password file holds one line; anything longer is no password file.
constexpr size_t kMaxSecretFile = 4096;

// Cuts the first line of text (without its CR LF or LF).
void FirstLine(std::string* text) {
    const size_t end = text->find_first_of("\r\n");
    if (end == std::string::npos) return;
    ZOT_WipeSecret(text->data() + end, text->size() - end);
    text->resize(end);
}

// Reads a secret file that is the user's own and that group and others cannot read or write; 0 with
// the reason printed. value null: the file is checked, not read.
int ReadSecretFile(const char* word, const char* path, std::string* value) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        ZOT_CmdTool::PrintError("Cannot read the file of -%s - %s: %s\n", word, path, strerror(errno));
        return 0;
    }
    struct stat st {};
    int ok = fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        ZOT_CmdTool::PrintError("The file of -%s is not a regular file - %s\n", word, path);
        ok = 0;
    } else if (ok && (st.st_uid != geteuid() || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)) {
        ZOT_CmdTool::PrintError(
            "The file of -%s must be yours and readable by you alone (chmod 600 %s) - %s\n", word, path,
            path);
        ok = 0;
    } else if (ok && static_cast<size_t>(st.st_size) > kMaxSecretFile) {
        ZOT_CmdTool::PrintError("The file of -%s is too large for a password - %s\n", word, path);
        ok = 0;
    }
    if (ok && value) {
        char buffer[kMaxSecretFile + 1];
        size_t length = 0;
        for (;;) {
            const ssize_t n = read(fd, buffer + length, sizeof(buffer) - length);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ZOT_CmdTool::PrintError("Cannot read the file of -%s - %s: %s\n", word, path,
                                        strerror(errno));
                ok = 0;
            }
            if (n <= 0) break;
            length += static_cast<size_t>(n);
            if (length == sizeof(buffer)) break;
        }
        if (ok) {
            value->assign(buffer, length);
            FirstLine(value);
        }
        ZOT_WipeSecret(buffer, sizeof(buffer));
    }
    close(fd);
    return ok;
}

// Asks for a secret on the terminal without echo; 0 with the reason printed.
int AskSecret(const tagZOT_SECRET_WORDS& secret, std::string* value) {
    if (!isatty(STDIN_FILENO)) {
        ZOT_CmdTool::PrintError(
            "-%s alone asks for the password on a terminal, and standard input is none. Give it with -%s "
            "<File> or the variable %s.\n",
            secret.word, secret.fileWord, secret.variable);
        return 0;
    }
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        ZOT_CmdTool::PrintError("Cannot ask for the password: %s\n", strerror(errno));
        return 0;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ICANON;
    // Echo goes off before the prompt shows, so nothing typed after the prompt is ever echoed.
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    printf("%s", secret.prompt);
    fflush(stdout);
    value->clear();
    char c = 0;
    int ok = 1;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = value->empty() ? 0 : 1;
            break;
        }
        if (c == '\n' || c == '\r') break;
        if (value->size() >= kMaxSecretFile) continue;
        value->push_back(c);
    }
    c = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("\n");
    if (!ok) ZOT_CmdTool::PrintError("No password was typed.\n");
    return ok;
}

} // namespace

int ZOT_SearchTool::CheckSecretOptions() {
    for (const tagZOT_SECRET_WORDS& secret : kSecrets) {
        const int bare = IsOptionPresent(secret.word);
        if (bare) {
            std::string value;
            m_options.GetField(secret.word, &value);
            if (!value.empty()) {
                // The value is already in the process list; it is at least never sent or kept.
                ZOT_WipeSecret(value.data(), value.size());
                PrintError(
                    "A password is never taken on the command line, where every user of this machine can "
                    "read it: -%s is refused with a value.\nGive it with -%s <File> (a file only you can "
                    "read), the variable %s, or -%s alone to be asked for it.\n",
                    secret.word, secret.fileWord, secret.variable, secret.word);
                return 0;
            }
        }
        if (!IsOptionPresent(secret.fileWord)) continue;
        if (bare) {
            PrintError("Give -%s or -%s, not both.\n", secret.word, secret.fileWord);
            return 0;
        }
        std::string path;
        m_options.GetField(secret.fileWord, &path);
        if (!ReadSecretFile(secret.fileWord, path.c_str(), nullptr)) return 0;
    }
    return 1;
}

int ZOT_SearchTool::ReadSecret(uint32_t kind, std::string* value, int* given) {
    if (!value || !given || kind >= sizeof(kSecrets) / sizeof(kSecrets[0])) return 0;
    const tagZOT_SECRET_WORDS& secret = kSecrets[kind];
    value->clear();
    *given = 0;
    if (!CheckSecretOptions()) return 0;
    if (IsOptionPresent(secret.word)) {
        if (!AskSecret(secret, value)) return 0;
        *given = 1;
        return 1;
    }
    if (IsOptionPresent(secret.fileWord)) {
        std::string path;
        m_options.GetField(secret.fileWord, &path);
        if (!ReadSecretFile(secret.fileWord, path.c_str(), value)) return 0;
        *given = 1;
        return 1;
    }
    const char* variable = getenv(secret.variable);
    if (variable && *variable) {
        value->assign(variable);
        *given = 1;
        return 1;
    }
    if (kind == SECRET_PASSWORD) {
        const char* stored = m_userConfig.GetConnectPassword();
        // The built-in password is the same in every copy: it is no password of this user.
        if (stored && *stored && strcmp(stored, QEL_DEFAULT_LOGIN_PASSWORD) != 0) {
            value->assign(stored);
            *given = 1;
        }
    }
    return 1;
}
