// ZOT_SearchCommandList: the saved search commands of a user configuration, in the user's order, with
// unique names, ids from the list's own counter and a change counter that clients poll.
#pragma once

#include "libkor/threads/ZOT_Mutex.h"
#include "libqel/base/QEL_OwnedList.h"
#include "libqel/command/ZOT_SearchCommand.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QEL_ConfigUser;
class ZOT_ConfigObj;

// Items: data = the command (owned by the list), id = the command id, name = the command name. Names
// are compared exactly and case-sensitively; a command name holds at most 259 bytes (longer names are
// refused, the list unchanged). Pointers handed out stay the list's.
//
// Ids: the next command id (the item list's next id) is above every id the list holds; an id is never
// handed out twice while the list lives, except after ClearAll, which starts again at 0.
//
// Status id: a change counter that only grows. It rises by 1 for every successful add, copy, rename,
// delete and move (also a move at the head or tail), and also for ClearAll and Deserialize, so that a
// poller always notices a replaced list. Refused calls leave it unchanged.
//
// Threads: the list does not lock its chain. Threads that share it hold GetMutex() around every use
// (the mutex is recursive, so the list's own locking of the counter nests). GetCommandsStatus reads
// the counter without the lock.
class ZOT_SearchCommandList : public QEL_OwnedList<ZOT_SearchCommand> {
public:
    // userOptions: the configuration on which new commands are built (not owned).
    explicit ZOT_SearchCommandList(QEL_ConfigUser* userOptions);
    ~ZOT_SearchCommandList() override;
    ZOT_SearchCommandList(const ZOT_SearchCommandList&) = delete;
    ZOT_SearchCommandList& operator=(const ZOT_SearchCommandList&) = delete;

    // The one check of a new command name for every road that names one (the control port, the web, trovix):
    // null when name may be taken, else the refusal for its user: a control byte (a NUL, a line break) or
    // more than MAX_NAME_BYTES bytes. An empty name is the caller's to refuse or take.
    static constexpr size_t MAX_NAME_BYTES = 259;
    static const char* NameRefusal(std::string_view name);

    // ---- Changes: 1 on success; 0 (logged at level 5, list and status id unchanged) when refused ----
    // Appends an independent copy of command (the caller keeps it) under the next id, which *newId
    // (optional) receives. Refused for an empty or duplicate name.
    int AddCommand(const ZOT_SearchCommand* command, uint32_t* newId);
    // Appends a new empty command with the name. Refused for a null, empty, too long or duplicate name.
    int AddCommand(const char* name, uint32_t* newId);
    // Appends a copy of the command with the id under the new name (empty accepted; null, too long or
    // duplicate refused).
    int CopyCommand(uint32_t sourceId, const char* newName, uint32_t* newId);
    // Renames the command with the id. Any command already named so (this one included) refuses it;
    // an empty name is accepted.
    int RenameCommand(uint32_t id, const char* newName);
    // Deletes the first command of the name / with the id; its id is not handed out again.
    int DeleteCommand(const char* name);
    template <ZOT_IdArg I> int DeleteCommand(I id) { return DeleteCommandById(static_cast<uint32_t>(id)); }
    // Swaps the command with its predecessor (Up) or successor (Down); at the head (tail) nothing
    // moves and the result is still 1. 0 without a message when no command matches.
    int MoveCommandUp(const char* name);
    int MoveCommandDown(const char* name);
    template <ZOT_IdArg I> int MoveCommandUp(I id) { return MoveById(static_cast<uint32_t>(id), true); }
    template <ZOT_IdArg I> int MoveCommandDown(I id) { return MoveById(static_cast<uint32_t>(id), false); }
    // Unlinks the command with the id and hands it over (the caller owns it), with its position for
    // PutCommandBack; null without a message when no command has the id.
    ZOT_SearchCommand* TakeCommand(uint32_t id, uint32_t* position);
    // Puts a copy of a command that TakeCommand took back at its position (or the tail, when the list is
    // shorter now) under its own id and name. Refused when the id or the name is in use.
    int PutCommandBack(const ZOT_SearchCommand* command, uint32_t position);
    // Gives the command with before's id the settings before holds again; its name, its id, its run links
    // and its running flag stay as the list has them now. 0 when no command has the id.
    int PutSettingsBack(const ZOT_SearchCommand* before);
    // The position of the command with the id from the head (0); 0xFFFFFFFF when none.
    [[nodiscard]] uint32_t GetCommandPosition(uint32_t id) const;
    // Deletes every command; the next command id returns to 0. Always 1. Locks only to raise the status.
    int ClearAll();

