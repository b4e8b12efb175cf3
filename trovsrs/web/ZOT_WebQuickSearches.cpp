/*
 * Records which session owns which quick commands: m_owned maps a session to its keys, oldest
 * first, while m_edits holds the commands. Add, With, Take and GetKeys lock the mutex of m_edits,
 * which keeps both in step.
 */
#include "trovsrs/web/ZOT_WebQuickSearches.h"

#include "libkor/threads/ZOT_MutexLock.h"

#include <algorithm>

int ZOT_WebQuickSearches::Add(const std::string& sessionId, std::unique_ptr<ZOT_SearchCommand> command,
                              uint32_t* key, const SessionCheck& isOpen) {
    ZOT_MutexLock lock(*m_edits->GetMutex());
    // Sessions no longer open lose their commands here. The caller's own is kept without asking
    // isOpen; with an empty isOpen all others go.
    for (auto it = m_owned.begin(); it != m_owned.end();) {
        if (it->first == sessionId || (isOpen && isOpen(it->first))) {
            ++it;
            continue;
        }
        for (uint32_t gone : it->second)
            m_edits->Remove(gone);
        it = m_owned.erase(it);
    }
    uint32_t added = 0;
    // A failure returns before m_owned[sessionId] could create an empty list.
    if (!m_edits->AddQuickCommand(std::move(command), &added)) return 0;
    std::deque<uint32_t>& keys = m_owned[sessionId];
    keys.push_back(added);
    // The oldest keys go first; the new one is at the back.
    while (keys.size() > MAX_PER_SESSION) {
        m_edits->Remove(keys.front());
        keys.pop_front();
    }
    if (key) *key = added;
    return 1;
}

int ZOT_WebQuickSearches::With(const std::string& sessionId, uint32_t key,
                               const std::function<int(ZOT_SearchCommand*)>& use) {
    ZOT_MutexLock lock(*m_edits->GetMutex());
    auto found = m_owned.find(sessionId);
    // Another session's key gets the same 0 as an unknown one.
    if (found == m_owned.end() ||
        std::find(found->second.begin(), found->second.end(), key) == found->second.end())
        return 0;
    return m_edits->With(key, use);
}

std::unique_ptr<ZOT_SearchCommand> ZOT_WebQuickSearches::Take(const std::string& sessionId, uint32_t key) {
    ZOT_MutexLock lock(*m_edits->GetMutex());
    auto found = m_owned.find(sessionId);
    if (found == m_owned.end() ||
        std::find(found->second.begin(), found->second.end(), key) == found->second.end())
        return nullptr;
    // DropKey may erase the session's entry, so found must not be used after it.
    DropKey(sessionId, key);
    return m_edits->Take(key);
}

std::deque<uint32_t> ZOT_WebQuickSearches::GetKeys(const std::string& sessionId) {
    ZOT_MutexLock lock(*m_edits->GetMutex());
    auto found = m_owned.find(sessionId);
    return found == m_owned.end() ? std::deque<uint32_t>() : found->second;
}

// The caller holds the mutex. A session's entry goes with its last key.
void ZOT_WebQuickSearches::DropKey(const std::string& sessionId, uint32_t key) {
    auto found = m_owned.find(sessionId);
    if (found == m_owned.end()) return;
    std::deque<uint32_t>& keys = found->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) m_owned.erase(found);
}
