/*
 * Turns an image role into a bundled picture name or an icon; both methods read bit n of the
 * role's sizes as entry n of QEL_IMAGE_SIZES, so a mask of 5 means the first and third sizes.
 */
#include "libqeg/pixmaps/ZOT_RoleIcons.h"

#include "libqel/gui/QEL_ImageTable.h"

QString ZOT_RoleIcons::GetResourceName(const char* role, uint32_t size) {
    const tagQEL_IMAGE_ROLE* entry = QEL_FindImageRole(role);
    if (!entry) return QString();
    for (uint32_t bit = 0; bit < sizeof(QEL_IMAGE_SIZES) / sizeof(QEL_IMAGE_SIZES[0]); ++bit)
        if ((entry->sizes & (1u << bit)) && QEL_IMAGE_SIZES[bit] == size)
            return QString(":/images/%1_%2px.png").arg(QString::fromLatin1(role)).arg(size);
    return QString();
}

QIcon ZOT_RoleIcons::Get(const char* role) {
    const tagQEL_IMAGE_ROLE* entry = QEL_FindImageRole(role);
    if (!entry) return QIcon();
    QIcon own;
    for (uint32_t bit = 0; bit < sizeof(QEL_IMAGE_SIZES) / sizeof(QEL_IMAGE_SIZES[0]); ++bit)
        if (entry->sizes & (1u << bit))
            own.addFile(
                QString(":/images/%1_%2px.png").arg(QString::fromLatin1(role)).arg(QEL_IMAGE_SIZES[bit]));
    // Without a theme name the bundled pictures are the answer; otherwise fromTheme falls back to
    // them.
    if (!*entry->iconName) return own;
    return QIcon::fromTheme(QString::fromLatin1(entry->iconName), own);
}
