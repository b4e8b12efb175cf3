// ZOT_Wildcard: the file filter of directory listings ('*' any run of characters, '?' one character).
#pragma once

// 1 when the whole name matches the pattern. Letter case counts (names are compared as they are); '?'
// takes one UTF-8 character, or one byte that starts no valid sequence; there is no escape character.
// A null or empty pattern, "*" and "*.*" match every name (the last by the convention of file
// dialogs, also for names without a dot). A null name matches nothing.
int ZOT_MatchWildcard(const char* pattern, const char* name);
