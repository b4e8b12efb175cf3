/*
 * Answers the scanner's status queries from three sources: the command, the workers of the scanner
 * list and the current run's record in the slot. A source that is not set gives 0. The two texts
 * are written under m_textLock, because other threads copy the current directory while it changes.
 */
#include "libqel/engine/ZOT_FileScanner.h"

#include "libkor/text/ZOT_Text.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/engine/ZOT_SearchRunSlot.h"

ZOT_FileScanner::ZOT_FileScanner(QEL_ConfigUser* userConfig, ZOT_ConfigObj* params)
    : m_userConfig(userConfig), m_params(params) {
    SetValid(m_taskQueue.IsValid() && m_lock.IsValid() ? 1 : 0);
}

ZOT_FileScanner::~ZOT_FileScanner() {
    // Queued pointers belong to tasks of the list: drain the queue before the lists delete them.
    ZOT_FileScanTask* queued = nullptr;
    while (m_taskQueue.PopItem(0, &queued)) {
    }
}

uint32_t ZOT_FileScanner::GetFileDelay() const {
    return m_command ? m_command->GetFileDelay() : 0;
}

uint32_t ZOT_FileScanner::GetTaskCount() const {
    uint32_t count = 0;
    for (auto* item = m_scannerList.GetHead(); item; item = item->GetNext())
        if (item->GetData()) count += item->GetData()->GetTaskCount();
    return count;
}

void ZOT_FileScanner::GetCurrentDir(char* buffer, uint32_t capacity) const {
    std::lock_guard<std::mutex> guard(m_textLock);
    ZOT_StrnCpy(buffer, m_currentDir, capacity);
}

int ZOT_FileScanner::SetCurrentDir(const char* dir) {
    std::lock_guard<std::mutex> guard(m_textLock);
    uint32_t copied = ZOT_StrnCpy(m_currentDir, dir, PATH_SIZE);
    // The copied count indexes the first byte left out, which is the terminator when the whole
    // text fitted: a path of 4095 bytes gives 1, one of 4096 gives 0.
    return !dir || !dir[copied];
}

int ZOT_FileScanner::SetScanDescription(const char* text) {
    std::lock_guard<std::mutex> guard(m_textLock);
    uint32_t copied = ZOT_StrnCpy(m_scanDescription, text, TEXT_SIZE);
    return !text || !text[copied];
}

uint32_t ZOT_FileScanner::GetExcludedDirs() const {
    // The slot is asked on each call, so after a renewal the number comes from the new run's
    // record.
    return m_runSlot ? m_runSlot->Get()->excludedDirs.load() : 0;
}

uint32_t ZOT_FileScanner::GetScanErrors() const {
    return m_runSlot ? m_runSlot->Get()->errors.load() : 0;
}

uint32_t ZOT_FileScanner::GetTotalDirs() const {
    return m_runSlot ? m_runSlot->Get()->totalDirs.load() : 0;
}
