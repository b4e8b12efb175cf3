// qeg_images: draws every image role of the GUI at each of its sizes, at 1x and 2x, and writes the
// resource list that bundles them. Run at build time; nothing is downloaded or copied from elsewhere.
#include "libqel/gui/QEL_ImageTable.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextStream>

#include <cstdio>

namespace {

// Draws one glyph into the square 0..1 (the painter is scaled to the image).
void DrawGlyph(QPainter& p, const tagQEL_IMAGE_ROLE& role, double px) {
    const QColor main = QColor::fromRgb(role.color);
    const QColor dark = main.darker(150);
    // Pen widths are fractions of the image, as the coordinates are. At px 16 this is 0.0625 and
    // the outline below 0.075, that is 1.2 pixels of the image.
    const double line = 1.0 / px; // one device pixel at 1x
    p.setPen(QPen(dark, line * 1.2));
    p.setBrush(main);
    // Draws with the pen and brush set at that moment, so a case changes them before the call.
    auto poly = [&](std::initializer_list<QPointF> points) { p.drawPolygon(QPolygonF(points)); };
    bool letterOnTop = role.letter != 0;
    // Cases that set no colours use the dark outline and main fill from above. Later shapes cover
    // earlier ones, so the order within a case matters. A glyph code without a case draws no
    // shape, only its letter if it has one.
    switch (role.glyph) {
    case QEL_GLYPH_DOCUMENT:
        p.setBrush(Qt::white);
        p.setPen(QPen(QColor(0x60, 0x60, 0x60), line * 1.2));
        poly({{0.18, 0.06}, {0.62, 0.06}, {0.84, 0.28}, {0.84, 0.94}, {0.18, 0.94}});
        p.setBrush(main);
        p.setPen(Qt::NoPen);
        // The coloured band runs over the full page width, from 0.62 down to the lower edge at
        // 0.94; the letter is written across it.
        p.drawRect(QRectF(0.18, 0.62, 0.66, 0.32));
        break;
    case QEL_GLYPH_FOLDER:
        poly({{0.06, 0.22}, {0.38, 0.22}, {0.46, 0.32}, {0.94, 0.32}, {0.94, 0.86}, {0.06, 0.86}});
        // The lighter front is painted over the back, which stays visible only above 0.42.
        p.setBrush(main.lighter(125));
        poly({{0.06, 0.42}, {0.94, 0.42}, {0.94, 0.86}, {0.06, 0.86}});
        break;
    case QEL_GLYPH_DISK:
        p.drawRoundedRect(QRectF(0.06, 0.3, 0.88, 0.44), 0.08, 0.08);
        // This small light is green whatever the role's colour is.
        p.setBrush(QColor(0x40, 0xD0, 0x40));
        p.drawEllipse(QRectF(0.74, 0.46, 0.1, 0.1));
        break;
    case QEL_GLYPH_DOT:
        p.drawEllipse(QRectF(0.14, 0.14, 0.72, 0.72));
        break;
    case QEL_GLYPH_ARROW_UP:
        poly({{0.5, 0.08},
              {0.92, 0.52},
              {0.66, 0.52},
              {0.66, 0.92},
              {0.34, 0.92},
              {0.34, 0.52},
              {0.08, 0.52}});
        break;
    case QEL_GLYPH_ARROW_DOWN:
        // The up arrow mirrored: each y is 1 minus its counterpart, so 0.08 becomes 0.92 and 0.52
        // becomes 0.48.
        poly({{0.5, 0.92},
              {0.92, 0.48},
              {0.66, 0.48},
              {0.66, 0.08},
              {0.34, 0.08},
              {0.34, 0.48},
              {0.08, 0.48}});
        break;
    case QEL_GLYPH_PLUS:
        poly({{0.38, 0.1},
              {0.62, 0.1},
              {0.62, 0.38},
              {0.9, 0.38},
              {0.9, 0.62},
              {0.62, 0.62},
              {0.62, 0.9},
              {0.38, 0.9},
              {0.38, 0.62},
              {0.1, 0.62},
              {0.1, 0.38},
              {0.38, 0.38}});
        break;
    case QEL_GLYPH_MINUS:
        // The same bar as the horizontal one of the plus, from 0.1 to 0.9 and 0.38 to 0.62, so the
        // two signs match.
        p.drawRect(QRectF(0.1, 0.38, 0.8, 0.24));
        break;
    case QEL_GLYPH_CROSS:
        // The stroke itself is the glyph here: its width is a fifth of the image, so it grows with
        // the size.
        p.setPen(QPen(main, 0.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.22, 0.22), QPointF(0.78, 0.78));
        p.drawLine(QPointF(0.78, 0.22), QPointF(0.22, 0.78));
        break;
    case QEL_GLYPH_CHECK:
        p.setPen(QPen(main, 0.18, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(0.14, 0.52), QPointF(0.4, 0.78), QPointF(0.86, 0.22)}));
        break;
    case QEL_GLYPH_GEAR: {
        QPainterPath path;
        // Eight teeth, 45 degrees apart, each turned about the image centre; i = 2 gives 90
        // degrees. Without save and restore the shifts and turns would add up.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(0.5, 0.5);
            p.rotate(i * 45.0);
            p.drawRect(QRectF(-0.09, -0.46, 0.18, 0.2));
            p.restore();
        }
        // Drawn after the teeth: its radius of 0.32 covers their inner ends, which reach in to
        // 0.26 from the centre.
        p.drawEllipse(QRectF(0.18, 0.18, 0.64, 0.64));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(0.38, 0.38, 0.24, 0.24));
        break;
    }
    case QEL_GLYPH_PERSON:
        p.drawEllipse(QRectF(0.32, 0.08, 0.36, 0.36));
        // Qt counts angles in sixteenths of a degree, so 180 * 16 is a half turn. It gives the
        // upper half of an ellipse 0.8 high, the shoulders from 0.5 down to 0.9.
        p.drawChord(QRectF(0.12, 0.5, 0.76, 0.8), 0, 180 * 16);
        break;
    case QEL_GLYPH_BARS:
        // The three bars share one base line at 0.92: 0.55 + 0.37, 0.3 + 0.62 and 0.1 + 0.82. A
        // changed top needs a changed height.
        p.drawRect(QRectF(0.1, 0.55, 0.2, 0.37));
        p.drawRect(QRectF(0.4, 0.3, 0.2, 0.62));
        p.drawRect(QRectF(0.7, 0.1, 0.2, 0.82));
        break;
    case QEL_GLYPH_CLOCK:
        p.setBrush(Qt::white);
        p.setPen(QPen(main, 0.1));
        p.drawEllipse(QRectF(0.1, 0.1, 0.8, 0.8));
        p.setPen(QPen(dark, 0.08, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.5, 0.5), QPointF(0.5, 0.24));
        p.drawLine(QPointF(0.5, 0.5), QPointF(0.7, 0.58));
        break;
    case QEL_GLYPH_PLAY:
        poly({{0.2, 0.1}, {0.88, 0.5}, {0.2, 0.9}});
        break;
    case QEL_GLYPH_PAUSE:
        p.drawRect(QRectF(0.18, 0.12, 0.22, 0.76));
        p.drawRect(QRectF(0.6, 0.12, 0.22, 0.76));
        break;
    case QEL_GLYPH_STOP:
        p.drawRoundedRect(QRectF(0.14, 0.14, 0.72, 0.72), 0.08, 0.08);
        break;
    case QEL_GLYPH_LENS:
        // The handle goes first, so that the ring drawn after it overlaps its inner end.
        p.setPen(QPen(dark, 0.14, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.6, 0.6), QPointF(0.9, 0.9));
        p.setPen(QPen(main, 0.1));
        p.setBrush(QColor(0xE8, 0xF0, 0xFF));
        p.drawEllipse(QRectF(0.1, 0.1, 0.56, 0.56));
        break;
    case QEL_GLYPH_SCREEN:
        p.drawRoundedRect(QRectF(0.06, 0.12, 0.88, 0.6), 0.06, 0.06);
        p.setBrush(QColor(0xE8, 0xF0, 0xFF));
        p.drawRect(QRectF(0.14, 0.2, 0.72, 0.44));
        p.setBrush(dark);
        p.drawRect(QRectF(0.3, 0.8, 0.4, 0.1));
        break;
    case QEL_GLYPH_TRIANGLE:
        poly({{0.5, 0.08}, {0.94, 0.9}, {0.06, 0.9}});
        break;
    case QEL_GLYPH_LETTER:
        p.drawRoundedRect(QRectF(0.06, 0.06, 0.88, 0.88), 0.18, 0.18);
        break;
    }
    // The cross is drawn without a letter even when its role has one.
    if (letterOnTop && role.glyph != QEL_GLYPH_CROSS) {
        QFont font("DejaVu Sans");
        font.setBold(true);
        // Font pixel sizes are whole numbers: px 16 gives 7, or 11 for the letter glyph. At px 12
        // the 0.45 share would cut to 5, so the floor of 6 applies.
        font.setPixelSize(qMax(6, int(px * (role.glyph == QEL_GLYPH_LETTER ? 0.7 : 0.45))));
        p.save();
        // Undoes the unit scale, since a whole-number font size cannot be a fraction of the unit
        // square. The boxes below are multiplied by px for the same reason.
        p.scale(1.0 / px, 1.0 / px);
        p.setFont(font);
        p.setPen(role.glyph == QEL_GLYPH_FOLDER || role.glyph == QEL_GLYPH_DISK ? QColor(Qt::black)
                                                                                : QColor(Qt::white));
        // On a document the letter is centred between 0.5 and 0.96, over the coloured band, and
        // not in the whole image.
        const QRectF box = role.glyph == QEL_GLYPH_DOCUMENT
                               ? QRectF(0.18 * px, 0.5 * px, 0.66 * px, 0.46 * px)
                               : QRectF(0, 0, px, px);
        p.drawText(box, Qt::AlignCenter, QString(QChar(role.letter)));
        p.restore();
    }
}

