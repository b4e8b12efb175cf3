// trovg_images: draws the product's own images (the application picture, its status badges, the
// search and monitor pictures) and writes the resource list that bundles them, plus the application
// icon in the freedesktop sizes. Run at build time; nothing is downloaded or copied from elsewhere.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include <cstdio>

namespace {

enum Base { BASE_PRODUCT, BASE_COMMAND, BASE_TASK, BASE_SEARCH, BASE_TIME, BASE_MONITOR };
// The mark laid over a base picture. It is independent of the base, so a new pairing needs only a
// new entry in kPictures.
enum Badge {
    BADGE_NONE,
    BADGE_SHORTCUT,
    BADGE_READY,
    BADGE_WARNING,
    BADGE_ERROR,
    BADGE_PENDING,
    BADGE_PAUSED
};

struct Picture {
    const char* name; // resource name without "_<n>px.png"
    // Width and height in pixels, and the number in the file name: "trovsr" with 32 becomes
    // trovsr_32px.png.
    int size;
    Base base;
    Badge badge;
};

// The images the GUI names, at their sizes.
const Picture kPictures[] = {
    {"trovsr", 16, BASE_PRODUCT, BADGE_NONE},
    {"trovsr", 32, BASE_PRODUCT, BADGE_NONE},
    {"trovsr", 48, BASE_PRODUCT, BADGE_NONE},
    {"trovsr", 64, BASE_PRODUCT, BADGE_NONE},
    {"trovsr_desktop_shortcut", 16, BASE_PRODUCT, BADGE_SHORTCUT},
    {"trovsr_ready", 16, BASE_PRODUCT, BADGE_READY},
    {"trovsr_warning", 16, BASE_PRODUCT, BADGE_WARNING},
    {"trovsr_error", 16, BASE_PRODUCT, BADGE_ERROR},
    {"search_command", 48, BASE_COMMAND, BADGE_NONE},
    {"search_task", 48, BASE_TASK, BADGE_NONE},
    {"search_ready", 48, BASE_SEARCH, BADGE_READY},
    {"search_pending", 48, BASE_SEARCH, BADGE_PENDING},
    {"search_paused", 48, BASE_SEARCH, BADGE_PAUSED},
    {"search_time", 48, BASE_TIME, BADGE_NONE},
    {"search_warning", 48, BASE_SEARCH, BADGE_WARNING},
    {"search_errors", 48, BASE_SEARCH, BADGE_ERROR},
    {"search_mon", 48, BASE_MONITOR, BADGE_NONE},
    {"search_mon_ready", 48, BASE_MONITOR, BADGE_READY},
    {"search_mon_warning", 48, BASE_MONITOR, BADGE_WARNING},
    {"search_mon_error", 48, BASE_MONITOR, BADGE_ERROR},
};

// The application icon for the desktop's icon theme.
const int kThemeSizes[] = {16, 32, 48, 64, 128, 256};

const QColor kInk(0x30, 0x3a, 0x48);
// Shared by the lens rim, the clock ring, the gauge and the shortcut arrow. The paused badge
// spells out the same colour itself, so a change here does not reach it.
const QColor kBlue(0x2a, 0x6f, 0xc9);

// A sheet of paper with a folded corner and text lines, in the unit square.
void DrawDocument(QPainter& p, const QRectF& r, double px, bool lines) {
    // Used both across and down, so the corner folds at 45 degrees; a sheet 0.62 wide has a fold
    // of 0.186.
    const double fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    QLinearGradient paper(r.topLeft(), r.bottomRight());
    paper.setColorAt(0, QColor(0xff, 0xff, 0xff));
    paper.setColorAt(1, QColor(0xe4, 0xea, 0xf2));
    // The painter works in the unit square, so a width in pixels is divided by px. The outline is
    // one pixel up to size 32 and grows after that: at 48 it is 1.5 pixels, or 0.03125 units.
    p.setPen(QPen(QColor(0x6a, 0x78, 0x8a), qMax(1.0, px / 32.0) / px));
    p.setBrush(paper);
    p.drawPath(sheet);
    p.setBrush(QColor(0xc8, 0xd2, 0xde));
    p.drawPolygon(QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                             QPointF(r.right(), r.top() + fold)}));
    // In a 16 pixel picture with a sheet 0.8 high, the text lines would lie only 1.8 pixels apart
    // and run together.
    if (!lines || px < 20) return;
    p.setPen(QPen(QColor(0x9a, 0xa8, 0xba), qMax(1.0, px / 24.0) / px, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < 4; ++i) {
        // The lines lie 0.08, 0.22, 0.36 and 0.50 of the height below the fold, and the last one
        // is shorter, like the end of a paragraph.
        const double y = r.top() + fold + r.height() * (0.08 + 0.14 * i);
        const double right = r.right() - r.width() * (i == 3 ? 0.45 : 0.15);
        p.drawLine(QPointF(r.left() + r.width() * 0.15, y), QPointF(right, y));
    }
}

