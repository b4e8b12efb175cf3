// ZOT_EndSaveStep: the end of OK in an editor that stores while it is open. Stored, it closes accepted; refused
// with a reason, the reason is said in a box and the editor stays with what was typed; refused without one
// (the save step has said it, or the connection went), it closes rejected.
#pragma once

#include <string>

class QDialog;

void ZOT_EndSaveStep(QDialog* dialog, bool stored, const std::string& why);
