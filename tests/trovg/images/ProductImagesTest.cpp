// The product's images are registered by loading libtrovg: no call comes before these checks.
#include "libtrovg/picker/ZOT_CommandSelectDlg.h"

#include <QFile>
#include <QImage>
#include <QResource>

#include <gtest/gtest.h>

#include <set>

namespace product_images_test {

// A picture's name below ":/images/" and the length of its side in pixels, which is checked for
// width and height alike.
struct Image {
    const char* name;
    int size;
};

// The number of rows is also the number of distinct pictures expected at the end. A registered
// image without a row here goes unchecked.
const Image kImages[] = {
    {"trovsr_16px.png", 16},
    {"trovsr_32px.png", 32},
    {"trovsr_48px.png", 48},
    {"trovsr_64px.png", 64},
    {"trovsr_desktop_shortcut_16px.png", 16},
    {"trovsr_ready_16px.png", 16},
    {"trovsr_warning_16px.png", 16},
    {"trovsr_error_16px.png", 16},
    {"search_command_48px.png", 48},
    {"search_task_48px.png", 48},
    {"search_ready_48px.png", 48},
    {"search_pending_48px.png", 48},
    {"search_paused_48px.png", 48},
    {"search_time_48px.png", 48},
    {"search_warning_48px.png", 48},
    {"search_errors_48px.png", 48},
    {"search_mon_48px.png", 48},
    {"search_mon_ready_48px.png", 48},
    {"search_mon_warning_48px.png", 48},
    {"search_mon_error_48px.png", 48},
};

TEST(ProductImages, EveryImageResolvesAtItsSizeStoredUncompressed) {
    std::set<QByteArray> distinct;
    for (const Image& image : kImages) {
        const QString path = QString(":/images/") + image.name;
        // QResource tells how the data is stored, while the QImage below decodes the same path and
        // so proves that it is a readable picture.
        QResource resource(path);
        ASSERT_TRUE(resource.isValid()) << image.name;
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression) << image.name;
        const QImage picture(path);
        ASSERT_FALSE(picture.isNull()) << image.name;
        EXPECT_EQ(picture.size(), QSize(image.size, image.size)) << image.name;
        // Drawn, not blank: some pixels are opaque and some transparent.
        int opaque = 0, clear = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                // A picture without an alpha channel reads as 255 throughout, so it has no clear
                // pixel and fails below.
                const int alpha = qAlpha(picture.pixel(x, y));
                // Each comparison adds 0 or 1; half-transparent pixels count for neither side.
                opaque += alpha == 255;
                clear += alpha == 0;
            }
        // More than one full row's worth: a 16-pixel picture needs at least 17 opaque pixels out
        // of 256.
        EXPECT_GT(opaque, image.size) << image.name;
        EXPECT_GT(clear, 0) << image.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        distinct.insert(file.readAll());
    }
    // Twenty different pictures, not one picture under twenty names.
    EXPECT_EQ(distinct.size(), std::size(kImages));
}

// The application icon of the desktop's icon theme, drawn into the build tree for installation.
TEST(ProductImages, ApplicationIconInTheThemeSizes) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        // section() cuts the last part of the path, so "/b/shots" gives "/b", and the second
        // argument fills both places of %2: 32 gives "32x32". These icons are read from disk, not
        // from the resources, so they must have been drawn before the test runs.
        const QString path = QString("%1/share/icons/hicolor/%2x%2/apps/trovsrc.png")
                                 .arg(QString::fromUtf8(TROV_GUI_SHOTS_DIR).section('/', 0, -2))
                                 .arg(size);
        const QImage icon(path);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
}

} // namespace product_images_test
