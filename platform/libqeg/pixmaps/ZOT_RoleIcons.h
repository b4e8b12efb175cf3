// ZOT_RoleIcons: the icon of an image role: the desktop theme's icon where the role has a freedesktop
// name and the theme has it, our own bundled picture otherwise.
#pragma once

#include <QIcon>
#include <QString>

#include <cstdint>

class ZOT_RoleIcons {
public:
    // Null icon for a role the GUI does not have.
    static QIcon Get(const char* role);
    // The bundled picture of a role at a size (":/images/<role>_<size>px.png"); empty when the role
    // does not come in that size.
    static QString GetResourceName(const char* role, uint32_t size);
};
