// ZOT_BatchTask: one search of one command on one host (or share) within a batch run.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/base/QEL_ValueList.h"
#include "libqel/engine/ZOT_SearchStatus.h"

#include <cstddef>
#include <cstdint>
#include <string>

class ZOT_ConfigObj;

// Copies are deep (the share list is copied item by item).
class ZOT_BatchTask : public ZOT_Object {
public:
    ZOT_BatchTask() = default;
    ~ZOT_BatchTask() override = default;
    ZOT_BatchTask(const ZOT_BatchTask& other);
    ZOT_BatchTask& operator=(const ZOT_BatchTask& other);

    [[nodiscard]] uint32_t GetBatchTaskId() const { return m_batchTaskId; }
    void SetBatchTaskId(uint32_t id) { m_batchTaskId = id; }
    [[nodiscard]] uint32_t GetProcessTaskId() const { return m_processTaskId; }
    void SetProcessTaskId(uint32_t id) { m_processTaskId = id; }
    [[nodiscard]] uint32_t GetProcessStatus() const { return m_processStatus; }
    void SetProcessStatus(uint32_t status) { m_processStatus = status; }
    // 1 for the end states: failed, completed, canceled, completed with errors, 23 (the search ended
    // otherwise) and aborted.
    [[nodiscard]] int IsCompleted() const {
        return ZOT_IsSearchEnded(m_processStatus) || m_processStatus == 23 ? 1 : 0;
    }
    [[nodiscard]] uint32_t GetBatchCommandId() const { return m_batchCommandId; }
    void SetBatchCommandId(uint32_t id) { m_batchCommandId = id; }
    [[nodiscard]] uint32_t GetProcessCommandId() const { return m_processCommandId; }
    void SetProcessCommandId(uint32_t id) { m_processCommandId = id; }
    // ZOT_NO_ID when the task produced no report.
    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    [[nodiscard]] uint32_t GetParentCommandId() const { return m_parentCommandId; }
    void SetParentCommandId(uint32_t id) { m_parentCommandId = id; }
    [[nodiscard]] const char* GetParentCommandName() const { return m_parentCommandName; }
    void SetParentCommandName(const char* text) { QEL_SetText(m_parentCommandName, text); }
    [[nodiscard]] uint32_t GetHostId() const { return m_hostId; }
    void SetHostId(uint32_t id) { m_hostId = id; }
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    void SetHostName(const char* text) { QEL_SetText(m_hostName, text); }
    ZOT_List<uint32_t>* GetShareList() { return &m_shares; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetShareList() const { return &m_shares; }
    // Appends a share by name (the item's name) and counts it; 0 for a null or empty name.
    int AddShare(const char* shareName) {
        if (!shareName || !*shareName || !m_shares.AddItemToTail(uint32_t(0), shareName)) return 0;
        m_shareCount = m_shares.Count();
        return 1;
    }
    [[nodiscard]] uint32_t GetShareCount() const { return m_shareCount; }
    void SetShareCount(uint32_t count) { m_shareCount = count; }
    // Why the task failed or what it could not search, in the user's words: one error a line ('\n'
    // between them), the one that explains the others first ("" while it has not ended, or when no
    // reason is known). At most ERROR_TEXT_SIZE bytes; a longer text is cut at its last whole line. Sent
    // as the field "ErrorText", which older clients do not read; a record from an older server has none.
    static constexpr size_t ERROR_TEXT_SIZE = 16384;
    [[nodiscard]] const char* GetErrorText() const { return m_errorText.c_str(); }
    void SetErrorText(const char* text);

    int Serialize(ZOT_ConfigObj* obj) const;
    int Deserialize(const ZOT_ConfigObj* obj);

private:
    void CopyFields(const ZOT_BatchTask& other);
    // The optional "ErrorText": absent, the text is empty.
    int ReadErrorText(const ZOT_ConfigObj* obj);

    uint32_t m_batchTaskId = ZOT_NO_ID;
    uint32_t m_processTaskId = ZOT_NO_ID;
    uint32_t m_processStatus = 14;
    uint32_t m_batchCommandId = ZOT_NO_ID;
    uint32_t m_processCommandId = ZOT_NO_ID;
    uint32_t m_reportId = ZOT_NO_ID;
    uint32_t m_parentCommandId = ZOT_NO_ID;
    char m_parentCommandName[260] = {};
    uint32_t m_hostId = ZOT_NO_ID;
    char m_hostName[260] = {};
    ZOT_List<uint32_t> m_shares;
    uint32_t m_shareCount = 0;
    std::string m_errorText;
};
