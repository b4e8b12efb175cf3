// ZOT_PZipReport: the result of a compression preview: every file looked at with its size and the
// size it would have compressed, and the totals.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One file of the preview.
struct tagZOT_PZIP_FILE {
    std::string path;        // full path
    uint64_t size;           // bytes
    uint64_t compressedSize; // bytes once compressed
    uint64_t modified;       // modification time, 100-ns units since 1601
    uint64_t created;        // creation (birth, else change) time, same units
    uint64_t accessed;       // last access time, same units
    uint32_t uid;            // owner
    uint32_t gid;            // group
    uint32_t attributes;     // ZOT_FILE_ATTRIBUTE_* bits
};

// Filled by the preview's thread, read once the job has ended. Not thread-safe.
class ZOT_PZipReport : public ZOT_Object {
public:
    static constexpr uint32_t REPORT_TYPE = 209;

    void Destroy() override { delete this; }
    [[nodiscard]] uint32_t GetType() const { return REPORT_TYPE; }

    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs; }
    void AddTotalDirs() { ++m_totalDirs; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void AddTotalFiles() { ++m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void AddTotalSpace(uint64_t bytes) { m_totalSpace += bytes; }
    [[nodiscard]] uint32_t GetCompressedFiles() const { return m_compressedFiles; }
    void AddCompressedFiles() { ++m_compressedFiles; }
    [[nodiscard]] uint64_t GetCompressedSpace() const { return m_compressedSpace; }
    void AddCompressedSpace(uint64_t bytes) { m_compressedSpace += bytes; }
    // Total minus compressed bytes, 0 when compressing would not save anything.
    [[nodiscard]] uint64_t GetSavedDiskSpace() const {
        return m_totalSpace > m_compressedSpace ? m_totalSpace - m_compressedSpace : 0;
    }
    [[nodiscard]] uint64_t GetProcessTime() const { return m_processTime; }
    void SetProcessTime(uint64_t ms) { m_processTime = ms; }
    [[nodiscard]] double GetMBPerSec() const { return m_mbPerSec; }
    void SetMBPerSec(double speed) { m_mbPerSec = speed; }

    [[nodiscard]] uint32_t GetFileCount() const { return static_cast<uint32_t>(m_files.size()); }
    [[nodiscard]] const tagZOT_PZIP_FILE* GetFile(uint32_t index) const {
        return index < m_files.size() ? m_files[index].get() : nullptr;
    }
    void AddFile(std::unique_ptr<tagZOT_PZIP_FILE> file) { m_files.push_back(std::move(file)); }

private:
    uint32_t m_totalDirs = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_compressedFiles = 0;
    uint64_t m_compressedSpace = 0;
    uint64_t m_processTime = 0;
    double m_mbPerSec = 0.0;
    std::vector<std::unique_ptr<tagZOT_PZIP_FILE>> m_files;
};
