#include "libqeg/pixmaps/ZOT_RoleIcons.h"

#include "libqel/gui/QEL_ImageTable.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTextStream>

#include <set>

// Its own names, apart from the other files of its unity source.
namespace zot_role_icons_test {

namespace {

// Restores the icon theme however a test ends.
struct ThemeGuard {
    explicit ThemeGuard(const QString& theme) : previous(QIcon::themeName()) { QIcon::setThemeName(theme); }
    ~ThemeGuard() { QIcon::setThemeName(previous); }
    QString previous;
};

} // namespace

TEST(ZOT_RoleIcons, EveryRoleIsBundledAtEachOfItsSizesAt1xAnd2x) {
    int checked = 0;
    for (const tagQEL_IMAGE_ROLE& role : QEL_IMAGE_ROLES) {
        for (uint32_t bit = 0; bit < 5; ++bit) {
            if (!(role.sizes & (1u << bit))) continue;
            const int size = int(QEL_IMAGE_SIZES[bit]);
            const QString name = ZOT_RoleIcons::GetResourceName(role.role, uint32_t(size));
            ASSERT_FALSE(name.isEmpty()) << role.role;
            const QImage one(name);
            ASSERT_FALSE(one.isNull()) << name.toStdString();
            EXPECT_EQ(one.size(), QSize(size, size)) << name.toStdString();
            QString twice = name;
            twice.replace(".png", "@2x.png");
            const QImage two(twice);
            ASSERT_FALSE(two.isNull()) << twice.toStdString();
            EXPECT_EQ(two.size(), QSize(2 * size, 2 * size)) << twice.toStdString();
            ++checked;
        }
    }
    // An empty table or one without sizes would check nothing.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(ZOT_RoleIcons::GetResourceName("folder", 32), QString());
    EXPECT_EQ(ZOT_RoleIcons::GetResourceName("nothing", 16), QString());
}

// Every image the program's sources name exists: a picture named in code but not drawn fails here.
// The components library brings its own set (the server and search status pictures).
TEST(ZOT_RoleIcons, EveryImageNamedInTheSourcesResolves) {
    const QRegularExpression pattern(":/images/([a-z0-9_]+)_([0-9]+)px\\.png");
    const QRegularExpression componentsOwn("^(trovsr(_[a-z_]+)?|search_[a-z_]+)$");
    std::set<QString> named;
    for (const char* folder : {"platform", "libtrov", "libtrovg", "trovsrc"}) {
        QDirIterator it(QString("%1/%2").arg(test_paths::kSourceDir, folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = pattern.globalMatch(text); match.hasNext();) {
                const auto m = match.next();
                if (componentsOwn.match(m.captured(1)).hasMatch()) continue;
                named.insert(m.captured(0));
            }
        }
    }
    EXPECT_GT(named.size(), 20u) << "the scan found the names";
    for (const QString& name : named) {
        const QImage image(name);
        EXPECT_FALSE(image.isNull()) << name.toStdString();
        const int size = name.section('_', -1).remove("px.png").toInt();
        EXPECT_EQ(image.width(), size) << name.toStdString();
    }
}

TEST(ZOT_RoleIcons, ThemeIconWhereTheThemeHasOneOwnPictureOtherwise) {
    struct Case {
        const char* theme;
        const char* role;
        bool fromTheme;
    } cases[] = {
        {"", "folder", false},          // no theme: our own
        {"Adwaita", "folder", true},    // the theme's folder
        {"Adwaita", "file_csv", false}, // no freedesktop name: always our own
        {"no-such-theme", "edit", false},
    };
    for (const Case& c : cases) {
        ThemeGuard theme(c.theme);
        const QIcon icon = ZOT_RoleIcons::Get(c.role);
        if (!QEL_FindImageRole(c.role)) {
            EXPECT_TRUE(icon.isNull()) << c.role;
            continue;
        }
        ASSERT_FALSE(icon.isNull()) << c.theme << " " << c.role;
        EXPECT_FALSE(icon.pixmap(16, 16).isNull()) << c.theme << " " << c.role;
        EXPECT_EQ(!icon.name().isEmpty(), c.fromTheme)
            << c.theme << " " << c.role << " " << icon.name().toStdString();
    }
}

}  // namespace zot_role_icons_test
