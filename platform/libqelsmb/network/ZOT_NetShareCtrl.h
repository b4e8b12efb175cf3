// ZOT_NetShareCtrl: connects the shares of a share list that are marked for automatic connection, on
// its own thread, and notes each one's status and sizes; the logins of all its entries are the shares'
// logins from its start (QEL_ShareCredentials), whether their connections succeed or not.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

#include <atomic>
#include <cstdint>

class ZOT_Mutex;
class ZOT_NetShareList;

// Share status values the controller sets.
inline constexpr uint32_t ZOT_NETSHARE_FAILED = 0;
inline constexpr uint32_t ZOT_NETSHARE_PENDING = 14;
inline constexpr uint32_t ZOT_NETSHARE_CONNECTED = 26;
inline constexpr uint32_t ZOT_NETSHARE_IDLE = 10; // not connected: a new entry, or disconnected

// The list stays the caller's and must outlive the controller. lock (optional) is the one all readers
// and writers of the list take: held only to copy a share out and to write its outcome back, never
// while a share is being reached. Each share is connected with ZOT_ConnectNetworkDrive (alias: its
// drive letter when it asks for one; login: its own when it uses a custom login, else guest); its
// sizes come from the share's file system. A stop is seen between two shares.
class ZOT_NetShareCtrl : public ZOT_ThreadObj {
public:
    ZOT_NetShareCtrl(ZOT_NetShareList* shares, ZOT_Mutex* lock = nullptr);
    ~ZOT_NetShareCtrl() override;
    ZOT_NetShareCtrl(const ZOT_NetShareCtrl&) = delete;
    ZOT_NetShareCtrl& operator=(const ZOT_NetShareCtrl&) = delete;

    // Sets every status the list holds from an earlier process (a loaded file says "connected" of a
    // connection that no longer exists): the marked shares read pending, the others idle. Called
    // before any client may read the list; StartProcess does it too.
    void MarkForStart();
    // Makes every entry's custom login known to the share access (QEL_ShareCredentials::AddShareList),
    // then starts the thread: 1, or 0 when it runs already or could not start.
    int StartProcess();
    // Stops the thread (it ends after the share it is connecting) and joins it. 1.
    int StopAll();

    // ZOT_THREAD_IDLE before the start, ZOT_THREAD_RUNNING while it works, 1 when every marked share
    // was tried, 17 when stopped before.
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus.load(); }
    [[nodiscard]] uint32_t GetProcessMode() const { return m_processMode; }
    // Shares connected and failed by the last run.
    [[nodiscard]] uint32_t GetConnected() const { return m_connected.load(); }
    [[nodiscard]] uint32_t GetFailed() const { return m_failed.load(); }

    uint32_t ThreadFunc() override;

private:
    ZOT_NetShareList* m_shares;
    ZOT_Mutex* m_lock;
    std::atomic<uint32_t> m_processStatus{ZOT_THREAD_IDLE};
    uint32_t m_processMode = 0;
    std::atomic<uint32_t> m_connected{0};
    std::atomic<uint32_t> m_failed{0};
};
