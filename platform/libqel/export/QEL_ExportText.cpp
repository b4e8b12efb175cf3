// QEL_ExportText: plain text report writer.
#include "libqel/export/QEL_ExportText.h"

#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/export/QEL_ExportSink.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Width of each column (0: the name, written last, as long as it is).
size_t ColumnWidth(uint32_t column) {
    switch (column) {
    case QEL_COLUMN_SIZE:
        return 15;
    case QEL_COLUMN_TYPE:
        return 9;
    case QEL_COLUMN_MODIFIED:
    case QEL_COLUMN_CREATED:
    case QEL_COLUMN_ACCESSED:
        return 19;
    case QEL_COLUMN_OWNER:
        return 16;
    case QEL_COLUMN_ATTRIBUTES:
        return 10;
    case QEL_COLUMN_RULE:
        return 10;
    case QEL_COLUMN_RULE_DATA:
        return 16;
    default:
        // Zero also tells Begin and WriteRow to skip the column in their loops. A new column
        // therefore needs a width here as well as a case in WriteRow: without the width it never
        // shows, and without the case its cell stays blank.
        return 0;
    }
}

size_t ShownLength(std::string_view text) {
    return ZOT_Utf8CharCount(text.data(), text.size());
}

} // namespace

size_t QEL_ExportText::Utf8SequenceLength(std::string_view text, size_t i) {
    // The platform's check reads a terminated sequence: copy at most four bytes.
    unsigned char sequence[5] = {};
    // Bytes past the end of the text stay zero, and zero is never a continuation byte. A text that
    // ends after E2 82 is checked as E2 82 00 00 00, so the cut sequence cannot borrow bytes from
    // beyond the view.
    for (size_t k = 0; k < 4 && i + k < text.size(); ++k)
        sequence[k] = static_cast<unsigned char>(text[i + k]);
    return ZOT_Utf8SequenceLength(sequence);
}

void QEL_ExportText::Pad(std::string& out, size_t from, size_t width) {
    // Columns line up by the characters a name shows, not by its bytes.
    const size_t used = ShownLength(std::string_view(out).substr(from));
    // Text wider than its column is kept whole: 18 characters in a width of 15 add no spaces and
    // push the rest of the line right.
    out.append(used < width ? width - used : 0, ' ');
}

int QEL_ExportText::Begin(const QEL_ExportContext& context, uint32_t* /*error*/) {
    // WriteRow reads the context through this pointer, so Begin must run first and the context
    // must outlive the last row.
    m_context = &context;
    std::string& out = context.sink->Buffer();
    if (context.settings->utf8Header) out.append("\xEF\xBB\xBF");
    // Taken after the byte order mark, so that the underline covers the title alone. The length is
    // measured on the escaped text: a control character written as "\x01" counts as four.
    const size_t titleStart = out.size();
    ZOT_AppendPlain(out, context.title);
    const size_t titleLength = ShownLength(std::string_view(out).substr(titleStart));
    out.push_back('\n');
    out.append(titleLength, '=');
    out.append("\n");
    ZOT_AppendPlain(out, context.generated);
    out.append("\n\n");
    // Facts and summary share one name width, at least 16, taken from the longest name in either
    // list.
    size_t nameWidth = 16;
    for (const auto& field : context.facts)
        nameWidth = std::max(nameWidth, ShownLength(field.first));
    for (const auto& field : context.summary)
        nameWidth = std::max(nameWidth, ShownLength(field.first));
    for (const auto* list : {&context.facts, &context.summary}) {
        for (const auto& [name, value] : *list) {
            const size_t start = out.size();
            ZOT_AppendPlain(out, name);
            Pad(out, start, nameWidth);
            out.append(": ");
            ZOT_AppendPlain(out, value);
            out.push_back('\n');
        }
        if (!list->empty()) out.push_back('\n');
    }
    if (context.columnCount == 0) return 1;

    // The column captions; the name goes last whatever its place in the column list.
    const size_t start = out.size();
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        const uint32_t column = context.columns[i];
        const size_t width = ColumnWidth(column);
        if (width == 0) continue;
        const size_t cell = out.size();
        // The size caption is right-aligned like the numbers below it: a caption of 4 letters gets
        // 11 spaces in front. The subtraction is unsigned, so this caption must not be longer than
        // the column width.
        if (column == QEL_COLUMN_SIZE) out.append(width - strlen(QEL_GetExportColumnCaption(column)), ' ');
        out.append(QEL_GetExportColumnCaption(column));
        Pad(out, cell, width);
        out.push_back(' ');
    }
    out.append(QEL_GetExportColumnCaption(QEL_COLUMN_NAME));
    const size_t lineLength = out.size() - start;
    out.push_back('\n');
    out.append(lineLength, '-');
    out.push_back('\n');
    return context.sink->Flushed();
}

int QEL_ExportText::WriteRow(const QEL_ExportRow& row, uint32_t* /*error*/) {
    const QEL_ExportContext& context = *m_context;
    std::string& out = context.sink->Buffer();
    const tagZOT_FILE_FIND_RESULT* record = row.record;
    for (uint32_t i = 0; i < context.columnCount; ++i) {
        const uint32_t column = context.columns[i];
        const size_t width = ColumnWidth(column);
        // The same test as in Begin, so cells and captions stay in step. The name is skipped here
        // and written after the loop.
        if (width == 0) continue;
        const size_t cell = out.size();
        switch (column) {
        case QEL_COLUMN_SIZE: {
            // A 64-bit number takes at most 20 characters. std::to_chars writes no terminator, so
            // the length comes from the end pointer it returns.
            char number[24];
            const auto n = static_cast<size_t>(
                std::to_chars(number, number + sizeof(number), record->size).ptr - number);
            // Right-aligns the digits: 1234 gets 11 spaces in a width of 15. A number wider than
            // the column gets none, and the test keeps the unsigned subtraction from wrapping.
            out.append(width > n ? width - n : 0, ' ');
            out.append(number, n);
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
            ZOT_AppendPlain(out, row.owner);
            break;
        case QEL_COLUMN_ATTRIBUTES:
            out.append(row.attributes);
            break;
        case QEL_COLUMN_RULE:
            ZOT_AppendPlain(out, row.ruleName);
            break;
        case QEL_COLUMN_RULE_DATA:
            ZOT_AppendPlain(out, row.ruleData);
            break;
        default:
            break;
        }
        // Measures from the start of the cell, so a size that was already filled from the left
        // gets nothing more.
        Pad(out, cell, width);
        out.push_back(' ');
    }
    // Written whether or not the name is in the column list. Being last, a long name cannot shift
    // another column.
    ZOT_AppendPlain(out, row.fullName);
    out.push_back('\n');
    return context.sink->Flushed();
}

int QEL_ExportText::End(uint32_t* /*error*/) {
    return 1;
}
