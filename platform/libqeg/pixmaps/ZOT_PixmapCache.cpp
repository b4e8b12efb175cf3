/*
 * Maps names to owned pictures; a stored null still counts as found, and adding a name again
 * deletes its earlier picture.
 */
#include "libqeg/pixmaps/ZOT_PixmapCache.h"

const ZOT_Pixmap* ZOT_PixmapCache::Find(const QString& name, bool* found) const {
    auto it = m_items.find(name.toStdU16String());
    if (found) *found = it != m_items.end();
    return it != m_items.end() ? it->second.get() : nullptr;
}

const ZOT_Pixmap* ZOT_PixmapCache::Add(const QString& name, std::unique_ptr<ZOT_Pixmap> pixmap) {
    auto& slot = m_items[name.toStdU16String()];
    slot = std::move(pixmap);
    return slot.get();
}
