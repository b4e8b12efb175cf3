// ZOT_SearchReport::Sort: ordering the result records by one column.
#include "libkor/log/ZOT_Report.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// memcmp compares raw unsigned bytes, so upper case sorts before lower case and no locale is
// involved. When the common part is equal the shorter text comes first: "ab" before "abc".
int CompareBytes(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    // An empty view may hold a null data pointer, which memcmp must not be given even for zero
    // bytes.
    const int c = n ? memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A null text becomes an empty view and so sorts like "". The view borrows the characters, so
// their owner must outlive the keys.
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Keys are copied out of the records into compact arrays, so comparisons touch neither the records
// nor the dictionaries.
struct NumberKey {
    uint64_t value;
    // Position of the record in the pool when the keys were collected; after sorting, these
    // positions in key order are the result.
    uint32_t index;
};
struct TextKey {
    std::string_view text;
    uint32_t index;
};
// A full name as its parts: directory, separator ("" when the directory ends with '/'), name.
struct FullNameKey {
    std::string_view dir;
    std::string_view name;
    // Equal ids stand for the same directory text, which lets the comparison skip that part.
    uint32_t pathId;
    uint32_t index;
};

std::string_view Separator(std::string_view dir) {
    return !dir.empty() && dir.back() != '/' ? std::string_view("/") : std::string_view();
}

// Compares two full names as if each were one concatenated text.
int CompareFullNames(const FullNameKey& a, const FullNameKey& b) {
    // With the same directory the separator is the same too, so only the names can differ.
    if (a.pathId == b.pathId) return CompareBytes(a.name, b.name);
    const std::string_view pa[3] = {a.dir, Separator(a.dir), a.name};
    const std::string_view pb[3] = {b.dir, Separator(b.dir), b.name};
    size_t ia = 0, ib = 0, oa = 0, ob = 0;
    for (;;) {
        // Steps over used-up pieces and also over empty ones, such as the separator after "/a/";
        // hence a loop and not a single test. Afterwards each side has at least one byte left or
        // has ended, so the memcmp below makes progress.
        while (ia < 3 && oa == pa[ia].size()) {
            ++ia;
            oa = 0;
        }
        while (ib < 3 && ob == pb[ib].size()) {
            ++ib;
            ob = 0;
        }
        // The side that ends first is a prefix of the other and sorts before it.
        if (ia == 3 || ib == 3) return ia == 3 && ib == 3 ? 0 : ia == 3 ? -1 : 1;
        // Compares the longest run lying within one piece on both sides. "/a/" + "" + "b" against
        // "/a" + "/" + "b" takes runs of 2, 1 and 1 bytes and ends equal, although the pieces are
        // cut differently.
        const size_t n = std::min(pa[ia].size() - oa, pb[ib].size() - ob);
        const int c = memcmp(pa[ia].data() + oa, pb[ib].data() + ob, n);
        if (c != 0) return c;
        oa += n;
        ob += n;
    }
}

// Stable sort of keys by a three-way comparison; descending keeps equal keys in their order too.
template <class Key, class Compare> void SortKeys(std::vector<Key>& keys, bool descending, Compare compare) {
    // Descending flips the test instead of reversing an ascending result, which would also reverse
    // equal keys. Sizes 5, 3, 5 at positions 0, 1, 2 give 0, 2, 1.
    if (descending)
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const Key& a, const Key& b) { return compare(a, b) > 0; });
    else
        std::stable_sort(keys.begin(), keys.end(),
                         [&](const Key& a, const Key& b) { return compare(a, b) < 0; });
}

// Gate for Sort: its default branch and the default of NumberOf treat whatever passes here as a
// number, so a new text column also needs its own case in Sort.
bool IsSortColumn(uint32_t column) {
    switch (column) {
    case ZOT_SORT_FILE_NAME:
    case ZOT_SORT_FULL_NAME:
    case ZOT_SORT_FILE_SIZE:
    case ZOT_SORT_CREATION_DATE:
    case ZOT_SORT_MODIFICATION_DATE:
    case ZOT_SORT_ACCESS_DATE:
    case ZOT_SORT_USER_NAME:
    case ZOT_SORT_ATTRIBUTES:
    case ZOT_SORT_RULE_NAME:
    case ZOT_SORT_RULE_DATA:
        return true;
    default:
        return false;
    }
}

uint64_t NumberOf(const tagZOT_FILE_FIND_RESULT& r, uint32_t column) {
    switch (column) {
    case ZOT_SORT_FILE_SIZE:
        return r.size;
    case ZOT_SORT_CREATION_DATE:
        return r.fileDate.creationTime;
    case ZOT_SORT_MODIFICATION_DATE:
        return r.fileDate.lastWriteTime;
    case ZOT_SORT_ACCESS_DATE:
        return r.fileDate.lastAccessTime;
    // Reached for ZOT_SORT_ATTRIBUTES, the one remaining numeric column that IsSortColumn lets
    // through.
    default:
        return r.attributes;
    }
}

} // namespace

