/*
 * Turns attribute bits into a short string by walking a fixed table, whose row order is the order
 * of the letters.
 */
#include "libqel/gui/QEL_FileAttributesText.h"

#include "libkor/files/ZOT_FileInfo.h"

namespace {

struct Letter {
    uint32_t bit;
    char letter;
};
constexpr Letter kLetters[] = {
    {ZOT_FILE_ATTRIBUTE_READONLY, 'R'}, {ZOT_FILE_ATTRIBUTE_HIDDEN, 'H'},
    {ZOT_FILE_ATTRIBUTE_SYSTEM, 'S'},   {ZOT_FILE_ATTRIBUTE_DIRECTORY, 'D'},
    {ZOT_FILE_ATTRIBUTE_ARCHIVE, 'A'},  {ZOT_FILE_ATTRIBUTE_REPARSE_POINT, 'L'},
};

} // namespace

uint32_t QEL_BuildFileAttributesString(uint32_t attributes, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return 0;
    uint32_t n = 0;
    // One byte is kept for the terminator: with capacity 3, R, H and S set give "RH" and 2.
    for (const Letter& l : kLetters)
        if ((attributes & l.bit) && n + 1 < capacity) buffer[n++] = l.letter;
    buffer[n] = '\0';
    return n;
}
