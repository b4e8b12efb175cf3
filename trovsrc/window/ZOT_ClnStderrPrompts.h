// ZOT_ClnStderrPrompts: the prompts of the picture mode — every box is written to standard error and
// takes its default button, so that an unattended run never waits for a click.
#pragma once

#include "libqeg/window/ZOT_GuiPrompts.h"

class ZOT_ClnStderrPrompts : public ZOT_GuiPrompts {
protected:
    uint32_t Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                 uint32_t defaultButton) override;
};
