/*
 * Draws a table from the top of the page down, with every position in points and y growing upward.
 * The state moves from New through Header and Body to Closed, and a call made in the wrong state
 * is logged through Refuse and returns 0. Columns are collected first and get their widths in
 * CloseHeader, which also draws the first header row. Cells of a row are only buffered until
 * CloseRow, because wrapped texts decide the row's height and so the page it lands on. The page's
 * cursor carries the position from one row to the next, and m_page remembers which page was given
 * a header row last.
 */
#include "libkor/pdf/ZOT_PdfTable.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfDocument.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float kTitleHeight = 20.0f;
constexpr float kHeaderSize = 8.5f;
constexpr float kCellSize = 8.0f;
// Kept free on both sides, so text gets the column width less 6 points.
constexpr float kPadding = 3.0f;
constexpr float kLineStep = 9.5f;   // from one wrapped line to the next
constexpr float kMinColumn = 40.0f; // what a 0 width gets at least, before the table is fitted

const tagZOT_PDF_COLOR kHeaderFill = {0.85f, 0.89f, 0.95f};
const tagZOT_PDF_COLOR kHeaderRule = {0.35f, 0.45f, 0.60f};
const tagZOT_PDF_COLOR kText = {0.10f, 0.10f, 0.10f};
const tagZOT_PDF_COLOR kStripe = {0.965f, 0.965f, 0.965f};
const tagZOT_PDF_COLOR kRowRule = {0.85f, 0.85f, 0.85f};
const tagZOT_PDF_COLOR kBarBack = {0.88f, 0.88f, 0.88f};
const tagZOT_PDF_COLOR kBarFill = {0.27f, 0.51f, 0.71f};
const tagZOT_PDF_COLOR kBarEdge = {0.55f, 0.55f, 0.55f};

// Baseline that centres text of the size in a band of the height.
float Baseline(float bottom, float height, float size) {
    // Takes 0.72 of the font size as the height of the letters: 8 point text in a 14 point band at
    // bottom 100 gets its baseline at 100 + (14 - 5.76) / 2 = 104.12.
    return bottom + (height - size * 0.72f) / 2.0f;
}

} // namespace

ZOT_PdfTable::ZOT_PdfTable(ZOT_PdfDocument* document, const char* title, int titleShown)
    : m_document(document), m_title(title ? title : ""), m_titleShown(titleShown) {
    if (!document || !document->GetDefaultFont()) {
        ZOT_REPORT(5, "ZOT_PdfTable::ZOT_PdfTable: the document is not initialised");
        // OpenHeader refuses an invalid table, so the state stays New and the later drawing steps
        // refuse as well; that keeps m_document from being used when it is null.
        SetValid(0);
    }
}

// Returns 0 in every case, so callers can log and fail in one return statement. It leaves the
// table's state alone.
int ZOT_PdfTable::Refuse(const char* caller, const char* why) {
    ZOT_REPORT(5, "ZOT_PdfTable::%s: %s", caller, why);
    return 0;
}

// Columns hold a width of 0 until ResolveWidths has run.
float ZOT_PdfTable::GetColumnWidth(uint32_t index) const {
    return index < m_columns.size() ? m_columns[index].width : 0.0f;
}

int ZOT_PdfTable::OpenHeader(uint32_t height) {
    if (!IsValid() || m_state != State::New) {
        return Refuse("OpenHeader", "the header is already open or closed");
    }
    // A height of 0 gives 18; other values are held between 10 and 100, so 5 becomes 10 and 250
    // becomes 100.
    m_headerHeight = height == 0 ? 18 : std::min<uint32_t>(std::max<uint32_t>(height, 10), 100);
    m_state = State::Header;
    return 1;
}

int ZOT_PdfTable::AddColumn(uint32_t width, const char* title) {
    if (m_state != State::Header) {
        return Refuse("AddColumn", "columns are added between OpenHeader and CloseHeader");
    }
    m_columns.push_back({width, title ? title : "", 0.0f});
    return 1;
}

// Checks the index but not the state: CloseRow reads the limit for each row, so a change made
// between rows applies from the next row closed.
int ZOT_PdfTable::SetColumnWrap(uint32_t index, uint32_t maxLines) {
    if (index >= m_columns.size()) {
        return Refuse("SetColumnWrap", "no such column");
    }
    m_columns[index].wrapLines = maxLines ? maxLines : 1;
    return 1;
}

