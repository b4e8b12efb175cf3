// ZOT_WebQuickSearches: which session owns which quick-search command of the commands under edit, with
// a bound per session.
#pragma once

#include "trovsrs/web/ZOT_WebEditCommands.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The commands live in the edit list (borrowed; it outlives this object); this keeps their owners.
// Every member runs under the edit list's lock, so an owner and its command change together and no new
// lock order appears. A key is usable only by the session that made it: another browser's key, a
// dropped one or one from before a restart reads as absent.
class ZOT_WebQuickSearches {
public:
    static constexpr uint32_t MAX_PER_SESSION = 8;
    using SessionCheck = std::function<bool(const std::string& sessionId)>;

    explicit ZOT_WebQuickSearches(ZOT_WebEditCommands* edits) : m_edits(edits) {}
    ZOT_WebQuickSearches(const ZOT_WebQuickSearches&) = delete;
    ZOT_WebQuickSearches& operator=(const ZOT_WebQuickSearches&) = delete;

    // Keeps command for the session under a new key (*key). First drops the commands of sessions that
    // isOpen says have ended, and afterwards the session's oldest beyond MAX_PER_SESSION. 0 when the edit
    // list refuses it.
    int Add(const std::string& sessionId, std::unique_ptr<ZOT_SearchCommand> command, uint32_t* key,
            const SessionCheck& isOpen);
    // Runs use(command) under the lock when the session owns key; 0 without calling it otherwise.
    int With(const std::string& sessionId, uint32_t key, const std::function<int(ZOT_SearchCommand*)>& use);
    // Takes the session's command out of the edit list; null when it does not own key. Recursive lock:
    // may be called from inside With.
    std::unique_ptr<ZOT_SearchCommand> Take(const std::string& sessionId, uint32_t key);
    // The keys the session owns, oldest first.
    std::deque<uint32_t> GetKeys(const std::string& sessionId);

private:
    void DropKey(const std::string& sessionId, uint32_t key);

    ZOT_WebEditCommands* m_edits;
    std::map<std::string, std::deque<uint32_t>> m_owned;
};
