// QEL_SmbContext: one libsmbclient context — what a thread uses to list, look at and read shares (the
// share support of libqelsmb behind QEL_ShareAccess).
#pragma once

#include "libqel/network/QEL_ShareAccess.h"
#include "libqelsmb/network/QEL_SmbSockets.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class QEL_SmbLibrary;
struct _SMBCCTX;
struct _SMBCFILE;
struct libsmb_file_info;
struct statvfs;

// Paths are share names in the one form of QEL_SharePath.h (the URL is made here). Logins come from
// QEL_ShareCredentials through the context's auth callback (a guest login where none is known).
//
// Each thread has its own context (ForThread), so connections are never shared between threads, and
// threads call into their contexts at once. When a thread ends, its context is parked with its
// connections, and a later thread's first call on a share one of them reached takes it over (the
// handover goes through a lock; a parked context gets no call): a connect costs a round of server
// setup under the process-wide lock below, and walks start threads anew each time. Parked contexts
// are dropped after PARKED_SECONDS unused (checked whenever one is parked or looked for) and when
// QEL_ShareCredentials changed. One process-wide lock is held only where the library
// changes state of the whole process: while a context is made or freed and while a call makes a
// connection (name lookups and caches, the login machinery's first use), i.e. the first call on a
// share of each context. Where the library lacks thread support (QEL_SmbLibrary::threadSafe) every
// call takes it. Errors are errno values.
//
// A login is bound to the host name, port and share it was stored for, not to the machine that answers
// there: a share with a stored login is reached only over connections that require signing, so that a
// server that maps the login to its guest account (it cannot sign for it) is refused, never used as a
// guest (nor does the library fall back to an anonymous login). Shares without one are reached as guest.
//
// A context keeps the logins the library asked for, so that the callback it runs on each path call
// answers from them; they are dropped (and wiped) when QEL_ShareCredentials changes and with the
// context's connections.
//
// Every call is bounded by the library's time-out (TIMEOUT_MS); freeing a context, which says goodbye
// to each share it reached, by CLOSE_MS in all (QEL_SmbSockets). After a call timed out, the context's
// connections are closed and the next call connects afresh (while nothing of it is open; otherwise it
// is not parked, but freed when its thread ends): a host that stopped answering on the connections
// made earlier costs one time-out, not one for each share they reached.
//
// Linking libqelsmb installs its contexts as the program's share access (QEL_EnableShares does it
// explicitly too).
class QEL_SmbContext : public QEL_ShareAccess {
public:
    // Milliseconds a connection or a request may take before it fails.
    static constexpr int TIMEOUT_MS = 5000;
    // Milliseconds freeing a context waits for its hosts' goodbyes before it closes its connections.
    static constexpr int CLOSE_MS = 1000;
    // Contexts of ended threads kept for reuse, and how long one is kept unused.
    static constexpr size_t PARKED_MAX = 64;
    static constexpr int PARKED_SECONDS = 60;

    QEL_SmbContext();
    ~QEL_SmbContext() override;
    QEL_SmbContext(const QEL_SmbContext&) = delete;
    QEL_SmbContext& operator=(const QEL_SmbContext&) = delete;

    // The calling thread's context, made at its first use and freed when the thread ends; null when
    // the library cannot be set up.
    static QEL_SmbContext* ForThread();
    [[nodiscard]] bool IsValid() const { return m_context != nullptr; }

    // A listing: a share's folder, a host's shares (path "//host") or the hosts browsing finds ("").
    _SMBCFILE* OpenDir(const char* path, int* error) override;
    // The next entry with its facts, or null at the end (error 0) or on a failure (error set).
    // "." and ".." are passed on as the server sends them.
    const libsmb_file_info* ReadDirPlus(_SMBCFILE* dir, struct stat* facts, int* error);
    // The same as the facts a walk takes: name (valid until the next call) and facts as statx gives them
    // (type, mode, links, size, blocks, inode, device, times, the birth time where the server has it;
    // uid and gid 0xFFFFFFFF: a share tells no owner). A reparse point is given as a symbolic link, so
    // it is never followed. 1, or 0 at the end (error 0) or on a failure.
    int ReadDirFacts(_SMBCFILE* dir, const char** name, struct statx* facts, int* error) override;
    // The next entry of a host or share listing: its type (SMBC_* of libsmbclient) and name, or 0 at the
    // end. name is cut to capacity.
    int ReadDirEntry(_SMBCFILE* dir, uint32_t* type, char* name, uint32_t capacity);
    void CloseDir(_SMBCFILE* dir) override;

    _SMBCFILE* OpenFile(const char* path, int* error) override;
    // Bytes read, 0 at the end, -1 with error.
    ssize_t Read(_SMBCFILE* file, void* buffer, size_t count, int* error) override;
    // Bytes at an offset (count may be cut short only by the end of the file).
    ssize_t ReadAt(_SMBCFILE* file, void* buffer, size_t count, uint64_t offset, int* error) override;
    void CloseFile(_SMBCFILE* file) override;

