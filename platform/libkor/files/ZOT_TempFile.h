// ZOT_TempFile: the process's private temporary directory and unique temporary files in it.
//
// The directory is made with mkdtemp under $TMPDIR (when it names a directory) or /tmp, named
// "trovix-<pid>-XXXXXX", mode 0700, once per process, and removed with its content when the process
// that made it exits (exit or quick_exit). Files are made with mkstemps, mode 0600, so no name is ever
// predictable in a shared directory.
#pragma once

#include <cstdint>

// Copies the directory's path into out. create nonzero makes the directory when it does not exist
// yet; with 0 the call fails when it was not made before. 1 on success, 0 on failure.
int ZOT_GetTempDir(char* out, uint32_t capacity, uint32_t create = 1);

// Creates an empty new file "<prefix>XXXXXX<suffix>" in the private directory and copies its path
// into out. Safe from any number of threads at once. 1, or 0 with errno as error.
int ZOT_CreateTempFile(const char* prefix, const char* suffix, char* out, uint32_t capacity, uint32_t* error);

// Creates a new private subdirectory "<prefix>XXXXXX" (0700) in the private directory.
int ZOT_CreateTempDir(const char* prefix, char* out, uint32_t capacity, uint32_t* error);
