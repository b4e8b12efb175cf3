/*
 * Maps each (device, inode) pair to one shard and tests and inserts under that shard's lock, so of
 * several threads entering one directory at once, one gets FIRST.
 */
#include "libqel/engine/QEL_DirGuard.h"

QEL_DirGuard::QEL_DirGuard() : m_shards(new Shard[SHARDS]) {}
QEL_DirGuard::~QEL_DirGuard() = default;

int QEL_DirGuard::Enter(uint64_t dev, uint64_t ino, bool root) {
    Key key{dev, ino};
    Shard& shard = m_shards[KeyHash{}(key) % SHARDS];
    std::lock_guard<std::mutex> lock(shard.lock);
    // An existing entry keeps its first root mark: entered as non-root, then as root, then as
    // non-root answers FIRST, AGAIN_ROOT, AGAIN.
    auto [it, inserted] = shard.dirs.try_emplace(key, root);
    if (inserted) return FIRST;
    return it->second || root ? AGAIN_ROOT : AGAIN;
}

uint64_t QEL_DirGuard::GetCount() const {
    uint64_t count = 0;
    for (uint32_t i = 0; i < SHARDS; ++i) {
        // Shards are locked one at a time, so a count taken during a walk may match no single
        // moment.
        std::lock_guard<std::mutex> lock(m_shards[i].lock);
        count += m_shards[i].dirs.size();
    }
    return count;
}

void QEL_DirGuard::Clear() {
    for (uint32_t i = 0; i < SHARDS; ++i) {
        std::lock_guard<std::mutex> lock(m_shards[i].lock);
        m_shards[i].dirs.clear();
    }
}
