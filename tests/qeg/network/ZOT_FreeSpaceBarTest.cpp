/*
 * Checks the free-space bar in two steps: first the arithmetic that turns free and total space
 * into the column where the fill ends, then the painted picture, read back pixel by pixel. Both
 * use the same idea of a fill that grows from the left with the free share, inside a one-pixel
 * frame at columns 0 and 78.
 */
#include "libqeg/network/ZOT_FreeSpaceBar.h"

#include <gtest/gtest.h>

#include <QImage>

namespace free_space_bar_test {

// The fill gradient is far darker in red than the background gradient at any row.
bool IsFilled(const QImage& image, int x, int y) {
    // Meant for columns inside the frame: the frame colour has red 0x80, so it would count as
    // filled too.
    return qRed(image.pixel(x, y)) < 0xE8;
}

TEST(ZOT_FreeSpaceBar, FillEndFollowsTheFreeShare) {
    // The end is the free share of 78 columns, rounded down: 25 of 100 gives 19.5, so 19. A total
    // of 0 gives 0 instead of a division by zero. In the last case free times 78 would overflow 64
    // bits, yet the answer must be 39.
    const struct {
        uint64_t free, total;
        int end;
    } cases[] = {{25, 100, 19}, {0, 100, 0}, {100, 100, 78},
                 {5, 0, 0},     {1, 3, 26},  {UINT64_MAX / 2, UINT64_MAX, 39}};
    for (const auto& c : cases)
        EXPECT_EQ(ZOT_FreeSpaceBar::FillEnd(c.free, c.total), c.end) << c.free << "/" << c.total;
}

TEST(ZOT_FreeSpaceBar, PixelsOfTheBar) {
    // A full bar ends at 77 here, not at the 78 that FillEnd returns, because column 78 belongs to
    // the frame.
    const struct {
        uint64_t free, total;
        int lastFilled; // 0: nothing filled
    } cases[] = {{25, 100, 19}, {0, 100, 0}, {7, 0, 0}, {100, 100, 77}};
    for (const auto& c : cases) {
        const QImage image =
            ZOT_FreeSpaceBar::Paint(c.free, c.total, c.total ? 100.0 * double(c.free) / double(c.total) : 0)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.width(), 80);
        ASSERT_EQ(image.height(), 14);
        const QRgb frame = QColor("#80A0C0").rgb();
        for (int y : {0, 6, 12}) {
            EXPECT_EQ(image.pixel(0, y), frame) << "left edge, row " << y;
            EXPECT_EQ(image.pixel(78, y), frame) << "right edge, row " << y;
        }
        EXPECT_EQ(qAlpha(image.pixel(79, 6)), 0) << "nothing right of the frame";
        // Row 2 lies above the percent text.
        for (int x = 1; x <= 77; ++x)
            EXPECT_EQ(IsFilled(image, x, 2), x <= c.lastFilled) << c.free << "/" << c.total << " at x " << x;
    }
}

} // namespace free_space_bar_test
