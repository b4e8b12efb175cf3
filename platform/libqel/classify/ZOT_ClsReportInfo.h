// ZOT_ClsReportInfo: header of a classification report: the shared header and its per-item limit.
#pragma once

#include "libqel/report/ZOT_RunReportInfo.h"

#include <cstdint>

// A plain value record: copies are independent (every text is an array).
class ZOT_ClsReportInfo : public ZOT_RunReportInfo {
public:
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetFilesPerClass() const { return m_filesPerClass; }
    void SetFilesPerClass(uint32_t value) { m_filesPerClass = value; }

private:
    uint32_t m_filesPerClass = 0;
};
