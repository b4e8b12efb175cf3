// QEL_GuiGeometry: a window's saved place ("x,y,width,height,maximized" in the profile) and how it is
// brought back onto the screens that are present now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tagQEL_RECT {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

class QEL_GuiGeometry {
public:
    tagQEL_RECT rect;
    int maximized = 0;

    // 0 for an empty or malformed text (five decimal fields, width and height above 0); the object is
    // then unchanged.
    int Parse(const char* text);
    [[nodiscard]] std::string Format() const;

    // Moves and shrinks rect so that it lies wholly on the screen it overlaps most (the first screen
    // when it overlaps none). 0 when there is no usable screen; rect is then unchanged.
    int ClampToScreens(const std::vector<tagQEL_RECT>& screens);
};
