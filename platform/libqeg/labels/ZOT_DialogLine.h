// ZOT_MakeDialogLine: the sunken horizontal line that parts a dialog's list from its button row.
#pragma once

class QFrame;
class QWidget;

QFrame* ZOT_MakeDialogLine(QWidget* parent, int height = 10);
