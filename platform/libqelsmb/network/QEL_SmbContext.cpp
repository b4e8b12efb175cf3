#include "libqelsmb/network/QEL_SmbContext.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqelsmb/network/QEL_SmbLibrary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// See the class comment: what the library keeps for the whole process.
std::mutex g_setupLock;

// A context left by a thread that ended, with the connections it made. Never given a call while here.
struct ParkedContext {
    SMBCCTX* context;
    std::set<std::string> reached;
    std::map<std::string, uint32_t> ports;
    QEL_SmbSockets sockets;
    uint64_t loginsVersion; // the logins its connections were made with
    std::chrono::steady_clock::time_point since;
};

std::mutex g_parkLock; // guards ParkedContexts(); never held while g_setupLock is taken

// Left to the end of the process: connections close with it, and no library call runs at exit.
std::vector<ParkedContext>& ParkedContexts() {
    static auto* parked = new std::vector<ParkedContext>;
    return *parked;
}

// Frees a context and closes its connections, within CLOSE_MS however its hosts answer.
void FreeLibraryContext(SMBCCTX* context, QEL_SmbSockets* sockets) {
    std::lock_guard<std::mutex> lock(g_setupLock);
    sockets->RunWithin(std::chrono::milliseconds(QEL_SmbContext::CLOSE_MS),
                       [&] { QEL_SmbLibrary::Get()->freeContext(context, 1); });
    sockets->CloseAll();
}

// With g_parkLock held: moves out the contexts parked too long or made with logins since changed.
void TakeStale(std::vector<ParkedContext>* stale) {
    std::vector<ParkedContext>& parked = ParkedContexts();
    const auto now = std::chrono::steady_clock::now();
    const uint64_t version = QEL_ShareCredentials::GetVersion();
    std::erase_if(parked, [&](ParkedContext& entry) {
        if (entry.loginsVersion == version &&
            now - entry.since < std::chrono::seconds(QEL_SmbContext::PARKED_SECONDS))
            return false;
        stale->push_back(std::move(entry));
        return true;
    });
}

constexpr uint32_t URL_SIZE = 3 * 4096 + 64;

void CopyText(const std::string& text, char* out, int capacity) {
    if (!out || capacity <= 0) return;
    const size_t length = std::min(text.size(), static_cast<size_t>(capacity) - 1);
    memcpy(out, text.data(), length);
    out[length] = 0;
}

void Wipe(std::string* text) {
    explicit_bzero(text->data(), text->size());
    text->clear();
}

bool MakeUrl(const char* path, char* url, int* error) {
    if (path && !*path) {
        strcpy(url, "smb://");
        return true;
    }
    if (!path || !QEL_SharePathToUrl(path, url, URL_SIZE)) {
        if (error) *error = path && strlen(path) >= 4096 ? ENAMETOOLONG : EINVAL;
        return false;
    }
    return true;
}

struct statx_timestamp Stamp(const struct timespec& ts) {
    struct statx_timestamp out {};
    out.tv_sec = ts.tv_sec;
    out.tv_nsec = static_cast<uint32_t>(ts.tv_nsec);
    return out;
}

constexpr uint16_t ATTRIBUTE_REPARSE_POINT = 0x400;

