// ZOT_WebEditCommands: the commands under edit of the web pages — edit copies of stored commands and
// the commands of quick searches — in one list under one lock.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/command/ZOT_SearchCommand.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

// Keys: an edit copy belongs to one web session and is keyed by that session and the id of the stored
// command it copies (below QUICK_KEY_FIRST), so that two sessions editing one command never share what
// they typed; a quick-search command gets a key of its own from QUICK_KEY_FIRST up (no session here:
// ZOT_WebQuickSearches keeps its owner), so an edit can never meet a quick search. The list owns its
// commands, and beside an entry the fields of its rule forms that were refused (they go with the entry).
//
// Threads: every use of an entry runs inside With / Replace under the list's lock, so two requests never
// change one copy at once. The lock comes before the user configuration's owner lock (a handler that
// holds it may take the configuration's locks), and is never held across a wait on the task manager.
class ZOT_WebEditCommands {
public:
    static constexpr uint32_t QUICK_KEY_FIRST = 0x80000000u;
    using SessionCheck = std::function<bool(const std::string& sessionId)>;

    ZOT_WebEditCommands() = default;
    ZOT_WebEditCommands(const ZOT_WebEditCommands&) = delete;
    ZOT_WebEditCommands& operator=(const ZOT_WebEditCommands&) = delete;

    // Drops the session's entry with the key (if any) and keeps command under it as a new opening; first
    // drops the edit copies of other sessions that isOpen (when given) says have ended. 0 for a null
    // command, an empty session or a key of the quick-search range.
    int Replace(const std::string& session, uint32_t key, std::unique_ptr<ZOT_SearchCommand> command,
                const SessionCheck& isOpen = {});
    // Keeps a quick-search command under the next free key of its range, which *key receives. 0 when the
    // range is used up or command is null.
    int AddQuickCommand(std::unique_ptr<ZOT_SearchCommand> command, uint32_t* key);
    // Runs use(command) under the lock and returns its result; 0 without calling it when the session has
    // no entry with the key. Without a session: the quick-search command of the key.
    int With(const std::string& session, uint32_t key, const std::function<int(ZOT_SearchCommand*)>& use);
    int With(uint32_t key, const std::function<int(ZOT_SearchCommand*)>& use) { return With({}, key, use); }
    // Takes the entry out of the list and hands it over; null when none.
    std::unique_ptr<ZOT_SearchCommand> Take(uint32_t key) { return Take({}, key); }
    std::unique_ptr<ZOT_SearchCommand> Take(const std::string& session, uint32_t key);
    // Deletes the entry; 0 when none.
    int Remove(uint32_t key) { return Remove({}, key); }
    int Remove(const std::string& session, uint32_t key);
    [[nodiscard]] uint32_t Count();
    // What the pages of an edit copy carry so that a post from a page shown before the copy was opened
    // again or saved (another tab of the same session) can be told apart: the copy's opening and the
    // edit count of what it was copied from or saved as. Empty when the session has no entry with the key.
    [[nodiscard]] std::string Stamp(const std::string& session, uint32_t key);
    // Keeps the posted fields of the entry's rule form whose values were refused, so that the form's next
    // showing brings back what was typed (the rule itself keeps what it held). 0 when no entry has the key.
    int KeepTypedRule(const std::string& session, uint32_t key, const std::string& ruleId,
                      std::unique_ptr<ZOT_ConfigObj> fields);
    // Hands over what KeepTypedRule kept for the rule and forgets it; null when nothing.
    std::unique_ptr<ZOT_ConfigObj> TakeTypedRule(const std::string& session, uint32_t key,
                                                 const std::string& ruleId);
    // The list's lock (recursive): for a caller that must keep an entry across several calls.
    ZOT_Mutex* GetMutex() { return &m_mutex; }

private:
    using Key = std::pair<std::string, uint32_t>; // (session, key); no session for a quick search

    // Deletes an entry with its typed rule forms (the lock held).
    void Drop(const Key& key);
    // Forgets the typed rule forms of the key's entry (the lock held).
    void DropTypedRules(const Key& key);

    ZOT_Mutex m_mutex;
    std::map<Key, std::unique_ptr<ZOT_SearchCommand>> m_commands;
    std::map<std::pair<Key, std::string>, std::unique_ptr<ZOT_ConfigObj>> m_typedRules;
    std::map<Key, uint64_t> m_openings;
    uint32_t m_nextQuickKey = QUICK_KEY_FIRST;
    uint64_t m_nextOpening = 1;
};
