// ZOT_Pixmap: one cached icon picture and what it was made for.
#pragma once

#include <QImage>

#include <cstdint>

struct ZOT_Pixmap {
    uint64_t key = 0;  // hash of what the picture stands for (the lower-case extension)
    uint64_t size = 0; // edge length in pixels
    QImage image;
};