bool WriteImage(const tagQEL_IMAGE_ROLE& role, uint32_t size, int scale, const QString& path) {
    const int px = int(size) * scale;
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Maps the unit square onto the whole image, so DrawGlyph needs no sizes in its
        // coordinates. Size 16 at scale 2 makes 32 by 32 pixels.
        p.scale(px, px);
        DrawGlyph(p, role, px);
    }
    // Set after painting: a painter begun on an image with ratio 2 would double its coordinates on
    // top of the scale above.
    if (scale > 1) image.setDevicePixelRatio(scale);
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: qeg_images <output folder>\n");
        return 2;
    }
    // Drawing text with QPainter needs the application object, although no window is opened.
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        fprintf(stderr, "qeg_images: cannot create %s\n", argv[1]);
        return 1;
    }
    QString qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    for (const tagQEL_IMAGE_ROLE& role : QEL_IMAGE_ROLES) {
        for (uint32_t bit = 0; bit < 5; ++bit) {
            // Bit n of sizes chooses entry n of QEL_IMAGE_SIZES. A value of 5 has bits 0 and 2, so
            // it gives two sizes and, with both scales, four files.
            if (!(role.sizes & (1u << bit))) continue;
            const uint32_t size = QEL_IMAGE_SIZES[bit];
            for (int scale : {1, 2}) {
                const QString name =
                    QString("%1_%2px%3.png").arg(role.role).arg(size).arg(scale > 1 ? "@2x" : "");
                if (!WriteImage(role, size, scale, out + "/" + name)) {
                    fprintf(stderr, "qeg_images: cannot write %s\n", qPrintable(name));
                    return 1;
                }
                // The bare name is enough, because the list is written into the same folder as the
                // images.
                qrc += QString("  <file>%1</file>\n").arg(name);
            }
        }
    }
    qrc += "</qresource>\n</RCC>\n";
    // The list is written last: it is the build's output, so a failed run leaves none behind.
    QFile file(out + "/qeg_images.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) {
        fprintf(stderr, "qeg_images: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
