// QEL_DirGuard: the set of directories a walk has entered, by (device, inode), so none is entered twice.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

// Thread-safe: the key space is split over independent shards, each with its own lock, so walk
// threads rarely wait on each other.
class QEL_DirGuard {
public:
    // What Enter answers.
    enum : int {
        FIRST = 1,      // first time: enter it
        AGAIN = 0,      // entered before, by a way that is not an input root: a loop or a repeated mount
        AGAIN_ROOT = 2, // entered before, and one of the two ways is an input root (overlapping inputs)
    };

    QEL_DirGuard();
    ~QEL_DirGuard();
    QEL_DirGuard(const QEL_DirGuard&) = delete;
    QEL_DirGuard& operator=(const QEL_DirGuard&) = delete;

    // Records the directory; root marks an input root.
    int Enter(uint64_t dev, uint64_t ino, bool root);
    // Number of directories recorded.
    [[nodiscard]] uint64_t GetCount() const;
    void Clear();

private:
    static constexpr uint32_t SHARDS = 64;
    struct Key {
        uint64_t dev;
        uint64_t ino;
        bool operator==(const Key& other) const { return dev == other.dev && ino == other.ino; }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const {
            uint64_t h = (key.ino ^ (key.dev * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
            return static_cast<size_t>(h ^ (h >> 31));
        }
    };
    struct alignas(64) Shard {
        mutable std::mutex lock;
        std::unordered_map<Key, bool, KeyHash> dirs; // value: entered as an input root
    };

    std::unique_ptr<Shard[]> m_shards;
};
