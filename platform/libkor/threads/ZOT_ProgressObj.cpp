/*
 * Formats printf-style status text on the stack, then passes it to SetStatusString, which must
 * copy it.
 */
#include "libkor/threads/ZOT_ProgressObj.h"

#include <cstdarg>
#include <cstdio>

int ZOT_ProgressObj::SetStatusStringF(const char* format, ...) {
    char text[260];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    SetStatusString(text);
    return 1;
}
