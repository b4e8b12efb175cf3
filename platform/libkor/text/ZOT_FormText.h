// ZOT_FormText: texts (folder paths above all) that a form or a text widget shows and gets back.
//
// A name may hold any byte, but a web form or a text widget holds UTF-8 only. A form shows the one
// reversible spelling of a text: as it is when it is valid UTF-8 without control, C1 or bidirectional
// characters, otherwise whole in the plain-text escape (ZOT_EscapePlain: caf\xe9, esc\x1b[2J). A text
// that comes back exactly as it was shown stands for the exact bytes it was shown for; anything else is
// what was typed. Names (folders, command names) use ZOT_ShownName, where a '\' too makes the escape,
// so that no two names of a list read alike (dir\xe9, dir\xe8 and a real dir\xef\xbf\xbd are three).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The spelling a single-line field shows of a free text (a rule's value, a title).
std::string ZOT_FormShown(std::string_view text);

// The value a field that showed before (as ZOT_FormShown) stands for, now that it sent typed: before when
// typed is how it was shown, else typed itself. ZOT_FormTakeBackName does the same for a name shown as
// ZOT_ShownName shows it.
std::string ZOT_FormTakeBack(std::string_view typed, std::string_view before);
std::string ZOT_FormTakeBackName(std::string_view typed, std::string_view before);

// A list of paths in one text, as a field or a file holds it: the paths joined by ';', a ';' that is
// part of a name written twice ("/t/semi;dir" -> "/t/semi;;dir"). The join stops before the text would
// pass maxBytes. Split gives the paths back exactly: a single ';' ends a path, ";;" is a ';' of the
// name; blanks and tabs before a path that starts with '/' or '\\' are dropped (they cannot begin such
// a path), every other byte is kept, trailing blanks too; pieces of blanks alone are dropped.
std::string ZOT_JoinPathList(const std::vector<std::string>& paths, size_t maxBytes = std::string::npos);
std::vector<std::string> ZOT_SplitPathList(std::string_view text);

// The text a path list field shows: each path in its one spelling (ZOT_ShownName), joined as above.
std::string ZOT_FormShownPaths(const std::vector<std::string>& paths, size_t maxBytes = std::string::npos);
// The paths such a field stands for, now that it sent text after showing before: sent back as shown, every
// path keeps its exact bytes, also those past maxBytes that the field could not show; otherwise each piece
// shown as one of before (each taken once, in order) stands for that one, and a piece typed is what was typed.
std::vector<std::string> ZOT_FormTakeBackPaths(std::string_view text, const std::vector<std::string>& before,
                                               size_t maxBytes = std::string::npos);
