/*
 * Keeps the command chain, its ids and its names consistent through every edit, and turns the list
 * into a configuration tree or into encoded pieces and back. Edits check the id and name first,
 * then link or unlink, and raise the status id only once the change has succeeded. A new command
 * stays in a unique_ptr until the list has taken it, so an early return frees it. Saving goes
 * through Serialize or EncodeChildren, which must pick the same commands and the same "NextId";
 * KeepEncodings may run before EncodeChildren to spread out the encoding work.
 */
#include "libtrov/config/ZOT_SearchCommandList.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_Sync.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

const char* ZOT_SearchCommandList::NameRefusal(std::string_view name) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would otherwise
    // be negative and be refused as control bytes.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return "The command name contains one or more special characters.";
    if (name.size() > MAX_NAME_BYTES) return "The command name is too long (at most 259 bytes).";
    return nullptr;
}

ZOT_SearchCommandList::ZOT_SearchCommandList(QEL_ConfigUser* userOptions) : m_userOptions(userOptions) {
    IndexItems();
}

ZOT_SearchCommandList::~ZOT_SearchCommandList() = default;

void ZOT_SearchCommandList::UpdateStatusId() {
    m_mutex.Lock(ZOT_INFINITE);
    m_statusId.fetch_add(1);
    m_mutex.Unlock();
}

// Takes the next id, links the command, and only then writes the id into it. It neither checks for
// duplicate names nor raises the status id; the callers do both. On 0 the caller still owns the
// command, on 1 the list does.
int ZOT_SearchCommandList::AppendNew(ZOT_SearchCommand* command, uint32_t* newId) {
    uint32_t id = GetNextItemId();
    if (!ZOT_IsValidId(id)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: no command id left");
        return 0;
    }
    const char* name = command->GetName()[0] ? command->GetName() : nullptr; // "" gives an unnamed item
    if (!AddItemToTail(command, name, &id)) return 0;
    command->SetId(id);
    // Edits are counted from here, so that an editor of the new command is checked from its first save.
    command->SetRevision(1);
    if (newId) *newId = id;
    return 1;
}

int ZOT_SearchCommandList::AddCommand(const ZOT_SearchCommand* command, uint32_t* newId) {
    if (!command || !command->GetName()[0]) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: command name is empty.");
        return 0;
    }
    if (IsCommandExists(command->GetName())) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: duplicate command name - %s", command->GetName());
        return 0;
    }
    // The clone gets its own id and a revision of 1 in AppendNew, whatever the caller's command
    // carries.
    std::unique_ptr<ZOT_SearchCommand> copy(command->Clone());
    if (!copy || !AppendNew(copy.get(), newId)) return 0;
    copy.release();
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::AddCommand(const char* name, uint32_t* newId) {
    if (!name || !*name) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: command name is empty.");
        return 0;
    }
    // Checked before the duplicate lookup, so a name that is both unacceptable and in use is
    // reported for its content.
    if (const char* refusal = NameRefusal(name)) {
        ZOT_REPORT(5, "%s", refusal);
        return 0;
    }
    if (IsCommandExists(name)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: duplicate command name - %s", name);
        return 0;
    }
    std::unique_ptr<ZOT_SearchCommand> command(new (std::nothrow) ZOT_SearchCommand(m_userOptions));
    if (!command) return 0;
    command->SetName(name);
    if (!AppendNew(command.get(), newId)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::AddCommand: Cannot add file search command");
        return 0;
    }
    command.release();
    UpdateStatusId();
    return 1;
}

