/*
 * Holds search commands in a map keyed by session and number, with two side maps for opening
 * numbers and refused rule fields. Replace stores an edit copy under a new opening number, which
 * Stamp joins with the command's revision; AddQuickCommand stores commands under an empty session
 * instead. With lends a command out for one call, while Take and Remove end the entry and clear
 * its side maps. Drop and DropTypedRules rely on the caller holding m_mutex.
 */
#include "trovsrs/web/ZOT_WebEditCommands.h"

#include "libkor/threads/ZOT_MutexLock.h"

int ZOT_WebEditCommands::Replace(const std::string& session, uint32_t key,
                                 std::unique_ptr<ZOT_SearchCommand> command, const SessionCheck& isOpen) {
    if (!command || session.empty() || key >= QUICK_KEY_FIRST) return 0;
    // Declared outside the locked block, so the replaced command is destroyed after this guard has
    // let go.
    std::unique_ptr<ZOT_SearchCommand> old;
    {
        ZOT_MutexLock lock(m_mutex);
        if (isOpen) {
            // Copies of sessions that ended are of no use to anybody.
            for (auto it = m_commands.begin(); it != m_commands.end();) {
                // Drop erases the map node, so the key is copied and the iterator moved on first.
                const Key entry = (it++)->first;
                if (!entry.first.empty() && entry.first != session && !isOpen(entry.first)) Drop(entry);
            }
        }
        std::unique_ptr<ZOT_SearchCommand>& slot = m_commands[{session, key}];
        old = std::move(slot);
        slot = std::move(command);
        // A reopened copy gets a new number even at an unchanged revision, so its Stamp differs.
        m_openings[{session, key}] = m_nextOpening++;
        DropTypedRules({session, key});
    }
    return 1;
}

int ZOT_WebEditCommands::AddQuickCommand(std::unique_ptr<ZOT_SearchCommand> command, uint32_t* key) {
    if (!command) return 0;
    ZOT_MutexLock lock(m_mutex);
    // The range wraps to its start; a key still in use is skipped.
    for (uint32_t tries = 0; tries < 1024; ++tries) {
        const uint32_t candidate = m_nextQuickKey;
        // 0xFFFFFFFF is never handed out: after 0xFFFFFFFE comes QUICK_KEY_FIRST. A call that
        // meets 1024 used keys in a row returns 0, and the next call goes on from where it
        // stopped.
        m_nextQuickKey = m_nextQuickKey == 0xFFFFFFFEu ? QUICK_KEY_FIRST : m_nextQuickKey + 1;
        if (m_commands.count({std::string(), candidate})) continue;
        m_commands[{std::string(), candidate}] = std::move(command);
        if (key) *key = candidate;
        return 1;
    }
    return 0;
}

// The pointer is good only inside use, which must not remove its own entry. A 0 may also be the
// result of use itself.
int ZOT_WebEditCommands::With(const std::string& session, uint32_t key,
                              const std::function<int(ZOT_SearchCommand*)>& use) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_commands.find({session, key});
    if (found == m_commands.end() || !found->second) return 0;
    return use(found->second.get());
}

std::unique_ptr<ZOT_SearchCommand> ZOT_WebEditCommands::Take(const std::string& session, uint32_t key) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_commands.find({session, key});
    if (found == m_commands.end()) return nullptr;
    std::unique_ptr<ZOT_SearchCommand> command = std::move(found->second);
    m_commands.erase(found);
    m_openings.erase({session, key});
    DropTypedRules({session, key});
    return command;
}

int ZOT_WebEditCommands::Remove(const std::string& session, uint32_t key) {
    ZOT_MutexLock lock(m_mutex);
    if (!m_commands.count({session, key})) return 0;
    Drop({session, key});
    return 1;
}

uint32_t ZOT_WebEditCommands::Count() {
    ZOT_MutexLock lock(m_mutex);
    return static_cast<uint32_t>(m_commands.size());
}

std::string ZOT_WebEditCommands::Stamp(const std::string& session, uint32_t key) {
    ZOT_MutexLock lock(m_mutex);
    const auto found = m_commands.find({session, key});
    const auto opening = m_openings.find({session, key});
    if (found == m_commands.end() || !found->second || opening == m_openings.end()) return {};
    // Opening 3 at revision 7 gives "3.7"; a quick-search command has no opening, so its stamp is
    // empty.
    return std::to_string(opening->second) + "." + std::to_string(found->second->GetRevision());
}

int ZOT_WebEditCommands::KeepTypedRule(const std::string& session, uint32_t key, const std::string& ruleId,
                                       std::unique_ptr<ZOT_ConfigObj> fields) {
    ZOT_MutexLock lock(m_mutex);
    // Fields are kept only beside an existing entry, whose removal clears them.
    if (!fields || !m_commands.count({session, key})) return 0;
    m_typedRules[{{session, key}, ruleId}] = std::move(fields);
    return 1;
}

std::unique_ptr<ZOT_ConfigObj> ZOT_WebEditCommands::TakeTypedRule(const std::string& session, uint32_t key,
                                                                  const std::string& ruleId) {
    ZOT_MutexLock lock(m_mutex);
    auto found = m_typedRules.find({{session, key}, ruleId});
    if (found == m_typedRules.end()) return nullptr;
    std::unique_ptr<ZOT_ConfigObj> fields = std::move(found->second);
    m_typedRules.erase(found);
    return fields;
}

void ZOT_WebEditCommands::Drop(const Key& key) {
    m_commands.erase(key);
    m_openings.erase(key);
    DropTypedRules(key);
}

void ZOT_WebEditCommands::DropTypedRules(const Key& key) {
    // Pairs sort by key first and an empty rule id comes before others, so the key's forms lie in
    // one run from here.
    for (auto it = m_typedRules.lower_bound({key, std::string()});
         it != m_typedRules.end() && it->first.first == key;)
        it = m_typedRules.erase(it);
}
