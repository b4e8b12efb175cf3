// QEL_CheckProductUpdate: shows a finished update check's record to the user.
#pragma once

class QEL_Config;
class QEL_ConfigUser;
class QEL_Update;
class QWidget;

// Runs the update dialog on the record modally; its exec result (0 when the record is null).
int QEL_CheckProductUpdate(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user, QEL_Update* update);
