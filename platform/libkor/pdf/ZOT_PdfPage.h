// ZOT_PdfPage: one page of a ZOT_PdfDocument: its libharu page, the place where the next element
// starts, and the drawing steps (text fitted to a width, rectangles, lines, pie slices).
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>

struct _HPDF_Dict_Rec;

// A colour, each part 0..1.
struct tagZOT_PDF_COLOR {
    float red;
    float green;
    float blue;
};

enum : uint32_t {
    ZOT_PDF_ALIGN_LEFT = 0,
    ZOT_PDF_ALIGN_CENTER = 1,
    ZOT_PDF_ALIGN_RIGHT = 2,
};

class ZOT_PdfPage : public ZOT_Object {
public:
    // Pages are made by ZOT_PdfDocument::AddPage; the document owns them.
    ZOT_PdfPage(_HPDF_Dict_Rec* handle, uint32_t number, float contentTop);
    ZOT_PdfPage(const ZOT_PdfPage&) = delete;
    ZOT_PdfPage& operator=(const ZOT_PdfPage&) = delete;

    [[nodiscard]] _HPDF_Dict_Rec* GetHandle() const { return m_handle; }
    // 1 for the first page of the document.
    [[nodiscard]] uint32_t GetPageNumber() const { return m_number; }
    [[nodiscard]] float GetWidth() const { return m_width; }
    [[nodiscard]] float GetHeight() const { return m_height; }
    // Height (points from the bottom edge) where the next element begins; falls as elements are drawn.
    [[nodiscard]] float GetCursor() const { return m_cursor; }
    void SetCursor(float y) { m_cursor = y; }
    // 1 while nothing has been drawn below the top of the content area.
    [[nodiscard]] int IsEmpty() const { return m_cursor >= m_contentTop; }

    // Draws text (any bytes: made drawable, then shortened with "…" to the width) on the baseline,
    // aligned within [x, x + width].
    int DrawText(_HPDF_Dict_Rec* font, float size, float x, float baseline, float width, const char* text,
                 uint32_t align, const tagZOT_PDF_COLOR& color);
    int FillRect(float x, float y, float width, float height, const tagZOT_PDF_COLOR& color);
    int StrokeRect(float x, float y, float width, float height, const tagZOT_PDF_COLOR& color,
                   float lineWidth);
    int DrawLine(float x1, float y1, float x2, float y2, const tagZOT_PDF_COLOR& color, float lineWidth,
                 int dashed = 0);
    // A pie slice from startDegrees to endDegrees, clockwise from twelve o'clock, with a white edge.
    int FillSlice(float cx, float cy, float radius, float startDegrees, float endDegrees,
                  const tagZOT_PDF_COLOR& color);
    int FillCircle(float cx, float cy, float radius, const tagZOT_PDF_COLOR& color);

    // Header and footer are drawn once per page, when the document is saved (or, for a streaming
    // document, when the page is sealed).
    [[nodiscard]] int IsDecorated() const { return m_decorated; }
    void SetDecorated(int decorated) { m_decorated = decorated; }
    // A sealed page's content has left memory (see ZOT_PdfDocument::SetStreaming): every drawing
    // step on it is refused with a log line. Set by the document.
    [[nodiscard]] int IsSealed() const { return m_sealed; }
    void SetSealed(int sealed) { m_sealed = sealed; }

private:
    int RefuseSealed(const char* caller) const;

    _HPDF_Dict_Rec* m_handle;
    float m_width; // kept: a sealed page's size is no longer in the library's page object
    float m_height;
    uint32_t m_number;
    float m_contentTop;
    float m_cursor;
    int m_decorated = 0;
    int m_sealed = 0;
};