    // ---- Configuration objects ------------------------------------------------------------------------
    // Empties target, then one child per command in list order, named by the command, and, when ids
    // above theirs were handed out, the field "NextId": the next id, kept so that an id once handed out
    // is not given again after a load. On failure the children written before stay and 0 is returned.
    int Serialize(ZOT_ConfigObj* target);
    // Replaces the list by the commands of source, in order, each keeping its stored id; the next id is
    // above every stored id and not below a stored "NextId". A stored id
    // that is 0xFFFFFFFF or already taken gets a new one above every stored id, and a name already taken
    // gets " (2)", " (3)" ... added; both are logged at level 4. A child that does not read fails with 0
    // (logged), leaving the commands read before it in the list.
    int Deserialize(ZOT_ConfigObj* source);

    // A command as Serialize writes it: its child, encoded (ZOT_ConfigCodec), and the nodes of that child.
    struct EncodedCommand {
        std::vector<uint8_t> bytes;
        uint64_t nodes = 0;
    };
    // What Serialize writes, encoded: the children of its target in order, each a whole node's encoding
    // (the commands, then "NextId" when Serialize writes it). A command whose GetWrittenStamp is what it
    // was at the last EncodeChildren is given as encoded then; only the others are serialised now, so a
    // save after a change of one command encodes that one. *encodedNow (optional) receives how many were.
    // 0 (logged) when a command cannot be serialised or encoded; the encodings kept stay as they were.
    int EncodeChildren(std::vector<std::shared_ptr<const EncodedCommand>>* children,
                       uint32_t* encodedNow = nullptr);
    // Looks at up to most commands from position *from on, and keeps an encoding, as EncodeChildren
    // would, of each whose kept one is missing or stale; *from moves past them. 1 when it reached the end.
    // For a caller that lets the locks go between calls before an EncodeChildren, so that encoding a long
    // list anew (the first save after a load) never holds them long; what changes meanwhile is caught by
    // the stamps at EncodeChildren.
    int KeepEncodings(uint32_t* from, uint32_t most);

    // ---- Lookups ------------------------------------------------------------------------------------
    // The first command of exactly the name; 0 for a null name or none.
    int GetCommand(const char* name, ZOT_SearchCommand** command) const;
    template <ZOT_IdArg I> int GetCommand(I id, ZOT_SearchCommand** command) const {
        return GetItem(static_cast<uint32_t>(id), command);
    }
    // 1 when a command of exactly the name exists; 0 for a null name.
    [[nodiscard]] int IsCommandExists(const char* name) const;
    // The first command whose keyboard shortcut equals key exactly; 0 for a null key or none.
    int GetCommandByKey(const char* key, ZOT_SearchCommand** command) const;

    // ---- Temporary commands ---------------------------------------------------------------------------
    // Marks the command with the id as temporary (a batch run's copy): Serialize leaves it out, so it
    // never reaches a saved configuration. 0 when no command has the id.
    int SetTemporary(uint32_t id);
    [[nodiscard]] int IsTemporary(uint32_t id) const { return m_temporary.count(id) != 0; }

    // ---- Change counter -----------------------------------------------------------------------------
    // Adds 1 to the status id under the mutex.
    void UpdateStatusId();
    [[nodiscard]] uint32_t GetCommandsStatus() const { return m_statusId.load(); }
    // The owner's lock for threads that share the list.
    ZOT_Mutex* GetMutex() { return &m_mutex; }
    [[nodiscard]] QEL_ConfigUser* GetUserOptions() const { return m_userOptions; }

private:
    int DeleteCommandById(uint32_t id);
    int MoveById(uint32_t id, bool up);
    int DoMove(Item* item, bool up);
    // Links a command the list already owns at the tail under the next id (command id and *newId too).
    int AppendNew(ZOT_SearchCommand* command, uint32_t* newId);
    // The command's child as Serialize writes it, encoded; null (logged) when it cannot be.
    static std::shared_ptr<const EncodedCommand> EncodeCommand(ZOT_SearchCommand* command);

    QEL_ConfigUser* m_userOptions;
    std::atomic<uint32_t> m_statusId{0};
    std::unordered_set<uint32_t> m_temporary; // ids of temporary commands
    // The last encoding of each command by id, with the command's stamp then (EncodeChildren).
    struct KeptEncoding {
        uint64_t stamp = 0;
        std::shared_ptr<const EncodedCommand> encoded;
    };
    std::unordered_map<uint32_t, KeptEncoding> m_encoded;
    // The list's lock: after the owner lock of the configuration (ZOT_SearchConfigUser::GetMutex), before
    // the report store's.
    ZOT_Mutex m_mutex;
};
