/*
 * Keeps the shares of one host in an owned list and works out its selection and space figures from
 * them on demand. No sum is stored: the disk space getters walk the list again through Sum, so a
 * changed share shows in the next call. No lock is taken here, so the list must not change during
 * a walk.
 */
#include "libqel/network/ZOT_NetEnumServer.h"

#include <algorithm>
#include <vector>
#include <utility>

int ZOT_NetEnumServer::AddShare(ZOT_NetEnumShare* share) {
    if (!share) return 0;
    // The count is taken before the append, so the first share gets id 0 and the third id 2;
    // GetSelectedShares hands these ids out.
    return m_shares.AddItemToTail(share, share->GetSharePath(), m_shares.Count());
}

uint32_t ZOT_NetEnumServer::GetSelectedShareCount() const {
    uint32_t count = 0;
    for (auto* item = m_shares.GetHead(); item; item = item->GetNext())
        if (item->GetData() && item->GetData()->IsSelected()) ++count;
    return count;
}

void ZOT_NetEnumServer::SelectAllShares(int selected) {
    for (auto* item = m_shares.GetHead(); item; item = item->GetNext())
        if (item->GetData()) item->GetData()->SetSelected(selected);
}

int ZOT_NetEnumServer::GetSelectedShares(ZOT_List<uint32_t>* list) const {
    if (!list) return 0;
    for (auto* item = m_shares.GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumShare* share = item->GetData();
        // A failed append ends the walk, and the shares appended before it stay in the caller's
        // list.
        if (share && share->IsSelected() && !list->AddItemToTail(item->GetId(), share->GetSharePath()))
            return 0;
    }
    return 1;
}

void ZOT_NetEnumServer::Sum(uint64_t* total, uint64_t* free) const {
    *total = 0;
    *free = 0;
    // Shares of one disk count once. Nothing a share reports names its disk, and the free space moves
    // between the queries of two shares: a disk is its exact size and its free space within a
    // thousandth of that size.
    std::vector<std::pair<uint64_t, uint64_t>> volumes;
    for (auto* item = m_shares.GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumShare* share = item->GetData();
        if (!share || share->GetStatus() != ZOT_NETENUM_SHARE_READY || !share->GetTotalDiskSpace()) continue;
        const uint64_t size = share->GetTotalDiskSpace();
        const uint64_t left = share->GetFreeDiskSpace();
        // With a size of 1,000,000,000 the tolerance is 1,000,000: free values of 400,000,000 and
        // 400,900,000 count as one disk, and the first one's figure is kept. Below 1000 bytes the
        // division gives 0, so the free space must match exactly. The larger value is the minuend
        // because the unsigned difference would wrap.
        const bool seen = std::any_of(volumes.begin(), volumes.end(), [&](const auto& v) {
            return v.first == size && (v.second > left ? v.second - left : left - v.second) <= size / 1000;
        });
        if (seen) continue;
        volumes.emplace_back(size, left);
        *total += size;
        *free += left;
    }
}

uint64_t ZOT_NetEnumServer::GetTotalDiskSpace(int shown) const {
    (void)shown;
    uint64_t total = 0, free = 0;
    Sum(&total, &free);
    return total;
}

uint64_t ZOT_NetEnumServer::GetFreeDiskSpace(int shown) const {
    (void)shown;
    uint64_t total = 0, free = 0;
    Sum(&total, &free);
    return free;
}

uint64_t ZOT_NetEnumServer::GetUsedDiskSpace(int shown) const {
    (void)shown;
    uint64_t total = 0, free = 0;
    Sum(&total, &free);
    // Free space at or above the total gives 0 instead of a wrapped unsigned value.
    return total > free ? total - free : 0;
}

double ZOT_NetEnumServer::GetFreeSpacePercent() const {
    uint64_t total = 0, free = 0;
    Sum(&total, &free);
    return total ? static_cast<double>(free) * 100.0 / static_cast<double>(total) : 0.0;
}

double ZOT_NetEnumServer::GetMinFreeSpacePercent() const {
    double lowest = 100.0;
    for (auto* item = m_shares.GetHead(); item; item = item->GetNext()) {
        const ZOT_NetEnumShare* share = item->GetData();
        // Shares are judged singly, without the merging of Sum: 5 and 80 percent free give 5,
        // however large the second is.
        if (!share || share->GetStatus() != ZOT_NETENUM_SHARE_READY || !share->GetTotalDiskSpace()) continue;
        if (share->GetFreeSpacePercent() < lowest) lowest = share->GetFreeSpacePercent();
    }
    return lowest;
}
