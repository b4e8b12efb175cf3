/*
 * Copies one descriptor into another with one reader and several writers that pass a fixed set of
 * buffers round. Copy takes a buffer from m_free, fills it and queues it on m_work; a writer puts
 * its bytes at the position the buffer carries and returns it to m_free. Both lists, the pending
 * count and the current file's error are shared under m_lock, while reads and writes run outside
 * it. Copy returns once no buffer is pending, so the next file starts with an empty queue.
 */
#include "libqel/fileops/ZOT_CopyStream.h"

#include <cerrno>
#include <unistd.h>

ZOT_CopyStream::ZOT_CopyStream(uint32_t streams, uint32_t bufferSize, uint32_t bufferCount, uint32_t alignment)
    : m_bufferSize(bufferSize ? bufferSize : 1) {
    // Counts out of range are adjusted, not refused: streams 0 becomes 1, 40 becomes 16, and with
    // 4 streams a bufferCount of 2 becomes 5, so one buffer can be filled while each writer holds
    // one.
    if (streams < 1) streams = 1;
    if (streams > 16) streams = 16;
    if (bufferCount < streams + 1) bufferCount = streams + 1;
    for (uint32_t i = 0; i < bufferCount; ++i) {
        m_buffers.push_back(std::make_unique<ZOT_CopyBuffer>(m_bufferSize, alignment));
        m_free.push_back(m_buffers.back().get());
    }
    for (uint32_t i = 0; i < streams; ++i) m_writers.emplace_back([this] { WriterLoop(); });
}

ZOT_CopyStream::~ZOT_CopyStream() {
    {
        // Setting the flag under the lock keeps a writer from testing it, missing the notify and
        // sleeping on, which would hang the joins.
        std::lock_guard<std::mutex> lock(m_lock);
        m_stop = true;
    }
    m_workReady.notify_all();
    for (std::thread& t : m_writers) t.join();
}

ZOT_CopyBuffer* ZOT_CopyStream::TakeFree() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_freeReady.wait(lock, [this] { return !m_free.empty(); });
    ZOT_CopyBuffer* buffer = m_free.back();
    m_free.pop_back();
    return buffer;
}

void ZOT_CopyStream::Hand(ZOT_CopyBuffer* buffer) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_work.push_back(buffer);
        ++m_pending;
    }
    m_workReady.notify_one();
}

void ZOT_CopyStream::WriterLoop() {
    for (;;) {
        ZOT_CopyBuffer* buffer = nullptr;
        bool skip = false;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_workReady.wait(lock, [this] { return m_stop || !m_work.empty(); });
            if (m_work.empty()) return; // stopping, nothing left
            buffer = m_work.front();
            m_work.pop_front();
            // After a failure the rest of the file is not worth writing.
            skip = m_error != 0 && buffer->GetTaskId() == m_taskId;
        }
        int error = 0;
        const unsigned char* data = buffer->GetDataBuffer();
        uint32_t left = skip ? 0 : buffer->GetActiveLength();
        uint64_t position = buffer->GetFilePosition();
        while (left > 0) {
            // pwrite leaves the descriptor's own offset alone, so writers can share it and finish
            // in any order. A short write goes round again: 300 of 1000 bytes at 5000 leaves 700
            // at 5300.
            ssize_t w = pwrite(buffer->GetDestFile(), data, left, static_cast<off_t>(position));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error = w < 0 ? errno : EIO;
                break;
            }
            data += w;
            left -= static_cast<uint32_t>(w);
            position += static_cast<uint64_t>(w);
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (error && !m_error) m_error = error;
            buffer->Reset();
            m_free.push_back(buffer);
            --m_pending;
        }
        m_freeReady.notify_one();
        m_allWritten.notify_all();
    }
}

int ZOT_CopyStream::Copy(int in, int out, uint64_t* copied, int* error) {
    uint32_t taskId;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        taskId = ++m_taskId;
        m_error = 0;
    }
    uint64_t position = 0;
    int readError = 0;
    bool first = true;
    for (bool last = false; !last;) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_error) break;
        }
        ZOT_CopyBuffer* buffer = TakeFree();
        // A buffer is filled completely unless the file ends: only a short buffer is the last one.
        uint32_t filled = 0;
        // With 100-byte buffers, 250 bytes go out as 100, 100 and 50; 200 bytes need a third,
        // empty buffer, because the end shows only on the next read.
        while (filled < m_bufferSize) {
            ssize_t r = read(in, buffer->GetDataBuffer() + filled, m_bufferSize - filled);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) readError = errno;
            if (r <= 0) {
                last = true;
                break;
            }
            filled += static_cast<uint32_t>(r);
        }
        buffer->SetTaskId(taskId);
        buffer->SetDestFile(out);
        buffer->SetFilePosition(position);
        buffer->SetActiveLength(filled);
        buffer->SetFirstBuffer(first ? 1 : 0);
        buffer->SetLastBuffer(last ? 1 : 0);
        first = false;
        position += filled;
        Hand(buffer);
    }
    std::unique_lock<std::mutex> lock(m_lock);
    // Waited for after an error too: the caller may close out once this returns, and a writer
    // could still be using it.
    m_allWritten.wait(lock, [this] { return m_pending == 0; });
    const int failure = readError ? readError : m_error;
    if (copied) *copied = failure ? 0 : position;
    if (error) *error = failure;
    return failure ? 0 : 1;
}
