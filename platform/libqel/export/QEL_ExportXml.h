// QEL_ExportXml: the report as an XML document — the report element with its title, the facts and
// summary fields, and one empty "result" element per result whose attributes are the columns.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

// Every text goes through ZOT_AppendXml, so the document is well formed whatever a name holds: names and
// facts come in the one spelling of names (ZOT_AppendName), so nothing in them needs replacing. Dates are
// local with their offset from UTC, "YYYY-MM-DDTHH:MM:SS+hh:mm"; sizes plain digits.
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <report title="..." mode="report" generated="...">
//     <info><field name="Command Name">...</field>...</info>
//     <summary><field name="Total Files">...</field>...</summary>
//     <results>
//       <result name="/dir/file" size="123" type="File" modified="..." .../>
//     </results>
//   </report>
class QEL_ExportXml : public QEL_ReportWriter {
public:
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

private:
    const QEL_ExportContext* m_context = nullptr;
};
