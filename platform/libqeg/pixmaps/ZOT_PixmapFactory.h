// ZOT_PixmapFactory: file-type icons of result rows: MIME type by the name's extension, the theme's
// icon of that type, one picture per extension.
#pragma once

#include "libqeg/pixmaps/ZOT_Pixmap.h"
#include "libqeg/pixmaps/ZOT_PixmapCache.h"

class QEL_Config;

// GUI thread only. The configuration is not owned.
class ZOT_PixmapFactory {
public:
    explicit ZOT_PixmapFactory(QEL_Config* config = nullptr);

    // The 16 px icon for a file name; null when the name has no extension, the type is unknown or the
    // theme has no icon for it (the caller then shows its plain file icon). The picture stays owned by
    // the factory. With file-specific icons off, always null.
    const ZOT_Pixmap* CreateFileTypeIconSmall(const char* fileName);

    [[nodiscard]] int GetFileSpecificIcons() const { return m_fileSpecificIcons; }
    void SetFileSpecificIcons(int on) { m_fileSpecificIcons = on ? 1 : 0; }
    [[nodiscard]] size_t GetCachedCount() const { return m_small.Count(); }

private:
    QEL_Config* m_config;
    ZOT_PixmapCache m_small;
    int m_fileSpecificIcons = 1;
};