void FillFacts(const struct stat& st, uint16_t attributes, const struct timespec* btime, struct statx* out) {
    memset(out, 0, sizeof(*out));
    out->stx_mask = STATX_BASIC_STATS;
    uint32_t mode = st.st_mode;
    if (attributes & ATTRIBUTE_REPARSE_POINT) mode = (mode & ~static_cast<uint32_t>(S_IFMT)) | S_IFLNK;
    out->stx_mode = static_cast<uint16_t>(mode);
    out->stx_nlink = st.st_nlink ? static_cast<uint32_t>(st.st_nlink) : 1;
    out->stx_uid = 0xFFFFFFFF;
    out->stx_gid = 0xFFFFFFFF;
    out->stx_ino = st.st_ino;
    out->stx_size = static_cast<uint64_t>(st.st_size);
    out->stx_blocks = static_cast<uint64_t>(st.st_blocks);
    out->stx_blksize = static_cast<uint32_t>(st.st_blksize);
    out->stx_dev_major = major(st.st_dev);
    out->stx_dev_minor = minor(st.st_dev);
    out->stx_atime = Stamp(st.st_atim);
    out->stx_mtime = Stamp(st.st_mtim);
    out->stx_ctime = Stamp(st.st_ctim);
    if (btime && (btime->tv_sec || btime->tv_nsec)) {
        out->stx_btime = Stamp(*btime);
        out->stx_mask |= STATX_BTIME;
    }
}

// The library's messages (a bad name a host sent, ...) would go to standard output, among a program's
// results: they go to the log, as debug lines.
void LibraryMessage(void*, int, const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (!text.empty()) ZOT_REPORT(2, "QEL_SmbContext: the share library says: %s", text.c_str());
}

void SetError(int* error) {
    if (error) *error = errno ? errno : EIO;
}

} // namespace

QEL_SmbContext::QEL_SmbContext() {
    Create();
}

QEL_SmbContext::~QEL_SmbContext() {
    Free();
}

bool QEL_SmbContext::Create() {
    m_smb = QEL_SmbLibrary::Get();
    if (!m_smb) return false;
    std::lock_guard<std::mutex> lock(g_setupLock);
    SMBCCTX* context = m_smb->newContext();
    if (!context) {
        ZOT_REPORT(5, "QEL_SmbContext::Create: cannot create an SMB client context");
        return false;
    }
    m_smb->setDebug(context, 0);
    if (m_smb->setLogCallback) m_smb->setLogCallback(context, nullptr, LibraryMessage);
    m_smb->setOptionUserData(context, this);
    m_smb->setFunctionAuthDataWithContext(context, Authenticate);
    m_smb->setTimeout(context, TIMEOUT_MS);
    m_smb->setOptionUseKerberos(context, 0);
    m_smb->setOptionFallbackAfterKerberos(context, 1);
    // A share that refuses the given login must fail, not be opened as guest behind the caller's back.
    m_smb->setOptionNoAutoAnonymousLogin(context, 1);
    // The library checks a cached connection with an echo before every call: a round trip per folder
    // listed. A connection that died fails the call instead, and the context then starts afresh.
    m_smb->setFunctionCheckServer(context, [](SMBCCTX*, SMBCSRV*) { return 0; });
    if (!m_smb->initContext(context)) {
        int error = errno;
        m_smb->freeContext(context, 1);
        ZOT_REPORT(5, "QEL_SmbContext::Create: cannot set up the SMB client - %d", error);
        return false;
    }
    m_context = context;
    RequireSigning(m_signed);
    return true;
}

void QEL_SmbContext::Free() {
    ForgetLogins();
    m_reached.clear();
    m_stalled = false;
    if (!m_context) return;
    FreeLibraryContext(m_context, &m_sockets);
    m_context = nullptr;
}

void QEL_SmbContext::Reset() {
    Free();
    Create();
    m_ports.clear();
}

std::unique_lock<std::mutex> QEL_SmbContext::CallLock(const std::string* share) const {
    const bool connects = share && (share->empty() || !m_reached.count(*share));
    if (connects || !m_smb->threadSafe) return std::unique_lock<std::mutex>(g_setupLock);
    return {};
}

void QEL_SmbContext::Authenticate(SMBCCTX* context, const char* server, const char* share, char* workgroup,
                                  int workgroupLength, char* user, int userLength, char* password,
                                  int passwordLength) {
    auto* self = static_cast<QEL_SmbContext*>(QEL_SmbLibrary::Get()->getOptionUserData(context));
    if (!self) return; // parked: no login is given out
    const Login& login = self->LoginFor(server ? server : "", share ? share : "");
    if (!login.workgroup.empty()) CopyText(login.workgroup, workgroup, workgroupLength);
    CopyText(login.user, user, userLength);
    CopyText(login.password, password, passwordLength);
}

