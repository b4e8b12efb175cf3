// QEL_SearchXmlNames: every element and attribute name of XML search command files, kept in one table
// that the readers and writers of commands, rule lists, rules and actions all take their names from.
#pragma once

// X(identifier, name). Names are lower case words joined by '-', as the product's test command files
// write them ("max-result", "search-mode").
#define QEL_SEARCH_XML_NAMES(X)                                                                              \
    /* The command and its options. */                                                                       \
    X(SEARCH, "search")                                                                                      \
    X(DIRECTORIES, "directories")                                                                            \
    X(DIRECTORY, "directory")                                                                                \
    X(FILE, "file")                                                                                          \
    X(INPUT, "input")                                                                                        \
    X(EXCLUDE_DIRECTORIES, "exclude-directories")                                                            \
    X(MAX_RESULT, "max-result")                                                                              \
    X(SEARCH_MODE, "search-mode")                                                                            \
    X(MAX_DISPLAY, "max-display")                                                                            \
    X(SEARCH_FLAGS, "search-flags")                                                                          \
    X(DIR_SCAN_THREADS, "dir-scan-threads")                                                                  \
    X(DIR_SCAN_MODE, "dir-scan-mode")                                                                        \
    X(STREAM_COUNT, "stream-count")                                                                          \
    X(PERF_MODE, "perf-mode")                                                                                \
    X(REPORT_TITLE, "report-title")                                                                          \
    X(HOST_NAME, "host-name")                                                                                \
    X(SHORTCUT, "shortcut")                                                                                  \
    X(DELETE_AFTER_FINISH, "delete-after-finish")                                                            \
    X(SAVE_REPORT, "save-report")                                                                            \
    X(SEND_REPORT, "send-report")                                                                            \
    X(EMAIL_OPTIONS, "email-options")                                                                        \
    X(ACTIONS, "actions")                                                                                    \
    X(ACTION, "action")                                                                                      \
    /* Rule lists and the rule elements, one per rule type of the catalogue. */                              \
    X(RULES, "rules")                                                                                        \
    X(RULE_NAME, "name")                                                                                     \
    X(RULE_PATH, "path")                                                                                     \
    X(RULE_FULL_NAME, "full-name")                                                                           \
    X(RULE_DIR_NAME, "dir-name")                                                                             \
    X(RULE_EXTENSION, "extension")                                                                           \
    X(RULE_SIZE, "size")                                                                                     \
    X(RULE_ATIME, "atime")                                                                                   \
    X(RULE_CTIME, "ctime")                                                                                   \
    X(RULE_MTIME, "mtime")                                                                                   \
    X(RULE_ATTRIBUTES, "attributes")                                                                         \
    X(RULE_BINARY, "binary")                                                                                 \
    X(RULE_TEXT, "text")                                                                                     \
    X(RULE_CATEGORY, "category")                                                                             \
    X(RULE_ADATE, "adate")                                                                                   \
    X(RULE_CDATE, "cdate")                                                                                   \
    X(RULE_MDATE, "mdate")                                                                                   \
    X(RULE_EXIF, "exif")                                                                                     \
    X(RULE_USER_NAME, "user-name")                                                                           \
    X(RULE_DIRECTORY, "directory")                                                                           \
    X(RULE_NAME_LENGTH, "name-length")                                                                       \
    X(RULE_USER_GROUP, "user-group")                                                                         \
    X(RULE_HASH, "hash")                                                                                     \
    X(RULE_OTHER, "rule")                                                                                    \
    /* Child elements of rules whose value has several parts. */                                             \
    X(PLUGIN, "plugin")                                                                                      \
    X(GROUP, "group")                                                                                        \
    X(CLASS, "class")                                                                                        \
    X(DISPLAY, "display")                                                                                    \
    X(PATTERN, "pattern")                                                                                    \
    X(POSITION, "position")                                                                                  \
    X(TAG, "tag")                                                                                            \
    X(VALUE, "value")                                                                                        \
    /* Attributes. */                                                                                        \
    X(ATTR_NAME, "name")                                                                                     \
    X(ATTR_OP, "op")                                                                                         \
    X(ATTR_ID, "id")                                                                                         \
    X(ATTR_TYPE, "type")                                                                                     \
    X(ATTR_LOGIC, "logic")                                                                                   \
    X(ATTR_MATCH_REQUIRED, "match-required")                                                                 \
    X(ATTR_KIND, "kind")                                                                                     \
    X(ATTR_ENABLE, "enable")                                                                                 \
    X(ATTR_FORMAT, "format")                                                                                 \
    X(ATTR_MODE, "mode")                                                                                     \
    X(ATTR_FLAGS, "flags")                                                                                   \
    X(ATTR_SUPPORTED_FLAGS, "supported-flags")                                                               \
    X(ATTR_SUPPORTED_FORMATS, "supported-formats")                                                           \
    X(ATTR_TRIGGER, "trigger")

// Turns one row of the list into one constant: the row MAX_RESULT, "max-result" defines
// QEL_XML_MAX_RESULT with the value "max-result". The ## pastes the identifier as it is spelled,
// without expanding it first, so a macro that happens to have the same name as a row does no harm.
// The semicolon belongs to the macro because the rows of the list have no separators between them.
// Being inline, each constant is one variable shared by all sources that include this header.
#define QEL_SEARCH_XML_CONSTANT(id, text) inline constexpr const char* QEL_XML_##id = text;
QEL_SEARCH_XML_NAMES(QEL_SEARCH_XML_CONSTANT)
#undef QEL_SEARCH_XML_CONSTANT

// The whole table, for checks that walk it.
struct tagQEL_XML_NAME {
    // The row's identifier as text, without the QEL_XML_ prefix, for example "MAX_RESULT". It is
    // unique in the table, so a check can use it to say which row it means even where two rows
    // share a name.
    const char* identifier;
    // The same text as the row's constant. As names repeat, a search by name that stops at the
    // first hit finds "directory" at DIRECTORY and never gets to RULE_DIRECTORY.
    const char* name;
};
// Turns the same row into a table entry; the # makes a string of the identifier, so MAX_RESULT
// becomes the pair "MAX_RESULT", "max-result". The comma at the end separates the entries, and C++
// permits it after the last one. Both row macros take the same two arguments, so a further column
// in the list has to be added to both.
#define QEL_SEARCH_XML_ENTRY(id, text) {#id, text},
// Generated from the list that made the constants, so a new row appears in both without further
// work. The entries keep the order of the list, from SEARCH to ATTR_TRIGGER. There is no end
// marker: the length comes from the array type, so walk it with a range-for or std::size. Elements
// and attributes stand in one array, and the prefix ATTR_ of the identifier is what tells them
// apart. As the array is constexpr, a check can also run at compile time.
inline constexpr tagQEL_XML_NAME QEL_SEARCH_XML_TABLE[] = {QEL_SEARCH_XML_NAMES(QEL_SEARCH_XML_ENTRY)};
#undef QEL_SEARCH_XML_ENTRY
