// ZOT_SearchReport::Sort: ordering the result records by one column.
#include "ZOT_Report.h"
#include "ZOT_SearchReport.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Orders texts by unsigned byte value, with a prefix first: "ab" comes before "abc". The test of n
// keeps the null data pointer of an empty view away from memcmp.
int CompareBytes(std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n ? memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// A null text becomes an empty view, because building a string_view from a null pointer is
// undefined.
std::string_view Text(const char* text) {
    return text ? std::string_view(text) : std::string_view();
}

// Compares instead of subtracting, since a difference could wrap or be cut when turned into an
// int.
template <class T> int CompareValues(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// A full name as its parts: directory, separator ("" when the directory ends with '/'), name.
struct FullName {
    std::string_view parts[3];
};

// The parts are views, so a comparison allocates nothing, but the path and file name texts must
// outlive the result.
FullName MakeFullName(const QEL_PathHash& paths, const tagZOT_FILE_FIND_RESULT& r) {
    const std::string_view dir = Text(paths.GetPath(r.pathId));
    const bool slash = !dir.empty() && dir.back() != '/';
    return {{dir, slash ? std::string_view("/") : std::string_view(), Text(r.fileName)}};
}

// Compares two full names as if each were one concatenated text.
int CompareFullNames(const FullName& a, const FullName& b) {
    // Walks both names with a part index and an offset into that part. For "/a" + "/" + "b"
    // against "/a/b" + "/" + "c" it compares 2 bytes, then 1, then 1, all equal; the first name is
    // then used up, so the result is -1.
    size_t ia = 0, ib = 0, oa = 0, ob = 0;
    for (;;) {
        // Skips parts that are used up or empty, so n below is at least 1 and each round advances.
        while (ia < 3 && oa == a.parts[ia].size()) {
            ++ia;
            oa = 0;
        }
        while (ib < 3 && ob == b.parts[ib].size()) {
            ++ib;
            ob = 0;
        }
        if (ia == 3 || ib == 3) return ia == 3 && ib == 3 ? 0 : ia == 3 ? -1 : 1;
        const size_t n = std::min(a.parts[ia].size() - oa, b.parts[ib].size() - ob);
        const int c = memcmp(a.parts[ia].data() + oa, b.parts[ib].data() + ob, n);
        if (c != 0) return c;
        oa += n;
        ob += n;
    }
}

} // namespace

int ZOT_SearchReport::Sort(uint32_t column, uint32_t order) {
    ZOT_SearchFilePool* pool = m_filePool.get();
    if (!pool) return 0;
    const uint32_t count = pool->GetResultCount();
    std::unordered_map<uint32_t, std::string_view> owners;
    std::vector<const tagZOT_FILE_FIND_RESULT*> records;
    std::vector<uint32_t> indexes;
    try {
        records.resize(count);
        indexes.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            // The pointers are kept so that the comparisons need no pool lookup; they are
            // dereferenced without a null check.
            records[i] = pool->GetRecord(i);
            indexes[i] = i;
        }
        // The map is filled for this column alone. It holds views of the user list's texts, so the
        // list must stay as it is until the sort is done; for a repeated id, emplace keeps the
        // first name.
        if (column == ZOT_SORT_USER_NAME)
            for (const ZOT_UserList::Item* item = m_userList.GetHead(); item; item = item->GetNext())
                owners.emplace(item->GetId(), Text(item->GetData()->GetUserName()));
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: cannot sort %" PRIu32 " results", count);
        return 0;
    }
    // An id without a user list entry compares as an empty name and so comes first in ascending
    // order.
    auto ownerName = [&owners](uint32_t id) {
        auto it = owners.find(id);
        return it == owners.end() ? std::string_view() : it->second;
    };

    // Three-way comparison of two visible records by the column.
    auto compare = [&](const tagZOT_FILE_FIND_RESULT& a, const tagZOT_FILE_FIND_RESULT& b) -> int {
        switch (column) {
        case ZOT_SORT_FILE_NAME:
            return CompareBytes(Text(a.fileName), Text(b.fileName));
        case ZOT_SORT_FULL_NAME:
            // With the same directory the file names alone decide, which saves two path lookups.
            if (a.pathId == b.pathId) return CompareBytes(Text(a.fileName), Text(b.fileName));
            // Whole texts are compared, not directory first: "/a-b/x" precedes "/a/y" because '-'
            // is less than '/', although "/a" precedes "/a-b".
            return CompareFullNames(MakeFullName(m_pathHash, a), MakeFullName(m_pathHash, b));
        case ZOT_SORT_FILE_SIZE:
            return CompareValues(a.size, b.size);
        case ZOT_SORT_CREATION_DATE:
            return CompareValues(a.fileDate.creationTime, b.fileDate.creationTime);
        case ZOT_SORT_MODIFICATION_DATE:
            return CompareValues(a.fileDate.lastWriteTime, b.fileDate.lastWriteTime);
        case ZOT_SORT_ACCESS_DATE:
            return CompareValues(a.fileDate.lastAccessTime, b.fileDate.lastAccessTime);
        case ZOT_SORT_USER_NAME:
            return a.ownerId == b.ownerId ? 0 : CompareBytes(ownerName(a.ownerId), ownerName(b.ownerId));
        case ZOT_SORT_ATTRIBUTES:
            return CompareValues(a.attributes, b.attributes);
        case ZOT_SORT_RULE_NAME:
            return CompareBytes(Text(a.ruleName), Text(b.ruleName));
        // Stands for ZOT_SORT_RULE_DATA: the switch below rejects other unlisted columns before
        // the first comparison. A new column must be added to both switches.
        default:
            return CompareBytes(Text(a.ruleData), Text(b.ruleData));
        }
    };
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
        break;
    default:
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: invalid sort column - %" PRIu32, column);
        return 0;
    }
    const bool descending = order != 0;
    auto before = [&](uint32_t x, uint32_t y) {
        const tagZOT_FILE_FIND_RESULT& a = *records[x];
        const tagZOT_FILE_FIND_RESULT& b = *records[y];
        const bool deletedA = a.state == ZOT_RESULT_DELETED;
        const bool deletedB = b.state == ZOT_RESULT_DELETED;
        // Decided before the direction is applied, so deleted records go last in both orders. Two
        // deleted records count as equal, as a strict ordering requires.
        if (deletedA || deletedB) return !deletedA && deletedB;
        const int c = compare(a, b);
        // Descending tests c > 0 rather than negating the ascending result; equal records must
        // give false both ways or the ordering would be invalid.
        return descending ? c > 0 : c < 0;
    };
    try {
        // Afterwards indexes[k] is the old index of the record for place k: sizes 30, 10, 20 in
        // ascending order give 1, 2, 0. Being stable, the sort leaves equal records in their
        // previous order.
        std::stable_sort(indexes.begin(), indexes.end(), before);
        // The pointers are of no use after the sort, so their memory is given up before the pool
        // reorders.
        records.clear();
        records.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: cannot sort %" PRIu32 " results", count);
        return 0;
    }
    if (!pool->Reorder(indexes)) {
        ZOT_REPORT(5, "ZOT_SearchReport::Sort: cannot reorder %" PRIu32 " results", count);
        return 0;
    }
    return 1;
}
