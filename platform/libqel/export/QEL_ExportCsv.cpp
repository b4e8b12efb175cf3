// QEL_ExportCsv: CSV report writer.
#include "libqel/export/QEL_ExportCsv.h"

#include "libqel/export/QEL_ExportSink.h"

#include <cinttypes>
#include <cstdio>

// Works in two passes: the first finds out whether quotes are needed, the second copies the text.
// Empty text appends nothing, not even quotes. With a comma as delimiter, =A1,"x" becomes
// "'=A1,""x""".
void QEL_ExportCsv::AppendField(std::string& out, std::string_view text, char delimiter) {
    // Only the first byte decides this, independently of quoting: -5 goes out as '-5 without
    // quotes, while a leading CR brings both.
    const bool formula = !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' ||
                                           text[0] == '@' || text[0] == '\t' || text[0] == '\r');
    bool quote = false;
    for (const char c : text) {
        if (c == delimiter || c == '"' || c == '\r' || c == '\n') {
            quote = true;
            break;
        }
    }
    if (!quote) {
        if (formula) out.push_back('\'');
        out.append(text);
        return;
    }
    out.push_back('"');
    // The mark goes inside the opening quote, so that it is part of the field's value once the
    // quotes are removed.
    if (formula) out.push_back('\'');
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') {
            // The run copied ends with the quote itself and the next push doubles it; start then
            // moves past it, so text between quotes is copied in one piece.
            out.append(text.data() + start, i + 1 - start);
            out.push_back('"');
            start = i + 1;
        }
    }
    // Copies what follows the last quote, or the whole text when it holds none.
    out.append(text.data() + start, text.size() - start);
    out.push_back('"');
}

int QEL_ExportCsv::Begin(const QEL_ExportContext& context, uint32_t* /*error*/) {
    // Only the pointer is kept, so the context must outlive the WriteRow calls, and Begin must run
    // before them.
    m_context = &context;
    const char d = context.settings->csvDelimiter;
    std::string& out = context.sink->Buffer();
    // The UTF-8 byte order mark counts only as the very first bytes of the output, so it goes in
    // before either kind of header.
    if (context.settings->utf8Header) out.append("\xEF\xBB\xBF");
    if (context.columnCount == 0) {
        // The summary: the facts and fields as a table of two columns.
        out.append("Field");
        out.push_back(d);
        out.append("Value\r\n");
        AppendField(out, "Report Title", d);
        out.push_back(d);
        AppendField(out, context.title, d);
        out.append("\r\n");
        for (const auto* list : {&context.facts, &context.summary}) {
            for (const auto& [name, value] : *list) {
                AppendField(out, name, d);
                out.push_back(d);
                AppendField(out, value, d);
                out.append("\r\n");
            }
        }
        return context.sink->Flushed();
    }
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        if (i) out.push_back(d);
        AppendField(out, QEL_GetExportColumnCaption(context.columns[i]), d);
    }
    out.append("\r\n");
    return context.sink->Flushed();
}

int QEL_ExportCsv::WriteRow(const QEL_ExportRow& row, uint32_t* /*error*/) {
    const QEL_ExportContext& context = *m_context;
    const char d = context.settings->csvDelimiter;
    std::string& out = context.sink->Buffer();
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        if (i) out.push_back(d);
        switch (context.columns[i]) {
        case QEL_COLUMN_NAME:
            AppendField(out, row.fullName, d);
            break;
        case QEL_COLUMN_SIZE: {
            char number[24];
            // The largest 64-bit value has 20 digits, so 24 bytes hold it with its NUL and n is
            // the full length.
            const int n = snprintf(number, sizeof(number), "%" PRIu64, record->size);
            out.append(number, static_cast<size_t>(n));
            break;
        }
        case QEL_COLUMN_TYPE:
            out.append(row.typeText);
            break;
        case QEL_COLUMN_MODIFIED:
            out.append(context.clock->Text(0, record->fileDate.lastWriteTime));
            break;
        case QEL_COLUMN_CREATED:
            out.append(context.clock->Text(1, record->fileDate.creationTime));
            break;
        case QEL_COLUMN_ACCESSED:
            out.append(context.clock->Text(2, record->fileDate.lastAccessTime));
            break;
        case QEL_COLUMN_OWNER:
            AppendField(out, row.owner, d);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            out.append(row.attributes);
            break;
        case QEL_COLUMN_RULE:
            AppendField(out, row.ruleName, d);
            break;
        case QEL_COLUMN_RULE_DATA:
            AppendField(out, row.ruleData, d);
            break;
        // An unknown column leaves an empty field; its delimiter is already written, so later
        // fields stay under their captions.
        default:
            break;
        }
    }
    out.append("\r\n");
    return context.sink->Flushed();
}

int QEL_ExportCsv::End(uint32_t* /*error*/) {
    // A CSV table has no closing part, and each row was handed to the sink as it was written.
    return 1;
}
