/*
 * Shows an update record in a modal dialog; a null record gives 0, which is also QDialog's value
 * for a rejection.
 */
#include "libqeg/dialogs/QEL_CheckProductUpdate.h"

#include "libqeg/dialogs/ZOT_UpdateDlg.h"

int QEL_CheckProductUpdate(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, QEL_Update* update) {
    (void)config;
    (void)user;
    if (!update) return 0;
    ZOT_UpdateDlg dialog(parent, *update);
    return dialog.exec();
}
