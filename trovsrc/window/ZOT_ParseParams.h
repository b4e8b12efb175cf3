// ZOT_ParseParams: the client's command-line rule: "-key" words name options, other words are their
// values, joined by one blank when a key collects several.
#pragma once

class ZOT_ConfigObj;

// Takes argv[1..argc-1] into target as text fields. A value word before any key ends the parse with 0
// (fields taken so far stay); a key that cannot be added (a lone "-") logs "Internal error 1123." and
// ends it with 0. A value is kept whole, however long. source names the caller in the log line.
int ZOT_ParseCommandLine(ZOT_ConfigObj* target, int argc, char** argv, const char* source);

// The entry function's parse into "Params".
int ParseParams(ZOT_ConfigObj* target, int argc, char** argv);
