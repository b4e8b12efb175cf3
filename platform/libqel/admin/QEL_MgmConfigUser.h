// QEL_MgmConfigUser: a user-options record with no persistence of its own (management tools).
#pragma once

#include "libqel/admin/QEL_ConfigUser.h"

// Save, defaults and shortcut checks do nothing and succeed; it has no commands.
class QEL_MgmConfigUser : public QEL_ConfigUser {
public:
    QEL_MgmConfigUser(QEL_Config* config, ZOT_ConfigObj* params) : QEL_ConfigUser(config, params) {}

    int SaveConfig(uint32_t*) override { return 1; }
    int InitDefConfig(QEL_Config*) override { return 1; }
    int ValidateShortcuts(uint32_t, int) override { return 1; }
    uint32_t GetCommandCount() override { return 0; }
};
