// ZOT_CopyCommand: copy or move files into a destination directory, with metadata and pacing options.
#pragma once

#include "libqel/base/QEL_Text.h"
#include "libqel/command/ZOT_FileCommand.h"

#include <cstdint>

// Copy metadata flag bits (the word is read as a whole by GetCopyMetaData).
enum : uint32_t {
    // The mask is 0x2A and shares no bit with the three flags below, so switching those never
    // changes whether administrator rights are needed.
    ZOT_COPY_META_ADMIN_MASK = 0x02 | 0x08 | 0x20, // metadata whose copying needs administrator rights
    ZOT_COPY_META_SHOW_PROGRESS = 0x40,
    ZOT_COPY_META_VERIFY = 0x80,
    ZOT_COPY_META_COMPRESSED = 0x400,
};

// Fields of the copy command after the base, in their serialized order; a plain record.
struct ZOT_CopyCommandFields {
    static constexpr uint32_t kMediumFileDelay = 5;
    // The one list of fields that a visitor walks. R is deduced, so the same list serves a const
    // record for reading and a mutable one for filling; V needs a Field that takes int32_t,
    // uint32_t and the character array. A member added to the record without a line here stays
    // invisible to every visitor, and changing a name or the order changes the serialized form.
    template <class V, class R> static void Visit(V& v, R& f) {
        v.Field("Move", f.move);
        v.Field("MaxScanThreads", f.maxScanThreads);
        v.Field("StreamCount", f.streamCount);
        v.Field("OverwriteMode", f.overwriteMode);
        v.Field("NamingMode", f.namingMode);
        v.Field("BlockDelay", f.blockDelay);
        v.Field("FileDelay", f.fileDelay);
        v.Field("PerfMode", f.perfMode);
        v.Field("CopyMetaData", f.copyMetaData);
        v.Field("CopyMode", f.copyMode);
        v.Field("VerifyMode", f.verifyMode);
        v.Field("RetryCount", f.retryCount);
        v.Field("RetryDelay", f.retryDelay);
        v.Field("BufferSize", f.bufferSize);
        v.Field("BufferAlignment", f.bufferAlignment);
        v.Field("DestDir", f.destDir);
    }

    int32_t move = 0;
    uint32_t maxScanThreads = 4;
    uint32_t streamCount = 1;
    uint32_t overwriteMode = 0;
    uint32_t namingMode = 0;
    uint32_t blockDelay = 0;
    uint32_t fileDelay = 0;
    uint32_t perfMode = 0;
    uint32_t copyMetaData = 0;
    uint32_t copyMode = 0;
    uint32_t verifyMode = 0;
    uint32_t retryCount = 3;
    uint32_t retryDelay = 1000;
    // 1u << 20 is 1,048,576, which is 256 times the default alignment below.
    uint32_t bufferSize = 1u << 20;
    uint32_t bufferAlignment = 4096;
    // Stored inside the record, so copying the record copies the path too. It holds at most 4095
    // bytes and the terminator, and starts as an empty string.
    char destDir[4096] = {};
};

