/*
 * Keeps SMB logins in one process-wide map, keyed by normalized host, port and share. Writers
 * change the map and raise a version number under the same lock; readers copy texts out under that
 * lock, so no reference into the map escapes. Holders of copies compare GetVersion to learn when
 * to look again.
 */
#include "libqel/network/QEL_ShareCredentials.h"

#include "libqel/network/QEL_SharePath.h"
#include "libqel/network/ZOT_NetShareList.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace {

struct Login {
    std::string user;
    std::string password;
};

std::mutex g_lock;
std::atomic<uint64_t> g_version{0};
using Key = std::tuple<std::string, uint32_t, std::string>;
// Built on first use, so it also works when called during static initialization elsewhere. Callers
// hold g_lock for as long as they use the map or an iterator into it.
std::map<Key, Login>& Logins() {
    static std::map<Key, Login> logins;
    return logins;
}

std::string Lower(const char* text) {
    std::string out = text ? text : "";
    // Only ASCII letters are folded, independent of the locale; other bytes, such as those of
    // UTF-8 letters, stay as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void CopyOut(const std::string& text, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return;
    // One byte is kept for the terminator: "abcdef" with capacity 4 becomes "abc".
    size_t length = std::min<size_t>(text.size(), capacity - 1);
    memcpy(out, text.data(), length);
    out[length] = 0;
}

// Share names are matched as SMB matches them, without regard to case: /TEAM is the share /Team.
Key KeyOf(const char* host, uint32_t port, const char* share) {
    // Host "SRV", port 0 and share "Team" give ("srv", 445, "team"). A null share becomes the
    // empty one, which is the host-wide entry.
    return {Lower(host), port ? port : QEL_ShareCredentials::DEFAULT_PORT, Lower(share)};
}

} // namespace

int QEL_ShareCredentials::Set(const char* host, uint32_t port, const char* share, const char* user,
                              const char* password) {
    if (!host || !*host) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Logins()[KeyOf(host, port, share)] = Login{user ? user : "", password ? password : ""};
    g_version.fetch_add(1, std::memory_order_release);
    return 1;
}

int QEL_ShareCredentials::Forget(const char* host, uint32_t port, const char* share) {
    if (!host) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    // Raised even when nothing is erased. It comes before the erase but inside the lock, so a
    // reader that sees the new number and calls Find waits until the entry is gone.
    g_version.fetch_add(1, std::memory_order_release);
    return Logins().erase(KeyOf(host, port, share)) ? 1 : 0;
}

uint32_t QEL_ShareCredentials::AddShareList(const ZOT_NetShareList* shares) {
    if (!shares) return 0;
    uint32_t taken = 0;
    for (auto* item = shares->GetHead(); item; item = item->GetNext()) {
        const ZOT_NetShareInfo* share = item->GetData();
        // Shares without a custom login store nothing, not even an empty entry, so a host-wide
        // login still applies to them.
        if (!share || !share->GetUseCustomLogin()) continue;
        char path[4096];
        tagQEL_SHARE_PARTS parts{};
        if (!QEL_NormalizeSharePath(share->GetShareName(), path, sizeof(path)) ||
            !QEL_SplitSharePath(path, &parts))
            continue;
        // Set takes the lock for each share; holding it around this loop would deadlock, as the
        // mutex is not recursive. Entries with the same key replace one another, yet each is
        // counted.
        taken += static_cast<uint32_t>(
            Set(parts.host, parts.port, parts.share, share->GetUserName(), share->GetPassword()));
    }
    return taken;
}

int QEL_ShareCredentials::Find(const char* host, uint32_t port, const char* share, char* user,
                               uint32_t userCapacity, char* password, uint32_t passwordCapacity) {
    // Emptied before any return, so a miss leaves empty texts rather than the caller's old buffer
    // contents.
    CopyOut("", user, userCapacity);
    CopyOut("", password, passwordCapacity);
    if (!host) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    auto& logins = Logins();
    auto it = logins.find(KeyOf(host, port, share));
    // The host-wide entry is tried only after the share's own, and with the same port: a login
    // stored for port 445 is not found for port 1445.
    if (it == logins.end()) it = logins.find(KeyOf(host, port, ""));
    if (it == logins.end()) return 0;
    CopyOut(it->second.user, user, userCapacity);
    CopyOut(it->second.password, password, passwordCapacity);
    return 1;
}

// Lets a caller tell a share's own login from one that Find would borrow from the host.
int QEL_ShareCredentials::FindExact(const char* host, uint32_t port, const char* share, char* user,
                                    uint32_t userCapacity, char* password, uint32_t passwordCapacity) {
    CopyOut("", user, userCapacity);
    CopyOut("", password, passwordCapacity);
    if (!host) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Logins().find(KeyOf(host, port, share));
    if (it == Logins().end()) return 0;
    CopyOut(it->second.user, user, userCapacity);
    CopyOut(it->second.password, password, passwordCapacity);
    return 1;
}

void QEL_ShareCredentials::Clear() {
    std::lock_guard<std::mutex> lock(g_lock);
    Logins().clear();
    g_version.fetch_add(1, std::memory_order_release);
}

uint64_t QEL_ShareCredentials::GetVersion() {
    // Reads without the lock; the acquire pairs with the release in the writers.
    return g_version.load(std::memory_order_acquire);
}
