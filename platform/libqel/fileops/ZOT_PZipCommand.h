// ZOT_PZipCommand: the compression preview: how well each input file would compress, without
// writing anything.
#pragma once

#include "libqel/command/ZOT_FileCommand.h"

#include <cstdint>

// Fields of the preview command after the base, in their serialized order; a plain record.
struct ZOT_PZipCommandFields {
    static constexpr uint32_t kMediumFileDelay = 5;
    // The single list of names and fields that a visitor walks. R is deduced, so it serves a const
    // record for reading as well as a mutable one for filling. A field added below reaches
    // visitors only when it is listed here too.
    template <class V, class R> static void Visit(V& v, R& f) {
        v.Field("ShowProgress", f.showProgress);
        v.Field("MaxResults", f.maxResults);
        v.Field("MaxScanThreads", f.maxScanThreads);
        v.Field("StreamCount", f.streamCount);
        v.Field("BlockDelay", f.blockDelay);
        v.Field("FileDelay", f.fileDelay);
        v.Field("PerfMode", f.perfMode);
        v.Field("ZipLevel", f.zipLevel);
        v.Field("ZipBuffer", f.zipBuffer);
        v.Field("BufferSize", f.bufferSize);
        v.Field("BufferAlignment", f.bufferAlignment);
    }

    int32_t showProgress = 0;
    uint32_t maxResults = 100000;
    uint32_t maxScanThreads = 4;
    uint32_t streamCount = 1;
    uint32_t blockDelay = 0;
    uint32_t fileDelay = 0;
    uint32_t perfMode = 0;
    uint32_t zipLevel = 6;
    uint32_t zipBuffer = 49152;
    // 1u << 20 is 1048576, which is 256 times the default alignment of 4096.
    uint32_t bufferSize = 1u << 20;
    uint32_t bufferAlignment = 4096;
};

// Adds typed access to the preview's own fields, which live in the record m_f of the base. The
// setters store the value unchanged, without limiting it to a range.
class ZOT_PZipCommand : public ZOT_FileCommand<ZOT_PZipCommandFields> {
public:
    explicit ZOT_PZipCommand(QEL_ConfigUser* userOptions = nullptr) : ZOT_FileCommand(userOptions) {}
    // Takes a non-const reference, so a const command cannot be copied this way, though it can be
    // assigned from. The base is built with the other command's user options first; the assignment
    // then copies through CopyFrom.
    ZOT_PZipCommand(ZOT_PZipCommand& other) : ZOT_FileCommand(other.GetUserOptions()) { *this = other; }
    ZOT_PZipCommand& operator=(const ZOT_PZipCommand& other) {
        if (this != &other) CopyFrom(other);
        return *this;
    }
    // Deletes the object itself, so it may be called only on a command created with new, and the
    // pointer is invalid afterwards.
    void Destroy() override { delete this; }

    [[nodiscard]] int GetShowProgress() const { return m_f.showProgress; }
    void SetShowProgress(int show) { m_f.showProgress = show; }
    [[nodiscard]] uint32_t GetMaxResults() const { return m_f.maxResults; }
    void SetMaxResults(uint32_t count) { m_f.maxResults = count; }
    [[nodiscard]] uint32_t GetMaxScanThreads() const { return m_f.maxScanThreads; }
    void SetMaxScanThreads(uint32_t count) { m_f.maxScanThreads = count; }
    [[nodiscard]] uint32_t GetStreamCount() const { return m_f.streamCount; }
    void SetStreamCount(uint32_t count) { m_f.streamCount = count; }
    [[nodiscard]] uint32_t GetZipLevel() const { return m_f.zipLevel; }
    void SetZipLevel(uint32_t level) { m_f.zipLevel = level; }
    [[nodiscard]] uint32_t GetZipBuffer() const { return m_f.zipBuffer; }
    void SetZipBuffer(uint32_t size) { m_f.zipBuffer = size; }
    [[nodiscard]] uint32_t GetBufferSize() const { return m_f.bufferSize; }
    void SetBufferSize(uint32_t size) { m_f.bufferSize = size; }
    [[nodiscard]] uint32_t GetBufferAlignment() const { return m_f.bufferAlignment; }
    void SetBufferAlignment(uint32_t alignment) { m_f.bufferAlignment = alignment; }

    int GetInputCounts(uint32_t* dirs, uint32_t* files) const {
        return zot_cmd::CountInputs(m_inputs, dirs, files);
    }
};
