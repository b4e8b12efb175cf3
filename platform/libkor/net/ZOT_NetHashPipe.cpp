/*
 * Hashes chunks in order on one helper thread while the producer fills other ring buffers. Two
 * counters under the lock, submitted and hashed, tell the helper when work waits and NextBuffer
 * when a buffer is free.
 */
#include "libkor/net/ZOT_NetHashPipe.h"

ZOT_NetHashPipe::ZOT_NetHashPipe(size_t ringSize)
    : m_ring(ringSize < 2 ? 2 : ringSize), m_chunks(m_ring.size()) {}

ZOT_NetHashPipe::~ZOT_NetHashPipe() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::vector<uint8_t>* ZOT_NetHashPipe::NextBuffer() {
    const uint64_t index = m_taken++;
    if (index >= m_ring.size()) {
        // The buffer was used for chunk index - ring size; wait until that chunk is hashed.
        std::unique_lock<std::mutex> lock(m_lock);
        // With a ring of 4, index 4 reuses buffer 0 and waits until m_hashed is at least 1.
        m_changed.wait(lock, [&] { return m_hashed + m_ring.size() > index; });
    }
    return &m_ring[index % m_ring.size()];
}

void ZOT_NetHashPipe::Submit(const uint8_t* data, size_t length) {
    if (!m_thread.joinable()) {
        // No lock is needed here, as the helper does not exist yet.
        if (m_submitted == 0) {
            // The first chunk is hashed inline: most transfers are one chunk.
            m_digest.Update(data, length);
            ++m_submitted;
            ++m_hashed;
            return;
        }
        m_thread = std::thread([this] { Run(); });
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_chunks[m_submitted % m_chunks.size()] = Chunk{data, length};
        ++m_submitted;
    }
    m_changed.notify_all();
}

void ZOT_NetHashPipe::Run() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [&] { return m_hashed < m_submitted || m_closing; });
        if (m_hashed == m_submitted) return; // closing with nothing left
        const Chunk chunk = m_chunks[m_hashed % m_chunks.size()];
        // Hashing runs unlocked so the producer can queue more; the buffer stays reserved until
        // m_hashed rises.
        lock.unlock();
        m_digest.Update(chunk.data, chunk.length);
        lock.lock();
        ++m_hashed;
        m_changed.notify_all();
    }
}

std::string ZOT_NetHashPipe::FinalHex() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
    // The helper drains the queue before it ends, so after the join the digest is complete and
    // used by this thread alone.
    if (m_thread.joinable()) m_thread.join();
    return m_digest.FinalHex();
}
