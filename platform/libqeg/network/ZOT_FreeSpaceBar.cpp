/*
 * Draws the bar in layers, each over the one before: background and frame, fill, then the percent
 * text. FillEnd turns the two sizes into a pixel column, while percent is printed as given and has
 * no effect on the fill.
 */
#include "libqeg/network/ZOT_FreeSpaceBar.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

int ZOT_FreeSpaceBar::FillEnd(uint64_t free, uint64_t total) {
    if (total == 0) return 0;
    const double share = static_cast<double>(free) / static_cast<double>(total);
    // For 25 free of 100 this is 0.25 x 78 = 19.5, cut to 19. The clamp below covers a free larger
    // than total.
    const int end = static_cast<int>(share * 78.0);
    return end < 0 ? 0 : end > 78 ? 78 : end;
}

QPixmap ZOT_FreeSpaceBar::Paint(uint64_t free, uint64_t total, double percent) {
    QPixmap pixmap(WIDTH, HEIGHT);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QLinearGradient background(0, 0, 0, 12);
    background.setColorAt(0, QColor("#F0F8FF"));
    background.setColorAt(0.3, QColor("#FDFEFF"));
    background.setColorAt(0.7, QColor("#FDFEFF"));
    background.setColorAt(1, QColor("#F0F8FF"));
    QLinearGradient fill(0, 0, 0, 12);
    fill.setColorAt(0, QColor("#E0F0FF"));
    fill.setColorAt(0.6, QColor("#B0D0F0"));
    fill.setColorAt(1, QColor("#E0F0FF"));
    // The frame's stroke covers columns 0 and 78 and rows 0 and 12.
    painter.setBrush(background);
    painter.setPen(QColor("#80A0C0"));
    painter.drawRect(QRect(0, 0, 78, 12));
    const int end = FillEnd(free, total);
    // The frame stays whole at 100 %.
    if (end >= 1) painter.fillRect(QRect(QPoint(1, 1), QPoint(end < 77 ? end : 77, 11)), fill);
    char text[32];
    snprintf(text, sizeof(text), "%.0f %c", percent, '%');
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(QColor("#204060"));
    const int width = QFontMetrics(font).horizontalAdvance(QString::fromLatin1(text));
    // 40 is the middle of the 80 pixels and 11 the text's baseline: a text 20 pixels wide starts
    // at column 30.
    painter.drawText(40 - width / 2, 11, QString::fromLatin1(text));
    return pixmap;
}
