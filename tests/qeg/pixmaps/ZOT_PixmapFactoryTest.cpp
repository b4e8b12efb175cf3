/*
 * Checks that file type icons come from the current icon theme, are looked up by extension and are
 * kept for the next request. Each test first sets the theme through a guard and then makes its own
 * factory, so no cached picture passes from one test to the other.
 */
#include "libqeg/pixmaps/ZOT_PixmapFactory.h"

#include <gtest/gtest.h>

#include <QIcon>

// Its own names, apart from the other files of its unity source.
namespace zot_pixmap_factory_test {

namespace {

// The icon theme is shared by the whole process, so it is put back even when an ASSERT_ leaves the
// test early. The old name is read in the initializer, before the body changes it.
struct ThemeGuard {
    explicit ThemeGuard(const QString& theme) : previous(QIcon::themeName()) { QIcon::setThemeName(theme); }
    ~ThemeGuard() { QIcon::setThemeName(previous); }
    QString previous;
};

} // namespace

TEST(ZOT_PixmapFactory, IconPerExtensionFromTheThemeCachedOnce) {
    ThemeGuard theme("Adwaita");
    ZOT_PixmapFactory factory;
    const ZOT_Pixmap* pdf = factory.CreateFileTypeIconSmall("/srv/report.pdf");
    ASSERT_NE(pdf, nullptr);
    EXPECT_EQ(pdf->size, 16u);
    EXPECT_FALSE(pdf->image.isNull());
    EXPECT_EQ(factory.CreateFileTypeIconSmall("other.PDF"), pdf) << "one picture per extension, any case";
    // No extension, a leading dot alone, a trailing dot, a dot in the folder part, an extension
    // without an icon, and no name at all.
    struct Case {
        const char* name;
    } none[] = {{"Makefile"}, {".profile"}, {"name."}, {"dir.d/file"}, {"x.zzqqunknown"}, {nullptr}};
    for (const Case& c : none)
        EXPECT_EQ(factory.CreateFileTypeIconSmall(c.name), nullptr) << (c.name ? c.name : "null");
    // Taken after "x.zzqqunknown" was asked for, so a second name with that extension must not add
    // an entry.
    const size_t cached = factory.GetCachedCount();
    EXPECT_EQ(factory.CreateFileTypeIconSmall("y.zzqqunknown"), nullptr);
    EXPECT_EQ(factory.GetCachedCount(), cached) << "a type without a picture is remembered too";
    // The PDF picture is already cached, so the switch must win over the cache.
    factory.SetFileSpecificIcons(0);
    EXPECT_EQ(factory.CreateFileTypeIconSmall("report.pdf"), nullptr);
}

TEST(ZOT_PixmapFactory, WithoutAThemeThereIsNoFileTypeIcon) {
    ThemeGuard theme("");
    ZOT_PixmapFactory factory;
    EXPECT_EQ(factory.CreateFileTypeIconSmall("report.pdf"), nullptr);
}

}  // namespace zot_pixmap_factory_test
