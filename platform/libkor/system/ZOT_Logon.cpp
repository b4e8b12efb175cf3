#include "libkor/system/ZOT_Logon.h"

#include "libkor/system/ZOT_Digest.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/threads/ZOT_Semaphore.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <security/pam_appl.h>
#include <shadow.h>
#include <string>

namespace {

struct Credentials {
    const char* user;
    const char* password;
};

// Answers the password prompts with the password and the visible prompts with the user name;
// informational messages need no answer.
int Converse(int count, const struct pam_message** messages, struct pam_response** responses, void* data) {
    if (count <= 0 || count > PAM_MAX_NUM_MSG || !responses) return PAM_CONV_ERR;
    const auto* credentials = static_cast<const Credentials*>(data);
    auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int k = 0; k < count; ++k) {
        const char* answer = nullptr;
        switch (messages[k]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            answer = credentials->password;
            break;
        case PAM_PROMPT_ECHO_ON:
            answer = credentials->user;
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            continue;
        default:
            answer = nullptr;
            break;
        }
        if (!answer) {
            for (int j = 0; j < k; ++j)
                if (replies[j].resp) {
                    explicit_bzero(replies[j].resp, strlen(replies[j].resp));
                    free(replies[j].resp);
                }
            free(replies);
            return PAM_CONV_ERR;
        }
        replies[k].resp = strdup(answer); // PAM frees the answers
        if (!replies[k].resp) {
            for (int j = 0; j < k; ++j)
                free(replies[j].resp);
            free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    return PAM_SUCCESS;
}

// Logons run side by side, each in its own PAM handle, so that one failure delay does not hold up the
// others; the gate bounds how many are inside PAM at once.
ZOT_Semaphore& LogonGate() {
    static ZOT_Semaphore gate(ZOT_LOGON_MAX_PARALLEL, ZOT_LOGON_MAX_PARALLEL);
    return gate;
}

// Loading and unloading the service's modules (pam_start, pam_end) is kept to one logon at a time: the
// loader's own lock is invisible to the race checker, and some modules set themselves up unguarded.
// What takes the time (the password check and its failure delay) runs outside it.
std::mutex g_moduleLock;

struct GatePass {
    GatePass() : entered(LogonGate().Wait(ZOT_INFINITE) == 1) {}
    ~GatePass() {
        if (entered) LogonGate().Release();
    }
    GatePass(const GatePass&) = delete;
    GatePass& operator=(const GatePass&) = delete;
    const bool entered;
};

} // namespace

namespace {

// One PAM transaction for user: the password check when password is given, then the account's.
int RunPam(const char* user, const char* password, uint32_t* error) {
    if (error) *error = 0;
    if (!user || !*user) {
        if (error) *error = EINVAL;
        return 0;
    }
    // Without a password every prompt for one is refused.
    Credentials credentials{user, password};
    struct pam_conv conversation {
        Converse, &credentials
    };
    const GatePass pass;
    if (!pass.entered) {
        if (error) *error = EAGAIN;
        return 0;
    }
    pam_handle_t* handle = nullptr;
    int rc = PAM_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        rc = pam_start(ZOT_LOGON_SERVICE, user, &conversation, &handle);
    }
    if (rc == PAM_SUCCESS && password) rc = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (rc == PAM_SUCCESS) rc = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (handle) {
        std::lock_guard<std::mutex> guard(g_moduleLock);
        pam_end(handle, rc);
    }
    if (rc != PAM_SUCCESS) {
        if (error) *error = ZOT_ERROR_PAM_BASE + static_cast<uint32_t>(rc);
        return 0;
    }
    return 1;
}

} // namespace

int ZOT_LogonUser(const char* user, const char* password, uint32_t, uint32_t* error) {
    return RunPam(user, password ? password : "", error);
}

int ZOT_CheckAccountUser(const char* user, uint32_t* error) {
    return RunPam(user, nullptr, error);
}

namespace {

std::mutex g_shadowLock;
std::string g_shadowFile; // tests only; empty: the system's

// Whether a shadow hash can match any password: a locked one ('!', `usermod -L`), none ('*', `usermod -p
// '*'`, empty) or anything that is not a crypt hash lets no one log in.
bool IsUsableHash(const char* hash) {
    if (!hash || !hash[0] || hash[0] == '!' || hash[0] == '*') return false;
    if (hash[0] == '$') return true;
    // The traditional DES form: 13 characters of its alphabet.
    if (strlen(hash) != 13) return false;
    for (const char* c = hash; *c; ++c)
        if (!isalnum(static_cast<unsigned char>(*c)) && *c != '.' && *c != '/') return false;
    return true;
}

// The password field of user's shadow entry into *hash; false when user has no entry or the file cannot
// be read.
bool ReadShadowHash(const char* user, std::string* hash) {
    if (!user || !*user) return false;
    std::string file;
    {
        std::lock_guard<std::mutex> lock(g_shadowLock);
        file = g_shadowFile;
    }
    spwd entry{};
    spwd* found = nullptr;
    char buffer[4096];
    bool read = false;
    if (file.empty()) {
        read = getspnam_r(user, &entry, buffer, sizeof(buffer), &found) == 0 && found;
        if (read) *hash = found->sp_pwdp ? found->sp_pwdp : "";
    } else if (FILE* in = fopen(file.c_str(), "re")) {
        while (fgetspent_r(in, &entry, buffer, sizeof(buffer), &found) == 0 && found)
            if (strcmp(found->sp_namp, user) == 0) {
                read = true;
                *hash = found->sp_pwdp ? found->sp_pwdp : "";
                break;
            }
        fclose(in);
    }
    explicit_bzero(buffer, sizeof(buffer));
    return read;
}

} // namespace

void ZOT_SetShadowFileForTests(const char* path) {
    std::lock_guard<std::mutex> lock(g_shadowLock);
    g_shadowFile = path ? path : "";
}

int ZOT_IsPasswordLocked(const char* user) {
    std::string hash;
    const int locked = ReadShadowHash(user, &hash) && !IsUsableHash(hash.c_str()) ? 1 : 0;
    explicit_bzero(hash.data(), hash.size());
    return locked;
}

int ZOT_ReadPasswordStamp(const char* user, char* out, uint32_t capacity) {
    if (out && capacity) out[0] = '\0';
    std::string hash;
    const int read = ReadShadowHash(user, &hash) &&
                     ZOT_CalcSigSHA256(hash.data(), static_cast<uint32_t>(hash.size()), out, capacity);
    explicit_bzero(hash.data(), hash.size());
    return read;
}
