// ZOT_List<T>: the doubly linked list behind every collection; owns its items, never the values.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_ListItem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

// One entry of the array that SortItems hands to its comparator: the item and its name (null when
// the item has no name). A comparator receives pointers to two such entries, as qsort passes them.
struct tagZOT_LIST_SORT_ENTRY {
    void* item;
    const char* name;
};

typedef int (*ZOT_ListCompareFunc)(const void* entry1, const void* entry2);

// Name order of two sort entries: byte-wise, case-sensitive; an item without a name sorts as "".
int zot_compare_items(const void* entry1, const void* entry2);

// Ids are passed as any integer (or enum) type, so that a literal 0 or an unsigned long id never
// competes with the name (const char*) and out-id (uint32_t*) overloads. Signed long is refused: NULL
// is a long here, and a NULL meant as "no name" must not turn into id 0 (pass nullptr instead).
template <class I>
concept ZOT_IdArg =
    (std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, long>) || std::is_enum_v<I>;

// Lookups walk from the head and return the first match; ids compare exactly, names exactly and
// case-sensitively (items without a name never match). Not thread-safe: owners guard shared lists.
// Adds fail (0, list unchanged) only when memory runs out. A list is never copied.
//
// A list that is looked up by id or name while it holds thousands of items (the server's users, jobs,
// monitors, commands) turns on IndexItems: the same first match then comes from a hash of ids and names
// (a key held by several items still walks from the head). Such a list's items are renumbered and renamed
// through the list only (SetItemId, SetItemName, RenameItem), never through ZOT_ListItem's setters.
template <class T> class ZOT_List : public ZOT_Object {
public:
    using Item = ZOT_ListItem<T>;

    explicit ZOT_List(uint32_t firstId = 0) : m_nextId(firstId), m_firstId(firstId) {}
    ~ZOT_List() override { FreeItems(); }
    ZOT_List(const ZOT_List&) = delete;
    ZOT_List& operator=(const ZOT_List&) = delete;

    static constexpr bool IsValidId(uint32_t id) { return ZOT_IsValidId(id); }

    // Deletes every item (values untouched); the next id returns to the first id.
    int Clear() {
        FreeItems();
        m_nextId = m_firstId;
        return 1;
    }

    [[nodiscard]] uint32_t Count() const { return m_count; }

    // Exchanges the items (and ids) of two lists; never fails, so a copy built aside can take the
    // place of the old content at once.
    void Swap(ZOT_List& other) noexcept {
        std::swap(m_index, other.m_index);
        std::swap(m_head, other.m_head);
        std::swap(m_tail, other.m_tail);
        std::swap(m_nextId, other.m_nextId);
        std::swap(m_firstId, other.m_firstId);
        std::swap(m_count, other.m_count);
    }

    // ---- Adding ---------------------------------------------------------------------------------

    int AddItemToHead(T data) { return Link(NewItem(data, ZOT_NO_ID, nullptr), nullptr, m_head) != nullptr; }
    int AddItemToHead(T data, const char* name) {
        return Link(NewItem(data, ZOT_NO_ID, name), nullptr, m_head) != nullptr;
    }
    int AddItemToHead(T data, std::nullptr_t) { return AddItemToHead(data); }
    int AddItemToHead(T data, uint32_t* outId) { return AddWithNewId(data, nullptr, nullptr, m_head, outId); }
    template <ZOT_IdArg I> int AddItemToHead(T data, I id) {
        return Link(NewItem(data, static_cast<uint32_t>(id), nullptr), nullptr, m_head) != nullptr;
    }

    int AddItemToTail(T data) { return Link(NewItem(data, ZOT_NO_ID, nullptr), m_tail, nullptr) != nullptr; }
    int AddItemToTail(T data, const char* name) {
        return Link(NewItem(data, ZOT_NO_ID, name), m_tail, nullptr) != nullptr;
    }
    int AddItemToTail(T data, std::nullptr_t) { return AddItemToTail(data); }
    // The new item is handed back through outItem when it is not null.
    int AddItemToTail(T data, const char* name, Item** outItem) {
        Item* item = Link(NewItem(data, ZOT_NO_ID, name), m_tail, nullptr);
        if (item && outItem) *outItem = item;
        return item != nullptr;
    }
    int AddItemToTail(T data, const char* name, std::nullptr_t) { return AddItemToTail(data, name); }
    int AddItemToTail(T data, const char* name, uint32_t* outId) {
        return AddWithNewId(data, name, m_tail, nullptr, outId);
    }
    template <ZOT_IdArg I> int AddItemToTail(T data, const char* name, I id) {
        return Link(NewItem(data, static_cast<uint32_t>(id), name), m_tail, nullptr) != nullptr;
    }
    int AddItemToTail(T data, uint32_t* outId) { return AddWithNewId(data, nullptr, m_tail, nullptr, outId); }
    template <ZOT_IdArg I> int AddItemToTail(T data, I id) {
        return Link(NewItem(data, static_cast<uint32_t>(id), nullptr), m_tail, nullptr) != nullptr;
    }

    int AddItemBefore(T data, Item* ref) {
        if (!ref) return 0;
        return Link(NewItem(data, ZOT_NO_ID, nullptr), ref->m_prev, ref) != nullptr;
    }
    int AddItemBefore(T data, Item* ref, uint32_t* outId) {
        if (!ref) return 0;
        return AddWithNewId(data, nullptr, ref->m_prev, ref, outId);
    }
    int AddItemAfter(T data, Item* ref) {
        if (!ref) return 0;
        return Link(NewItem(data, ZOT_NO_ID, nullptr), ref, ref->m_next) != nullptr;
    }
    int AddItemAfter(T data, Item* ref, uint32_t* outId) {
        if (!ref) return 0;
        return AddWithNewId(data, nullptr, ref, ref->m_next, outId);
    }

    // Position 0 is the head, the count appends at the tail, beyond the count adds nothing (0).
    int AddItemByPos(T data, uint32_t pos) { return AddByPos(data, pos, ZOT_NO_ID, nullptr, false, nullptr); }
    int AddItemByPos(T data, uint32_t pos, const char* name) {
        return AddByPos(data, pos, ZOT_NO_ID, name, false, nullptr);
    }
    int AddItemByPos(T data, uint32_t pos, std::nullptr_t) { return AddItemByPos(data, pos); }
    int AddItemByPos(T data, uint32_t pos, uint32_t* outId) {
        return AddByPos(data, pos, ZOT_NO_ID, nullptr, true, outId);
    }
    template <ZOT_IdArg I> int AddItemByPos(T data, uint32_t pos, I id) {
        return AddByPos(data, pos, static_cast<uint32_t>(id), nullptr, false, nullptr);
    }

    // Link an unlinked item (for example one taken with RemoveListItem) next to ref; 0 when either
    // is null. The list owns the item afterwards.
    int InsertItemBefore(Item* item, Item* ref) {
        if (!item || !ref) return 0;
        Link(item, ref->m_prev, ref);
        return 1;
    }
    int InsertItemAfter(Item* item, Item* ref) {
        if (!item || !ref) return 0;
        Link(item, ref, ref->m_next);
        return 1;
    }

    // ---- Finding --------------------------------------------------------------------------------

    template <ZOT_IdArg I> int GetItem(I id, T* outData) const {
        return OutData(FindId(static_cast<uint32_t>(id)), outData);
    }
    int GetItem(const char* name, T* outData) const { return OutData(FindName(name), outData); }
    int GetItemByPos(uint32_t pos, T* outData) const { return OutData(FindPos(pos), outData); }
    int GetHeadItem(T* outData) const { return OutData(m_head, outData); }
    int GetTailItem(T* outData) const { return OutData(m_tail, outData); }

    template <ZOT_IdArg I> [[nodiscard]] Item* GetListItem(I id) const {
        return FindId(static_cast<uint32_t>(id));
    }
    [[nodiscard]] Item* GetListItem(const char* name) const { return FindName(name); }
    [[nodiscard]] Item* GetListItemByPos(uint32_t pos) const { return FindPos(pos); }
    int GetListItemByPos(uint32_t pos, Item** outItem) const {
        Item* item = FindPos(pos);
        if (!item) return 0;
        if (outItem) *outItem = item;
        return 1;
    }
    [[nodiscard]] Item* GetHead() const { return m_head; }
    [[nodiscard]] Item* GetTail() const { return m_tail; }

    // The name ("" for an unnamed item), or null when no item has the id / the position is too far.
    [[nodiscard]] const char* GetItemNameById(uint32_t id) const { return NameOf(FindId(id)); }
    [[nodiscard]] const char* GetItemNameByPos(uint32_t pos) const { return NameOf(FindPos(pos)); }

    // Copies the name into buffer (always NUL-terminated, cut to capacity - 1 bytes); the buffer is
    // made empty first. 0 when no item has the id.
    int GetItemName(uint32_t id, char* buffer, uint32_t capacity) const {
        if (buffer && capacity) buffer[0] = 0;
        const Item* item = FindId(id);
        if (!item) return 0;
        if (buffer && capacity && item->m_name) {
            size_t len = strnlen(item->m_name, capacity - 1);
            memcpy(buffer, item->m_name, len);
            buffer[len] = 0;
        }
        return 1;
    }

    // Position of the first item with the id, or 0xFFFFFFFF.
    [[nodiscard]] uint32_t GetItemPos(uint32_t id) const {
        uint32_t pos = 0;
        for (const Item* item = m_head; item; item = item->m_next, ++pos)
            if (item->m_id == id) return pos;
        return ZOT_NO_ID;
    }

    // 1 when an item carries exactly this name; 0 for a null or empty name.
    [[nodiscard]] int IsItemValid(const char* name) const {
        if (!name || !*name) return 0;
        return FindName(name) != nullptr;
    }

    // ---- Ids and names --------------------------------------------------------------------------

    [[nodiscard]] uint32_t GetNextItemId() const { return m_nextId; }
    void SetNextItemId(uint32_t id) { m_nextId = id; }

    // Id of the neighbour of the item with this id; 0xFFFFFFFF when absent or at the end.
    [[nodiscard]] uint32_t GetNextItemId(uint32_t id) const {
        const Item* item = FindId(id);
        return item && item->m_next ? item->m_next->m_id : ZOT_NO_ID;
    }
    [[nodiscard]] uint32_t GetPrevItemId(uint32_t id) const {
        const Item* item = FindId(id);
        return item && item->m_prev ? item->m_prev->m_id : ZOT_NO_ID;
    }

    int SetItemId(const char* name, uint32_t id) {
        Item* item = FindName(name);
        if (!item) return 0;
        Unindex(item);
        item->m_id = id;
        Index(item);
        return 1;
    }
    int SetItemName(uint32_t id, const char* name) { return Rename(FindId(id), name); }
    int RenameItem(const char* oldName, const char* newName) {
        if (!newName || !*newName) return 0;
        return Rename(FindName(oldName), newName);
    }
    int ChangeItemName(const char* oldName, const char* newName) { return RenameItem(oldName, newName); }

    // ---- Removing (values are never deleted) ----------------------------------------------------

    template <ZOT_IdArg I> int DeleteItem(I id) { return DeleteListItem(FindId(static_cast<uint32_t>(id))); }
    // The removed item's value is handed back through outData.
    template <ZOT_IdArg I> int DeleteItem(I id, T* outData) {
        Item* item = FindId(static_cast<uint32_t>(id));
        if (!item) return 0;
        if (outData) *outData = item->m_data;
        return DeleteListItem(item);
    }
    int DeleteItem(const char* name) { return DeleteListItem(FindName(name)); }
    int DeleteItemByPos(uint32_t pos) { return DeleteListItem(FindPos(pos)); }
    int DeleteHeadItem() { return DeleteListItem(m_head); }
    int DeleteTailItem() { return DeleteListItem(m_tail); }
    // The item must belong to this list.
    int DeleteListItem(Item* item) {
        if (!RemoveListItem(item)) return 0;
        delete item;
        return 1;
    }
    // Unlinks the item of this list without deleting it: the caller owns it afterwards.
    int RemoveListItem(Item* item) {
        if (!item) return 0;
        Unlink(item);
        return 1;
    }

    // ---- Moving (1 when moved or already in place, 0 when nothing matched) ----------------------

    template <ZOT_IdArg I> int MoveItemToHead(I id) { return MoveToHead(FindId(static_cast<uint32_t>(id))); }
    int MoveItemToHead(const char* name) { return MoveToHead(FindName(name)); }
    template <ZOT_IdArg I> int MoveItemToTail(I id) { return MoveToTail(FindId(static_cast<uint32_t>(id))); }
    int MoveItemToTail(const char* name) { return MoveToTail(FindName(name)); }

    template <ZOT_IdArg I> int MoveItemUp(I id) { return MoveItemUp(FindId(static_cast<uint32_t>(id))); }
    int MoveItemUp(const char* name) { return MoveItemUp(FindName(name)); }
    // The item must belong to this list.
    int MoveItemUp(Item* item) {
        if (!item) return 0;
        Item* prev = item->m_prev;
        if (!prev) return 1;
        Unlink(item);
        Link(item, prev->m_prev, prev);
        return 1;
    }
    template <ZOT_IdArg I> int MoveItemDown(I id) { return MoveDown(FindId(static_cast<uint32_t>(id))); }
    int MoveItemDown(const char* name) { return MoveDown(FindName(name)); }

    // ---- Sorting --------------------------------------------------------------------------------

    // Reorders the items by the comparator (qsort over (item, name) entries; equal items end in any
    // order). Ids, names, values and count are unchanged. 0, list unchanged, when memory runs out.
    int SortItems(ZOT_ListCompareFunc compare) {
        if (m_count == 0) return 1;
        if (!compare) return 0;
        tagZOT_LIST_SORT_ENTRY* entries = new (std::nothrow) tagZOT_LIST_SORT_ENTRY[m_count];
        if (!entries) return 0;
        uint32_t n = 0;
        for (Item* item = m_head; item; item = item->m_next)
            entries[n++] = {item, item->m_name};
        qsort(entries, n, sizeof(tagZOT_LIST_SORT_ENTRY), compare);
        Item* prev = nullptr;
        for (uint32_t i = 0; i < n; ++i) {
            Item* item = static_cast<Item*>(entries[i].item);
            item->m_prev = prev;
            item->m_next = nullptr;
            if (prev)
                prev->m_next = item;
            else
                m_head = item;
            prev = item;
        }
        m_tail = prev;
        delete[] entries;
        return 1;
    }
    int SortItemsByName() { return SortItems(zot_compare_items); }

protected:
    // From now on lookups by id and by name go through a hash (see above). Should memory run out for
    // the hash, the list goes on without it: the lookups walk again.
    void IndexItems() {
        if (m_index) return;
        m_index = std::unique_ptr<Lookup>(new (std::nothrow) Lookup);
        for (Item* item = m_head; item && m_index; item = item->m_next)
            Index(item);
    }

private:
    // The hash of an indexed list: every linked item under its id, and under its name when it has one
    // (the key views the item's own name, so an entry leaves before its item is renamed or freed).
    struct Lookup {
        std::unordered_multimap<uint32_t, Item*> byId;
        std::unordered_multimap<std::string_view, Item*> byName;
    };

    void Index(Item* item) {
        if (!m_index) return;
        try {
            m_index->byId.emplace(item->m_id, item);
            if (item->m_name) m_index->byName.emplace(std::string_view(item->m_name), item);
        } catch (const std::bad_alloc&) {
            m_index.reset();
        }
    }
    template <class Map, class Key> static void Erase(Map& map, const Key& key, Item* item) {
        auto [first, last] = map.equal_range(key);
        for (auto it = first; it != last; ++it)
            if (it->second == item) {
                map.erase(it);
                return;
            }
    }
    void Unindex(Item* item) {
        if (!m_index) return;
        Erase(m_index->byId, item->m_id, item);
        if (item->m_name) Erase(m_index->byName, std::string_view(item->m_name), item);
    }
    int Rename(Item* item, const char* name) {
        if (!item || !name || !*name) return 0;
        Unindex(item);
        const int done = item->SetName(name);
        Index(item);
        return done;
    }

    Item* NewItem(T data, uint32_t id, const char* name) {
        Item* item = new (std::nothrow) Item(data, id);
        if (item && name && !item->CopyName(name)) {
            delete item;
            return nullptr;
        }
        return item;
    }

    // Links item between prev and next (adjacent, or null at an end); passes the item through.
    Item* Link(Item* item, Item* prev, Item* next) {
        if (!item) return nullptr;
        item->m_prev = prev;
        item->m_next = next;
        if (prev)
            prev->m_next = item;
        else
            m_head = item;
        if (next)
            next->m_prev = item;
        else
            m_tail = item;
        ++m_count;
        Index(item);
        return item;
    }

    void Unlink(Item* item) {
        Unindex(item);
        if (item->m_prev)
            item->m_prev->m_next = item->m_next;
        else
            m_head = item->m_next;
        if (item->m_next)
            item->m_next->m_prev = item->m_prev;
        else
            m_tail = item->m_prev;
        item->m_next = item->m_prev = nullptr;
        --m_count;
    }

    // The next id is taken only when the item was added.
    int AddWithNewId(T data, const char* name, Item* prev, Item* next, uint32_t* outId) {
        if (!Link(NewItem(data, m_nextId, name), prev, next)) return 0;
        if (outId) *outId = m_nextId;
        ++m_nextId;
        return 1;
    }

    int AddByPos(T data, uint32_t pos, uint32_t id, const char* name, bool newId, uint32_t* outId) {
        if (pos > m_count) return 0;
        Item* next = pos == m_count ? nullptr : FindPos(pos);
        Item* prev = next ? next->m_prev : m_tail;
        if (newId) return AddWithNewId(data, name, prev, next, outId);
        return Link(NewItem(data, id, name), prev, next) != nullptr;
    }

    int MoveToHead(Item* item) {
        if (!item) return 0;
        if (item != m_head) {
            Unlink(item);
            Link(item, nullptr, m_head);
        }
        return 1;
    }
    int MoveToTail(Item* item) {
        if (!item) return 0;
        if (item != m_tail) {
            Unlink(item);
            Link(item, m_tail, nullptr);
        }
        return 1;
    }
    int MoveDown(Item* item) {
        if (!item) return 0;
        Item* next = item->m_next;
        if (!next) return 1;
        Unlink(item);
        Link(item, next, next->m_next);
        return 1;
    }

    // The one item under the key, null for none; several: the first from the head is the walk's to find.
    template <class Map, class Key> static Item* Single(const Map& map, const Key& key, bool* several) {
        auto [first, last] = map.equal_range(key);
        if (first == last) return nullptr;
        if (std::next(first) == last) return first->second;
        *several = true;
        return nullptr;
    }
    Item* FindId(uint32_t id) const {
        bool several = false;
        if (m_index) {
            Item* item = Single(m_index->byId, id, &several);
            if (!several) return item;
        }
        for (Item* item = m_head; item; item = item->m_next)
            if (item->m_id == id) return item;
        return nullptr;
    }
    Item* FindName(const char* name) const {
        if (!name) return nullptr;
        bool several = false;
        if (m_index) {
            Item* item = Single(m_index->byName, std::string_view(name), &several);
            if (!several) return item;
        }
        for (Item* item = m_head; item; item = item->m_next)
            if (item->m_name && strcmp(item->m_name, name) == 0) return item;
        return nullptr;
    }
    Item* FindPos(uint32_t pos) const {
        if (pos >= m_count) return nullptr;
        Item* item = m_head;
        while (pos--)
            item = item->m_next;
        return item;
    }
    static int OutData(const Item* item, T* outData) {
        if (!item) return 0;
        if (outData) *outData = item->m_data;
        return 1;
    }
    static const char* NameOf(const Item* item) {
        if (!item) return nullptr;
        return item->m_name ? item->m_name : "";
    }

    void FreeItems() {
        Item* item = m_head;
        while (item) {
            Item* next = item->m_next;
            delete item;
            item = next;
        }
        m_head = m_tail = nullptr;
        m_count = 0;
        if (m_index) {
            m_index->byId.clear();
            m_index->byName.clear();
        }
    }

    std::unique_ptr<Lookup> m_index; // null unless IndexItems turned it on
    Item* m_head = nullptr;
    Item* m_tail = nullptr;
    uint32_t m_nextId;
    uint32_t m_firstId;
    uint32_t m_count = 0;
};
