#include "trovsrc/window/ZOT_ClnStderrPrompts.h"

#include <cstdio>

uint32_t ZOT_ClnStderrPrompts::Ask(QWidget*, ZOT_PromptKind kind, const QString& text, uint32_t,
                                   uint32_t defaultButton) {
    fprintf(stderr, "%s: %s\n", GetTitle(kind), text.toUtf8().constData());
    fflush(stderr);
    return defaultButton;
}
