// ZOT_CopyBuffer: one buffer of a copy stream, with the facts the writer needs to place its bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class ZOT_FileTask;

// The reader fills the data and the flags, a writer writes activeLength bytes at the file position.
// The first buffer of a file opens its stream and the last one ends it; a file of at most one buffer
// (an empty file too) has both flags on one buffer. The destination is a descriptor opened by whoever
// owns the stream (relative to a folder, without following links), not a path. The data area is
// aligned as asked, so the same buffer can serve unbuffered (direct) I/O. Not thread-safe: one thread
// at a time holds a buffer.
class ZOT_CopyBuffer {
public:
    static constexpr uint32_t NAME_SIZE = 4096;

    // length: bytes of the data area (at least 1); alignment: a power of two, 0 for none.
    ZOT_CopyBuffer(uint32_t length, uint32_t alignment);
    ZOT_CopyBuffer(const ZOT_CopyBuffer&) = delete;
    ZOT_CopyBuffer& operator=(const ZOT_CopyBuffer&) = delete;

    [[nodiscard]] uint32_t GetCommand() const { return m_command; }
    void SetCommand(uint32_t command) { m_command = command; }
    [[nodiscard]] unsigned char* GetDataBuffer() { return m_data; }
    [[nodiscard]] uint32_t GetBufferLength() const { return m_bufferLength; }
    [[nodiscard]] uint32_t GetActiveLength() const { return m_activeLength; }
    void SetActiveLength(uint32_t length) { m_activeLength = length > m_bufferLength ? m_bufferLength : length; }
    [[nodiscard]] int IsFirstBuffer() const { return m_firstBuffer; }
    void SetFirstBuffer(int first) { m_firstBuffer = first; }
    [[nodiscard]] int IsLastBuffer() const { return m_lastBuffer; }
    void SetLastBuffer(int last) { m_lastBuffer = last; }
    [[nodiscard]] int IsFirstTask() const { return m_firstTask; }
    void SetFirstTask(int first) { m_firstTask = first; }
    [[nodiscard]] int IsLastTask() const { return m_lastTask; }
    void SetLastTask(int last) { m_lastTask = last; }
    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId; }
    void SetTaskId(uint32_t id) { m_taskId = id; }
    [[nodiscard]] ZOT_FileTask* GetTask() const { return m_task; }
    void SetTask(ZOT_FileTask* task) { m_task = task; }
    [[nodiscard]] const char* GetDestFileName() const { return m_destFileName; }
    void SetDestFileName(const char* name) { snprintf(m_destFileName, sizeof m_destFileName, "%s", name ? name : ""); }
    // The destination descriptor (not owned), -1 when none.
    [[nodiscard]] int GetDestFile() const { return m_destFile; }
    void SetDestFile(int fd) { m_destFile = fd; }
    [[nodiscard]] uint64_t GetFilePosition() const { return m_filePosition; }
    void SetFilePosition(uint64_t position) { m_filePosition = position; }

    // Clears everything but the data area, ready for the next file.
    void Reset();

private:
    struct Free {
        void operator()(unsigned char* p) const;
    };

    uint32_t m_command = 0;
    std::unique_ptr<unsigned char, Free> m_storage;
    unsigned char* m_data = nullptr;
    uint32_t m_bufferLength;
    uint32_t m_activeLength = 0;
    int m_firstBuffer = 0;
    int m_lastBuffer = 0;
    int m_firstTask = 0;
    int m_lastTask = 0;
    uint32_t m_taskId = 0;
    ZOT_FileTask* m_task = nullptr;
    char m_destFileName[NAME_SIZE] = {};
    int m_destFile = -1;
    uint64_t m_filePosition = 0;
};
