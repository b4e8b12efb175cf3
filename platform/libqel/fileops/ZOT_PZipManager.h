// ZOT_PZipManager: the compression preview: compresses every input file in memory (nothing is
// written) and records how much space an archive would save.
#pragma once

#include "libqel/fileops/ZOT_FileOpManager.h"
#include "libqel/fileops/ZOT_PZipCommand.h"
#include "libqel/fileops/ZOT_PZipReport.h"

// The report is complete once the job has ended; files beyond the command's maximum results are
// counted but not listed.
class ZOT_PZipManager : public ZOT_FileOpManager {
public:
    ZOT_PZipManager(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_PZipManager() override { StopThread(); }

    int Init(ZOT_PZipCommand* command);
    [[nodiscard]] ZOT_PZipCommand* GetPZipCommand() { return &m_command; }
    [[nodiscard]] ZOT_PZipReport* GetReport() { return &m_report; }

    int IsProgressReported() override { return m_command.GetShowProgress() ? 1 : 0; }
    // "Processed: <size>, Files: <n>, Perf: <n> Files/Sec, <x.xx> MB/sec". 1.
    int UpdateStatusString() override;
    // "Processed: <n> File[s], <size> - Compressed: <size> - Saved: <size>". 1.
    int BuildProgressString(char* buffer, uint32_t capacity) override;

    [[nodiscard]] uint32_t GetProcessFiles() const { return m_processedFiles.load(); }
    [[nodiscard]] uint64_t GetProcessSpace() const { return m_processedSpace.load(); }
    [[nodiscard]] uint64_t GetCompressSpace() const { return m_compressedSpace.load(); }
    // Processed minus compressed bytes; 0 when the compressed bytes are not below the processed.
    [[nodiscard]] uint64_t GetSavedDiskSpace() const;
    // Adds both amounts of one file at once.
    void AddProcessSpace(uint64_t processed, uint64_t compressed);

protected:
    void DoWork() override;

private:
    void PreviewEntry(int dirFd, const char* name, const std::string& path);

    ZOT_PZipCommand m_command;
    ZOT_PZipReport m_report;
    std::vector<unsigned char> m_in;
    std::vector<unsigned char> m_out;
};
