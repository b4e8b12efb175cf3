// QEL_ClsModes: the built-in classification modes 100-134 and their two caption tables.
#pragma once

#include <cstdint>

// One row per mode: the classifier's caption and the category report's caption. The two tables
// differ on purpose (101, 114 and 122); a null caption means the generic "Category".
#define QEL_CLS_MODE_TABLE(X)                                                                                \
    X(100, FileExtension, "File Extension", "File Extension")                                                \
    X(101, FileType, nullptr, "File Type")                                                                   \
    X(102, FileSize, "File Size", "File Size")                                                               \
    X(103, User, "User", "User")                                                                             \
    X(104, CreationTime, "Creation Time", "Creation Time")                                                   \
    X(105, ModificationTime, "Modification Time", "Modification Time")                                       \
    X(106, LastAccessTime, "Last Access Time", "Last Access Time")                                           \
    X(107, CreationDate, "Creation Date", "Creation Date")                                                   \
    X(108, ModificationDate, "Modification Date", "Modification Date")                                       \
    X(109, LastAccessDate, "Last Access Date", "Last Access Date")                                           \
    X(110, CreationDays, "Creation Days", "Creation Days")                                                   \
    X(111, ModificationDays, "Modification Days", "Modification Days")                                       \
    X(112, LastAccessDays, "Last Access Days", "Last Access Days")                                           \
    X(113, CustomRules, nullptr, nullptr)                                                                    \
    X(114, ChangeType, nullptr, "Change Type")                                                               \
    X(115, FileAttribute, "File Attribute", "File Attribute")                                                \
    X(116, Directory, "Directory", "Directory")                                                              \
    X(117, CreationYear, "Creation Year", "Creation Year")                                                   \
    X(118, ModificationYear, "Modification Year", "Modification Year")                                       \
    X(119, LastAccessYear, "Last Access Year", "Last Access Year")                                           \
    X(121, CreationHour, "Creation Hour", "Creation Hour")                                                   \
    X(122, ModificationHour, "Modification Hour", "Change Hour")                                             \
    X(123, LastAccessHour, "Last Access Hour", "Last Access Hour")                                           \
    X(124, UserGroup, "User Group", "User Group")                                                            \
    X(125, UserDomain, "User Domain", "User Domain")                                                         \
    X(126, GroupDomain, "Group Domain", "Group Domain")                                                      \
    X(133, Host, "Host", "Host")                                                                             \
    X(134, Share, "Share", "Share")

// One constant per table row, with its value taken from the row rather than from its position, so
// reordering rows changes no mode number. The codes have gaps: 120 and 127 to 132 have no
// constant, and both caption lookups answer "Category" for them. The underlying type matches the
// lookups' parameter, so a constant can be passed to them without a cast.
enum QEL_ClsMode : uint32_t {
// The table hands four arguments to whatever macro it is given, so this one must accept the
// captions although it uses only the code and the name. Pasting the name onto the prefix turns row
// 100 into QEL_CLS_FileExtension = 100. The comma after the last row is allowed in an enum.
#define QEL_CLS_MODE_ENUM(code, name, cls, cat) QEL_CLS_##name = code,
    QEL_CLS_MODE_TABLE(QEL_CLS_MODE_ENUM)
#undef QEL_CLS_MODE_ENUM
};

// Lowest code in the table. Both bounds are written by hand and do not follow the table, so a row
// outside 100 to 134 also needs a change here.
inline constexpr uint32_t QEL_CLS_MODE_FIRST = 100;
// Highest code in the table, itself a valid mode, so a loop over the range must include it. Lying
// between the bounds does not prove that a mode exists: 120 and 130 pass such a test yet have no
// row. A row with code 135 would still get its constant and captions, but code relying on this
// bound would miss it.
inline constexpr uint32_t QEL_CLS_MODE_LAST = 134;

// The caption shown for a mode (the classifier's table); "Category" for every other value.
const char* QEL_GetClsModeDescription(uint32_t mode);

// The category report's caption of a mode; "Category" for every other value.
const char* QEL_GetCatReportModeDescription(uint32_t mode);
