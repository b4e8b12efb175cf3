/*
 * Finds a small theme icon for a file name by its extension and keeps each answer in m_small, so
 * the MIME and theme lookups run once per extension, even when they find nothing.
 */
#include "libqeg/pixmaps/ZOT_PixmapFactory.h"

#include <QIcon>
#include <QMimeDatabase>

#include <cstring>
#include <functional>

ZOT_PixmapFactory::ZOT_PixmapFactory(QEL_Config* config) : m_config(config) {}

const ZOT_Pixmap* ZOT_PixmapFactory::CreateFileTypeIconSmall(const char* fileName) {
    if (!m_fileSpecificIcons || !fileName) return nullptr;
    // The last dot decides: "a.tar.gz" gives "gz", and in "dir.d/file" the slash after the dot
    // means there is no extension.
    const char* dot = strrchr(fileName, '.');
    // ".profile" has no extension; "name." neither.
    if (!dot || dot == fileName || dot[1] == '\0' || strchr(dot, '/')) return nullptr;
    const QString extension = QString::fromUtf8(dot + 1).toLower();
    bool found = false;
    const ZOT_Pixmap* cached = m_small.Find(extension, &found);
    if (found) return cached;

    QMimeDatabase mimes;
    // MatchExtension looks at the name only, so no such file has to exist.
    const QMimeType type = mimes.mimeTypeForFile("x." + extension, QMimeDatabase::MatchExtension);
    QIcon icon;
    if (type.isValid() && !type.isDefault()) {
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
    }
    if (icon.isNull()) return m_small.Add(extension, nullptr);
    auto pixmap = std::make_unique<ZOT_Pixmap>();
    pixmap->key = std::hash<std::u16string>()(extension.toStdU16String());
    pixmap->size = 16;
    pixmap->image = icon.pixmap(16, 16).toImage();
    if (pixmap->image.isNull()) return m_small.Add(extension, nullptr);
    return m_small.Add(extension, std::move(pixmap));
}
