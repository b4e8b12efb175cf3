#include "trovsrs/core/ZOT_PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

std::string ZOT_PrivateFolder::Fault(const char* path) {
    if (!path || !*path) return {};
    struct stat st {};
    if (stat(path, &st) != 0) return errno == ENOENT ? std::string() : std::string("cannot be read: ") + strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "is not a folder";
    char text[96];
    if (st.st_uid != geteuid()) {
        snprintf(text, sizeof(text), "is owned by another account (uid %lu)", static_cast<unsigned long>(st.st_uid));
        return text;
    }
    // A sticky folder (/tmp) still lets others put links and files in it.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        snprintf(text, sizeof(text), "may be written by other accounts (mode %04o)",
                 static_cast<unsigned>(st.st_mode & 07777));
        return text;
    }
    return {};
}
