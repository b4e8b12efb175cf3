// ZOT_PdfTable: a table drawn on a ZOT_PdfDocument row by row: a title, a header row of column
// titles, data rows of texts and progress bars; a row that does not fit starts a new page that
// repeats the header row. Texts too wide for their cell are shortened, never drawn over the edge.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>
#include <vector>

class ZOT_PdfDocument;
class ZOT_PdfPage;

class ZOT_PdfTable : public ZOT_Object {
public:
    // The table starts below the cursor of the document's current page (a page is added when there
    // is none). A nonzero titleShown draws the title above the header row. The document must outlive
    // the table.
    ZOT_PdfTable(ZOT_PdfDocument* document, const char* title, int titleShown);
    ZOT_PdfTable(const ZOT_PdfTable&) = delete;
    ZOT_PdfTable& operator=(const ZOT_PdfTable&) = delete;

    // Calling order: OpenHeader, AddColumn per column, CloseHeader, then per row OpenRow, one
    // AddData... per column (missing cells stay empty), CloseRow; Close at the end. Each returns 1,
    // or 0 (logged) when called out of order.
    // Header row height in points (0: 18).
    int OpenHeader(uint32_t height);
    // Column width in points; a width of 0 shares the width that the other columns leave.
    int AddColumn(uint32_t width, const char* title);
    // Texts of the column (added so far) wrap onto up to maxLines lines, breaking after '/' and blanks
    // first; their rows grow to hold them. Other texts keep to one line. 0 for an unknown column.
    int SetColumnWrap(uint32_t index, uint32_t maxLines);
    int CloseHeader();
    int OpenRow();
    int AddDataText(const char* text);
    // printf-style text.
    int AddDataString(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A bar of the width (points, at most the cell's) filled to the percent (0..100), with the number.
    int AddDataProgress(uint32_t width, double percent);
    int CloseRow();
    int Close();

    [[nodiscard]] uint32_t GetTableId() const { return m_tableId; }
    void SetTableId(uint32_t id) { m_tableId = id; }
    // Space above the table and below it, in points.
    [[nodiscard]] uint32_t GetMarginTop() const { return m_marginTop; }
    void SetMarginTop(uint32_t margin) { m_marginTop = margin; }
    [[nodiscard]] uint32_t GetMarginBottom() const { return m_marginBottom; }
    void SetMarginBottom(uint32_t margin) { m_marginBottom = margin; }
    // Height of a data row in points (default 14), set before CloseHeader.
    [[nodiscard]] uint32_t GetRowHeight() const { return m_rowHeight; }
    void SetRowHeight(uint32_t height) { m_rowHeight = height < 8 ? 8 : height; }

    [[nodiscard]] uint32_t GetColumnCount() const { return static_cast<uint32_t>(m_columns.size()); }
    // Width the column was given on the page (after CloseHeader); 0 for an unknown column.
    [[nodiscard]] float GetColumnWidth(uint32_t index) const;
    // Data rows drawn so far.
    [[nodiscard]] uint32_t GetRowCount() const { return m_rowCount; }
    // Pages the table has drawn its header row on.
    [[nodiscard]] uint32_t GetHeaderCount() const { return m_headerCount; }

private:
    enum class State { New, Header, Body, Closed };
    struct Column {
        uint32_t requested;
        std::string title;
        float width;
        uint32_t wrapLines = 1;
    };
    struct Cell {
        bool progress = false;
        std::string text;
        float barWidth = 0.0f;
        double percent = 0.0;
    };

    int Refuse(const char* caller, const char* why);
    int AddCell(const char* caller, Cell&& cell);
    void ResolveWidths();
    void DrawHeaderRow(ZOT_PdfPage* page);

    ZOT_PdfDocument* m_document;
    std::string m_title;
    int m_titleShown;
    State m_state = State::New;
    bool m_rowOpen = false;
    uint32_t m_tableId = 0;
    uint32_t m_marginTop = 6;
    uint32_t m_marginBottom = 14;
    uint32_t m_headerHeight = 18;
    uint32_t m_rowHeight = 14;
    std::vector<Column> m_columns;
    std::vector<Cell> m_cells; // of the open row
    ZOT_PdfPage* m_page = nullptr;
    uint32_t m_rowCount = 0;
    uint32_t m_headerCount = 0;
};
