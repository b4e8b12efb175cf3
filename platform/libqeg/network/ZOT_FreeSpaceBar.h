// ZOT_FreeSpaceBar: the 80 x 14 pixel free-space bar of the network lists — a framed gradient filled
// in proportion to the free space, with the free percent written over it.
#pragma once

#include <QPixmap>

#include <cstdint>

class ZOT_FreeSpaceBar {
public:
    static constexpr int WIDTH = 80;
    static constexpr int HEIGHT = 14;

    // The last column the fill reaches: free / total x 78, cut to a whole pixel; 0 (nothing filled)
    // for a total of 0.
    static int FillEnd(uint64_t free, uint64_t total);
    // The bar for free of total bytes, labelled with percent ("25 %"). Callers pass the percent made
    // from the same two figures, so the text and the fill never disagree.
    static QPixmap Paint(uint64_t free, uint64_t total, double percent);
};
