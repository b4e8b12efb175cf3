// ZOT_CommandName: checks of a command name as the user types it, and the file name a command is
// exported under. A command's name also serves as a file name, so both follow the same limits.
#pragma once

#include <cstdint>

enum ZOT_CommandNameCheck : uint32_t {
    ZOT_COMMAND_NAME_VALID = 0,
    ZOT_COMMAND_NAME_EMPTY = 1,
    ZOT_COMMAND_NAME_INVALID = 2,
};

class ZOT_CommandName {
public:
    // Longest name in bytes (a file name with room to spare is what the server stores it as).
    static constexpr uint32_t MAX_BYTES = 255;

    // Empty: EMPTY. Longer than MAX_BYTES, a dot, or a character ZOT_ValidateFileName refuses: INVALID.
    static ZOT_CommandNameCheck Check(const char* name);
    // "<name>.xml" for a name as the server stores it (any byte but NUL): '/', '\\' and control
    // characters become '_', the name is cut between UTF-8 characters so that the whole file name
    // stays within 255 bytes. 0 for an empty name, "." or ".." (nothing sensible to write), or a
    // buffer too small.
    static int MakeExportFileName(const char* name, char* out, uint32_t capacity);
};