// Copies are deep (new input items, copied rules and excluded directories).
class ZOT_CopyCommand : public ZOT_FileCommand<ZOT_CopyCommandFields> {
public:
    explicit ZOT_CopyCommand(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_CopyCommand() override;
    // Takes a non-const reference, so a const command or a temporary cannot be copied by
    // construction; a const source has to go through the assignment operator.
    ZOT_CopyCommand(ZOT_CopyCommand& other);
    ZOT_CopyCommand& operator=(const ZOT_CopyCommand& other);

    // Requires a command created with new; the pointer must not be used afterwards.
    void Destroy() override { delete this; }

    // Returns the stored number as it is: after SetMove(2) it gives 2, so test it for nonzero and
    // not for 1.
    [[nodiscard]] int IsMove() const { return m_f.move; }
    void SetMove(int move) { m_f.move = move; }
    [[nodiscard]] uint32_t GetMaxScanThreads() const { return m_f.maxScanThreads; }
    void SetMaxScanThreads(uint32_t count) { m_f.maxScanThreads = count; }
    [[nodiscard]] uint32_t GetStreamCount() const { return m_f.streamCount; }
    void SetStreamCount(uint32_t count) { m_f.streamCount = count; }
    [[nodiscard]] uint32_t GetOverwriteMode() const { return m_f.overwriteMode; }
    void SetOverwriteMode(uint32_t mode) { m_f.overwriteMode = mode; }
    [[nodiscard]] uint32_t GetNamingMode() const { return m_f.namingMode; }
    void SetNamingMode(uint32_t mode) { m_f.namingMode = mode; }

    [[nodiscard]] uint32_t GetCopyMetaData() const { return m_f.copyMetaData; }
    // Replaces the whole word, including the compression, verify and progress bits. Calls to the
    // single-bit setters must therefore come after it, or their effect is lost.
    void SetCopyMetaData(uint32_t flags) { m_f.copyMetaData = flags; }
    // Only adds bits; those already set stay set, and clearing one takes SetCopyMetaData or its
    // own setter.
    void AddMetaDataFlags(uint32_t flags) { m_f.copyMetaData |= flags; }
    // The bit's value (0 or 0x400), not 1.
    [[nodiscard]] uint32_t IsCompressedCopy() const { return m_f.copyMetaData & ZOT_COPY_META_COMPRESSED; }
    void SetCompressedCopy(int flag) { SetBit(ZOT_COPY_META_COMPRESSED, flag); }
    // The bit's value (0 or 0x80).
    [[nodiscard]] uint32_t GetVerify() const { return m_f.copyMetaData & ZOT_COPY_META_VERIFY; }
    // Switches only the bit in the metadata word; the separate verifyMode field keeps its value.
    void SetVerify(int flag) { SetBit(ZOT_COPY_META_VERIFY, flag); }
    // The bit's value (0 or 0x40).
    [[nodiscard]] uint32_t GetShowProgress() const { return m_f.copyMetaData & ZOT_COPY_META_SHOW_PROGRESS; }
    void SetShowProgress(int flag) { SetBit(ZOT_COPY_META_SHOW_PROGRESS, flag); }
    // Gives a plain 0 or 1, unlike the bit getters above. One bit of the mask is enough: 0x82 &
    // 0x2A leaves 0x02, so 1, while 0xC0 & 0x2A leaves nothing, so 0.
    [[nodiscard]] int AreAdminPrivilegesRequired() const {
        return (m_f.copyMetaData & ZOT_COPY_META_ADMIN_MASK) ? 1 : 0;
    }

    [[nodiscard]] uint32_t GetCopyMode() const { return m_f.copyMode; }
    void SetCopyMode(uint32_t mode) { m_f.copyMode = mode; }
    [[nodiscard]] uint32_t GetVerifyMode() const { return m_f.verifyMode; }
    void SetVerifyMode(uint32_t mode) { m_f.verifyMode = mode; }
    [[nodiscard]] uint32_t GetRetryCount() const { return m_f.retryCount; }
    void SetRetryCount(uint32_t count) { m_f.retryCount = count; }
    [[nodiscard]] uint32_t GetRetryDelay() const { return m_f.retryDelay; }
    void SetRetryDelay(uint32_t delay) { m_f.retryDelay = delay; }
    [[nodiscard]] uint32_t GetBufferSize() const { return m_f.bufferSize; }
    void SetBufferSize(uint32_t size) { m_f.bufferSize = size; }
    [[nodiscard]] uint32_t GetBufferAlignment() const { return m_f.bufferAlignment; }
    void SetBufferAlignment(uint32_t alignment) { m_f.bufferAlignment = alignment; }

    // Directories (type 0) and other inputs; both always written; 1.
    int GetInputCounts(uint32_t* dirs, uint32_t* others) const {
        return zot_cmd::CountInputs(m_inputs, dirs, others);
    }

    [[nodiscard]] const char* GetDestDir() const { return m_f.destDir; }
    void SetDestDir(const char* path) { QEL_SetText(m_f.destDir, path); }

private:
    // Any nonzero flag sets the bit, and 0 clears it without touching the others: clearing 0x80 in
    // 0x4C0 leaves 0x440.
    void SetBit(uint32_t bit, int flag) {
        if (flag)
            m_f.copyMetaData |= bit;
        else
            m_f.copyMetaData &= ~bit;
    }
};
