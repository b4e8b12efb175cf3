// ZOT_DelCommand: delete files (optionally wiping their content first) with pacing options.
#pragma once

#include "libqel/command/ZOT_FileCommand.h"

#include <cstdint>

// Fields of the delete command after the base, in their serialized order; a plain record.
struct ZOT_DelCommandFields {
    // SetPerfMode takes its medium file delay from here: on this command mode 1 gives file delay 5
    // and block delay 1.
    static constexpr uint32_t kMediumFileDelay = 5;
    // Both the Writer and the Reader run through this table, so each name is the key for saving
    // and loading. After a rename, data stored under the old name counts as absent and the member
    // keeps its value.
    template <class V, class R> static void Visit(V& v, R& f) {
        v.Field("DeleteEmptyDirs", f.deleteEmptyDirs);
        v.Field("Wipe", f.wipe);
        v.Field("WipeMode", f.wipeMode);
        v.Field("MaxScanThreads", f.maxScanThreads);
        v.Field("DirScanMode", f.dirScanMode);
        v.Field("StreamCount", f.streamCount);
        v.Field("BlockDelay", f.blockDelay);
        v.Field("FileDelay", f.fileDelay);
        // Read straight into the record, not through SetPerfMode, so loaded delays stand: PerfMode
        // 1 with FileDelay 7 stays at 7.
        v.Field("PerfMode", f.perfMode);
    }

    int32_t deleteEmptyDirs = 0;
    int32_t wipe = 0;
    uint32_t wipeMode = 0;
    uint32_t maxScanThreads = 4;
    uint32_t dirScanMode = 0;
    uint32_t streamCount = 1;
    uint32_t blockDelay = 0;
    uint32_t fileDelay = 0;
    uint32_t perfMode = 0;
};

// Copies are deep (new input items, copied rules and excluded directories).
class ZOT_DelCommand : public ZOT_FileCommand<ZOT_DelCommandFields> {
public:
    explicit ZOT_DelCommand(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_DelCommand() override;
    // Takes a non-const reference, so a const command can be assigned from but not
    // copy-constructed.
    ZOT_DelCommand(ZOT_DelCommand& other);
    ZOT_DelCommand& operator=(const ZOT_DelCommand& other);

    // The command must have been created with new; no pointer to it may be used afterwards.
    void Destroy() override { delete this; }

    [[nodiscard]] int GetDeleteEmptyDirs() const { return m_f.deleteEmptyDirs; }
    void SetDeleteEmptyDirs(int flag) { m_f.deleteEmptyDirs = flag; }
    [[nodiscard]] int GetWipe() const { return m_f.wipe; }
    void SetWipe(int flag) { m_f.wipe = flag; }
    [[nodiscard]] uint32_t GetWipeMode() const { return m_f.wipeMode; }
    void SetWipeMode(uint32_t mode) { m_f.wipeMode = mode; }
    [[nodiscard]] uint32_t GetMaxScanThreads() const { return m_f.maxScanThreads; }
    void SetMaxScanThreads(uint32_t count) { m_f.maxScanThreads = count; }
    [[nodiscard]] uint32_t GetDirScanMode() const { return m_f.dirScanMode; }
    void SetDirScanMode(uint32_t mode) { m_f.dirScanMode = mode; }
    [[nodiscard]] uint32_t GetStreamCount() const { return m_f.streamCount; }
    void SetStreamCount(uint32_t count) { m_f.streamCount = count; }

    // Inputs of types 0, 0 and 3 give 2 directories and 1 other. Either pointer may be null.
    int GetInputCounts(uint32_t* dirs, uint32_t* others) const {
        return zot_cmd::CountInputs(m_inputs, dirs, others);
    }
};
