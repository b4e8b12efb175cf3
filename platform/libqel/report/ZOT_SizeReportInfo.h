// ZOT_SizeReportInfo: header of a disk space report: the shared header and its per-item limit.
#pragma once

#include "libqel/report/ZOT_RunReportInfo.h"

#include <cstdint>

// A plain value record: copies are independent (every text is an array).
class ZOT_SizeReportInfo : public ZOT_RunReportInfo {
public:
    void Destroy() override { delete this; }

    [[nodiscard]] uint32_t GetFilesPerDirectory() const { return m_filesPerDirectory; }
    void SetFilesPerDirectory(uint32_t value) { m_filesPerDirectory = value; }

private:
    uint32_t m_filesPerDirectory = 0;
};
