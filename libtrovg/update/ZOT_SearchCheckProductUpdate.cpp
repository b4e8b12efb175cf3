/*
 * Filters update records by operation code and hands those in range to the dialog, whose result it
 * returns unchanged.
 */
#include "libtrovg/update/ZOT_SearchCheckProductUpdate.h"

#include "libqeg/dialogs/QEL_CheckProductUpdate.h"
#include "libqel/admin/QEL_Update.h"

int ZOT_SearchCheckProductUpdate(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                 QEL_Update* update, ZOT_SearchInterface* searchInterface) {
    (void)searchInterface;
    if (!update) return 0;
    const uint32_t code = update->GetOpCode();
    // Both bounds are inclusive: 3 and 5 go on, 2 and 6 stop here.
    if (code < QEL_UPDATE_AVAILABLE || code > QEL_UPDATE_REQUIRED) return 1;
    return QEL_CheckProductUpdate(parent, config, user, update);
}
