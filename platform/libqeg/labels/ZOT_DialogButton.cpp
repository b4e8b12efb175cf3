#include "libqeg/labels/ZOT_DialogButton.h"

#include <QIcon>
#include <QToolButton>

#include <algorithm>

QToolButton* ZOT_MakeDialogButton(QWidget* parent, const char* name, const char* text, int minWidth,
                                  const char* icon, int height) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(text);
    if (minWidth > 0) button->setMinimumWidth(minWidth);
    // The given height at the least: a larger font makes the button taller instead of cutting its text.
    button->ensurePolished();
    button->setMinimumHeight(std::max(height, button->minimumSizeHint().height()));
    button->setSizePolicy(button->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    if (icon) {
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(16, 16));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    return button;
}