    // Facts of a path (a link is not followed where the server tells links apart). 1 or 0 with error.
    int Stat(const char* path, struct stat* facts, int* error);
    // Stat as statx facts (see ReadDirFacts).
    int StatFacts(const char* path, struct statx* facts, int* error) override;
    int StatVfs(const char* path, struct statvfs* facts, int* error);
    // Total and free bytes of the volume behind a share. libsmbclient fills statvfs in the server's
    // units, not the system's: f_bsize is the bytes of a sector, f_frsize the sectors of an allocation
    // unit, the counts are allocation units. 1 or 0 with error.
    int StatSpace(const char* path, uint64_t* total, uint64_t* free, int* error);

    // Drops the context's cached connections, so the next call logs in again with what
    // QEL_ShareCredentials holds then. Only while no listing or file of the context is open.
    void Reset();
    [[nodiscard]] uint32_t GetOpenHandles() const { return m_open; }
    // Connections the context holds (as far as it could tell them apart).
    [[nodiscard]] size_t GetConnectionCount() const { return m_sockets.GetCount(); }

private:
    struct Login {
        std::string workgroup; // empty: the library's own
        std::string user;
        std::string password;
    };

    bool Create();
    void Free();
    // Hands the context with its connections to the process's parked contexts (the thread ended);
    // nothing happens while a listing or file is open, without connections, or when the logins changed.
    void Park();
    // Before a call that would connect to share: takes over a parked context that reached it.
    void Unpark(const std::string& share);
    // The URL of a path and the share it reaches ("host:port/share"; empty for a listing of hosts or of
    // a host's shares, which always counts as connecting: it runs the browse or remote procedure
    // machinery); the library keeps connections by host name alone, so a path naming a host this
    // context reached at another port first drops the cached connections.
    bool Prepare(const char* path, char* url, std::string* share, int* error);
    // Whether the connections the library makes from now on must be signed (a share with a stored login).
    void RequireSigning(bool required);
    // The process-wide lock a call takes: always for a call that may connect (a share this context has
    // not reached yet), otherwise only without thread support. Reached records a share after a call
    // that took it succeeded.
    std::unique_lock<std::mutex> CallLock(const std::string* share) const;
    void Reached(const std::string& share) { m_reached.insert(share); }
    // Around a call made under CallLock(&share): the connections a connecting call made are kept, and a
    // call that timed out marks the context stalled. Before takes the open sockets; After keeps errno.
    [[nodiscard]] QEL_SmbSockets::Snapshot Before(const std::string& share) const;
    void After(const std::string& share, const QEL_SmbSockets::Snapshot& before, int failure);
    [[nodiscard]] bool Connects(const std::string& share) const {
        return share.empty() || !m_reached.count(share);
    }
    // The library's login callback: answers from the context's logins, taking one from
    // QEL_ShareCredentials the first time a host and share are asked for.
    static void Authenticate(_SMBCCTX* context, const char* server, const char* share, char* workgroup,
                             int workgroupLength, char* user, int userLength, char* password,
                             int passwordLength);
    const Login& LoginFor(const char* server, const char* share);
    void ForgetLogins();
    // After a call failed: true when the failure says the connection is gone and nothing of the context
    // is open, so it was reset and the call may be made once more.
    bool ResetAfter(int error);
    // The error of a call made once more over a fresh connection after the one it reached the share over
    // was dropped (dropped: that error; 0 for a first call): a refused login there says that the share
    // is lost to the caller, as the dropped connection said (a walk then ends that share once, where a
    // "Permission denied" for each of its files would send the login once for each to whatever the host
    // name reaches now). Any other answer stands.
    static int AfterRetry(int dropped, int failure);
    // After a call timed out: drops the context's connections at once when nothing of it is open.
    void DropAfterTimeOut(int error);

    const QEL_SmbLibrary* m_smb = nullptr;
    _SMBCCTX* m_context = nullptr;
    std::map<std::string, uint32_t> m_ports; // host -> port of its cached connections (0: default)
    std::set<std::string> m_reached;         // shares connected since the last reset
    std::map<std::string, Login> m_logins;   // "host/share" -> the login given to the library
    uint64_t m_loginsVersion = 0;            // QEL_ShareCredentials' version they were taken at
    uint32_t m_open = 0;                     // listings and files open
    QEL_SmbSockets m_sockets;                // the connections of m_context
    uint16_t m_callPort = 0;                 // the port the path being called names (0: the default)
    bool m_stalled = false;                  // a call timed out since the context was made
    bool m_signed = false;                   // RequireSigning's last word
};

// Makes libsmbclient contexts the program's share access (also done when libqelsmb is loaded).
void QEL_EnableShares();