// Collects keys, sorts them and hands the pool the old positions in their new order. An order of 0
// is ascending, any other value descending. Returns 0 without a pool, for an unknown column, when
// memory runs out while sorting or when the pool refuses the new order.
int ZOT_SearchReport::Sort(uint32_t column, uint32_t order) {
    ZOT_SearchFilePool* pool = m_filePool.get();
    if (!pool) return 0;
    if (!IsSortColumn(column)) {
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: invalid sort column - %" PRIu32, column);
        return 0;
    }
    const uint32_t count = pool->GetResultCount();
    const bool descending = order != 0;
    std::vector<uint32_t> indexes;
    try {
        indexes.reserve(count);
        // Only visible records are sorted; deleted ones follow in their old order.
        std::vector<uint32_t> deleted;
        // Passes each record that is not deleted to add, in pool order, which the stable sort then
        // keeps for equal keys. It also fills the deleted list, so it must run exactly once per
        // sort.
        auto visible = [&](auto&& add) {
            for (uint32_t i = 0; i < count; ++i) {
                const tagZOT_FILE_FIND_RESULT& r = *pool->GetRecord(i);
                if (r.state == ZOT_RESULT_DELETED)
                    deleted.push_back(i);
                else
                    add(r, i);
            }
        };
        switch (column) {
        case ZOT_SORT_FILE_NAME:
        case ZOT_SORT_RULE_NAME:
        case ZOT_SORT_RULE_DATA:
        case ZOT_SORT_USER_NAME: {
            // Resolves owner ids once, before the keys are built. If an id occurs twice in the
            // user list, emplace keeps the first name.
            std::unordered_map<uint32_t, std::string_view> owners;
            if (column == ZOT_SORT_USER_NAME)
                for (const ZOT_UserList::Item* item = m_userList.GetHead(); item; item = item->GetNext())
                    owners.emplace(item->GetId(), Text(item->GetData()->GetUserName()));
            std::vector<TextKey> keys;
            keys.reserve(count);
            visible([&](const tagZOT_FILE_FIND_RESULT& r, uint32_t i) {
                std::string_view text;
                // An owner id missing from the map leaves the text empty, so such records come
                // first in ascending order.
                if (column == ZOT_SORT_FILE_NAME)
                    text = Text(r.fileName);
                else if (column == ZOT_SORT_RULE_NAME)
                    text = Text(r.ruleName);
                else if (column == ZOT_SORT_RULE_DATA)
                    text = Text(r.ruleData);
                else if (auto it = owners.find(r.ownerId); it != owners.end())
                    text = it->second;
                keys.push_back({text, i});
            });
            SortKeys(keys, descending,
                     [](const TextKey& a, const TextKey& b) { return CompareBytes(a.text, b.text); });
            for (const TextKey& key : keys)
                indexes.push_back(key.index);
            break;
        }
        case ZOT_SORT_FULL_NAME: {
            std::vector<FullNameKey> keys;
            keys.reserve(count);
            // Remembers the last directory, so a run of records with the same path id needs a
            // single lookup. The empty lastDir matches the starting NO_ID.
            uint32_t lastId = QEL_PathHash::NO_ID;
            std::string_view lastDir;
            visible([&](const tagZOT_FILE_FIND_RESULT& r, uint32_t i) {
                if (r.pathId != lastId) {
                    lastId = r.pathId;
                    lastDir = Text(m_pathHash.GetPath(r.pathId));
                }
                keys.push_back({lastDir, Text(r.fileName), r.pathId, i});
            });
            SortKeys(keys, descending, CompareFullNames);
            for (const FullNameKey& key : keys)
                indexes.push_back(key.index);
            break;
        }
        default: {
            std::vector<NumberKey> keys;
            keys.reserve(count);
            visible([&](const tagZOT_FILE_FIND_RESULT& r, uint32_t i) {
                keys.push_back({NumberOf(r, column), i});
            });
            // Compared rather than subtracted, because a 64-bit difference does not fit the int
            // result.
            SortKeys(keys, descending, [](const NumberKey& a, const NumberKey& b) {
                return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
            });
            for (const NumberKey& key : keys)
                indexes.push_back(key.index);
            break;
        }
        }
        // Completes the list so that each old position appears once. Sizes 30, (deleted), 10, 20
        // sorted ascending give 2, 3, 0 and then 1.
        indexes.insert(indexes.end(), deleted.begin(), deleted.end());
    } catch (const std::bad_alloc&) {
        // Up to this point the pool has only been read, so the records keep their former order.
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: cannot sort %" PRIu32 " results", count);
        return 0;
    }
    if (!pool->Reorder(indexes)) {
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: cannot reorder %" PRIu32 " results", count);
        return 0;
    }
    return 1;
}
