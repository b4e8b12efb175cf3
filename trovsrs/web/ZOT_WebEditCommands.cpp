#include "trovsrs/web/ZOT_WebEditCommands.h"

#include "libkor/threads/ZOT_MutexLock.h"

int ZOT_WebEditCommands::Replace(uint32_t key, std::unique_ptr<ZOT_SearchCommand> command) {
    if (!command || key >= QUICK_KEY_FIRST) return 0;
    std::unique_ptr<ZOT_SearchCommand> old;
    {
        ZOT_MutexLock lock(m_mutex);
        std::unique_ptr<ZOT_SearchCommand>& slot = m_commands[key];
        old = std::move(slot);
        slot = std::move(command);
        DropTypedRules(key);
    }
    return 1;
}

int ZOT_WebEditCommands::AddQuickCommand(std::unique_ptr<ZOT_SearchCommand> command, uint32_t* key) {
    if (!command) return 0;
    ZOT_MutexLock lock(m_mutex);
    // The range wraps to its start; a key still in use is skipped.
    for (uint32_t tries = 0; tries < 1024; ++tries) {
        const uint32_t candidate = m_nextQuickKey;
        m_nextQuickKey = m_nextQuickKey == 0xFFFFFFFEu ? QUICK_KEY_FIRST : m_nextQuickKey + 1;
        if (m_commands.count(candidate)) continue;
        m_commands[candidate] = std::move(command);
        if (key) *key = candidate;
        return 1;
    }
    return 0;
}

int ZOT_WebEditCommands::With(uint32_t key, const std::function<int(ZOT_SearchCommand*)>& use) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_commands.find(key);
    if (found == m_commands.end() || !found->second) return 0;
    return use(found->second.get());
}

std::unique_ptr<ZOT_SearchCommand> ZOT_WebEditCommands::Take(uint32_t key) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_commands.find(key);
    if (found == m_commands.end()) return nullptr;
    std::unique_ptr<ZOT_SearchCommand> command = std::move(found->second);
    m_commands.erase(found);
    DropTypedRules(key);
    return command;
}

int ZOT_WebEditCommands::Remove(uint32_t key) {
    std::unique_ptr<ZOT_SearchCommand> old;
    ZOT_MutexLock lock(m_mutex);
    auto found = m_commands.find(key);
    if (found == m_commands.end()) return 0;
    old = std::move(found->second);
    m_commands.erase(found);
    DropTypedRules(key);
    return 1;
}

uint32_t ZOT_WebEditCommands::Count() {
    ZOT_MutexLock lock(m_mutex);
    return static_cast<uint32_t>(m_commands.size());
}

int ZOT_WebEditCommands::KeepTypedRule(uint32_t key, const std::string& ruleId,
                                       std::unique_ptr<ZOT_ConfigObj> fields) {
    ZOT_MutexLock lock(m_mutex);
    if (!fields || !m_commands.count(key)) return 0;
    m_typedRules[{key, ruleId}] = std::move(fields);
    return 1;
}

std::unique_ptr<ZOT_ConfigObj> ZOT_WebEditCommands::TakeTypedRule(uint32_t key, const std::string& ruleId) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_typedRules.find({key, ruleId});
    if (found == m_typedRules.end()) return nullptr;
    std::unique_ptr<ZOT_ConfigObj> fields = std::move(found->second);
    m_typedRules.erase(found);
    return fields;
}

void ZOT_WebEditCommands::DropTypedRules(uint32_t key) {
    for (auto it = m_typedRules.lower_bound({key, std::string()});
         it != m_typedRules.end() && it->first.first == key;)
        it = m_typedRules.erase(it);
}
