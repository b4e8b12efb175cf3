/*
 * Asks stat about the path and tests the owner before the write bits, so a file failing both is
 * named by its owner.
 */
#include "trovix/ZOT_TrustedCommandFile.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

std::string ZOT_TrustedCommandFile::Fault(const char* path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return {};
    char text[96];
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        snprintf(text, sizeof(text), "is owned by another account (uid %lu)",
                 static_cast<unsigned long>(st.st_uid));
        return text;
    }
    // Either bit is enough: 0664 is reported for its group, 0644 passes.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        snprintf(text, sizeof(text), "may be written by other accounts (mode %04o)",
                 static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    return {};
}
