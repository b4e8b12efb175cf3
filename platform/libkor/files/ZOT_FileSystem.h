// ZOT_FileSystem: paths (normalising, joining, splitting, checking names) and whole-file operations
// (exists, create directory, delete).
//
// Paths use '/'. Error codes out of these functions are errno values.
#pragma once

#include <cstdint>

// 1 when path names an existing file that is not a directory (links are followed).
int ZOT_IsFileExists(const char* path);
// 1 when path names an existing directory (links are followed).
int ZOT_IsPathExists(const char* path);

// Creates the directory and any missing parents with the given mode (default 0700). 1 when the
// directory exists afterwards; 0 with errno as error (an existing non-directory gives ENOTDIR).
int ZOT_CreateDirectory(const char* path, uint32_t mode = 0700, uint32_t* error = nullptr);

// Removes one file (never a directory). 1 on success; 0 when it failed, e.g. it does not exist.
int ZOT_DeleteFile(const char* path);
// The same with the error out. flags name the attributes that may be cleared to allow the removal;
// POSIX needs none of them, so every value (the callers pass 0xFFFFFFFF) behaves alike.
int ZOT_DeleteFileEx(const char* path, uint32_t flags, uint32_t* error);
// Removes an empty directory.
int ZOT_RemoveDirectory(const char* path, uint32_t* error = nullptr);

enum : uint32_t {
    ZOT_NORMALIZE_ABSOLUTE = 0x1, // a relative path is resolved against the current directory
};

// Normalises a path lexically: repeated separators and "." components go, ".."
// removes the component before it (never climbing above the root; a relative path keeps leading
// ".."), a trailing separator goes (except for the root). A leading pair of separators ("//host/share",
// "\\\\host\\share") names a network share and is kept; in such a path '\\' becomes '/'. Elsewhere '\\'
// is a byte of a name like any other and stays, as do blanks. With ZOT_NORMALIZE_ABSOLUTE a relative path
// is made absolute first. An empty relative result is ".". Links are not resolved.
// Returns 1; 0 (and an empty out) when the path is null or empty or the result does not fit.
int ZOT_NormalizePath(const char* path, char* out, uint32_t capacity, uint32_t flags);

// Joins dir and name with exactly one '/' between them (an empty dir gives name). 1, or 0 when the
// result does not fit (out is then empty). Nothing is normalised: name stays as given.
int ZOT_JoinPath(const char* dir, const char* name, char* out, uint32_t capacity);

// The file-name part of a path (after the last '/'); "" for a path ending in '/'. Never null.
const char* ZOT_GetFileName(const char* path);
// The directory part without the trailing '/': "/a/b" -> "/a", "/a" -> "/", "a" -> ".". 1 or 0.
int ZOT_GetDirName(const char* path, char* out, uint32_t capacity);
// The extension of the file-name part without its dot ("tar.gz" -> "gz"), "" when it has none or the
// name only starts with a dot (".profile"). Never null.
const char* ZOT_GetExtension(const char* path);

// Characters a portable file name never holds: / \ : * ? " < > | and control characters.
// ZOT_ValidateFileName: 1 when name is not empty, is not "." or "..", and holds none of them.
int ZOT_ValidateFileName(const char* name);
// Replaces each such character in place by '_' (an empty, "." or ".." name becomes "_");
// returns the number of replaced characters.
uint32_t ZOT_NormalizeFileName(char* name);

// 1 for the root "/" and for the root of a network share "//host/share".
int ZOT_IsDiskRoot(const char* path);

// 1 when path, after normalising both and resolving the links of what exists, lies strictly inside
// dir. For names that clients send, before a file is read or written under a served directory.
int ZOT_IsPathInside(const char* dir, const char* path);
