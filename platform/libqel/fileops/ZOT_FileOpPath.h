// ZOT_FileOpPath: the checks every path from a report passes before a file operation acts on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Report input types: 0 a directory, 1 a file (a link counts as a file: it is never followed).
inline constexpr uint32_t ZOT_FILEOP_INPUT_DIR = 0;
inline constexpr uint32_t ZOT_FILEOP_INPUT_FILE = 1;

class ZOT_FileOpPath {
public:
    // A path is usable when it is absolute, names no "." or ".." component, is shorter than PATH_MAX
    // and is not the root itself. Repeated and trailing '/' are folded; '\\' is an ordinary name byte
    // here (names may hold it). The folded path goes to out. 1, or 0 with *error an errno value.
    static int Check(const char* path, char* out, uint32_t capacity, uint32_t* error);

    // As Check, but the root is accepted too (a destination folder).
    static int CheckFolder(const char* path, char* out, uint32_t capacity);

    // A plain name: not empty, not "." or "..", no '/'.
    [[nodiscard]] static int IsPlainName(const char* name);

    // Splits a checked path into its folder (out, "/" for a top-level entry) and name (a pointer
    // into path). 1, or 0 when it does not fit.
    static int Split(const char* path, char* dir, uint32_t capacity, const char** name);

    // The deepest folder that holds every usable path of the list ("/" at least; "" when none is
    // usable), so that names below it tell same-named entries of different folders apart.
    [[nodiscard]] static std::string CommonFolder(const std::vector<std::string>& paths);

    // Opens the checked folder dir (O_RDONLY | O_DIRECTORY) without following a link below root: root,
    // the folder the user chose, is opened as its path says; each component of dir below it must be a
    // folder itself. With root empty or not above dir, no component from "/" on may be a link. -1 with
    // errno on failure (ELOOP or ENOTDIR where a component is a link; *link, when given, then names it).
    static int OpenFolderBelow(const std::string& root, const char* dir, std::string* link = nullptr);

    // 1 when the entry at the path (not followed) has the type the report gave it: a folder for
    // type 0, anything but a folder for type 1 (mode is the entry's st_mode).
    static int TypeMatches(uint32_t reportType, uint32_t mode);
};
