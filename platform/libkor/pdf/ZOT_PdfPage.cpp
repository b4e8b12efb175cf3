/*
 * Draws text, rectangles, lines, circles and pie slices on one libharu page. Each drawing step
 * first tests the sealed flag, then sets the colours, line width or font it needs, then builds and
 * paints its path or text, and returns 1 for success or 0 for failure. The helpers at the top
 * compare a wanted setting with the page's own current state, so no second copy of that state is
 * kept here. None of the steps moves the cursor; the caller does that with SetCursor.
 */
#include "libkor/pdf/ZOT_PdfPage.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/pdf/ZOT_PdfText.h"

#include <hpdf.h>

#include <cinttypes>
#include <cmath>

namespace {

// The library writes every state operator it is given, each at a cost; one that would change nothing
// on the page is left out (a page's drawing state runs on through all its content, header, footer
// and page total included).
HPDF_STATUS SetFill(HPDF_Page page, float red, float green, float blue) {
    // The RGB value describes the page's fill only while its colour space is RGB; in another space
    // the colour has to be written even if the numbers match.
    if (HPDF_Page_GetFillingColorSpace(page) == HPDF_CS_DEVICE_RGB) {
        const HPDF_RGBColor now = HPDF_Page_GetRGBFill(page);
        if (now.r == red && now.g == green && now.b == blue) {
            return HPDF_OK;
        }
    }
    return HPDF_Page_SetRGBFill(page, red, green, blue);
}

HPDF_STATUS SetStroke(HPDF_Page page, float red, float green, float blue) {
    if (HPDF_Page_GetStrokingColorSpace(page) == HPDF_CS_DEVICE_RGB) {
        const HPDF_RGBColor now = HPDF_Page_GetRGBStroke(page);
        if (now.r == red && now.g == green && now.b == blue) {
            return HPDF_OK;
        }
    }
    return HPDF_Page_SetRGBStroke(page, red, green, blue);
}

HPDF_STATUS SetLineWidth(HPDF_Page page, float width) {
    return HPDF_Page_GetLineWidth(page) == width ? HPDF_OK : HPDF_Page_SetLineWidth(page, width);
}

HPDF_STATUS SetSolidLine(HPDF_Page page) {
    // A dash pattern of no entries is a solid line.
    return HPDF_Page_GetDash(page).num_ptn == 0 ? HPDF_OK : HPDF_Page_SetDash(page, nullptr, 0, 0);
}

// Inside a text object: the font is text state, which also runs on from one text object to the next.
HPDF_STATUS SetFont(HPDF_Page page, HPDF_Font font, float size) {
    // Both must match: the same font at another size still needs the operator.
    if (HPDF_Page_GetCurrentFont(page) == font && HPDF_Page_GetCurrentFontSize(page) == size) {
        return HPDF_OK;
    }
    return HPDF_Page_SetFontAndSize(page, font, size);
}

} // namespace

// The cursor starts at the content top, so IsEmpty holds until the cursor is set lower.
ZOT_PdfPage::ZOT_PdfPage(_HPDF_Dict_Rec* handle, uint32_t number, float contentTop)
    : m_handle(handle), m_width(HPDF_Page_GetWidth(handle)), m_height(HPDF_Page_GetHeight(handle)),
      m_number(number), m_contentTop(contentTop), m_cursor(contentTop) {}

// Returns the 0 that the drawing steps hand on as their own result.
int ZOT_PdfPage::RefuseSealed(const char* caller) const {
    ZOT_REPORT(5, "ZOT_PdfPage::%s: page %" PRIu32 " is sealed; nothing more can be drawn on it", caller,
               m_number);
    return 0;
}

int ZOT_PdfPage::DrawText(_HPDF_Dict_Rec* font, float size, float x, float baseline, float width,
                          const char* text, uint32_t align, const tagZOT_PDF_COLOR& color) {
    if (m_sealed) {
        return RefuseSealed("DrawText");
    }
    // Unlike a sealed page, a missing font or a size of 0 or less fails without a log line.
    if (!font || size <= 0.0f) {
        return 0;
    }
    float used = 0.0f;
    std::string fitted = ZOT_PdfText::Fit(font, size, ZOT_PdfText::Sanitize(text), width, &used);
    // Nothing left to draw counts as success, and the page stays untouched.
    if (fitted.empty()) {
        return 1;
    }
    // With x 100, width 80 and a fitted text 30 wide, left is 100 for left alignment, 125 for
    // centre and 150 for right.
    float left = x;
    if (align == ZOT_PDF_ALIGN_CENTER) {
        left = x + (width - used) / 2.0f;
    } else if (align == ZOT_PDF_ALIGN_RIGHT) {
        left = x + width - used;
    }
    // The status codes are OR-ed together, so one failure anywhere leaves rc non-zero. The mixed
    // value is good only for the test against HPDF_OK, not as an error code.
    HPDF_STATUS rc = SetFill(m_handle, color.red, color.green, color.blue);
    rc |= HPDF_Page_BeginText(m_handle);
    rc |= SetFont(m_handle, font, size);
    rc |= HPDF_Page_TextOut(m_handle, left, baseline, fitted.c_str());
    rc |= HPDF_Page_EndText(m_handle);
    return rc == HPDF_OK ? 1 : 0;
}

