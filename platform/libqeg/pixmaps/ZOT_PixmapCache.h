// ZOT_PixmapCache: pictures by name (an extension, a MIME icon), made once and kept.
#pragma once

#include "libqeg/pixmaps/ZOT_Pixmap.h"

#include <QString>

#include <memory>
#include <unordered_map>

// GUI thread only. A name looked up without a picture is remembered as such too.
class ZOT_PixmapCache {
public:
    // found: whether the name was looked up before; the picture, or null when it had none.
    const ZOT_Pixmap* Find(const QString& name, bool* found) const;
    const ZOT_Pixmap* Add(const QString& name, std::unique_ptr<ZOT_Pixmap> pixmap);
    [[nodiscard]] size_t Count() const { return m_items.size(); }
    void Clear() { m_items.clear(); }

private:
    std::unordered_map<std::u16string, std::unique_ptr<ZOT_Pixmap>> m_items;
};