// "DOMAIN\\user" (or "DOMAIN/user") names the domain too. Nothing of a login is ever logged.
const QEL_SmbContext::Login& QEL_SmbContext::LoginFor(const char* server, const char* share) {
    const uint64_t version = QEL_ShareCredentials::GetVersion();
    if (version != m_loginsVersion) {
        ForgetLogins();
        m_loginsVersion = version;
    }
    // The library asks without the port: the port is the one this context reaches the host at (Prepare
    // keeps one port per host), so that a login goes only to the server it was stored for.
    uint32_t port = 0;
    for (const auto& [host, reachedAt] : m_ports)
        if (strcasecmp(host.c_str(), server) == 0) port = reachedAt;
    std::string key = server;
    key += ':' + std::to_string(port) + '/';
    key += share;
    auto [found, added] = m_logins.try_emplace(std::move(key));
    Login& login = found->second;
    if (!added) return login;
    char name[260];
    char secret[260];
    QEL_ShareCredentials::Find(server, port, share, name, sizeof(name), secret, sizeof(secret));
    const char* account = name;
    if (char* split = strpbrk(name, "\\/")) {
        *split = 0;
        login.workgroup = name;
        account = split + 1;
    }
    login.user = account;
    login.password = secret; // straight into its place: no other copy to wipe
    explicit_bzero(secret, sizeof(secret));
    return login;
}

void QEL_SmbContext::ForgetLogins() {
    for (auto& [key, login] : m_logins)
        Wipe(&login.password);
    m_logins.clear();
}

bool QEL_SmbContext::Prepare(const char* path, char* url, std::string* share, int* error) {
    share->clear();
    if (!MakeUrl(path, url, error)) return false;
    tagQEL_SHARE_PARTS parts{};
    m_callPort = 0;
    if (!*path || !QEL_SplitSharePath(path, &parts)) {
        RequireSigning(false);
        return m_context != nullptr;
    }
    std::string reaches;
    if (parts.share[0])
        reaches = std::string(parts.host) + ':' + std::to_string(parts.port) + '/' + parts.share;
    if (!reaches.empty() && !m_reached.count(reaches) && m_open == 0) Unpark(reaches);
    auto found = m_ports.find(parts.host);
    if (found != m_ports.end() && found->second != parts.port) {
        // Another port of a host whose connections are in use on this thread: not while they are open.
        if (m_open != 0) {
            if (error) *error = EBUSY;
            return false;
        }
        Reset();
    }
    m_ports[parts.host] = parts.port;
    m_callPort = static_cast<uint16_t>(parts.port);
    RequireSigning(!LoginFor(parts.host, parts.share).user.empty());
    *share = std::move(reaches);
    if (!m_context && error) *error = ENOMEM;
    return m_context != nullptr;
}

void QEL_SmbContext::RequireSigning(bool required) {
    // Any level but none makes the library require signing on the connections it makes from now on
    // (and ask for encryption where the server offers it); connections it holds keep how they were made.
    // Kept for a context made anew after a dropped connection, before the call is made once more.
    m_signed = required;
    if (m_context)
        m_smb->setOptionSmbEncryptionLevel(m_context,
                                           required ? SMBC_ENCRYPTLEVEL_REQUEST : SMBC_ENCRYPTLEVEL_NONE);
}

void QEL_EnableShares() {
    QEL_ShareAccess::SetProvider([]() -> QEL_ShareAccess* { return QEL_SmbContext::ForThread(); });
}

namespace {

// Linked in, the share support is there: no program has to remember to switch it on.
const bool g_enabled = (QEL_EnableShares(), true);

} // namespace

