/*
 * Reads, writes and repairs a window's rectangle. Parse and ClampToScreens work on a local copy
 * and assign it only after every check has passed, so a failure leaves the object as it was.
 * Format writes the same five fields that Parse reads.
 */
#include "libqel/gui/QEL_GuiGeometry.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

namespace {

// Works in 64 bits because x + width and the area can both exceed 32 bits. Rectangles that are
// apart or only touch give 0.
int64_t Overlap(const tagQEL_RECT& a, const tagQEL_RECT& b) {
    int64_t w = std::min<int64_t>(int64_t(a.x) + a.width, int64_t(b.x) + b.width) - std::max(a.x, b.x);
    int64_t h = std::min<int64_t>(int64_t(a.y) + a.height, int64_t(b.y) + b.height) - std::max(a.y, b.y);
    return (w > 0 && h > 0) ? w * h : 0;
}

// A signed 32-bit decimal field ending at ',' or the end of the text.
bool ReadField(const char*& p, int32_t* value, bool last) {
    // strtoll reports overflow only through errno and does not reset it, so an old error would
    // reject a good field.
    errno = 0;
    char* end = nullptr;
    // strtoll would itself skip a leading space and accept a plus sign.
    if (*p == '\0' || *p == ' ' || *p == '+') return false;
    long long v = strtoll(p, &end, 10);
    if (end == p || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    if (last ? *end != '\0' : *end != ',') return false;
    *value = static_cast<int32_t>(v);
    // Steps over the comma, so the next call starts at its own field.
    p = last ? end : end + 1;
    return true;
}

} // namespace

int QEL_GuiGeometry::Parse(const char* text) {
    if (!text || !*text) return 0;
    tagQEL_RECT r;
    int32_t max = 0;
    const char* p = text;
    if (!ReadField(p, &r.x, false) || !ReadField(p, &r.y, false) || !ReadField(p, &r.width, false) ||
        !ReadField(p, &r.height, false) || !ReadField(p, &max, true))
        return 0;
    if (r.width <= 0 || r.height <= 0) return 0;
    rect = r;
    maximized = max != 0;
    return 1;
}

std::string QEL_GuiGeometry::Format() const {
    // Four fields of at most 11 characters, four commas and the flag make 49 characters, so
    // nothing is cut.
    char text[80];
    snprintf(text, sizeof(text), "%" PRId32 ",%" PRId32 ",%" PRId32 ",%" PRId32 ",%d", rect.x, rect.y,
             rect.width, rect.height, maximized ? 1 : 0);
    return text;
}

int QEL_GuiGeometry::ClampToScreens(const std::vector<tagQEL_RECT>& screens) {
    const tagQEL_RECT* best = nullptr;
    // Starting below 0 lets the first usable screen win with an overlap of 0; on equal areas the
    // earlier screen stays.
    int64_t bestArea = -1;
    for (const tagQEL_RECT& screen : screens) {
        if (screen.width <= 0 || screen.height <= 0) continue;
        int64_t area = Overlap(rect, screen);
        if (area > bestArea) best = &screen, bestArea = area;
    }
    if (!best) return 0;
    tagQEL_RECT r = rect;
    // Size is limited before position, or the upper bound of the clamp could fall below the lower
    // one. On a screen from 0 to 1920, a width of 800 moves x from 1500 to 1120.
    r.width = std::min(std::max(r.width, 1), best->width);
    r.height = std::min(std::max(r.height, 1), best->height);
    r.x = static_cast<int32_t>(std::clamp<int64_t>(r.x, best->x, int64_t(best->x) + best->width - r.width));
    r.y = static_cast<int32_t>(std::clamp<int64_t>(r.y, best->y, int64_t(best->y) + best->height - r.height));
    rect = r;
    return 1;
}