// With 500 points available, requests of 100, 0 and 0 give 100, 200 and 200. Requests of 400, 200
// and 0 leave nothing to share, so the last column starts at 40; the total of 640 is then scaled
// by 500/640 to 312.5, 156.25 and 31.25. The final fitting can thus take a column below
// kMinColumn. Without a 0 column, a total below the page width stays as it is.
void ZOT_PdfTable::ResolveWidths() {
    float available = m_document->GetContentWidth();
    float fixed = 0.0f;
    size_t shared = 0;
    for (const Column& c : m_columns) {
        fixed += static_cast<float>(c.requested);
        shared += c.requested == 0 ? 1 : 0;
    }
    float each = shared ? std::max((available - fixed) / static_cast<float>(shared), kMinColumn) : 0.0f;
    float total = 0.0f;
    for (Column& c : m_columns) {
        c.width = c.requested ? static_cast<float>(c.requested) : each;
        total += c.width;
    }
    // Too wide for the page: every column gives up the same share.
    if (total > available) {
        for (Column& c : m_columns) {
            c.width *= available / total;
        }
    }
}

void ZOT_PdfTable::DrawHeaderRow(ZOT_PdfPage* page) {
    float left = m_document->GetContentLeft();
    float height = static_cast<float>(m_headerHeight);
    // The cursor is the upper edge of the free space, so the row extends below it.
    float bottom = page->GetCursor() - height;
    float total = 0.0f;
    for (const Column& c : m_columns) {
        total += c.width;
    }
    // The fill comes first because later drawing covers earlier drawing.
    page->FillRect(left, bottom, total, height, kHeaderFill);
    page->DrawLine(left, bottom, left + total, bottom, kHeaderRule, 0.8f);
    float x = left;
    for (const Column& c : m_columns) {
        page->DrawText(m_document->GetHeaderFont(), kHeaderSize, x + kPadding,
                       Baseline(bottom, height, kHeaderSize), c.width - 2 * kPadding, c.title.c_str(),
                       ZOT_PDF_ALIGN_LEFT, kText);
        x += c.width;
    }
    // Moving the cursor makes the next row start under the header, and recording the page stops
    // CloseRow from repeating the header there.
    page->SetCursor(bottom);
    m_page = page;
    ++m_headerCount;
}

int ZOT_PdfTable::CloseHeader() {
    if (m_state != State::Header) {
        return Refuse("CloseHeader", "the header is not open");
    }
    if (m_columns.empty()) {
        return Refuse("CloseHeader", "the table has no columns");
    }
    // Widths must be known before DrawHeaderRow, which places each title by adding them up.
    ResolveWidths();
    // The title never stays alone at the foot of a page: it needs its header and one row below it.
    float top = 0.0f;
    ZOT_PdfPage* page = m_document->ReserveTitled(m_title.c_str(), m_titleShown ? kTitleHeight : 0.0f,
                                                  static_cast<float>(m_marginTop),
                                                  static_cast<float>(m_headerHeight + m_rowHeight), &top);
    // The state is still Header here, so a failed page leaves the table without a body and OpenRow
    // refuses.
    if (!page) {
        return Refuse("CloseHeader", "cannot add a page");
    }
    page->SetCursor(top);
    DrawHeaderRow(page);
    // Set before the drawing errors are checked, so rows are accepted whatever CheckError returns.
    m_state = State::Body;
    return m_document->CheckError("ZOT_PdfTable::CloseHeader");
}

int ZOT_PdfTable::OpenRow() {
    if (m_state != State::Body) {
        return Refuse("OpenRow", "rows follow CloseHeader");
    }
    if (m_rowOpen) {
        return Refuse("OpenRow", "the previous row is still open");
    }
    m_cells.clear();
    m_rowOpen = true;
    return 1;
}

// A cell belongs to the column at the same position. The limit on the number of cells is what lets
// CloseRow index m_columns with a cell's index.
int ZOT_PdfTable::AddCell(const char* caller, Cell&& cell) {
    if (!m_rowOpen) {
        return Refuse(caller, "no row is open");
    }
    if (m_cells.size() >= m_columns.size()) {
        return Refuse(caller, "more cells than columns");
    }
    m_cells.push_back(std::move(cell));
    return 1;
}

int ZOT_PdfTable::AddDataText(const char* text) {
    Cell cell;
    cell.text = text ? text : "";
    return AddCell("AddDataText", std::move(cell));
}

