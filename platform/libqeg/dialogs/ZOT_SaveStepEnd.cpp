/*
 * Turns the outcome of a save into one of three endings; when stored is true, the reason is
 * ignored.
 */
#include "libqeg/dialogs/ZOT_SaveStepEnd.h"

#include "libqeg/window/ZOT_GuiPrompts.h"

#include <QDialog>

void ZOT_EndSaveStep(QDialog* dialog, bool stored, const std::string& why) {
    if (stored)
        dialog->accept();
    else if (why.empty())
        dialog->reject();
    else
        ZOT_GuiPrompts::Get()->Warning(dialog, QString::fromStdString(why));
}
