// ZOT_ClsFilterBuilder: turns selected category labels into search rules that restrict a results display.
#pragma once

#include <cstdint>

class QEL_ConfigUser;
class ZOT_SearchRuleList;
class ZOT_SearchRuleSet;
class ZOT_StringList;

// Every builder takes the labels of the selected categories in selection order (as the classifier
// wrote them: "Created Today", "Last Modified Mar-2015", "NOEXT", ...), sets the list's logic to
// "match any" and appends one rule per label, made by a rule factory on userOptions. With a rule set,
// each rule is also added to the set as a rule list named after its label (the batch export writes
// one report per entry). 1 when every label was handled; 0 at the first label that cannot be read:
// the rules of earlier labels stay, and no rule is appended for the failing one. Labels are compared
// exactly and case-sensitively.

// Mode 100: an extension rule (type 6) of the label's first word; "NOEXT" means no extension (empty
// text). An empty label fails.
int ZOT_ClsBuildFilterExt(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 101: a file category rule (type 14) of the default classification plug-in; group and display
// name are the label. "Other Files" becomes the files the classifier files there: a list of a rule of
// the plug-in's group of that name (when it has one) or none of its named top groups; it fails when
// the plug-in cannot be loaded.
int ZOT_ClsBuildFilterType(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 102: a size rule (type 7) for each of the seven size bands; any other label fails.
int ZOT_ClsBuildFilterSize(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Modes 104-106: an age rule (types 9, 10, 8) in days: "Today", "Yesterday", "More Than N <unit>",
// "N - M <unit>", "in ... the Future" after the one (creation) or two words of the time's name.
// Units "Days", "Weeks", "Months" (30 days), "Years" (365 days); anything else fails.
int ZOT_ClsBuildFilterAge(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Modes 107-109: a date rule (types 16, 17, 15) equal to the month of a "Mon-YYYY" word:
// "YYYY/MM/00". An unknown month or a year that is not a number fails (logged).
int ZOT_ClsBuildFilterDate(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Modes 117-119: a date rule equal to the year of a "YYYY" word: "YYYY/00/00". A word that is not a
// year fails.
int ZOT_ClsBuildFilterYear(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 115: an attribute rule (type 11) of the attribute the label names; a label that names no
// attribute is skipped.
int ZOT_ClsBuildFilterAttr(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 116: a directory name rule (type 25) equal to the label.
int ZOT_ClsBuildFilterDir(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                          ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 113: a nested copy of the custom rule list named by the label. "Unknown Files" (the files no
// custom filter matched) becomes one "exclude any" list of copies of every custom list, without a
// set entry. Labels that name nothing are skipped.
int ZOT_ClsBuildFilterCustom(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                             ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions,
                             const ZOT_SearchRuleSet* customRules);
// Mode 103 as rules: a user name rule (type 21) per label, for exports that need rules.
int ZOT_ClsBuildFilterUser(const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                           ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions);
// Mode 103 for the display: empties users and appends a copy of every label. 1, or 0 when memory
// runs out.
int ZOT_ClsBuildUserFilter(const char* const* labels, uint32_t count, ZOT_StringList* users);

// The builder of a mode, as the categories panel and the batch export call it (mode 103 builds user
// rules). 0 for a mode without a builder.
int ZOT_ClsBuildFilter(uint32_t mode, const char* const* labels, uint32_t count, ZOT_SearchRuleList* list,
                       ZOT_SearchRuleSet* set, QEL_ConfigUser* userOptions,
                       const ZOT_SearchRuleSet* customRules);
// 1 for the modes that have a builder: 100-109, 113, 115-119.
int ZOT_ClsHasFilterBuilder(uint32_t mode);
