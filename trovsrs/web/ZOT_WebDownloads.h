// ZOT_WebDownloads: the files the web makes for one session (a backup, a saved log) in the private
// downloads folder: each under an unguessable name, served only to the session that made it, and
// removed at its logout or once the session has ended.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Thread-safe: every member takes the list's mutex, and isOpen (the session table) is asked with it let
// go. Nothing survives the object: files of an earlier run (whose sessions a restart ended) are removed
// when the folder is set. Only regular files this list made are ever served or removed by name.
class ZOT_WebDownloads {
public:
    // How many downloads a session keeps; a new one beyond it removes the session's oldest.
    static constexpr uint32_t MAX_PER_SESSION = 16;
    using SessionCheck = std::function<bool(const std::string& sessionId)>;
    // Writes the download to path (a fresh name in the private folder). 1 when it was written whole.
    using Writer = std::function<int(const std::string& path)>;

    // isOpen: whether a session is still open (the web's session table).
    explicit ZOT_WebDownloads(SessionCheck isOpen) : m_isOpen(std::move(isOpen)) {}
    ~ZOT_WebDownloads() { DropAll(); }
    ZOT_WebDownloads(const ZOT_WebDownloads&) = delete;
    ZOT_WebDownloads& operator=(const ZOT_WebDownloads&) = delete;

    // The private folder (0700, this account's); empty: every Add fails. Removes the ".txt" and ".qvk"
    // files found there: the downloads of an earlier run, whose sessions are gone.
    void SetFolder(const std::string& folder);
    [[nodiscard]] const std::string& GetFolder() const { return m_folder; }

    // What one download is.
    struct Entry {
        std::string sessionId;
        uint32_t permissions = 0; // the bits (ZOT_PERM_*) of the route that made it
        std::string shownName;    // the name the browser saves it under ("trovsrs_message_log.txt")
        std::string servedName;   // the name in the folder and the link: "<stem>-<32 hex digits>.<ext>"
    };

    // Makes a download of shownName (a plain file name with an extension) for sessionId under a fresh
    // name: write fills it, then it is made 0600. The session's earlier download of the same shownName
    // goes, as do the files of sessions that have ended. 1 with *servedName; 0 (nothing left) when the
    // folder is not set, shownName is not plain, the random source fails or write fails.
    int Add(const std::string& sessionId, uint32_t permissions, const std::string& shownName,
            const Writer& write, std::string* servedName);
    // 1 when servedName is a download of sessionId, with *entry (may be null) and *path (may be null) its
    // file; 0 for any other name or session.
    int Find(const std::string& sessionId, const std::string& servedName, Entry* entry, std::string* path);
    // Removes the downloads of sessionId (a logout). How many.
    uint32_t EndSession(const std::string& sessionId);
    // Removes the downloads of every session that isOpen says has ended. How many.
    uint32_t DropEnded();
    // Removes every download (all sessions ended at once).
    void DropAll();
    [[nodiscard]] uint32_t GetCount();

private:
    // With m_lock held: removes the files of the entries for which drop is true. How many.
    uint32_t RemoveIf(const std::function<bool(const Entry&)>& drop);

    SessionCheck m_isOpen;
    std::string m_folder;
    ZOT_Mutex m_lock;
    std::vector<Entry> m_entries; // oldest first
};
