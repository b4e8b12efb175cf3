// ZOT_DelCommand: delete files (optionally wiping their content first) with pacing options.
#pragma once

#include "QEL_Command.h"
#include "ZOT_List.h"

#include <cstdint>

// Copies are deep (new input items, copied rules and excluded directories).
class ZOT_DelCommand : public QEL_Command {
public:
    explicit ZOT_DelCommand(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_DelCommand() override;
    // Takes a non-const source and goes through operator=, so a failed copy shows in IsValid, not
    // as an exception from this code.
    ZOT_DelCommand(ZOT_DelCommand& other);
    ZOT_DelCommand& operator=(const ZOT_DelCommand& other);

    // Deletes the object itself, so it may be called only on one created with new.
    void Destroy() override { delete this; }
    int Serialize(ZOT_ConfigObj* obj) override;
    int Deserialize(ZOT_ConfigObj* obj) override;

    // Mode 1: file delay 5, block delay 1; mode 2: 50 and 20; any other: 0 and 0 (mode stored as given).
    void SetPerfMode(uint32_t mode) override;
    [[nodiscard]] uint32_t GetPerfMode() const override { return m_f.perfMode; }
    [[nodiscard]] uint32_t GetFileDelay() const override { return m_f.fileDelay; }
    [[nodiscard]] uint32_t GetBlockDelay() const override { return m_f.blockDelay; }
    // Changes the delay alone: the stored performance mode stays, and a later SetPerfMode
    // overwrites the value. After mode 2 and SetFileDelay(10), the delays are 10 and 20.
    void SetFileDelay(uint32_t delay) { m_f.fileDelay = delay; }
    void SetBlockDelay(uint32_t delay) { m_f.blockDelay = delay; }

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

    // Gives direct access to the command's own list, so changes made through it take effect here
    // and the pointer is valid only while the command lives.
    [[nodiscard]] ZOT_List<uint32_t>* GetInputs() { return &m_inputs; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetInputs() const { return &m_inputs; }
    // The path is stored as the item's name, with 0 as its data.
    int AddInputDir(const char* path) { return m_inputs.AddItemToTail(0u, path); }
    int GetInputCounts(uint32_t* dirs, uint32_t* others) const;

    // Plain values only, so the whole set can be copied by one assignment; Deserialize relies on
    // this to work on a copy. The zero delays match performance mode 0.
    struct Fields {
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

private:
    Fields m_f;
    ZOT_List<uint32_t> m_inputs;
};
