// ZOT_FileInfoFlags: the facts about a file that rules ask the scanner to fetch (GetFileInfoFlags bits).
#pragma once

#include <cstdint>

// The scanner always knows the name, the directory path and the entry kind; every other fact costs a
// system call or a read and is fetched only when some rule's flags ask for it.
enum : uint32_t {
    ZOT_FILE_INFO_NAME = 0x0001,       // name, extension, directory path (no system call)
    ZOT_FILE_INFO_SIZE = 0x0002,       // size in bytes (statx STATX_SIZE)
    ZOT_FILE_INFO_TIMES = 0x0004,      // creation, modification, access times (statx times)
    ZOT_FILE_INFO_ATTRIBUTES = 0x0008, // attribute bits from the mode and the name (statx STATX_MODE)
    ZOT_FILE_INFO_OWNER = 0x0010,      // owner's user name (statx STATX_UID + cached lookup)
    ZOT_FILE_INFO_GROUP = 0x0020,      // owner's group name (statx STATX_GID + cached lookup)
    ZOT_FILE_INFO_CONTENT = 0x0040,    // the file's bytes (content rules read the file)
    ZOT_FILE_INFO_HASH = 0x0080,       // a digest of the file's bytes
    ZOT_FILE_INFO_EXIF = 0x0100,       // EXIF tags of an image file
    ZOT_FILE_INFO_CATEGORY = 0x0200,   // the file's category from a classification plug-in
};

// Everything a stat call gives.
inline constexpr uint32_t ZOT_FILE_INFO_STAT =
    ZOT_FILE_INFO_SIZE | ZOT_FILE_INFO_TIMES | ZOT_FILE_INFO_ATTRIBUTES;
// Facts that need the file to be opened and read.
inline constexpr uint32_t ZOT_FILE_INFO_READS =
    ZOT_FILE_INFO_CONTENT | ZOT_FILE_INFO_HASH | ZOT_FILE_INFO_EXIF;
