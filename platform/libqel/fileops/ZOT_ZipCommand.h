// ZOT_ZipCommand: compress the inputs into one ZIP archive in a destination folder, optionally
// removing them once the archive is complete.
#pragma once

#include "libqel/base/QEL_Text.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/command/ZOT_FileCommand.h"

#include <cstdint>
#include <cstdio>

// Fields of the archive command after the base, in their serialized order; a plain record.
struct ZOT_ZipCommandFields {
    static constexpr uint32_t kMediumFileDelay = 5;
    template <class V, class R> static void Visit(V& v, R& f) {
        v.Field("Move", f.move);
        v.Field("ShowProgress", f.showProgress);
        v.Field("MaxScanThreads", f.maxScanThreads);
        v.Field("StreamCount", f.streamCount);
        v.Field("BlockDelay", f.blockDelay);
        v.Field("FileDelay", f.fileDelay);
        v.Field("PerfMode", f.perfMode);
        v.Field("ZipLevel", f.zipLevel);
        v.Field("ZipBuffer", f.zipBuffer);
        v.Field("SplitToVolumes", f.splitToVolumes);
        v.Field("ZipDiskSize", f.zipDiskSize);
        v.Field("BufferSize", f.bufferSize);
        v.Field("BufferAlignment", f.bufferAlignment);
        v.Field("DestMode", f.destMode);
        v.Field("DestDir", f.destDir);
        v.Field("DestFile", f.destFile);
    }

    int32_t move = 0;
    int32_t showProgress = 0;
    uint32_t maxScanThreads = 4;
    uint32_t streamCount = 1;
    uint32_t blockDelay = 0;
    uint32_t fileDelay = 0;
    uint32_t perfMode = 0;
    uint32_t zipLevel = 6;
    uint32_t zipBuffer = 49152;
    int32_t splitToVolumes = 0;
    uint64_t zipDiskSize = 0;
    uint32_t bufferSize = 1u << 20;
    uint32_t bufferAlignment = 4096;
    uint32_t destMode = 0;
    char destDir[4096] = {};
    char destFile[4096] = {};
};

// Copies are deep (new input items).
class ZOT_ZipCommand : public ZOT_FileCommand<ZOT_ZipCommandFields> {
public:
    explicit ZOT_ZipCommand(QEL_ConfigUser* userOptions = nullptr) : ZOT_FileCommand(userOptions) {}
    ZOT_ZipCommand(ZOT_ZipCommand& other) : ZOT_FileCommand(other.GetUserOptions()) { *this = other; }
    ZOT_ZipCommand& operator=(const ZOT_ZipCommand& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    void Destroy() override { delete this; }

    [[nodiscard]] int IsMove() const { return m_f.move; }
    void SetMove(int move) { m_f.move = move; }
    [[nodiscard]] int GetShowProgress() const { return m_f.showProgress; }
    void SetShowProgress(int show) { m_f.showProgress = show; }
    [[nodiscard]] uint32_t GetMaxScanThreads() const { return m_f.maxScanThreads; }
    void SetMaxScanThreads(uint32_t count) { m_f.maxScanThreads = count; }
    [[nodiscard]] uint32_t GetStreamCount() const { return m_f.streamCount; }
    void SetStreamCount(uint32_t count) { m_f.streamCount = count; }
    [[nodiscard]] uint32_t GetZipLevel() const { return m_f.zipLevel; }
    void SetZipLevel(uint32_t level) { m_f.zipLevel = level; }
    [[nodiscard]] uint32_t GetZipBuffer() const { return m_f.zipBuffer; }
    void SetZipBuffer(uint32_t size) { m_f.zipBuffer = size; }
    [[nodiscard]] int IsSplitToVolumes() const { return m_f.splitToVolumes; }
    void SetSplitToVolumes(int split) { m_f.splitToVolumes = split; }
    [[nodiscard]] uint64_t GetZipDiskSize() const { return m_f.zipDiskSize; }
    void SetZipDiskSize(uint64_t size) { m_f.zipDiskSize = size; }
    [[nodiscard]] uint32_t GetBufferSize() const { return m_f.bufferSize; }
    void SetBufferSize(uint32_t size) { m_f.bufferSize = size; }
    [[nodiscard]] uint32_t GetBufferAlignment() const { return m_f.bufferAlignment; }
    void SetBufferAlignment(uint32_t alignment) { m_f.bufferAlignment = alignment; }
    [[nodiscard]] uint32_t GetDestMode() const { return m_f.destMode; }
    void SetDestMode(uint32_t mode) { m_f.destMode = mode; }
    [[nodiscard]] const char* GetDestDir() const { return m_f.destDir; }
    void SetDestDir(const char* path) { QEL_SetText(m_f.destDir, path); }
    [[nodiscard]] const char* GetDestFile() const { return m_f.destFile; }
    void SetDestFile(const char* name) { QEL_SetText(m_f.destFile, name); }

    // Several streams writing one archive need to take turns: 1 when the stream count is not 1 and
    // the destination mode is 3 or less.
    [[nodiscard]] int IsZipSyncRequired() const { return m_f.streamCount != 1 && m_f.destMode <= 3 ? 1 : 0; }
    // The archive name proposed for results: "Trovix Results YYYY-MM-DD HHMMSS.zip" with the current
    // local date and time. 1, or 0 when it does not fit.
    static int MakeDefaultDestFile(char* out, uint32_t capacity) {
        char stamp[64];
        if (!out || !ZOT_GetDateTimeStringEx(stamp, sizeof stamp, "-", "")) return 0;
        int n = snprintf(out, capacity, "Trovix Results %s.zip", stamp);
        return n > 0 && static_cast<uint32_t>(n) < capacity ? 1 : 0;
    }
    // Folders (type 0) and files; both always written; 1.
    int GetInputCounts(uint32_t* dirs, uint32_t* files) const {
        return zot_cmd::CountInputs(m_inputs, dirs, files);
    }
};
