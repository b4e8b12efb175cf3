// QEL_ExportXml: XML report writer.
#include "libqel/export/QEL_ExportXml.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/export/QEL_ExportSink.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Writes one block of name and value pairs. The element name goes in unescaped, so it has to be a
// valid XML name, as the literals passed by Begin are. An empty list still gives an opening and a
// closing tag.
void AppendFields(std::string& out, const char* element,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
    out.append("  <").append(element).append(">\n");
    for (const auto& [name, value] : fields) {
        out.append("    <field name=\"");
        ZOT_AppendXml(out, name);
        out.append("\">");
        ZOT_AppendXml(out, value);
        out.append("</field>\n");
    }
    out.append("  </").append(element).append(">\n");
}

// Starts with the space that separates attributes, so calls can follow each other directly after
// the tag name. The key comes from the column, and only the value is escaped.
void AppendAttribute(std::string& out, uint32_t column, std::string_view value) {
    out.push_back(' ');
    out.append(QEL_GetExportColumnKey(column));
    out.append("=\"");
    ZOT_AppendXml(out, value);
    out.push_back('"');
}

} // namespace

int QEL_ExportXml::Begin(const QEL_ExportContext& context, uint32_t* /*error*/) {
    m_context = &context;
    std::string& out = context.sink->Buffer();
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report title=\"");
    ZOT_AppendXml(out, context.title);
    out.append("\" mode=\"").append(context.modeName).append("\" generated=\"");
    ZOT_AppendXml(out, context.generated);
    out.append("\">\n");
    // The info element is written even without facts, while an empty summary leaves out its
    // element.
    AppendFields(out, "info", context.facts);
    if (!context.summary.empty()) AppendFields(out, "summary", context.summary);
    // End tests the same count to close this element, so the column count must not change between
    // the two calls.
    if (context.columnCount > 0) out.append("  <results>\n");
    return context.sink->Flushed();
}

// Adds one self-closed element whose attributes follow the order of the column list. It needs the
// context stored by Begin, and with no columns it would put a bare result outside any results
// element.
int QEL_ExportXml::WriteRow(const QEL_ExportRow& row, uint32_t* /*error*/) {
    const QEL_ExportContext& context = *m_context;
    std::string& out = context.sink->Buffer();
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    out.append("    <result");
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        const uint32_t column = context.columns[i];
        switch (column) {
        case QEL_COLUMN_NAME:
            AppendAttribute(out, column, row.shownName);
            break;
        case QEL_COLUMN_SIZE:
            // The number is appended straight into the buffer, as digits need no escaping.
            out.append(" size=\"");
            QEL_AppendNumber(out, record->size);
            out.push_back('"');
            break;
        case QEL_COLUMN_TYPE:
            AppendAttribute(out, column, row.typeText);
            break;
        case QEL_COLUMN_MODIFIED:
            AppendAttribute(out, column, context.clock->IsoText(0, record->fileDate.lastWriteTime));
            break;
        case QEL_COLUMN_CREATED:
            AppendAttribute(out, column, context.clock->IsoText(1, record->fileDate.creationTime));
            break;
        case QEL_COLUMN_ACCESSED:
            AppendAttribute(out, column, context.clock->IsoText(2, record->fileDate.lastAccessTime));
            break;
        case QEL_COLUMN_OWNER:
            AppendAttribute(out, column, row.owner);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            AppendAttribute(out, column, row.attributes);
            break;
        case QEL_COLUMN_RULE:
            AppendAttribute(out, column, row.ruleName);
            break;
        case QEL_COLUMN_RULE_DATA:
            AppendAttribute(out, column, row.ruleData);
            break;
        // A column without a case adds no attribute, and the element stays well formed.
        default:
            break;
        }
    }
    out.append("/>\n");
    return context.sink->Flushed();
}

// Closes what Begin opened, inner element first. The closing tags are left in the sink's buffer,
// as nothing is flushed here.
int QEL_ExportXml::End(uint32_t* /*error*/) {
    std::string& out = m_context->sink->Buffer();
    if (m_context->columnCount > 0) out.append("  </results>\n");
    out.append("</report>\n");
    return 1;
}
