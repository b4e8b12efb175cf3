// ZOT_FirstStartPassword: gives the server's own account a password of this installation when it has
// none or still the built-in one, and tells the operator where to read it.
#pragma once

#include <cstdint>
#include <string>

class ZOT_SearchConfigUser;

// Threads: the caller holds the user configuration's owner lock (ZOT_LOCK_USER_CONFIG).
class ZOT_FirstStartPassword {
public:
    static constexpr const char* kFileName = "first-start-password";
    // Printable characters of a new password: 24 of 62 letters and digits, about 142 bits.
    static constexpr uint32_t kLength = 24;

    // With the server password empty or the built-in default: makes a random one, writes it to
    // <stateDir>/first-start-password (0600, created new, never through a link), stores it as the
    // setting, saves the configuration and names the account and the file at level 3. A file that cannot
    // be written (or its folder synced) keeps the password from being stored at all, said with the
    // reason: the next start makes one again. With a password of its own: removes a first-start file
    // that no longer holds it. 0 only when no random bytes could be had (the account then stays
    // unusable: the agent refuses the built-in password), else 1.
    static int Ensure(ZOT_SearchConfigUser* userConfig, const char* stateDir);
    [[nodiscard]] static std::string GetFilePath(const char* stateDir);
    // The server's own account may log in only with a password that no other installation knows.
    [[nodiscard]] static bool IsUsable(const char* password);

private:
    static int MakePassword(char* out, uint32_t capacity);
    static int WriteFile(const std::string& path, const char* password);
};