QEL_SmbContext* QEL_SmbContext::ForThread() {
    struct ThreadContext {
        std::unique_ptr<QEL_SmbContext> context;
        ~ThreadContext() {
            if (context) context->Park();
        }
    };
    thread_local ThreadContext held;
    std::unique_ptr<QEL_SmbContext>& context = held.context;
    if (!context || !context->IsValid()) {
        context = std::make_unique<QEL_SmbContext>();
        if (!context->IsValid()) return nullptr;
    }
    return context.get();
}

void QEL_SmbContext::Park() {
    // Only connections made with the logins known now, and none with a listing or file still open.
    if (!m_context || m_open != 0 || m_reached.empty() || m_stalled ||
        m_loginsVersion != QEL_ShareCredentials::GetVersion())
        return;
    ForgetLogins();
    m_smb->setOptionUserData(m_context, nullptr);
    std::vector<ParkedContext> stale;
    {
        std::lock_guard<std::mutex> lock(g_parkLock);
        TakeStale(&stale);
        std::vector<ParkedContext>& parked = ParkedContexts();
        if (parked.size() >= PARKED_MAX) {
            stale.push_back(std::move(parked.front())); // the one parked longest
            parked.erase(parked.begin());
        }
        parked.push_back({m_context, std::move(m_reached), std::move(m_ports), std::move(m_sockets),
                          m_loginsVersion, std::chrono::steady_clock::now()});
    }
    m_context = nullptr;
    m_reached.clear();
    m_ports.clear();
    for (ParkedContext& entry : stale)
        FreeLibraryContext(entry.context, &entry.sockets);
}

