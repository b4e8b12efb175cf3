/*
 * Checks typed command names and derives export file names from stored ones, which may hold bytes
 * the check would refuse and so are repaired instead of rejected.
 */
#include "trovsrc/window/ZOT_CommandName.h"

#include "libkor/files/ZOT_FileSystem.h"

#include <cstring>
#include <string>

ZOT_CommandNameCheck ZOT_CommandName::Check(const char* name) {
    if (!name || !*name) return ZOT_COMMAND_NAME_EMPTY;
    if (strlen(name) > MAX_BYTES || strchr(name, '.') || !ZOT_ValidateFileName(name))
        return ZOT_COMMAND_NAME_INVALID;
    return ZOT_COMMAND_NAME_VALID;
}

int ZOT_CommandName::MakeExportFileName(const char* name, char* out, uint32_t capacity) {
    if (!out || capacity == 0) return 0;
    out[0] = '\0';
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return 0;
    static constexpr char kExtension[] = ".xml";
    // 255 less the 4 bytes of ".xml" leaves 251 for the name.
    const size_t room = 255 - (sizeof(kExtension) - 1);
    std::string text;
    // Read as unsigned, since UTF-8 bytes from 0x80 up could be negative as plain char and pass
    // for control characters.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        text.push_back(*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F ? '_' : static_cast<char>(*p));
    if (text.size() > room) {
        // text[cut] is the first byte dropped: with a character on bytes 250 to 252, byte 251 is a
        // continuation, so the cut moves back to 250.
        size_t cut = room;
        // Back up over continuation bytes so that no character is cut in half.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    text += kExtension;
    if (text.size() + 1 > capacity) return 0;
    memcpy(out, text.c_str(), text.size() + 1);
    return 1;
}