int ZOT_PdfPage::FillRect(float x, float y, float width, float height, const tagZOT_PDF_COLOR& color) {
    if (m_sealed) {
        return RefuseSealed("FillRect");
    }
    HPDF_STATUS rc = SetFill(m_handle, color.red, color.green, color.blue);
    rc |= HPDF_Page_Rectangle(m_handle, x, y, width, height);
    rc |= HPDF_Page_Fill(m_handle);
    return rc == HPDF_OK ? 1 : 0;
}

int ZOT_PdfPage::StrokeRect(float x, float y, float width, float height, const tagZOT_PDF_COLOR& color,
                            float lineWidth) {
    if (m_sealed) {
        return RefuseSealed("StrokeRect");
    }
    HPDF_STATUS rc = SetStroke(m_handle, color.red, color.green, color.blue);
    rc |= SetLineWidth(m_handle, lineWidth);
    rc |= HPDF_Page_Rectangle(m_handle, x, y, width, height);
    rc |= HPDF_Page_Stroke(m_handle);
    return rc == HPDF_OK ? 1 : 0;
}

int ZOT_PdfPage::DrawLine(float x1, float y1, float x2, float y2, const tagZOT_PDF_COLOR& color,
                          float lineWidth, int dashed) {
    if (m_sealed) {
        return RefuseSealed("DrawLine");
    }
    // Three points drawn, two left out.
    static const HPDF_UINT16 dash[] = {3, 2};
    HPDF_STATUS rc = SetStroke(m_handle, color.red, color.green, color.blue);
    rc |= SetLineWidth(m_handle, lineWidth);
    rc |= dashed ? HPDF_Page_SetDash(m_handle, dash, 2, 0) : SetSolidLine(m_handle);
    rc |= HPDF_Page_MoveTo(m_handle, x1, y1);
    rc |= HPDF_Page_LineTo(m_handle, x2, y2);
    rc |= HPDF_Page_Stroke(m_handle);
    // The dash would run on into later strokes. StrokeRect, FillCircle and FillSlice do not set
    // the dash themselves and count on finding a solid line here.
    if (dashed) {
        rc |= HPDF_Page_SetDash(m_handle, nullptr, 0, 0);
    }
    return rc == HPDF_OK ? 1 : 0;
}

int ZOT_PdfPage::FillCircle(float cx, float cy, float radius, const tagZOT_PDF_COLOR& color) {
    if (m_sealed) {
        return RefuseSealed("FillCircle");
    }
    HPDF_STATUS rc = SetFill(m_handle, color.red, color.green, color.blue);
    // The white edge parts neighbouring slices; FillSlice uses the same colour and width.
    rc |= SetStroke(m_handle, 1.0f, 1.0f, 1.0f);
    rc |= SetLineWidth(m_handle, 0.75f);
    rc |= HPDF_Page_Circle(m_handle, cx, cy, radius);
    rc |= HPDF_Page_FillStroke(m_handle);
    return rc == HPDF_OK ? 1 : 0;
}

int ZOT_PdfPage::FillSlice(float cx, float cy, float radius, float startDegrees, float endDegrees,
                           const tagZOT_PDF_COLOR& color) {
    if (m_sealed) {
        return RefuseSealed("FillSlice");
    }
    float span = endDegrees - startDegrees;
    // Written as a negation so that a NaN span also ends here, as does an end before the start.
    if (!(span > 0.0f)) {
        return 1; // nothing to draw for an empty slice
    }
    // The library refuses a whole turn as an arc.
    if (span >= 359.99f) {
        return FillCircle(cx, cy, radius, color);
    }
    // Angles run clockwise from twelve o'clock, so sine gives the x part and cosine the y part: 0
    // degrees is the point straight above the centre, 90 degrees the point to its right.
    const double toRadians = 3.14159265358979323846 / 180.0;
    float sx = cx + radius * static_cast<float>(std::sin(startDegrees * toRadians));
    float sy = cy + radius * static_cast<float>(std::cos(startDegrees * toRadians));
    HPDF_STATUS rc = SetFill(m_handle, color.red, color.green, color.blue);
    rc |= SetStroke(m_handle, 1.0f, 1.0f, 1.0f);
    rc |= SetLineWidth(m_handle, 0.75f);
    // The path runs from the centre to the start of the arc, along the arc and back to the centre.
    // FillStroke does not close a path, so without the last line the second straight edge would
    // have no white stroke.
    rc |= HPDF_Page_MoveTo(m_handle, cx, cy);
    rc |= HPDF_Page_LineTo(m_handle, sx, sy);
    rc |= HPDF_Page_Arc(m_handle, cx, cy, radius, startDegrees, endDegrees);
    rc |= HPDF_Page_LineTo(m_handle, cx, cy);
    rc |= HPDF_Page_FillStroke(m_handle);
    return rc == HPDF_OK ? 1 : 0;
}
