// ZOT_ClsFileFacts: facts read from a file itself for classification (access list, program kind).
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

// Used by the automatic module modes and by classification of reports whose records lack a fact.
// Every function reads the file with the caller's rights and never follows a link for its own
// facts (the link is described, not its target).
class ZOT_ClsFileFacts {
public:
    // "-rw-r--r--" style text of a st_mode (type letter and the nine permission letters with
    // s/S, t/T for the special bits).
    static std::string GetPermissionString(mode_t mode);

    // The access list of a file: the POSIX ACL text ("user::rw-,user:alice:r--,group::r--,mask::r--,
    // other::---") when the file has extended entries; otherwise, and wherever ACLs are not
    // supported, the permission string. 0 when the file cannot be examined.
    static int GetAccessListText(const char* path, std::string* out);

    // What runs the file: the interpreter named by a "#!" line ("python3" also through
    // "/usr/bin/env python3"), "ELF Executable", "ELF Shared Object", "ELF Object", "ELF Core Dump";
    // an executable of another format is "Executable"; anything else "Not a Program". 0 when the
    // file cannot be examined.
    static int GetProgramLabel(const char* path, std::string* out);
};
