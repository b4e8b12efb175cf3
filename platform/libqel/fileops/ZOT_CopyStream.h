// ZOT_CopyStream: copies file data through a ring of copy buffers: the calling thread reads, writer
// threads write each buffer at its own position, so reading and writing overlap.
#pragma once

#include "libqel/fileops/ZOT_CopyBuffer.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// One stream serves one file at a time (Copy is not reentrant) and any number of files in turn; its
// writers live as long as the stream. Buffers carry first/last flags and the task id of their file; a
// writer that fails records the first error, after which the reader stops and the remaining buffers
// of that file are dropped. Destinations are descriptors the caller opened (and closes): the stream
// never opens a path.
class ZOT_CopyStream {
public:
    // streams: writer threads (1-16); bufferSize: bytes per buffer; bufferCount: buffers in the ring
    // (at least streams + 1); alignment: of each buffer's data (0 for none).
    ZOT_CopyStream(uint32_t streams, uint32_t bufferSize, uint32_t bufferCount, uint32_t alignment);
    ~ZOT_CopyStream();
    ZOT_CopyStream(const ZOT_CopyStream&) = delete;
    ZOT_CopyStream& operator=(const ZOT_CopyStream&) = delete;

    // Reads in from its current offset to its end and writes the bytes to out from offset 0. 1 when
    // every byte read was written (*copied says how many); 0 with *error (errno) otherwise.
    int Copy(int in, int out, uint64_t* copied, int* error);

    [[nodiscard]] uint32_t GetStreamCount() const { return static_cast<uint32_t>(m_writers.size()); }
    [[nodiscard]] uint32_t GetBufferSize() const { return m_bufferSize; }

private:
    ZOT_CopyBuffer* TakeFree();
    void Hand(ZOT_CopyBuffer* buffer);
    void WriterLoop();

    uint32_t m_bufferSize;
    std::vector<std::unique_ptr<ZOT_CopyBuffer>> m_buffers;

    std::mutex m_lock; // guards everything below
    std::condition_variable m_freeReady;
    std::condition_variable m_workReady;
    std::condition_variable m_allWritten;
    std::vector<ZOT_CopyBuffer*> m_free;
    std::deque<ZOT_CopyBuffer*> m_work;
    uint32_t m_pending = 0; // buffers handed to the writers and not yet back
    uint32_t m_taskId = 0;  // the file being copied
    int m_error = 0;        // first error of the current file
    bool m_stop = false;
    std::vector<std::thread> m_writers;
};
