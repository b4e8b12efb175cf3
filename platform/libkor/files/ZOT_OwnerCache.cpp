/*
 * Turns numeric user and group ids into names and remembers the answers. Both public getters go
 * through Lookup, which tries the map under the lock, fetches a missing id without it, then takes
 * the lock again to store the result. One mutex guards both maps, so a slow account lookup does
 * not hold up threads whose ids are already cached.
 */
#include "libkor/files/ZOT_OwnerCache.h"

#include "libkor/text/ZOT_Text.h"

#include <cerrno>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// An id without a name is cached too, as its decimal text with found false: 12345 gives "12345".
struct Entry {
    std::string name;
    bool found;
};

struct Cache {
    std::mutex lock;
    std::unordered_map<uint32_t, Entry> users;
    std::unordered_map<uint32_t, Entry> groups;
};

Cache& GetCache() {
    static Cache* cache = new Cache(); // never destroyed: threads may look names up during exit
    return *cache;
}

size_t BufferSize(int which) {
    // sysconf returns -1 when it knows no limit; 16384 is then just a first size, since the
    // lookups grow the buffer.
    long n = sysconf(which);
    return n > 0 ? static_cast<size_t>(n) : 16384;
}

Entry LookUpUser(uint32_t uid) {
    std::vector<char> buffer(BufferSize(_SC_GETPW_R_SIZE_MAX));
    for (;;) {
        struct passwd pw {};
        struct passwd* result = nullptr;
        int rc = getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &result);
        // ERANGE means the record did not fit. Doubling from 16384 stops at 1048576 bytes; if that
        // is still too small, the id is treated as nameless.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // pw_name points into buffer, so it is copied into the Entry before buffer goes away.
        if (rc == 0 && result && result->pw_name) return {result->pw_name, true};
        return {std::to_string(uid), false};
    }
}

Entry LookUpGroup(uint32_t gid) {
    std::vector<char> buffer(BufferSize(_SC_GETGR_R_SIZE_MAX));
    for (;;) {
        struct group gr {};
        struct group* result = nullptr;
        int rc = getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &result);
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result && result->gr_name) return {result->gr_name, true};
        return {std::to_string(gid), false};
    }
}

int Lookup(std::unordered_map<uint32_t, Entry>& map, uint32_t id, Entry (*fetch)(uint32_t), char* out,
           uint32_t capacity) {
    Cache& cache = GetCache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        auto it = map.find(id);
        if (it != map.end()) {
            ZOT_StrnCpy(out, it->second.name.c_str(), capacity);
            return it->second.found ? 1 : 0;
        }
    }
    // The lookup may read files or ask a directory service: done outside the lock.
    Entry entry = fetch(id);
    ZOT_StrnCpy(out, entry.name.c_str(), capacity);
    int found = entry.found ? 1 : 0;
    std::lock_guard<std::mutex> guard(cache.lock);
    // Two threads may miss the same id and both fetch it; emplace then keeps the first entry.
    // found was saved earlier because entry is moved from here.
    map.emplace(id, std::move(entry));
    return found;
}

} // namespace

int ZOT_GetOwnerName(uint32_t uid, char* out, uint32_t capacity) {
    // Only a reference to the map is taken without the lock; Lookup touches the contents under it.
    return Lookup(GetCache().users, uid, &LookUpUser, out, capacity);
}

int ZOT_GetGroupName(uint32_t gid, char* out, uint32_t capacity) {
    return Lookup(GetCache().groups, gid, &LookUpGroup, out, capacity);
}

void ZOT_ClearOwnerCache() {
    Cache& cache = GetCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.users.clear();
    cache.groups.clear();
}
