// ZOT_SizeCommand: a disk space analysis command — inputs, scan and report settings, conditions and
// actions.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/ZOT_EmailOptions.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/report/ZOT_SizeActionList.h"

#include <cstdint>

// Input types of AddInput.
inline constexpr uint32_t ZOT_SIZE_INPUT_DIR = 0;

// The inputs list holds one item per input: value the input type, name the path. Not copied.
class ZOT_SizeCommand : public QEL_Command {
public:
    // The user options go straight to the base class; without an argument it receives null. Being
    // explicit, the constructor does not turn an options pointer into a command silently.
    explicit ZOT_SizeCommand(QEL_ConfigUser* userOptions = nullptr) : QEL_Command(userOptions) {}

    // Ends with delete this, so the command must come from new, and pointers obtained from its
    // getters die with it.
    void Destroy() override { delete this; }

    // Stores the mode and its delays: 1 -> 1 and 1, 2 -> 50 and 20, any other -> 0 and 0.
    void SetPerfMode(uint32_t mode) override;
    // The mode and both delays are read through virtual getters, so code holding only a
    // QEL_Command sees the values of this class.
    [[nodiscard]] uint32_t GetPerfMode() const override { return m_perfMode; }
    [[nodiscard]] uint32_t GetFileDelay() const override { return m_fileDelay; }
    [[nodiscard]] uint32_t GetBlockDelay() const override { return m_blockDelay; }
    // Adjusts one delay and leaves the mode alone: after SetPerfMode(2) and SetFileDelay(5) the
    // delays are 5 and 20 while the mode still reads 2. Call it after SetPerfMode, which
    // overwrites both delays.
    void SetFileDelay(uint32_t value) { m_fileDelay = value; }
    void SetBlockDelay(uint32_t value) { m_blockDelay = value; }

    // Appends an input of the type with the path at the tail; 0 for a null path or no memory.
    int AddInput(uint32_t type, const char* path) {
        // The null test comes first, so the list is not touched for a null path. The && also
        // reduces the list's answer to 0 or 1.
        return path && m_inputs.AddItemToTail(static_cast<unsigned long>(type), path);
    }
    int AddInputDir(const char* path) { return AddInput(ZOT_SIZE_INPUT_DIR, path); }
    // This getter and the two after it return the address of a member: callers may change the
    // contents but must not delete the object or keep the pointer longer than the command.
    [[nodiscard]] ZOT_List<unsigned long>* GetInputs() { return &m_inputs; }
    [[nodiscard]] ZOT_SizeActionList* GetActionList() { return &m_actions; }
    [[nodiscard]] ZOT_EmailOptions* GetSendReportOptions() { return &m_sendReportOptions; }

