// ZOT_ConfigChange: one change of a server's stored state, kept in memory only once its file is saved.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZOT_SearchConfigUser;

// The parts of the user configuration that a change may touch, to be put back after a failed save.
enum : uint32_t {
    ZOT_CHANGE_OPTIONS = 0x1, // the platform part: options, secrets, users, logins, ports, e-mail, lists
    ZOT_CHANGE_USERS = 0x2,   // the login users only
    ZOT_CHANGE_COMMANDS = 0x4,
    ZOT_CHANGE_JOBS = 0x8,
    ZOT_CHANGE_MONITORS = 0x10,
    ZOT_CHANGE_SHARES = 0x20,
    ZOT_CHANGE_RULES = 0x40,
    ZOT_CHANGE_CUSTOM = 0x80,
    ZOT_CHANGE_SOUNDS = 0x100,
    ZOT_CHANGE_BATCH = 0x200, // the stored batch commands (the live list is the caller's to put back)
    ZOT_CHANGE_ALL = 0xFFFFFFFF,
    // With the parts: the change touches nothing else, so that its save writes only those anew and takes
    // the others as the last save wrote them.
    ZOT_CHANGE_NOTHING_ELSE = 0x80000000,
};

// Made before the change: it takes the configuration's change lock, held until it is destroyed, so
// that no other change (nor the save of one) comes between this change, its save and its undoing, and
// it keeps the named parts as they are. Save writes the file; when that fails, the parts are put back
// and the undo steps run (last added first), so that what a client is told failed is neither held in
// memory nor written by a later save.
//
// A change of the options or the users counts one more saved edit of the settings (SettingsRevision) with
// its save, and takes that count back with the change.
//
// Lock order: the change lock comes before every other lock of the server (its batch command list,
// the owner lock, the save lock). It is never held across a wait on the task manager.
class ZOT_ConfigChange {
public:
    // byUndoSteps: parts the change touches that its undo steps put back (AddUndo) instead of a kept copy,
    // e.g. ZOT_CHANGE_COMMANDS for a change of one command; they count with ZOT_CHANGE_NOTHING_ELSE.
    ZOT_ConfigChange(ZOT_SearchConfigUser* config, uint32_t parts, uint32_t byUndoSteps = 0);
    ~ZOT_ConfigChange();
    ZOT_ConfigChange(const ZOT_ConfigChange&) = delete;
    ZOT_ConfigChange& operator=(const ZOT_ConfigChange&) = delete;

    // A step that takes back what the named parts do not cover (a single command, the live batch list).
    // It runs under the owner lock.
    void AddUndo(std::function<void()> undo);
    // Saves the configuration. On failure the change is taken back (Undo) and GetFailure() says why: 0.
    int Save();
    // Takes the change back without saving: parts first, then the undo steps. Once only.
    void Undo();
    // The parts the change may touch (ZOT_CHANGE_*, without ZOT_CHANGE_NOTHING_ELSE): its parts and those
    // its undo steps put back, or every part when it did not say ZOT_CHANGE_NOTHING_ELSE.
    [[nodiscard]] uint32_t Touches() const;
    // "<file>: <reason>" of the failed save, e.g. "/var/lib/trovix/trovsrs.cfg: No space left on device".
    [[nodiscard]] const std::string& GetFailure() const { return m_failure; }
    // True when the failed save may yet be found in the file after a crash (the disk failed as the
    // previous file was put back): the change is taken back in memory all the same, and the next save
    // (the one at the stop at the latest) writes what memory holds. Never "nothing was changed" then.
    [[nodiscard]] bool IsOutcomeUnknown() const { return m_outcomeUnknown; }

    // Test seam: called at every Save before the file is written, on the changing thread with the change
    // made and its lock held (a test holds a save there). Empty: none.
    static void SetSaveHook(std::function<void()> hook);

private:
    void RestoreParts();
    // Whether child (a part's name in the configuration's tree, "" for the platform part) is in parts.
    [[nodiscard]] static bool Names(uint32_t parts, const char* child);

    ZOT_SearchConfigUser* m_config;
    ZOT_MutexLock m_changeLock;
    uint32_t m_parts;
    uint32_t m_byUndoSteps;
    uint32_t m_unsavedBefore; // the configuration's unsaved parts before this change (a nested one)
    std::unique_ptr<ZOT_ConfigObj> m_before; // the parts as they were (secrets in clear)
    std::vector<std::function<void()>> m_undo;
    bool m_undone = false;
    bool m_outcomeUnknown = false;
    bool m_countsSettings = false;   // the change touches the options or the users
    uint32_t m_settingsRevision = 0; // the settings' edit count before the change
    std::string m_failure;
};
