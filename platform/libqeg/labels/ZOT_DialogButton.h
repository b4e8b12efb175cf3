// ZOT_MakeDialogButton: the tool buttons of the dialogs' button rows: a name for tests and style sheets,
// a height (grown when the font needs it) and, with an icon, the 16 px icon beside the text.
#pragma once

class QToolButton;
class QWidget;

QToolButton* ZOT_MakeDialogButton(QWidget* parent, const char* name, const char* text, int minWidth = 0,
                                  const char* icon = nullptr, int height = 24);