    [[nodiscard]] uint32_t GetMaxScanThreads() const { return m_maxScanThreads; }
    void SetMaxScanThreads(uint32_t value) { m_maxScanThreads = value; }
    [[nodiscard]] uint32_t GetDirScanMode() const { return m_dirScanMode; }
    void SetDirScanMode(uint32_t value) { m_dirScanMode = value; }
    [[nodiscard]] uint32_t GetSortingMode() const { return m_sortingMode; }
    void SetSortingMode(uint32_t value) { m_sortingMode = value; }
    [[nodiscard]] uint32_t GetDscMode() const { return m_dscMode; }
    void SetDscMode(uint32_t value) { m_dscMode = value; }
    [[nodiscard]] uint32_t GetFilesPerDirectory() const { return m_filesPerDirectory; }
    void SetFilesPerDirectory(uint32_t value) { m_filesPerDirectory = value; }
    [[nodiscard]] uint32_t GetReportLevels() const { return m_reportLevels; }
    void SetReportLevels(uint32_t value) { m_reportLevels = value; }
    [[nodiscard]] uint32_t GetReportHistory() const { return m_reportHistory; }
    void SetReportHistory(uint32_t value) { m_reportHistory = value; }
    [[nodiscard]] const char* GetReportTitle() const { return m_reportTitle; }
    void SetReportTitle(const char* text) { QEL_SetText(m_reportTitle, text); }
    // Whether to save is held apart from format, mode and file, so switching it off keeps those
    // settings for later. The send settings work the same way.
    [[nodiscard]] int IsSaveReport() const { return m_saveReport; }
    // The int is stored as given, not reduced to 0 or 1, so readers should test for nonzero.
    void SetSaveReport(int value) { m_saveReport = value; }
    [[nodiscard]] uint32_t GetSaveReportFormat() const { return m_saveReportFormat; }
    void SetSaveReportFormat(uint32_t value) { m_saveReportFormat = value; }
    [[nodiscard]] uint32_t GetSaveReportMode() const { return m_saveReportMode; }
    void SetSaveReportMode(uint32_t value) { m_saveReportMode = value; }
    [[nodiscard]] const char* GetSaveReportFile() const { return m_saveReportFile; }
    void SetSaveReportFile(const char* text) { QEL_SetText(m_saveReportFile, text); }
    [[nodiscard]] int IsSendReport() const { return m_sendReport; }
    void SetSendReport(int value) { m_sendReport = value; }
    [[nodiscard]] uint32_t GetSendReportFormat() const { return m_sendReportFormat; }
    void SetSendReportFormat(uint32_t value) { m_sendReportFormat = value; }
    [[nodiscard]] uint32_t GetSendReportMode() const { return m_sendReportMode; }
    void SetSendReportMode(uint32_t value) { m_sendReportMode = value; }
    [[nodiscard]] const char* GetSendReportAddress() const { return m_sendReportAddress; }
    void SetSendReportAddress(const char* text) { QEL_SetText(m_sendReportAddress, text); }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    void SetHostName(const char* text) { QEL_SetText(m_hostName, text); }
    [[nodiscard]] uint32_t GetExportLevels() const { return m_exportLevels; }
    void SetExportLevels(uint32_t value) { m_exportLevels = value; }
    [[nodiscard]] uint32_t GetExportPerLevel() const { return m_exportPerLevel; }
    void SetExportPerLevel(uint32_t value) { m_exportPerLevel = value; }
    [[nodiscard]] uint32_t GetLastTaskId() const { return m_lastTaskId; }
    void SetLastTaskId(uint32_t value) { m_lastTaskId = value; }
    [[nodiscard]] uint32_t GetLastReportId() const { return m_lastReportId; }
    void SetLastReportId(uint32_t value) { m_lastReportId = value; }
    // Date and time are two separate texts with their own setters; update both together or they
    // describe different moments.
    [[nodiscard]] const char* GetLastStartDate() const { return m_lastStartDate; }
    void SetLastStartDate(const char* text) { QEL_SetText(m_lastStartDate, text); }
    [[nodiscard]] const char* GetLastStartTime() const { return m_lastStartTime; }
    void SetLastStartTime(const char* text) { QEL_SetText(m_lastStartTime, text); }
    // The file count is 32 bits wide and ends at 4,294,967,295, while the space total has 64 bits.
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t value) { m_totalFiles = value; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t value) { m_totalSpace = value; }
    [[nodiscard]] int GetShowUsers() const { return m_showUsers; }
    void SetShowUsers(int value) { m_showUsers = value; }

private:
    uint32_t m_maxScanThreads = 0;
    uint32_t m_dirScanMode = 0;
    uint32_t m_sortingMode = 0;
    uint32_t m_dscMode = 0;
    // Mode 0 with both delays 0 is what SetPerfMode(0) would store, so a new command is consistent
    // before that method is called.
    uint32_t m_perfMode = 0;
    uint32_t m_fileDelay = 0;
    uint32_t m_blockDelay = 0;
    uint32_t m_filesPerDirectory = 0;
    uint32_t m_reportLevels = 0;
    uint32_t m_reportHistory = 0;
    // The text arrays are part of the object and add about 5 KB to it; the getters return pointers
    // into them, so a later call of the matching setter changes what an earlier caller sees.
    char m_reportTitle[260] = {};
    int m_saveReport = 0;
    uint32_t m_saveReportFormat = 0;
    uint32_t m_saveReportMode = 0;
    char m_saveReportFile[4096] = {};
    int m_sendReport = 0;
    uint32_t m_sendReportFormat = 0;
    uint32_t m_sendReportMode = 0;
    char m_sendReportAddress[260] = {};
    // Held by value, so the options exist even while m_sendReport is 0 and the getter cannot
    // return null.
    ZOT_EmailOptions m_sendReportOptions;
    char m_hostName[260] = {};
    uint32_t m_exportLevels = 0;
    uint32_t m_exportPerLevel = 0;
    uint32_t m_lastTaskId = 0;
    uint32_t m_lastReportId = 0;
    char m_lastStartDate[64] = {};
    char m_lastStartTime[64] = {};
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    int m_showUsers = 0;
    // The element type is unsigned long, which is why AddInput casts its 32-bit type before
    // storing it.
    ZOT_List<unsigned long> m_inputs;
    ZOT_SizeActionList m_actions;
};
