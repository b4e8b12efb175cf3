// ZOT_SearchCheckProductUpdate: tells the user about a finished product update check.
#pragma once

class QEL_Config;
class QEL_ConfigUser;
class QEL_Update;
class QWidget;
class ZOT_SearchInterface;

// Codes 3-5 (an update is offered) show the product update dialog, which names the version and says
// that updates come through the system's packages, and answer its result; every other code answers 1
// and shows nothing. Nothing is downloaded or run. The interface is not used (it may be null); a null
// record answers 0.
int ZOT_SearchCheckProductUpdate(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                 QEL_Update* update, ZOT_SearchInterface* searchInterface);
