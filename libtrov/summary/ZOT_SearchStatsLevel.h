// ZOT_SearchStatsLevel: what every level of the search statistics tree shares: the four totals
// (files and space searched, results and their space), summing the level below, and finding or
// making a child of a key.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/log/ZOT_Report.h"

#include <cstdint>
#include <new>

class ZOT_SearchStatsLevel {
public:
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    [[nodiscard]] uint32_t GetResultsCount() const { return m_resultsCount; }
    [[nodiscard]] uint64_t GetResultsSpace() const { return m_resultsSpace; }
    void SetTotalFiles(uint32_t value) { m_totalFiles = value; }
    void SetTotalSpace(uint64_t value) { m_totalSpace = value; }
    void SetResultsCount(uint32_t value) { m_resultsCount = value; }
    void SetResultsSpace(uint64_t value) { m_resultsSpace = value; }

protected:
    void SetTotals(uint32_t files, uint64_t space, uint32_t results, uint64_t resultsSpace) {
        m_totalFiles = files;
        m_totalSpace = space;
        m_resultsCount = results;
        m_resultsSpace = resultsSpace;
    }
    // Updates every child and sums their totals into this level's; 0 when a child fails.
    template <class Child> int SumChildren(const ZOT_List<Child*>* children) {
        SetTotals(0, 0, 0, 0);
        for (auto* item = children->GetHead(); item; item = item->GetNext()) {
            Child* child = item->GetData();
            if (!child->UpdateStats()) return 0;
            m_totalFiles += child->GetTotalFiles();
            m_totalSpace += child->GetTotalSpace();
            m_resultsCount += child->GetResultsCount();
            m_resultsSpace += child->GetResultsSpace();
        }
        return 1;
    }
    // The child filed under the key (compared exactly); on first sight one made from the arguments is
    // appended under its own key (keyOf). Null when it cannot be made or added, each logged with its
    // message.
    template <class Child, class... Args>
    static Child* FindOrAddChild(ZOT_List<Child*>* children, const char* key,
                                 const char* (Child::*keyOf)() const, const char* cannotCreate,
                                 const char* cannotAdd, Args... args) {
        Child* child = nullptr;
        if (children->GetItem(key, &child) && child) return child;
        child = new (std::nothrow) Child(args...);
        if (!ZOT_IsCreated(child)) {
            ZOT_REPORT(5, "%s", cannotCreate);
            delete child;
            return nullptr;
        }
        if (!children->AddItemToTail(child, (child->*keyOf)())) {
            ZOT_REPORT(5, "%s", cannotAdd);
            delete child;
            return nullptr;
        }
        return child;
    }
    void AddTotals(const ZOT_SearchStatsLevel& other) {
        m_totalFiles += other.m_totalFiles;
        m_totalSpace += other.m_totalSpace;
        m_resultsCount += other.m_resultsCount;
        m_resultsSpace += other.m_resultsSpace;
    }

private:
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_resultsCount = 0;
    uint64_t m_resultsSpace = 0;
};
