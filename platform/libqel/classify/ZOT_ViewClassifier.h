// ZOT_ViewClassifier: what a view polls while a classification runs (status and progress).
#pragma once

#include <cstdint>

// Implemented by the search classifier and by the report filter of the report views. Both queries
// may be called from any thread while the classification runs.
class ZOT_ViewClassifier {
public:
    ZOT_ViewClassifier() = default;
    virtual ~ZOT_ViewClassifier() = default;
    ZOT_ViewClassifier(const ZOT_ViewClassifier&) = delete;
    ZOT_ViewClassifier& operator=(const ZOT_ViewClassifier&) = delete;

    // Process status: 10 idle, 11 running, 1 finished, 0 failed, 17 stopped.
    [[nodiscard]] virtual uint32_t GetProcessStatus() = 0;
    // 0-100.
    [[nodiscard]] virtual uint32_t GetProgress() = 0;
    virtual void Destroy() { delete this; }
};
