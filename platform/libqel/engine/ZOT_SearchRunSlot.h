// ZOT_SearchRunSlot: holds the live record of the current search run for readers on any thread.
#pragma once

#include "libqel/engine/ZOT_SearchRun.h"

#include <memory>
#include <mutex>

// The engine puts a fresh record in for every run; a reader gets a reference that keeps the record
// it read alive even when the next run replaces it meanwhile. The search threads do not come here:
// they use the record the run started with.
class ZOT_SearchRunSlot {
public:
    ZOT_SearchRunSlot() : m_run(std::make_shared<tagZOT_SEARCH_RUN>()) {}
    ZOT_SearchRunSlot(const ZOT_SearchRunSlot&) = delete;
    ZOT_SearchRunSlot& operator=(const ZOT_SearchRunSlot&) = delete;

    [[nodiscard]] std::shared_ptr<tagZOT_SEARCH_RUN> Get() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_run;
    }
    // Replaces the record by a fresh one and returns it; throws std::bad_alloc.
    std::shared_ptr<tagZOT_SEARCH_RUN> Renew() {
        auto run = std::make_shared<tagZOT_SEARCH_RUN>();
        std::lock_guard<std::mutex> lock(m_lock);
        m_run = run;
        return run;
    }

private:
    mutable std::mutex m_lock;
    std::shared_ptr<tagZOT_SEARCH_RUN> m_run;
};