int ZOT_PdfTable::AddDataString(const char* format, ...) {
    if (!format) {
        return AddDataText("");
    }
    // Holds 4095 bytes and the terminator; vsnprintf cuts longer text.
    char buffer[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // A cut inside a character is made drawable later; the text is shortened to the cell anyway.
    Cell cell;
    cell.text = buffer;
    return AddCell("AddDataString", std::move(cell));
}

int ZOT_PdfTable::AddDataProgress(uint32_t width, double percent) {
    Cell cell;
    cell.progress = true;
    cell.barWidth = static_cast<float>(width);
    // Infinite and NaN values count as 0, so an infinite percent does not show as a full bar.
    cell.percent = std::isfinite(percent) ? std::min(100.0, std::max(0.0, percent)) : 0.0;
    return AddCell("AddDataProgress", std::move(cell));
}

int ZOT_PdfTable::CloseRow() {
    if (!m_rowOpen) {
        return Refuse("CloseRow", "no row is open");
    }
    // Cleared before anything can fail: a row that gets no page is dropped, and OpenRow works
    // again.
    m_rowOpen = false;
    // Wrapped texts first: they decide the row's height.
    std::vector<std::vector<std::string>> wrapped(m_cells.size());
    size_t lineCount = 1;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        if (m_cells[i].progress || m_columns[i].wrapLines <= 1) continue;
        // Wrap returns at least one line even for empty text, so an empty entry in wrapped marks a
        // cell that takes another drawing path below.
        wrapped[i] = ZOT_PdfText::Wrap(m_document->GetDefaultFont(), kCellSize,
                                       ZOT_PdfText::Sanitize(m_cells[i].text.c_str()),
                                       m_columns[i].width - 2 * kPadding, m_columns[i].wrapLines);
        lineCount = std::max(lineCount, wrapped[i].size());
    }
    const float band = static_cast<float>(m_rowHeight); // the first line's band; single-line cells sit in it
    // With a row height of 14, three lines need 14 + 2 * 9.5 = 33 points.
    float height = band + static_cast<float>(lineCount - 1) * kLineStep;
    ZOT_PdfPage* page = m_document->Reserve(height);
    if (!page) {
        return Refuse("CloseRow", "cannot add a page");
    }
    // A different page means the row did not fit on the last one, or the document moved on in
    // between.
    if (page != m_page) {
        DrawHeaderRow(page);
    }
    float left = m_document->GetContentLeft();
    // Read after DrawHeaderRow, which moves the cursor down.
    float bottom = page->GetCursor() - height;
    float total = 0.0f;
    for (const Column& c : m_columns) {
        total += c.width;
    }
    // The count starts at 0 and runs on across pages, so the second, fourth and later even rows
    // are shaded.
    if (m_rowCount % 2 == 1) {
        page->FillRect(left, bottom, total, height, kStripe);
    }
    page->DrawLine(left, bottom, left + total, bottom, kRowRule, 0.4f);
    float x = left;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const Cell& cell = m_cells[i];
        float width = m_columns[i].width;
        if (cell.progress) {
            // A width of 0 asks for the whole cell. In a 60 point column that is cut to 54, and at
            // 25 percent 13.5 points of it are filled.
            float bar = std::min(cell.barWidth > 0 ? cell.barWidth : width, width - 2 * kPadding);
            // A column no wider than its padding has no room for a bar, and its number is left out
            // too.
            if (bar > 0) {
                float barBottom = bottom + 2.5f;
                float barHeight = height - 5.0f;
                page->FillRect(x + kPadding, barBottom, bar, barHeight, kBarBack);
                float filled = bar * static_cast<float>(cell.percent / 100.0);
                if (filled > 0) {
                    page->FillRect(x + kPadding, barBottom, filled, barHeight, kBarFill);
                }
                page->StrokeRect(x + kPadding, barBottom, bar, barHeight, kBarEdge, 0.4f);
                page->DrawText(m_document->GetDefaultFont(), 6.5f, x + kPadding,
                               Baseline(barBottom, barHeight, 6.5f), bar,
                               ZOT_PdfText::FormatPercent(cell.percent).c_str(), ZOT_PDF_ALIGN_CENTER, kText);
            }
        } else if (!wrapped[i].empty()) {
            // The first line sits in the top band of the row, level with the single-line cells
            // beside it; further lines step down from there.
            float baseline = Baseline(bottom + height - band, band, kCellSize);
            for (const std::string& line : wrapped[i]) {
                page->DrawText(m_document->GetDefaultFont(), kCellSize, x + kPadding, baseline,
                               width - 2 * kPadding, line.c_str(), ZOT_PDF_ALIGN_LEFT, kText);
                baseline -= kLineStep;
            }
        } else {
            page->DrawText(m_document->GetDefaultFont(), kCellSize, x + kPadding,
                           Baseline(bottom + height - band, band, kCellSize), width - 2 * kPadding,
                           cell.text.c_str(), ZOT_PDF_ALIGN_LEFT, kText);
        }
        x += width;
    }
    page->SetCursor(bottom);
    ++m_rowCount;
    return m_document->CheckError("ZOT_PdfTable::CloseRow");
}

int ZOT_PdfTable::Close() {
    if (m_state == State::Closed) {
        return Refuse("Close", "the table is already closed");
    }
    if (m_state != State::Body) {
        // Closed even on this error, so a second Close is refused too.
        m_state = State::Closed;
        return Refuse("Close", "the header was never closed");
    }
    m_state = State::Closed;
    if (m_rowOpen) {
        m_rowOpen = false;
        // Returns before the bottom margin is applied.
        return Refuse("Close", "a row is still open; it is dropped");
    }
    if (m_page) {
        m_page->SetCursor(m_page->GetCursor() - static_cast<float>(m_marginBottom));
    }
    return 1;
}