// A magnifier whose glass is centred at c with radius rad; the handle runs down to the right.
void DrawLens(QPainter& p, QPointF c, double rad, double px) {
    const double handle = rad * 0.42;
    // 0.72 in both directions is about 1.02 radii from the centre, so the handle starts at the
    // rim. The glass is painted later and covers the inner part of the round cap. The far end lies
    // 1.75 radii right and down, which has to stay inside the unit square: 0.5 + 1.75 * 0.22 =
    // 0.885.
    const QPointF from = c + QPointF(rad * 0.72, rad * 0.72);
    const QPointF to = c + QPointF(rad * 1.75, rad * 1.75);
    // The dark stroke is two pixels wider than the brown one painted over it, which leaves an edge
    // of one pixel on each side.
    p.setPen(QPen(QColor(0x4a, 0x34, 0x20), handle + 2.0 / px, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    p.setPen(QPen(QColor(0x9a, 0x6a, 0x3a), handle, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    QRadialGradient glass(c - QPointF(rad * 0.35, rad * 0.35), rad * 1.3);
    // Both colours are slightly transparent, so a document drawn before the lens shows faintly
    // through the glass.
    glass.setColorAt(0, QColor(0xf4, 0xfa, 0xff, 0xf0));
    glass.setColorAt(1, QColor(0xa8, 0xcc, 0xf0, 0xd0));
    p.setBrush(glass);
    // The minimum keeps the rim visible in small pictures: with radius 0.22 at 16 pixels the share
    // is just under 1 pixel, so 1.6 is used, while at 48 it is about 3.
    p.setPen(QPen(kBlue.darker(120), qMax(rad * 0.28, 1.6 / px)));
    p.drawEllipse(c, rad, rad);
}

// A round badge in the lower right corner with its mark.
void DrawBadge(QPainter& p, Badge badge, double px) {
    if (badge == BADGE_NONE) return;
    // The box runs from 0.52 to 0.98, so the centre is 0.75 and r is 0.23; the marks below are
    // placed in shares of r.
    const QRectF box(0.52, 0.52, 0.46, 0.46);
    const QPointF c = box.center();
    const double r = box.width() / 2;
    const double pen = qMax(r * 0.3, 1.4 / px);
    // Leaves its white pen and gradient brush set on the painter, so each case sets what its own
    // mark needs after calling it.
    auto disc = [&](QColor color) {
        QRadialGradient fill(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
        fill.setColorAt(0, color.lighter(135));
        fill.setColorAt(1, color);
        p.setPen(QPen(Qt::white, qMax(1.0 / px, r * 0.12)));
        p.setBrush(fill);
        p.drawEllipse(c, r, r);
    };
    switch (badge) {
    case BADGE_SHORTCUT: {
        p.setPen(QPen(QColor(0x50, 0x50, 0x50), 1.0 / px));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0.5, 0.5, 0.48, 0.48));
        p.setPen(QPen(kBlue, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(0.6, 0.88), QPointF(0.88, 0.6));
        p.drawPolyline(QPolygonF({QPointF(0.7, 0.6), QPointF(0.88, 0.6), QPointF(0.88, 0.78)}));
        break;
    }
    case BADGE_READY:
        disc(QColor(0x2e, 0x9e, 0x3e));
        p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // y grows downwards: the tick starts left of the centre, dips to its lowest point and
        // rises to the upper right.
        p.drawPolyline(QPolygonF(
            {c + QPointF(-r * 0.5, 0), c + QPointF(-r * 0.1, r * 0.42), c + QPointF(r * 0.52, -r * 0.38)}));
        break;
    case BADGE_WARNING: {
        QPolygonF tri({QPointF(c.x(), box.top()), QPointF(box.right(), box.bottom()),
                       QPointF(box.left(), box.bottom())});
        p.setPen(QPen(QColor(0x8a, 0x5a, 0x00), qMax(1.0 / px, r * 0.1), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.setBrush(QColor(0xf2, 0xae, 0x1c));
        p.drawPolygon(tri);
        p.setPen(QPen(QColor(0x30, 0x20, 0x00), pen * 0.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(0, -r * 0.25), c + QPointF(0, r * 0.35));
        // With a round cap, a point is painted as a dot as wide as the pen.
        p.drawPoint(c + QPointF(0, r * 0.72));
        break;
    }
    case BADGE_ERROR:
        disc(QColor(0xd0, 0x2c, 0x2c));
        p.setPen(QPen(Qt::white, pen, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(-r * 0.42, -r * 0.42), c + QPointF(r * 0.42, r * 0.42));
        p.drawLine(c + QPointF(r * 0.42, -r * 0.42), c + QPointF(-r * 0.42, r * 0.42));
        break;
    case BADGE_PENDING:
        disc(QColor(0x7a, 0x86, 0x96));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The dots are 0.5 r apart with radius 0.16 r, which leaves gaps of 0.18 r.
        for (int i = -1; i <= 1; ++i)
            p.drawEllipse(c + QPointF(i * r * 0.5, 0), r * 0.16, r * 0.16);
        break;
    case BADGE_PAUSED:
        disc(QColor(0x2a, 0x6f, 0xc9));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The bars span -0.42 r to -0.12 r and 0.12 r to 0.42 r, so they are symmetric about the
        // centre.
        p.drawRect(QRectF(c.x() - r * 0.42, c.y() - r * 0.45, r * 0.3, r * 0.9));
        p.drawRect(QRectF(c.x() + r * 0.12, c.y() - r * 0.45, r * 0.3, r * 0.9));
        break;
    case BADGE_NONE:
        break;
    }
}

void DrawClock(QPainter& p, QPointF c, double r, double px) {
    QRadialGradient face(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    face.setColorAt(0, Qt::white);
    face.setColorAt(1, QColor(0xdc, 0xe6, 0xf2));
    p.setPen(QPen(kBlue, qMax(r * 0.14, 1.5 / px)));
    p.setBrush(face);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(0x8a, 0x98, 0xaa), qMax(r * 0.05, 1.0 / px), Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 12; ++i) {
        // Each tick is drawn pointing up in a rotated frame around the centre; save and restore
        // keep the rotations from adding up. Every third tick reaches further in, marking 12, 3, 6
        // and 9.
        p.save();
        p.translate(c);
        p.rotate(i * 30.0);
        p.drawLine(QPointF(0, -r * 0.78), QPointF(0, -r * (i % 3 == 0 ? 0.6 : 0.68)));
        p.restore();
    }
    p.setPen(QPen(kInk, qMax(r * 0.1, 1.2 / px), Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -r * 0.58));
    // The shorter hand points about 115 degrees clockwise from the top, so the clock reads nearly
    // four.
    p.drawLine(c, c + QPointF(r * 0.42, r * 0.2));
}

// A disk drive seen from the front with a fill gauge: what a space monitor watches.
void DrawMonitor(QPainter& p, double px) {
    const QRectF body(0.06, 0.22, 0.88, 0.5);
    QLinearGradient metal(body.topLeft(), body.bottomLeft());
    metal.setColorAt(0, QColor(0xd8, 0xde, 0xe6));
    metal.setColorAt(1, QColor(0x8a, 0x96, 0xa6));
    p.setPen(QPen(QColor(0x4a, 0x54, 0x62), qMax(1.0, px / 32.0) / px));
    p.setBrush(metal);
    p.drawRoundedRect(body, 0.08, 0.08);
    const QRectF gauge(0.14, 0.34, 0.56, 0.14);
    p.setBrush(QColor(0xf4, 0xf6, 0xf8));
    p.drawRect(gauge);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // The gauge is 64 percent full: 0.56 * 0.64 is about 0.36 of the picture's width.
    p.drawRect(QRectF(gauge.left(), gauge.top(), gauge.width() * 0.64, gauge.height()));
    p.setBrush(QColor(0x3c, 0xc8, 0x4c));
    // The green lamp lies within the badge's disc, so a ready or error badge covers it.
    p.drawEllipse(QPointF(0.82, 0.58), 0.045, 0.045);
}

void DrawPicture(QPainter& p, const Picture& picture, double px) {
    switch (picture.base) {
    case BASE_PRODUCT:
        // A magnifier over a document: the product searches files.
        DrawDocument(p, QRectF(0.1, 0.04, 0.62, 0.8), px, true);
        DrawLens(p, QPointF(0.5, 0.5), 0.22, px);
        break;
    case BASE_COMMAND:
        DrawDocument(p, QRectF(0.14, 0.04, 0.66, 0.9), px, true);
        DrawLens(p, QPointF(0.62, 0.62), 0.16, px);
        break;
    case BASE_TASK: {
        // The lens sits in the upper left to leave the lower right corner for the green arrow. A
        // badge would be painted over that arrow.
        DrawLens(p, QPointF(0.38, 0.38), 0.26, px);
        p.setPen(QPen(QColor(0x1e, 0x7a, 0x2c), 1.0 / px, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(0x36, 0xb0, 0x46));
        p.drawPolygon(QPolygonF({QPointF(0.6, 0.54), QPointF(0.96, 0.76), QPointF(0.6, 0.98)}));
        break;
    }
    case BASE_SEARCH:
        // The glass and the badge disc have centres about 0.55 apart and radii of 0.26 and 0.23,
        // so the badge hides part of the handle but leaves the glass clear.
        DrawLens(p, QPointF(0.36, 0.36), 0.26, px);
        break;
    case BASE_TIME:
        DrawClock(p, QPointF(0.5, 0.5), 0.42, px);
        break;
    case BASE_MONITOR:
        DrawMonitor(p, px);
        break;
    }
    // Painted last, so that the badge lies on top of the base.
    DrawBadge(p, picture.badge, px);
}

// The size argument decides the drawing, not picture.size, so one entry can be drawn at other
// sizes too.
bool WritePicture(const Picture& picture, int size, const QString& path) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without this the uncovered parts would not be
    // transparent.
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter, and with it all drawing, before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // Maps the unit square onto the whole image; the same size goes along as px, so that pen
        // widths can be set in pixels.
        p.scale(size, size);
        DrawPicture(p, picture, size);
    }
    return image.save(path, "PNG");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: trovg_images <image folder> <icon theme folder>\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString theme = QString::fromLocal8Bit(argv[2]);
    // mkpath also succeeds when the folder exists, so the tool can run again over its earlier
    // output.
    if (!QDir().mkpath(out)) {
        fprintf(stderr, "trovg_images: cannot create %s\n", argv[1]);
        return 1;
    }
    // The prefix and a file name together form the path the GUI uses, such as
    // :/images/trovsr_16px.png.
    QString qrc = "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/images\">\n";
    for (const Picture& picture : kPictures) {
        const QString name = QString("%1_%2px.png").arg(picture.name).arg(picture.size);
        if (!WritePicture(picture, picture.size, out + "/" + name)) {
            fprintf(stderr, "trovg_images: cannot write %s\n", qPrintable(name));
            return 1;
        }
        // A bare file name is enough, since the list is written to the same folder as the images.
        qrc += QString("  <file>%1</file>\n").arg(name);
    }
    qrc += "</qresource>\n</RCC>\n";
    for (int size : kThemeSizes) {
        // %2 stands twice and both are replaced by the same size, giving for example 48x48/apps.
        const QString dir = QString("%1/%2x%2/apps").arg(theme).arg(size);
        // The first entry of kPictures has to stay the plain product picture. It is drawn anew at
        // each size rather than enlarged from 16 pixels, so the 256 pixel icon has its text lines
        // and smooth edges.
        if (!QDir().mkpath(dir) || !WritePicture(kPictures[0], size, dir + "/trovsrc.png")) {
            fprintf(stderr, "trovg_images: cannot write the %dx%d application icon\n", size, size);
            return 1;
        }
    }
    // The list is written last: it is the build's output, so a failed run leaves none behind.
    QFile file(out + "/trovg_images.qrc");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(qrc.toUtf8()) < 0) {
        fprintf(stderr, "trovg_images: cannot write the resource list\n");
        return 1;
    }
    return 0;
}
