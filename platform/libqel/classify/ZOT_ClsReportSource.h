// ZOT_ClsReportSource: a search report's result records, directories and owners as the classifier reads them.
#pragma once

#include "libqel/classify/ZOT_ClsResultSource.h"

#include <cstdint>
#include <vector>

class ZOT_SearchReport;
class ZOT_SearchFilePool;

// Borrows the report, which must stay unchanged while the source is used. The owner names are
// gathered once (one walk of the owner list), so each record costs an array lookup.
class ZOT_ClsReportSource : public ZOT_ClsResultSource {
public:
    explicit ZOT_ClsReportSource(ZOT_SearchReport* report);
    ZOT_ClsReportSource(const ZOT_ClsReportSource&) = delete;
    ZOT_ClsReportSource& operator=(const ZOT_ClsReportSource&) = delete;

    [[nodiscard]] ZOT_SearchReport* GetReport() const { return m_report; }

    uint32_t GetResultCount() override;
    int GetRecord(uint32_t index, tagZOT_CLS_SOURCE_RECORD* out) override;
    const char* GetDirectory(uint32_t pathId) override;
    const char* GetOwnerName(uint32_t ownerId) override;
    const char* GetHostName() override;
    uint32_t GetInputCount() override { return static_cast<uint32_t>(m_inputs.size()); }
    const char* GetInput(uint32_t index) override { return index < m_inputs.size() ? m_inputs[index] : ""; }

private:
    ZOT_SearchReport* m_report;
    ZOT_SearchFilePool* m_pool;
    std::vector<const char*> m_owners; // by owner id; null where none
    std::vector<const char*> m_inputs;
};
