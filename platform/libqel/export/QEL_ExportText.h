// QEL_ExportText: the report as a plain text file for reading — an underlined title, the facts as
// "name: value" lines and one line per result in aligned columns, the name last.
#pragma once

#include "libqel/export/QEL_ReportWriter.h"

#include <string>
#include <string_view>

// Texts from the report are written with the plain-text escape (ZOT_EscapePlain): what a terminal or an
// editor would misread comes out as "\n", "\x01", "\xff", "\u202e", so every name reads back to its
// exact bytes.
class QEL_ExportText : public QEL_ReportWriter {
public:
    int Begin(const QEL_ExportContext& context, uint32_t* error) override;
    int WriteRow(const QEL_ExportRow& row, uint32_t* error) override;
    int End(uint32_t* error) override;

    // Length of the UTF-8 sequence that starts at text[i] (1-4), or 0 when the bytes there are none.
    static size_t Utf8SequenceLength(std::string_view text, size_t i);

private:
    void Pad(std::string& out, size_t from, size_t width);

    const QEL_ExportContext* m_context = nullptr;
};
