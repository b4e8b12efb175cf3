// ZOT_InputStatsTask: what one search covered: its inputs by kind, new servers and shares, totals.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/text/ZOT_Text.h"

#include <cstdint>

// A plain value record: the setters store what they get without comparing the counts with each
// other. ZOT_InputStats::Update fills it before it enters the task list.
class ZOT_InputStatsTask : public ZOT_Object {
public:
    static constexpr uint32_t SIGNATURE_SIZE = 64;

    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId; }
    void SetTaskId(uint32_t id) { m_taskId = id; }
    [[nodiscard]] uint64_t GetAbsTime() const { return m_absTime; }
    void SetAbsTime(uint64_t time) { m_absTime = time; }
    // Distinct servers, not inputs: three inputs on one host give 1.
    [[nodiscard]] uint32_t GetInputServers() const { return m_inputServers; }
    void SetInputServers(uint32_t count) { m_inputServers = count; }
    [[nodiscard]] uint32_t GetInputShares() const { return m_inputShares; }
    void SetInputShares(uint32_t count) { m_inputShares = count; }
    // Counts inputs, not distinct directories: the same directory listed twice gives 2.
    [[nodiscard]] uint32_t GetInputDirs() const { return m_inputDirs; }
    void SetInputDirs(uint32_t count) { m_inputDirs = count; }
    [[nodiscard]] const char* GetInputSignature() const { return m_inputSignature; }
    // Bounded copy (at most 63 bytes); null gives "".
    void SetInputSignature(const char* text) { ZOT_StrnCpy(m_inputSignature, text, SIGNATURE_SIZE); }
    // Servers that had no record before this search. Update also counts each of them in the input
    // servers, so this count is never the larger one in a record it fills.
    [[nodiscard]] uint32_t GetNewServers() const { return m_newServers; }
    void SetNewServers(uint32_t count) { m_newServers = count; }
    void AddNewServer() { ++m_newServers; }
    [[nodiscard]] uint32_t GetNewShares() const { return m_newShares; }
    void SetNewShares(uint32_t count) { m_newShares = count; }
    void AddNewShare() { ++m_newShares; }
    [[nodiscard]] uint64_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint64_t files) { m_totalFiles = files; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t space) { m_totalSpace = space; }

    // Serves writing and reading alike, depending on the visitor passed in. The quoted names are
    // the stored format: renaming one cuts the link to data saved earlier.
    template <class V, class Self> static void VisitFields(V& v, Self& self) {
        v.Field("TaskId", self.m_taskId);
        v.Field("AbsTime", self.m_absTime);
        v.Field("InputServers", self.m_inputServers);
        v.Field("InputShares", self.m_inputShares);
        v.Field("InputDirs", self.m_inputDirs);
        v.Field("InputSignature", self.m_inputSignature);
        v.Field("NewServers", self.m_newServers);
        v.Field("NewShares", self.m_newShares);
        v.Field("TotalFiles", self.m_totalFiles);
        v.Field("TotalSpace", self.m_totalSpace);
    }

private:
    // Stays 0 until an id is set; Update hands out ids from 1.
    uint32_t m_taskId = 0;
    uint64_t m_absTime = 0;
    uint32_t m_inputServers = 0;
    uint32_t m_inputShares = 0;
    uint32_t m_inputDirs = 0;
    // Update stores 16 hex digits here, which with the terminator take 17 of the 64 bytes. The
    // zero fill makes an unset signature an empty string.
    char m_inputSignature[SIGNATURE_SIZE] = {};
    uint32_t m_newServers = 0;
    uint32_t m_newShares = 0;
    // Files and bytes of this one search; Update adds the same values to the grand totals.
    uint64_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
};
