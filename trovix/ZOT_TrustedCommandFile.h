// ZOT_TrustedCommandFile: whether a command file trovix runs (-execute FILE, -batch_execute DIR) is one
// another account could have written: its actions save files and may run programs as this account.
#pragma once

#include <string>

class ZOT_TrustedCommandFile {
public:
    ZOT_TrustedCommandFile() = delete;

    // Why the file at path (a link followed) may not be run: "is owned by another account (uid 1000)",
    // "may be written by other accounts (mode 0666)"; empty when it belongs to this account or root and
    // only its owner may write it (or when it cannot be looked at: reading it then says why).
    static std::string Fault(const char* path);
};
