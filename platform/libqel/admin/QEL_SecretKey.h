// QEL_SecretKey: the key file (0600) beside a configuration that seals the secrets stored in it.
#pragma once

#include <cstdint>
#include <string>

// File name of the key inside the configuration's folder.
inline constexpr const char* QEL_SECRET_KEY_FILE = "trovix.key";

class QEL_SecretKey {
public:
    // Reads the key text of the key file in folder, creating the file (32 random bytes as 64 hex
    // digits, mode 0600, exclusive create) when there is none. Refuses (0, logged at level 5) a key
    // file that is not a regular file owned by this user, is readable by group or others, or does not
    // hold 64 hex digits. *error (optional) receives errno or 22 (EINVAL) for a malformed file.
    static int LoadOrCreate(const char* folder, std::string* keyText, uint32_t* error = nullptr);
    // Reads the key text of the key file in folder without ever creating one: 1 read, 0 refused (as
    // LoadOrCreate), -1 when there is no key file.
    static int Read(const char* folder, std::string* keyText, uint32_t* error = nullptr);

    // Folder of a file path ("." for a bare name).
    static std::string FolderOf(const char* path);
};
