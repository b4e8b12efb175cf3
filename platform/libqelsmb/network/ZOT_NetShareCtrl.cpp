/*
 * Connects the auto-connect entries of a share list one after another on a thread of its own and
 * writes status and disk space back into them. StartProcess marks the entries, hands their logins
 * to QEL_ShareCredentials, resets the counters and starts the thread. ThreadFunc copies what it
 * needs under the list's lock, talks to the network without it, and takes it again briefly to
 * store each result. The list may therefore change during a slow connection, which is why results
 * go back by share id and not through a kept pointer.
 */
#include "libqelsmb/network/ZOT_NetShareCtrl.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqelsmb/network/QEL_SmbContext.h"
#include "libqelsmb/network/ZOT_NetDrive.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/statvfs.h>
#include <vector>

namespace {

// Left in m_processStatus when a stop request ended the run before every share was tried; a
// complete run leaves 1.
constexpr uint32_t STOPPED = 17;

// What a connection needs of a share, copied out under the list's lock.
struct Wanted {
    uint32_t id;
    std::string name;
    std::string alias;
    std::string user;
    std::string password;
};

// Holds the list's mutex for a scope. It remembers the mutex only when the wait obtained it, so
// the destructor does not unlock one it does not hold; a null mutex is accepted and nothing is
// locked.
class ListLock {
public:
    explicit ListLock(ZOT_Mutex* lock)
        : m_lock(lock && lock->Lock(ZOT_INFINITE) == ZOT_WAIT_OBTAINED ? lock : nullptr) {}
    ~ListLock() {
        if (m_lock) m_lock->Unlock();
    }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    ZOT_Mutex* m_lock;
};

} // namespace

ZOT_NetShareCtrl::ZOT_NetShareCtrl(ZOT_NetShareList* shares, ZOT_Mutex* lock)
    : m_shares(shares), m_lock(lock) {}

// The thread works on this object's members, so it is stopped before they go.
ZOT_NetShareCtrl::~ZOT_NetShareCtrl() {
    StopThread("ZOT_NetShareCtrl::~ZOT_NetShareCtrl");
}

void ZOT_NetShareCtrl::MarkForStart() {
    if (!m_shares) return;
    ListLock lock(m_lock);
    for (auto* item = m_shares->GetHead(); item; item = item->GetNext()) {
        ZOT_NetShareInfo* share = item->GetData();
        if (!share) continue;
        // Entries without auto-connect lose a connected or pending status left from earlier, since
        // this run will not touch them; a failed status stays visible.
        if (share->GetAutoConnect())
            share->SetStatus(ZOT_NETSHARE_PENDING);
        else if (share->GetStatus() == ZOT_NETSHARE_CONNECTED || share->GetStatus() == ZOT_NETSHARE_PENDING)
            share->SetStatus(ZOT_NETSHARE_IDLE);
    }
}

int ZOT_NetShareCtrl::StartProcess() {
    // This check also covers ThreadFunc, which uses m_shares without testing it.
    if (!m_shares || IsRunning()) return 0;
    MarkForStart();
    {
        // Every entry's own login is its share's from now on, connected or not: a share whose login is
        // refused (another machine behind its name) is then refused, never read as a guest.
        ListLock lock(m_lock);
        QEL_ShareCredentials::AddShareList(m_shares);
    }
    m_connected = 0;
    m_failed = 0;
    // Set before the thread starts: a short run could finish first, and its final status would
    // then be overwritten by this one.
    m_processStatus = ZOT_THREAD_RUNNING;
    uint32_t error = 0;
    if (!Lock(&error)) {
        ZOT_REPORT(5, "ZOT_NetShareCtrl::StartProcess: cannot start the thread - %u", error);
        m_processStatus = ZOT_THREAD_IDLE;
        return 0;
    }
    return 1;
}

int ZOT_NetShareCtrl::StopAll() {
    StopThread("ZOT_NetShareCtrl::StopAll");
    return 1;
}

uint32_t ZOT_NetShareCtrl::ThreadFunc() {
    std::vector<Wanted> wanted;
    {
        ListLock lock(m_lock);
        for (auto* item = m_shares->GetHead(); item; item = item->GetNext()) {
            ZOT_NetShareInfo* share = item->GetData();
            if (!share || !share->GetAutoConnect()) continue;
            // Without an assigned drive letter the alias is empty, and the share is connected
            // under its name only.
            Wanted w{share->GetShareId(),
                     share->GetShareName(),
                     share->GetAssignDriveLetter() ? share->GetDriveLetter() : "",
                     {},
                     {}};
            // Otherwise user and password stay empty and are passed as null below, which connects
            // as guest.
            if (share->GetUseCustomLogin()) {
                w.user = share->GetUserName();
                w.password = share->GetPassword();
            }
            share->SetStatus(ZOT_NETSHARE_PENDING);
            wanted.push_back(std::move(w));
        }
    }
    for (Wanted& w : wanted) {
        // Looked at only between shares: a connection under way is finished first, and the shares
        // not yet tried keep their pending status.
        if (IsStopRequested()) {
            m_processStatus = STOPPED;
            return 0;
        }
        uint32_t error = 0;
        const bool connected = ZOT_ConnectNetworkDrive(
                                   w.alias.c_str(), w.name.c_str(), w.user.empty() ? nullptr : w.user.c_str(),
                                   w.password.empty() ? nullptr : w.password.c_str(), &error) != 0;
        // Wiped right after the attempt, whether it succeeded or not, as this copy is not needed
        // again.
        explicit_bzero(w.password.data(), w.password.size());
        uint64_t total = 0;
        uint64_t free = 0;
        if (connected) {
            char root[4096];
            int failure = 0;
            QEL_SmbContext* context = QEL_SmbContext::ForThread();
            // Failing to read the space does not make the connection a failure. Both values go
            // back to 0, so that no half-filled pair is stored.
            if (!QEL_NormalizeSharePath(w.name.c_str(), root, sizeof(root)) || !context ||
                !context->StatSpace(root, &total, &free, &failure)) {
                total = 0;
                free = 0;
            }
            ++m_connected;
        } else {
            // The share's name in the one form only: a login written into a malformed name is never logged.
            char shown[4096];
            if (!QEL_NormalizeSharePath(w.name.c_str(), shown, sizeof(shown)))
                snprintf(shown, sizeof(shown), "(share %u: not a share name)", w.id);
            ZOT_REPORT(4, "ZOT_NetShareCtrl::ThreadFunc: cannot connect %s - %s", shown,
                       strerror(static_cast<int>(error)));
            ++m_failed;
        }
        // Taken anew for each share and let go at the end of the pass. The entry may have been
        // removed during the connection; its result is then dropped, though the counters still
        // include it.
        ListLock lock(m_lock);
        ZOT_NetShareInfo* share = nullptr;
        if (m_shares->GetShare(w.id, &share) && share) {
            share->SetStatus(connected ? ZOT_NETSHARE_CONNECTED : ZOT_NETSHARE_FAILED);
            share->SetTotalDiskSpace(total);
            share->SetFreeDiskSpace(free);
        }
    }
    m_processStatus = 1;
    return 0;
}
