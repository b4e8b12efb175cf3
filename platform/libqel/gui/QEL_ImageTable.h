// QEL_ImageTable: every image role of the GUI, its sizes, its freedesktop icon name and how our own
// picture of it is drawn. Header-only, so that the build-time image tool reads the same table.
#pragma once

#include <cstdint>
#include <cstring>

// Sizes an image role comes in (the resource name ends "_<n>px.png").
enum : uint32_t {
    // Each size has a bit of its own, so a role can combine several: connect has 2 | 4 | 8 = 14
    // and comes in 16, 32 and 48 pixels. A new size needs an unused bit.
    QEL_IMG_12 = 1,
    // Not every role has this size: menu_down comes only in 12 pixels and pjobs only in 32.
    QEL_IMG_16 = 2,
    QEL_IMG_32 = 4,
    QEL_IMG_48 = 8,
    QEL_IMG_64 = 16,
};
// Runs parallel to the bits above: the size at index i belongs to bit 1 << i. Index 3 holds 48,
// and 1 << 3 = 8 is QEL_IMG_48. A size added to one list must take the matching place in the
// other.
inline constexpr uint32_t QEL_IMAGE_SIZES[] = {12, 16, 32, 48, 64};

// Shapes our own pictures are built from.
enum QEL_Glyph : uint32_t {
    // Values count up from 0 by position, so a shape inserted in the middle renumbers those after
    // it. The table below uses the names and is not affected; a number kept elsewhere would be.
    QEL_GLYPH_DOCUMENT,
    // Plain for dir and folder; the other folder roles differ by their letter, such as '+' for
    // add_dir and '-' for del_dir.
    QEL_GLYPH_FOLDER,
    QEL_GLYPH_DISK,
    QEL_GLYPH_DOT,
    // Serves link and sync as well as move_up, so a change to this shape reaches all three.
    QEL_GLYPH_ARROW_UP,
    QEL_GLYPH_ARROW_DOWN,
    QEL_GLYPH_PLUS,
    QEL_GLYPH_MINUS,
    // close, delete and error have the same shape, colour and no letter, so nothing in their rows
    // tells their own pictures apart; clear differs by its grey.
    QEL_GLYPH_CROSS,
    QEL_GLYPH_CHECK,
    QEL_GLYPH_GEAR,
    QEL_GLYPH_PERSON,
    // None of the rows with this shape sets a letter, so colour is the only distinction, and some
    // share even that: bar and disk_transfer both use 0x3070B0.
    QEL_GLYPH_BARS,
    QEL_GLYPH_CLOCK,
    QEL_GLYPH_PLAY,
    QEL_GLYPH_PAUSE,
    QEL_GLYPH_STOP,
    QEL_GLYPH_LENS,
    // Takes a letter in some rows, '>' for console and 'S' for server, and none in others.
    QEL_GLYPH_SCREEN,
    // Carries '!' for errors and warning, but no letter for the two filter roles.
    QEL_GLYPH_TRIANGLE,
    // The letter is the picture here, so a row with this shape must set one; all present rows do.
    QEL_GLYPH_LETTER,
};

// Rows are filled by position, so the order of these members must match the order of values in the
// table.
struct tagQEL_IMAGE_ROLE {
    // The key of the lookup below, so it must be unique: of two equal names only the first row
    // would ever be found. With the size suffix, "filter_all" becomes "filter_all_16px.png".
    const char* role;     // resource name without "_<n>px.png"
    // Holds bits, not pixels: trovix has 2 | 16 = 18 and comes in 16 and 64.
    uint32_t sizes;       // QEL_IMG_* bits
    // Not a key, since roles may share one: error and errors both name "dialog-error", though
    // their own pictures are a cross and a triangle.
    const char* iconName; // freedesktop icon name, "" when we always draw our own
    // Set in every row, including those that have an icon name, so a picture of our own is defined
    // for each role.
    QEL_Glyph glyph;      // our own picture
    // Red is in the highest of the three bytes: 0xE0B040 is red 224, green 176, blue 64.
    uint32_t color;       // its main colour, 0xRRGGBB
    // Disks, folders, screens, triangles and the dot of web use it too, so it cannot be ignored
    // for shapes other than documents and letters.
    char letter;          // document marks and QEL_GLYPH_LETTER; 0 for none
};

