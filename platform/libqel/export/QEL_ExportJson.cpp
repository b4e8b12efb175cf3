// QEL_ExportJson: JSON report writer.
#include "libqel/export/QEL_ExportJson.h"

#include "libkor/text/ZOT_Escape.h"
#include "libqel/export/QEL_ExportSink.h"

#include <cinttypes>
#include <cstdio>

namespace {

// Builds one JSON object in a single pass: Begin writes the leading members and opens the results
// array, WriteRow adds an object per row, and End closes the array and the object. Separators are
// written in front of an item, so no step needs to know whether another follows. Begin keeps a
// pointer to the context, which must therefore live until End.
void AppendString(std::string& out, std::string_view text) {
    out.push_back('"');
    ZOT_AppendJson(out, text);
    out.push_back('"');
}

// Starts with a comma, so another member must already stand before it. The key is copied unescaped
// and has to be a plain name. An empty list gives an empty array.
void AppendFields(std::string& out, const char* key,
                  const std::vector<std::pair<std::string, std::string>>& fields) {
    out.append(",\n \"").append(key).append("\": [");
    bool first = true;
    for (const auto& [name, value] : fields) {
        out.append(first ? "\n  {\"name\": " : ",\n  {\"name\": ");
        AppendString(out, name);
        out.append(", \"value\": ");
        AppendString(out, value);
        out.push_back('}');
        first = false;
    }
    out.append("]");
}

void AppendKey(std::string& out, uint32_t column, bool first) {
    out.append(first ? "\"" : ", \"").append(QEL_GetExportColumnKey(column)).append("\": ");
}

void AppendDate(std::string& out, std::string_view text) {
    // An empty text stands for an unknown date and becomes null rather than "".
    if (text.empty())
        out.append("null");
    else
        out.append("\"").append(text).push_back('"');
}

} // namespace

int QEL_ExportJson::Begin(const QEL_ExportContext& context, uint32_t* /*error*/) {
    m_context = &context;
    std::string& out = context.sink->Buffer();
    out.append("{\"title\": ");
    AppendString(out, context.title);
    out.append(",\n \"mode\": ");
    AppendString(out, context.modeName);
    out.append(",\n \"generated\": ");
    AppendString(out, context.generated);
    AppendFields(out, "info", context.facts);
    // The "info" member is present even when empty, but "summary" is left out altogether.
    if (!context.summary.empty()) AppendFields(out, "summary", context.summary);
    // End tests the same condition before it closes the array; the two must stay in step.
    if (context.columnCount > 0) out.append(",\n \"results\": [");
    return context.sink->Flushed();
}

int QEL_ExportJson::WriteRow(const QEL_ExportRow& row, uint32_t* /*error*/) {
    const QEL_ExportContext& context = *m_context;
    std::string& out = context.sink->Buffer();
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    // Row numbers start at 1, and only the first row goes without a leading comma.
    out.append(row.number == 1 ? "\n  {" : ",\n  {");
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        const uint32_t column = context.columns[i];
        AppendKey(out, column, i == 0);
        switch (column) {
        case QEL_COLUMN_NAME:
            m_name.clear();
            // Two escapes in a fixed order: first the name's own plain-text form, then JSON
            // quoting over the result, so a JSON reader gets back that plain-text form.
            ZOT_AppendName(m_name, row.fullName, true); // JSON carries every character but invalid bytes
            AppendString(out, m_name);
            break;
        case QEL_COLUMN_SIZE:
            QEL_AppendNumber(out, record->size);
            break;
        case QEL_COLUMN_TYPE:
            AppendString(out, row.typeText);
            break;
        case QEL_COLUMN_MODIFIED:
            AppendDate(out, context.clock->IsoText(0, record->fileDate.lastWriteTime));
            break;
        case QEL_COLUMN_CREATED:
            AppendDate(out, context.clock->IsoText(1, record->fileDate.creationTime));
            break;
        case QEL_COLUMN_ACCESSED:
            AppendDate(out, context.clock->IsoText(2, record->fileDate.lastAccessTime));
            break;
        case QEL_COLUMN_OWNER:
            AppendString(out, row.owner);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            AppendString(out, row.attributes);
            break;
        case QEL_COLUMN_RULE:
            AppendString(out, row.ruleName);
            break;
        case QEL_COLUMN_RULE_DATA:
            AppendString(out, row.ruleData);
            break;
        default:
            // The key is already written, so a value must follow to keep the object valid.
            out.append("null");
            break;
        }
    }
    out.push_back('}');
    m_rows = row.number;
    return context.sink->Flushed();
}

int QEL_ExportJson::End(uint32_t* /*error*/) {
    std::string& out = m_context->sink->Buffer();
    // Without rows the bracket directly follows the opening one and gives "[]"; otherwise it goes
    // on a line of its own.
    if (m_context->columnCount > 0) out.append(m_rows ? "\n ]" : "]");
    out.append("}\n");
    return 1;
}
