/*
 * Translates module modes between number, name and the need for a master group, and checks whether
 * a description is complete enough to load. The three mode functions scan one constant table
 * expanded from the row macro. They differ in their answer for a mode or name without a row: the
 * MANUAL name, an impossible mode value, or 0.
 */
#include "libqel/classify/ZOT_ClsModuleInfo.h"

#include <cstring>

namespace {

// X-macro: one row per module mode, the name and whether a master group is required.
#define ZOT_CLS_MODULE_MODES(X)                                                                              \
    X(0, "MANUAL", 0)                                                                                        \
    X(1, "AUTO-EXTENSION", 1)                                                                                \
    X(2, "AUTO-USER", 1)                                                                                     \
    X(3, "AUTO-CDATE", 0)                                                                                    \
    X(4, "AUTO-MDATE", 0)                                                                                    \
    X(5, "AUTO-ADATE", 0)                                                                                    \
    X(6, "AUTO-CHOUR", 1)                                                                                    \
    X(7, "AUTO-MHOUR", 1)                                                                                    \
    X(8, "AUTO-AHOUR", 1)                                                                                    \
    X(9, "AUTO-GROUP", 1)                                                                                    \
    X(10, "AUTO-PROGRAM", 0)                                                                                 \
    X(11, "AUTO-DACL", 0)                                                                                    \
    X(12, "AUTO-TDIR", 1)

struct ModeRow {
    uint32_t mode;
    const char* name;
    int master;
};

const ModeRow kModes[] = {
#define ZOT_CLS_MODULE_ROW(mode, name, master) {mode, name, master},
    ZOT_CLS_MODULE_MODES(ZOT_CLS_MODULE_ROW)
#undef ZOT_CLS_MODULE_ROW
};

} // namespace

// Rows are matched by value, not by position. Only the fallback relies on position, so the MANUAL
// row must stay first.
const char* ZOT_ClsModuleInfo::GetModeName(uint32_t mode) {
    for (const ModeRow& row : kModes)
        if (row.mode == mode) return row.name;
    return kModes[0].name;
}

// The comparison is case-sensitive: "AUTO-USER" gives 2, "auto-user" gives 0xFFFFFFFF, which the
// plug-in parser turns into an error.
uint32_t ZOT_ClsModuleInfo::GetModeByName(const char* name) {
    if (!name) return 0xFFFFFFFF;
    for (const ModeRow& row : kModes)
        if (strcmp(row.name, name) == 0) return row.mode;
    return 0xFFFFFFFF;
}

int ZOT_ClsModuleInfo::IsMasterGroupRequired() const {
    for (const ModeRow& row : kModes)
        if (row.mode == m_mode) return row.master;
    return 0;
}

// Testing the upper bound is enough because modes are unsigned and start at 0: 12 passes, 13
// fails. A mode added after AUTO-TDIR needs this bound moved as well as a new table row.
int ZOT_ClsModuleInfo::Validate() {
    return m_moduleName[0] != 0 && m_fileName[0] != 0 && m_mode <= ZOT_CLS_MODULE_AUTO_TDIR;
}