// clang-format off
inline constexpr tagQEL_IMAGE_ROLE QEL_IMAGE_ROLES[] = {
    {"actions", QEL_IMG_16, "", QEL_GLYPH_PLAY, 0x3070B0, 0},
    {"add_blue", QEL_IMG_16, "list-add", QEL_GLYPH_PLUS, 0x2060C0, 0},
    {"add_dir", QEL_IMG_16 | QEL_IMG_32, "folder-new", QEL_GLYPH_FOLDER, 0xE0B040, '+'},
    {"advanced_options", QEL_IMG_16, "preferences-other", QEL_GLYPH_GEAR, 0x606060, 0},
    {"ask", QEL_IMG_16, "dialog-question", QEL_GLYPH_LETTER, 0x2060C0, '?'},
    {"attr", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x606060, 'A'},
    {"bar", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x3070B0, 0},
    {"bin", QEL_IMG_16, "user-trash", QEL_GLYPH_DOCUMENT, 0x707070, 'B'},
    {"bullet", QEL_IMG_16, "", QEL_GLYPH_DOT, 0x3070B0, 0},
    {"cdrom_disk", QEL_IMG_16, "drive-optical", QEL_GLYPH_DISK, 0xB0B0C0, 'C'},
    {"chart", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_BARS, 0x30A050, 0},
    {"clear", QEL_IMG_16, "edit-clear", QEL_GLYPH_CROSS, 0x909090, 0},
    {"close", QEL_IMG_16 | QEL_IMG_32, "window-close", QEL_GLYPH_CROSS, 0xC03030, 0},
    {"connect", QEL_IMG_16 | QEL_IMG_32 | QEL_IMG_48, "network-server", QEL_GLYPH_SCREEN, 0x30A050, 0},
    {"console", QEL_IMG_16, "utilities-terminal", QEL_GLYPH_SCREEN, 0x303030, '>'},
    {"copy", QEL_IMG_16, "edit-copy", QEL_GLYPH_DOCUMENT, 0x3070B0, 'C'},
    {"cpu_usage", QEL_IMG_16, "", QEL_GLYPH_BARS, 0xC06020, 0},
    {"database", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_DISK, 0x7050A0, 'D'},
    {"date", QEL_IMG_16, "x-office-calendar", QEL_GLYPH_LETTER, 0xC03030, 'D'},
    {"del_dir", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_FOLDER, 0xE0B040, '-'},
    {"delete", QEL_IMG_16, "edit-delete", QEL_GLYPH_CROSS, 0xC03030, 0},
    {"details", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x606060, 'i'},
    {"dir", QEL_IMG_16, "folder", QEL_GLYPH_FOLDER, 0xE0B040, 0},
    {"disk_activity", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x7050A0, 0},
    {"disk_iops", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x2090A0, 0},
    {"disk_space", QEL_IMG_16, "", QEL_GLYPH_DISK, 0x3070B0, 0},
    {"disk_transfer", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x3070B0, 0},
    {"display", QEL_IMG_16, "video-display", QEL_GLYPH_SCREEN, 0x3070B0, 0},
    {"email", QEL_IMG_16, "mail-send", QEL_GLYPH_LETTER, 0x3070B0, '@'},
    {"error", QEL_IMG_16, "dialog-error", QEL_GLYPH_CROSS, 0xC03030, 0},
    {"errors", QEL_IMG_16, "dialog-error", QEL_GLYPH_TRIANGLE, 0xC03030, '!'},
    {"extension", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x606060, '.'},
    {"file", QEL_IMG_16, "text-x-generic", QEL_GLYPH_DOCUMENT, 0x808080, 0},
    {"file_action", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x3070B0, '>'},
    {"file_attr", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x606060, 'A'},
    {"file_copy", QEL_IMG_16 | QEL_IMG_32, "edit-copy", QEL_GLYPH_DOCUMENT, 0x3070B0, 'C'},
    {"file_csv", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x30A050, 'C'},
    {"file_delete", QEL_IMG_16 | QEL_IMG_32, "edit-delete", QEL_GLYPH_DOCUMENT, 0xC03030, 'X'},
    {"file_excel", QEL_IMG_16, "x-office-spreadsheet", QEL_GLYPH_DOCUMENT, 0x208040, 'X'},
    {"file_html", QEL_IMG_16, "text-html", QEL_GLYPH_DOCUMENT, 0xE07020, 'H'},
    {"file_json", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x707070, 'J'},
    {"file_move", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_DOCUMENT, 0x7050A0, 'M'},
    {"file_pdf", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0xC03030, 'P'},
    {"file_pending", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0xE0A020, 0},
    {"file_process", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x3070B0, 0},
    {"file_ready", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x30A050, 0},
    {"file_text", QEL_IMG_16, "text-x-generic", QEL_GLYPH_DOCUMENT, 0x808080, 'T'},
    {"file_xml", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x2090A0, 'X'},
    {"filter", QEL_IMG_16, "", QEL_GLYPH_TRIANGLE, 0x3070B0, 0},
    {"filter_all", QEL_IMG_16, "", QEL_GLYPH_TRIANGLE, 0x30A050, 0},
    {"floppy_disk", QEL_IMG_16, "media-floppy", QEL_GLYPH_DISK, 0x404040, 'F'},
    {"folder", QEL_IMG_16, "folder", QEL_GLYPH_FOLDER, 0xE0B040, 0},
    {"gar", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x7050A0, 'G'},
    {"gau", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x2090A0, 'G'},
    {"gzip_copy", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x806030, 'Z'},
    {"gzip_folder", QEL_IMG_16, "", QEL_GLYPH_FOLDER, 0x806030, 'Z'},
    {"gzip_move", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x7050A0, 'Z'},
    {"hard_disk", QEL_IMG_16, "drive-harddisk", QEL_GLYPH_DISK, 0x808090, 0},
    {"help", QEL_IMG_16 | QEL_IMG_32, "help-browser", QEL_GLYPH_LETTER, 0x2060C0, '?'},
    {"home", QEL_IMG_16, "user-home", QEL_GLYPH_FOLDER, 0x3070B0, 'H'},
    {"idle", QEL_IMG_16, "", QEL_GLYPH_DOT, 0x909090, 0},
    {"image", QEL_IMG_16, "image-x-generic", QEL_GLYPH_DOCUMENT, 0x30A050, 'I'},
    {"layouts", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_SCREEN, 0x606060, 0},
    {"link", QEL_IMG_16, "emblem-symbolic-link", QEL_GLYPH_ARROW_UP, 0x2060C0, 0},
    {"lock_center", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x606060, 'L'},
    {"login", QEL_IMG_16, "", QEL_GLYPH_PERSON, 0x30A050, 0},
    {"mem_usage", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x2090A0, 0},
    {"menu_down", QEL_IMG_12, "", QEL_GLYPH_ARROW_DOWN, 0x404040, 0},
    {"minus", QEL_IMG_16, "list-remove", QEL_GLYPH_MINUS, 0xC03030, 0},
    {"move_down", QEL_IMG_16, "go-down", QEL_GLYPH_ARROW_DOWN, 0x3070B0, 0},
    {"move_up", QEL_IMG_16, "go-up", QEL_GLYPH_ARROW_UP, 0x3070B0, 0},
    {"name", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x3070B0, 'N'},
    {"network_drive", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_DISK, 0x30A050, 'N'},
    {"ok", QEL_IMG_16, "", QEL_GLYPH_CHECK, 0x30A050, 0},
    {"options", QEL_IMG_16 | QEL_IMG_32, "preferences-system", QEL_GLYPH_GEAR, 0x3070B0, 0},
    {"pause", QEL_IMG_16, "media-playback-pause", QEL_GLYPH_PAUSE, 0xE0A020, 0},
    {"pending", QEL_IMG_16, "", QEL_GLYPH_CLOCK, 0xE0A020, 0},
    {"performance", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x30A050, 0},
    {"periodic_jobs", QEL_IMG_16, "", QEL_GLYPH_CLOCK, 0x3070B0, 0},
    {"pjobs", QEL_IMG_32, "", QEL_GLYPH_CLOCK, 0x3070B0, 0},
    {"play", QEL_IMG_16, "media-playback-start", QEL_GLYPH_PLAY, 0x30A050, 0},
    {"plugin", QEL_IMG_16, "application-x-addon", QEL_GLYPH_LETTER, 0x7050A0, 'P'},
    {"plus", QEL_IMG_16, "list-add", QEL_GLYPH_PLUS, 0x30A050, 0},
    {"ports", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x606060, 'P'},
    {"profile", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_DOCUMENT, 0x3070B0, 'P'},
    {"profiles", QEL_IMG_16, "", QEL_GLYPH_DOCUMENT, 0x2090A0, 'P'},
    {"ram_disk", QEL_IMG_16, "", QEL_GLYPH_DISK, 0x30A050, 'R'},
    {"ready", QEL_IMG_16, "", QEL_GLYPH_DOT, 0x30A050, 0},
    {"reports", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_DOCUMENT, 0x3070B0, 'R'},
    {"save", QEL_IMG_16 | QEL_IMG_32, "document-save", QEL_GLYPH_DISK, 0x3070B0, 'S'},
    {"search", QEL_IMG_16, "edit-find", QEL_GLYPH_LENS, 0x3070B0, 0},
    {"select", QEL_IMG_16, "", QEL_GLYPH_CHECK, 0x3070B0, 0},
    {"server", QEL_IMG_16 | QEL_IMG_32, "network-server", QEL_GLYPH_SCREEN, 0x606080, 'S'},
    {"size", QEL_IMG_16, "", QEL_GLYPH_BARS, 0x606060, 0},
    {"start", QEL_IMG_16, "media-playback-start", QEL_GLYPH_PLAY, 0x30A050, 0},
    {"stop", QEL_IMG_16 | QEL_IMG_32, "process-stop", QEL_GLYPH_STOP, 0xC03030, 0},
    {"sync", QEL_IMG_16, "view-refresh", QEL_GLYPH_ARROW_UP, 0x30A050, 0},
    {"system", QEL_IMG_16, "computer", QEL_GLYPH_SCREEN, 0x3070B0, 0},
    {"text", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x303030, 'T'},
    {"time", QEL_IMG_16, "", QEL_GLYPH_CLOCK, 0x3070B0, 0},
    {"top_files", QEL_IMG_16, "", QEL_GLYPH_BARS, 0xE07020, 0},
    {"trovix", QEL_IMG_16 | QEL_IMG_64, "", QEL_GLYPH_LENS, 0x2060C0, 0},
    {"user", QEL_IMG_16, "avatar-default", QEL_GLYPH_PERSON, 0x3070B0, 0},
    {"warning", QEL_IMG_16, "dialog-warning", QEL_GLYPH_TRIANGLE, 0xE0A020, '!'},
    {"web", QEL_IMG_16, "web-browser", QEL_GLYPH_DOT, 0x2090A0, 'W'},
    {"welkor", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0x30A050, 'W'},
    {"year", QEL_IMG_16, "", QEL_GLYPH_LETTER, 0xC03030, 'Y'},
    {"zunatk", QEL_IMG_16 | QEL_IMG_32, "", QEL_GLYPH_LETTER, 0x7050A0, 'Z'},
};
// clang-format on

inline constexpr uint32_t QEL_IMAGE_ROLE_COUNT = sizeof(QEL_IMAGE_ROLES) / sizeof(QEL_IMAGE_ROLES[0]);

// The entry of a role; null when the GUI has no such role.
inline const tagQEL_IMAGE_ROLE* QEL_FindImageRole(const char* role) {
    // strcmp must not be given null, so a missing name is answered like an unknown one.
    if (!role) return nullptr;
    // Compares whole names with case: "size" is found, "Size" and "size_16px.png" are not, so a
    // caller holding a resource name must first cut the suffix. The search is linear and does not
    // need sorted rows. The result points into the constant table, stays valid for the whole run
    // and must not be freed.
    for (const tagQEL_IMAGE_ROLE& entry : QEL_IMAGE_ROLES)
        if (strcmp(entry.role, role) == 0) return &entry;
    // An unknown role is an ordinary result, so callers must test for null before reading the
    // entry.
    return nullptr;
}