// Clones the source and gives the clone the new name before AppendNew runs, because AppendNew
// links the item under whatever name the command holds at that moment. The source is not changed.
int ZOT_SearchCommandList::CopyCommand(uint32_t sourceId, const char* newName, uint32_t* newId) {
    ZOT_SearchCommand* source = nullptr;
    if (!GetCommand(sourceId, &source)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::CopyCommand: Invalid command ID - %" PRIu32, sourceId);
        return 0;
    }
    if (!newName || NameRefusal(newName)) {
        ZOT_REPORT(5, "%s", newName ? NameRefusal(newName) : "ZOT_SearchCommandList::CopyCommand: no name");
        return 0;
    }
    if (IsCommandExists(newName)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::CopyCommand: Duplicate command name - %s", newName);
        return 0;
    }
    std::unique_ptr<ZOT_SearchCommand> copy(source->Clone());
    if (!copy) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::CopyCommand: Cannot copy search command - %s",
                   source->GetName());
        return 0;
    }
    copy->SetName(newName);
    if (!AppendNew(copy.get(), newId)) return 0;
    copy.release();
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::RenameCommand(uint32_t id, const char* newName) {
    ZOT_SearchCommand* command = nullptr;
    if (!GetCommand(id, &command)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::RenameCommand: Invalid command ID - %" PRIu32, id);
        return 0;
    }
    if (!newName || NameRefusal(newName)) {
        ZOT_REPORT(5, "%s", newName ? NameRefusal(newName) : "ZOT_SearchCommandList::RenameCommand: no name");
        return 0;
    }
    if (IsCommandExists(newName)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::RenameCommand: Duplicate command name - %s", newName);
        return 0;
    }
    // The item's name first: it is the one step that can fail (memory), and the command follows it.
    if (*newName) {
        if (!SetItemName(id, newName)) return 0;
    } else {
        // An unnamed item takes the place of the named one (items cannot drop their name).
        uint32_t pos = GetItemPos(id);
        // The new item goes in at pos and pushes the old one to pos + 1: for a command at position
        // 3, the old item is then at 4 and is deleted there. Inserting first means a failure
        // leaves the named item in place. Both items refer to the same command, which must
        // survive, so only the list item is deleted.
        if (!AddItemByPos(command, pos, id)) return 0;
        DeleteListItem(GetListItemByPos(pos + 1));
    }
    command->SetName(newName);
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::DeleteCommand(const char* name) {
    Item* item = name ? GetListItem(name) : nullptr;
    if (!item) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::DeleteCommand: Invalid command name - %s", name ? name : "");
        return 0;
    }
    // The command pointer and the id are read while the item is still linked. DeleteListItem
    // removes the item but not its command, hence the separate delete.
    ZOT_SearchCommand* command = item->GetData();
    m_temporary.erase(item->GetId());
    DeleteListItem(item);
    delete command;
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::DeleteCommandById(uint32_t id) {
    if (!DeleteRecord(id)) {
        ZOT_REPORT(5, "ZOT_SearchCommandList::DeleteCommand: Invalid command ID - %" PRId32,
                   static_cast<int32_t>(id));
        return 0;
    }
    m_temporary.erase(id);
    UpdateStatusId();
    return 1;
}

// The position has to be found while the item is still linked. The temporary mark goes with the
// item, and PutCommandBack does not set it again.
ZOT_SearchCommand* ZOT_SearchCommandList::TakeCommand(uint32_t id, uint32_t* position) {
    Item* item = GetListItem(id);
    if (!item) return nullptr;
    *position = GetCommandPosition(id);
    ZOT_SearchCommand* command = item->GetData();
    DeleteListItem(item);
    m_temporary.erase(id);
    UpdateStatusId();
    return command;
}

int ZOT_SearchCommandList::PutCommandBack(const ZOT_SearchCommand* command, uint32_t position) {
    const uint32_t id = command->GetId();
    // These checks come before cloning: the id may still be in use, or another command may have
    // taken the name since the removal. Unnamed commands skip the name check, as several of them
    // may exist side by side.
    if (!ZOT_IsValidId(id) || GetListItem(id) ||
        (command->GetName()[0] && IsCommandExists(command->GetName())))
        return 0;
    std::unique_ptr<ZOT_SearchCommand> copy(command->Clone());
    // A position past the end becomes the tail: a command taken from position 4 returns to
    // position 2 when only two commands are left.
    if (!copy || !AddItemByPos(copy.get(), position < Count() ? position : Count(), id)) return 0;
    copy->SetId(id);
    if (command->GetName()[0]) SetItemName(id, command->GetName());
    copy.release();
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::PutSettingsBack(const ZOT_SearchCommand* before) {
    const uint32_t id = before->GetId();
    ZOT_SearchCommand* listed = nullptr;
    if (!GetCommand(id, &listed) || !listed) return 0;
    // Name, run links and running flag are saved before SetContent, which takes over the content
    // of before, and written back after it. The name is copied into a string because a pointer
    // into the command might not outlive the change.
    const std::string name = listed->GetName();
    const uint32_t lastTask = listed->GetLastTaskId();
    const uint32_t lastReport = listed->GetLastReportId();
    const int running = listed->IsRunning();
    if (!listed->SetContent(before)) return 0;
    listed->SetId(id);
    listed->SetName(name.c_str());
    listed->SetLastTaskId(lastTask);
    listed->SetLastReportId(lastReport);
    listed->SetRunning(running);
    // The edit taken back may have been encoded under the revision the next edit gives again, with
    // other rules or inputs: that encoding must never stand for it.
    m_encoded.erase(id);
    UpdateStatusId();
    return 1;
}

uint32_t ZOT_SearchCommandList::GetCommandPosition(uint32_t id) const {
    uint32_t position = 0;
    for (const Item* item = GetHead(); item; item = item->GetNext(), ++position)
        if (item->GetId() == id) return position;
    return 0xFFFFFFFF;
}

int ZOT_SearchCommandList::DoMove(Item* item, bool up) {
    if (!item) return 0;
    // Moving down is moving the successor up; at an end nothing moves.
    Item* mover = up ? item : item->GetNext();
    // In the list A, B, C, moving A down lifts B and gives B, A, C. Moving C down finds no
    // successor and leaves the order as it is.
    if (mover) MoveItemUp(mover);
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::MoveCommandUp(const char* name) {
    return DoMove(name ? GetListItem(name) : nullptr, true);
}

int ZOT_SearchCommandList::MoveCommandDown(const char* name) {
    return DoMove(name ? GetListItem(name) : nullptr, false);
}

int ZOT_SearchCommandList::MoveById(uint32_t id, bool up) {
    return DoMove(GetListItem(id), up);
}

// Marking a command twice has no further effect. The status id does not rise, since neither the
// chain nor a command changes.
int ZOT_SearchCommandList::SetTemporary(uint32_t id) {
    if (!GetListItem(id)) return 0;
    m_temporary.insert(id);
    return 1;
}

int ZOT_SearchCommandList::ClearAll() {
    // The qualified name calls the base class; without it this method would call itself.
    QEL_OwnedList<ZOT_SearchCommand>::ClearAll();
    // Ids start again at 0, so a mark left for id 3 would keep the next command numbered 3 out of
    // every save.
    m_temporary.clear();
    UpdateStatusId();
    return 1;
}

int ZOT_SearchCommandList::Serialize(ZOT_ConfigObj* target) {
    if (!target) return 0;
    target->Clear();
    uint32_t afterStored = 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        if (IsTemporary(item->GetId())) continue;
        // afterStored ends one above the highest valid id written: ids 0, 5 and 2 give 6. With a
        // next id of 9, "NextId" is written as 9; with 6 it is left out, as Deserialize works out
        // 6 by itself. Skipped temporary commands do not count here, so an id given to one of them
        // can also make the field necessary.
        if (ZOT_IsValidId(item->GetId()) && item->GetId() >= afterStored) afterStored = item->GetId() + 1;
        ZOT_SearchCommand* command = item->GetData();
        auto child =
            std::unique_ptr<ZOT_ConfigObj>(new (std::nothrow) ZOT_ConfigObj(command->GetName(), target));
        if (!child) {
            ZOT_REPORT(5, "ZOT_SearchCommandList::Serialize: Cannot create command object");
            return 0;
        }
        // target owns the child only after AddField succeeds; until then the unique_ptr deletes it
        // on a failed return.
        if (!command->Serialize(child.get()) || !target->AddField(child.get(), 0, 0)) return 0;
        child.release();
    }
    // Needed only when ids above the stored commands' were handed out.
    return GetNextItemId() <= afterStored || target->AddField("NextId", GetNextItemId());
}

namespace {

// One node's encoding: node's, the only child of holder, without holder's header.
std::shared_ptr<ZOT_SearchCommandList::EncodedCommand> EncodeNode(const ZOT_ConfigObj& holder,
                                                                  const ZOT_Field& node) {
    auto encoded = std::make_shared<ZOT_SearchCommandList::EncodedCommand>();
    std::vector<uint8_t> whole;
    size_t start = 0;
    uint32_t count = 0;
    // Encode writes holder's header followed by its one child, and GetObjectHeader reports in
    // start where that header ends. Copying from start on leaves the child alone, so pieces
    // encoded separately can be placed one after another under a different header. With a header
    // of 10 bytes in 100, the last 90 are kept.
    if (!ZOT_ConfigCodec::Encode(holder, whole) ||
        !ZOT_ConfigCodec::GetObjectHeader(whole.data(), whole.size(), &start, &count))
        return nullptr;
    encoded->bytes.assign(whole.begin() + static_cast<std::ptrdiff_t>(start), whole.end());
    encoded->nodes = node.GetTotalFieldCount();
    return encoded;
}

} // namespace

std::shared_ptr<const ZOT_SearchCommandList::EncodedCommand>
ZOT_SearchCommandList::EncodeCommand(ZOT_SearchCommand* command) {
    ZOT_ConfigObj holder("CommandList");
    ZOT_ConfigObj* child = holder.AddConfigObj(command->GetName());
    std::shared_ptr<const EncodedCommand> encoded;
    // The steps run in order and stop at the first failure, so encoded is still null unless all of
    // them succeeded, and the null is what callers test.
    if (!child || !command->Serialize(child) || !(encoded = EncodeNode(holder, *child)))
        ZOT_REPORT(5, "ZOT_SearchCommandList: Cannot encode command - %s", command->GetName());
    return encoded;
}

int ZOT_SearchCommandList::EncodeChildren(std::vector<std::shared_ptr<const EncodedCommand>>* children,
                                          uint32_t* encodedNow) {
    if (!children) return 0;
    // Results are collected in out and kept and swapped in at the end, so a failed call leaves the
    // caller's vector untouched. Because kept starts empty, encodings of commands that were
    // deleted or became temporary drop out with the swap.
    std::vector<std::shared_ptr<const EncodedCommand>> out;
    out.reserve(Count() + 1);
    std::unordered_map<uint32_t, KeptEncoding> kept;
    kept.reserve(Count());
    uint32_t made = 0;
    uint32_t afterStored = 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        if (IsTemporary(item->GetId())) continue;
        if (ZOT_IsValidId(item->GetId()) && item->GetId() >= afterStored) afterStored = item->GetId() + 1;
        const uint64_t stamp = item->GetData()->GetWrittenStamp();
        const auto found = m_encoded.find(item->GetId());
        std::shared_ptr<const EncodedCommand> encoded;
        // Both the id and the stamp must match. In a list of 200 commands with one changed since
        // the last call, 199 encodings are shared as they are and made ends at 1.
        if (found != m_encoded.end() && found->second.encoded && found->second.stamp == stamp) {
            encoded = found->second.encoded;
        } else {
            if (!(encoded = EncodeCommand(item->GetData()))) return 0;
            ++made;
        }
        // The pointer is copied into kept before the next line moves it away; swapping the two
        // lines would store a null.
        kept[item->GetId()] = {stamp, encoded};
        out.push_back(std::move(encoded));
    }
    // The same condition as in Serialize, computed from the same commands. If the two differed, a
    // load after one kind of save could hand out an old id again.
    if (GetNextItemId() > afterStored) {
        ZOT_ConfigObj holder("CommandList");
        ZOT_Field* field = nullptr;
        std::shared_ptr<const EncodedCommand> encoded;
        if (!holder.AddField("NextId", GetNextItemId()) || !holder.GetFieldByName("NextId", &field) ||
            !field || !(encoded = EncodeNode(holder, *field)))
            return 0;
        out.push_back(std::move(encoded));
    }
    m_encoded.swap(kept);
    children->swap(out);
    if (encodedNow) *encodedNow = made;
    return 1;
}

// Skips to position *from, then walks at most most items. With 250 commands and a limit of 100,
// calls start at 0, 100 and 200; the first two return 0, and the third moves *from to 250 and
// returns 1.
int ZOT_SearchCommandList::KeepEncodings(uint32_t* from, uint32_t most) {
    Item* item = GetHead();
    for (uint32_t skipped = 0; item && skipped < *from; ++skipped)
        item = item->GetNext();
    // *from is a list position, so it also advances over temporary commands and fresh encodings,
    // and both count towards the limit. That bounds the walk itself, not just the encoding.
    for (uint32_t looked = 0; item && looked < most; item = item->GetNext(), ++looked, ++*from) {
        if (IsTemporary(item->GetId())) continue;
        const uint64_t stamp = item->GetData()->GetWrittenStamp();
        // A new entry starts with a null encoding. It can stay so when encoding fails, which is
        // why a matching stamp alone is not enough here or in EncodeChildren.
        KeptEncoding& kept = m_encoded[item->GetId()];
        if (kept.encoded && kept.stamp == stamp) continue;
        std::shared_ptr<const EncodedCommand> encoded = EncodeCommand(item->GetData());
        // Returning 1 ends the caller's loop instead of having it meet the same command again, as
        // *from has not moved past it.
        if (!encoded) return 1; // EncodeChildren says so
        kept = {stamp, std::move(encoded)};
    }
    return item ? 0 : 1;
}

// Works in three passes: read the children into a private vector, settle ids and names across all
// of them, then link. Ids can be settled only once all are known, since a renumbered command must
// not take an id that a later one stores.
int ZOT_SearchCommandList::Deserialize(ZOT_ConfigObj* source) {
    // Clearing comes first, so a null source also leaves an empty list and a raised status id.
    ClearAll();
    if (!source) return 0;
    std::vector<std::unique_ptr<ZOT_SearchCommand>> read;
    int ok = 1;
    for (ZOT_Field* field = source->GetHead(); field; field = field->GetNext()) {
        // Plain fields such as "NextId" are not commands and are read separately below.
        if (!field->IsConfigObj()) continue;
        std::unique_ptr<ZOT_SearchCommand> command(new (std::nothrow) ZOT_SearchCommand(m_userOptions));
        if (!command) {
            ZOT_REPORT(5, "ZOT_SearchCommandList::Deserialize: Cannot create command info object");
            ok = 0;
            break;
        }
        if (!command->Deserialize(static_cast<ZOT_ConfigObj*>(field))) {
            ZOT_REPORT(5, "ZOT_SearchCommandList::Deserialize: Cannot read command - %s", field->GetName());
            ok = 0;
            // Leaving the loop rather than returning lets the commands already read pass through
            // the same id and name checks and be linked.
            break;
        }
        read.push_back(std::move(command));
    }

    // The next id follows the highest valid stored id and the stored next id (an id handed out before,
    // its command since deleted, is not given again); duplicates and "no id" are renumbered above it.
    uint32_t next = 0;
    if (!source->GetField("NextId", &next) || !ZOT_IsValidId(next)) next = 0;
    // Stored ids 3, 3 and 7 with a "NextId" of 5 give next = 8: the second 3 becomes 8, and next
    // ends at 9.
    for (const auto& command : read)
        if (ZOT_IsValidId(command->GetId()) && command->GetId() >= next) next = command->GetId() + 1;
    std::unordered_set<uint32_t> ids;
    std::unordered_set<std::string> names;
    for (auto& command : read) {
        if (!ZOT_IsValidId(command->GetId()) || !ids.insert(command->GetId()).second) {
            // With a stored id of 0xFFFFFFFE, next becomes 0xFFFFFFFF, which is no valid id, so a
            // command needing a new number is dropped. Its slot becomes null, which the last pass
            // skips.
            if (!ZOT_IsValidId(next)) {
                ZOT_REPORT(5, "ZOT_SearchCommandList::Deserialize: no id left for command %s; refused",
                           command->GetName());
                command.reset();
                continue;
            }
            ZOT_REPORT(4,
                       "ZOT_SearchCommandList::Deserialize: command %s has a duplicate or invalid id %" PRIu32
                       ", renumbered to %" PRIu32,
                       command->GetName(), command->GetId(), next);
            command->SetId(next++);
            ids.insert(command->GetId());
        }
        const char* name = command->GetName();
        if (!*name) continue;
        if (!names.insert(name).second) {
            std::string unique;
            // The name is cut so that name and suffix together fit the limit: a 259-byte name
            // keeps 255 bytes before " (2)". Stored names "Find", "Find" and "Find (2)" become
            // "Find", "Find (2)" and "Find (2) (2)", because the second takes the name the third
            // brought.
            for (uint32_t n = 2;; ++n) {
                std::string suffix = " (" + std::to_string(n) + ")";
                unique = std::string(name).substr(0, MAX_NAME_BYTES - suffix.size()) + suffix;
                if (!names.count(unique)) break;
            }
            ZOT_REPORT(4, "ZOT_SearchCommandList::Deserialize: duplicate command name - %s, renamed to %s",
                       name, unique.c_str());
            command->SetName(unique.c_str());
            names.insert(unique);
        }
    }
    for (auto& command : read) {
        if (!command) continue;
        // Stored before commands counted their edits.
        if (!command->GetRevision()) command->SetRevision(1);
        const char* name = command->GetName()[0] ? command->GetName() : nullptr;
        // The item gets the command's settled id explicitly instead of drawing one from the
        // counter, which ClearAll has put back to 0.
        if (!AddItemToTail(command.get(), name, command->GetId())) {
            ok = 0;
            break;
        }
        // Released only after linking; commands that are not linked are freed with the vector.
        command.release();
    }
    // next can lie above every linked id, through a stored "NextId" or commands that were not
    // linked, so the counter is set outright and not left to follow from the items.
    SetNextItemId(next);
    UpdateStatusId();
    return ok;
}

int ZOT_SearchCommandList::GetCommand(const char* name, ZOT_SearchCommand** command) const {
    if (!name) return 0;
    return GetItem(name, command);
}

int ZOT_SearchCommandList::IsCommandExists(const char* name) const {
    return name && GetListItem(name) != nullptr;
}

// Walks the list in order, as shortcuts have no index and need not be unique. An empty key matches
// the first command whose shortcut is empty. command may be null when only the answer matters.
int ZOT_SearchCommandList::GetCommandByKey(const char* key, ZOT_SearchCommand** command) const {
    if (!key) return 0;
    for (Item* item = GetHead(); item; item = item->GetNext()) {
        if (strcmp(item->GetData()->GetShortcut(), key) == 0) {
            if (command) *command = item->GetData();
            return 1;
        }
    }
    return 0;
}
