// ZOT_FormText: texts (folder paths above all) that a form or a text widget shows as UTF-8 and gets back.
//
// A name may hold any byte, but a web form or a text widget holds UTF-8 only: what it cannot show
// becomes U+FFFD, and that is what comes back. A text that comes back exactly as it was shown stands for
// the exact bytes it was shown for; one that still holds U+FFFD but is none of them is refused, never
// stored as another name (dir\xe9, dir\xe8 and a real dir\xef\xbf\xbd are three folders).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a single-line field shows of text and sends back unchanged: each control byte but TAB (C1 and
// DEL too) and each byte of invalid UTF-8 as U+FFFD, as ZOT_EscapeHtml writes them; line breaks dropped,
// as browsers drop them from such a field.
std::string ZOT_FormShown(std::string_view text);

// True when typed holds U+FFFD, the stand-in for what a form could not show.
bool ZOT_FormHasStandIn(std::string_view typed);

// The value a field that showed before stands for, now that it sent typed: before when typed is how it
// was shown, else typed itself. false when typed holds U+FFFD but is not how before was shown.
bool ZOT_FormTakeBack(std::string_view typed, std::string_view before, std::string* value);

// The same for a list of paths: each typed piece shown as one of before (each of before taken once, in
// order) stands for that one. false with *refused the first piece that holds U+FFFD and is none of them.
bool ZOT_FormTakeBackList(const std::vector<std::string>& typed, const std::vector<std::string>& before,
                          std::vector<std::string>* values, std::string* refused);

// A list of paths in one text, as a field or a file holds it: the paths joined by ';', a ';' that is
// part of a name written twice ("/t/semi;dir" -> "/t/semi;;dir"). The join stops before the text would
// pass maxBytes. Split gives the paths back exactly: a single ';' ends a path, ";;" is a ';' of the
// name; blanks and tabs before a path that starts with '/' or '\\' are dropped (they cannot begin such
// a path), every other byte is kept, trailing blanks too; pieces of blanks alone are dropped.
std::string ZOT_JoinPathList(const std::vector<std::string>& paths, size_t maxBytes = std::string::npos);
std::vector<std::string> ZOT_SplitPathList(std::string_view text);