void QEL_SmbContext::Unpark(const std::string& share) {
    std::vector<ParkedContext> stale;
    ParkedContext found{};
    {
        std::lock_guard<std::mutex> lock(g_parkLock);
        TakeStale(&stale);
        std::vector<ParkedContext>& parked = ParkedContexts();
        // The most recently parked first: its connections are the likeliest to be alive.
        for (size_t i = parked.size(); i-- > 0;) {
            if (!parked[i].reached.count(share)) continue;
            found = std::move(parked[i]);
            parked.erase(parked.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (ParkedContext& entry : stale)
        FreeLibraryContext(entry.context, &entry.sockets);
    if (!found.context) return;
    // What this context reached goes back for others; a fresh one is simply freed.
    Park();
    Free();
    m_context = found.context;
    m_smb->setOptionUserData(m_context, this);
    m_reached = std::move(found.reached);
    m_ports = std::move(found.ports);
    m_sockets = std::move(found.sockets);
    m_loginsVersion = found.loginsVersion;
}

int QEL_SmbContext::AfterRetry(int dropped, int failure) {
    if (!dropped || (failure != EACCES && failure != EPERM)) return failure;
    return dropped == EIO ? ECONNRESET : dropped;
}

bool QEL_SmbContext::ResetAfter(int error) {
    const bool dropped = error == ECONNRESET || error == ENETRESET || error == EPIPE || error == ENOTCONN ||
                         error == ECONNABORTED || error == EIO;
    if (!dropped || m_open != 0) return false;
    std::map<std::string, uint32_t> ports = m_ports;
    Reset();
    m_ports = ports;
    return m_context != nullptr;
}

void QEL_SmbContext::DropAfterTimeOut(int error) {
    if (error != ETIMEDOUT || m_open != 0) return;
    // Said goodbye to, each connection would wait out the time-out once more.
    m_sockets.ShutDown();
    std::map<std::string, uint32_t> ports = m_ports;
    Reset();
    m_ports = ports;
}

QEL_SmbSockets::Snapshot QEL_SmbContext::Before(const std::string& share) const {
    return Connects(share) ? QEL_SmbSockets::Take() : QEL_SmbSockets::Snapshot{};
}

void QEL_SmbContext::After(const std::string& share, const QEL_SmbSockets::Snapshot& before, int failure) {
    const int saved = errno;
    if (Connects(share)) m_sockets.AddNew(before, m_callPort);
    if (failure == ETIMEDOUT) m_stalled = true;
    errno = saved;
}

SMBCFILE* QEL_SmbContext::OpenDir(const char* path, int* error) {
    char url[URL_SIZE];
    std::string share;
    if (!Prepare(path, url, &share, error)) return nullptr;
    int dropped = 0;
    for (int attempt = 0;; ++attempt) {
        int failure = 0;
        {
            auto lock = CallLock(&share);
            const QEL_SmbSockets::Snapshot before = Before(share);
            errno = 0;
            SMBCFILE* dir = m_smb->getFunctionOpendir(m_context)(m_context, url);
            if (!dir) SetError(&failure);
            After(share, before, failure);
            if (dir) {
                if (!share.empty()) Reached(share);
                ++m_open;
                return dir;
            }
        }
        if (attempt > 0 || !ResetAfter(failure)) {
            DropAfterTimeOut(failure);
            if (error) *error = AfterRetry(dropped, failure);
            return nullptr;
        }
        dropped = failure;
    }
}

const libsmb_file_info* QEL_SmbContext::ReadDirPlus(SMBCFILE* dir, struct stat* facts, int* error) {
    if (error) *error = 0;
    auto lock = CallLock(nullptr);
    errno = 0;
    const libsmb_file_info* info = m_smb->getFunctionReaddirPlus2(m_context)(m_context, dir, facts);
    if (!info && errno) SetError(error);
    if (!info && errno == ETIMEDOUT) m_stalled = true;
    return info;
}

int QEL_SmbContext::ReadDirFacts(SMBCFILE* dir, const char** name, struct statx* facts, int* error) {
    struct stat st {};
    const libsmb_file_info* info = ReadDirPlus(dir, &st, error);
    if (!info) return 0;
    if (name) *name = info->name;
    // The listing's own times are the precise ones; the birth time only it carries.
    st.st_atim = info->atime_ts;
    st.st_mtim = info->mtime_ts;
    st.st_ctim = info->ctime_ts;
    FillFacts(st, info->attrs, &info->btime_ts, facts);
    return 1;
}

int QEL_SmbContext::ReadDirEntry(SMBCFILE* dir, uint32_t* type, char* name, uint32_t capacity) {
    auto lock = CallLock(nullptr);
    struct smbc_dirent* entry = m_smb->getFunctionReaddir(m_context)(m_context, dir);
    if (!entry) return 0;
    if (type) *type = entry->smbc_type;
    if (name && capacity) snprintf(name, capacity, "%s", entry->name);
    return 1;
}

void QEL_SmbContext::CloseDir(SMBCFILE* dir) {
    if (!dir) return;
    auto lock = CallLock(nullptr);
    m_smb->getFunctionClosedir(m_context)(m_context, dir);
    --m_open;
}

SMBCFILE* QEL_SmbContext::OpenFile(const char* path, int* error) {
    char url[URL_SIZE];
    std::string share;
    if (!Prepare(path, url, &share, error)) return nullptr;
    int dropped = 0;
    for (int attempt = 0;; ++attempt) {
        int failure = 0;
        {
            auto lock = CallLock(&share);
            const QEL_SmbSockets::Snapshot before = Before(share);
            errno = 0;
            SMBCFILE* file = m_smb->getFunctionOpen(m_context)(m_context, url, O_RDONLY, 0);
            if (!file) SetError(&failure);
            After(share, before, failure);
            if (file) {
                if (!share.empty()) Reached(share);
                ++m_open;
                return file;
            }
        }
        if (attempt > 0 || !ResetAfter(failure)) {
            DropAfterTimeOut(failure);
            if (error) *error = AfterRetry(dropped, failure);
            return nullptr;
        }
        dropped = failure;
    }
}

ssize_t QEL_SmbContext::Read(SMBCFILE* file, void* buffer, size_t count, int* error) {
    auto lock = CallLock(nullptr);
    errno = 0;
    ssize_t got = m_smb->getFunctionRead(m_context)(m_context, file, buffer, count);
    if (got < 0) SetError(error);
    if (got < 0 && errno == ETIMEDOUT) m_stalled = true;
    return got;
}

// As pread: the position of the sequential reads is kept.
ssize_t QEL_SmbContext::ReadAt(SMBCFILE* file, void* buffer, size_t count, uint64_t offset, int* error) {
    off_t position = 0;
    {
        auto lock = CallLock(nullptr);
        errno = 0;
        position = m_smb->getFunctionLseek(m_context)(m_context, file, 0, SEEK_CUR);
        if (position < 0 ||
            m_smb->getFunctionLseek(m_context)(m_context, file, static_cast<off_t>(offset), SEEK_SET) < 0) {
            SetError(error);
            return -1;
        }
    }
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        ssize_t got = Read(file, out + done, count - done, error);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    auto lock = CallLock(nullptr);
    if (m_smb->getFunctionLseek(m_context)(m_context, file, position, SEEK_SET) < 0) {
        SetError(error);
        return -1;
    }
    return static_cast<ssize_t>(done);
}

void QEL_SmbContext::CloseFile(SMBCFILE* file) {
    if (!file) return;
    auto lock = CallLock(nullptr);
    m_smb->getFunctionClose(m_context)(m_context, file);
    --m_open;
}

int QEL_SmbContext::Stat(const char* path, struct stat* facts, int* error) {
    char url[URL_SIZE];
    std::string share;
    if (!Prepare(path, url, &share, error)) return 0;
    int dropped = 0;
    for (int attempt = 0;; ++attempt) {
        int failure = 0;
        {
            auto lock = CallLock(&share);
            const QEL_SmbSockets::Snapshot before = Before(share);
            errno = 0;
            const bool done = m_smb->getFunctionStat(m_context)(m_context, url, facts) == 0;
            if (!done) SetError(&failure);
            After(share, before, failure);
            if (done) {
                if (!share.empty()) Reached(share);
                return 1;
            }
        }
        if (attempt > 0 || !ResetAfter(failure)) {
            DropAfterTimeOut(failure);
            if (error) *error = AfterRetry(dropped, failure);
            return 0;
        }
        dropped = failure;
    }
}

int QEL_SmbContext::StatFacts(const char* path, struct statx* facts, int* error) {
    struct stat st {};
    if (!Stat(path, &st, error)) return 0;
    FillFacts(st, 0, nullptr, facts);
    return 1;
}

int QEL_SmbContext::StatVfs(const char* path, struct statvfs* facts, int* error) {
    char url[URL_SIZE];
    std::string share;
    if (!Prepare(path, url, &share, error)) return 0;
    int failure = 0;
    {
        auto lock = CallLock(&share);
        const QEL_SmbSockets::Snapshot before = Before(share);
        errno = 0;
        if (m_smb->getFunctionStatVFS(m_context)(m_context, url, facts) < 0) SetError(&failure);
        After(share, before, failure);
    }
    if (failure) {
        DropAfterTimeOut(failure);
        if (error) *error = failure;
        return 0;
    }
    if (!share.empty()) Reached(share);
    return 1;
}

int QEL_SmbContext::StatSpace(const char* path, uint64_t* total, uint64_t* free, int* error) {
    struct statvfs facts {};
    if (!total || !free) {
        if (error) *error = EINVAL;
        return 0;
    }
    if (!StatVfs(path, &facts, error)) return 0;
    const uint64_t unit =
        static_cast<uint64_t>(facts.f_bsize ? facts.f_bsize : 1) * (facts.f_frsize ? facts.f_frsize : 1);
    *total = static_cast<uint64_t>(facts.f_blocks) * unit;
    *free = static_cast<uint64_t>(facts.f_bavail) * unit;
    return 1;
}
