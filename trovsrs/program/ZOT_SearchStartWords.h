// ZOT_SearchStartWords: the start parameters trovsrs knows, its usage text, and the check of a command
// line that runs before anything is started, read or written.
#pragma once

#include <cstdio>
#include <string>

class ZOT_SearchStartWords {
public:
    // What a command line asks for.
    enum Action {
        START,   // a server start
        HELP,    // -help, --help or -h: the usage text, nothing else
        VERSION, // -version: the version, nothing else
        UNKNOWN, // an option that is no start parameter (named in *word)
    };

    // Reads the words after the program name (the first may be -console). Values are not checked here.
    static Action Check(int count, char** words, std::string* word);
    // One line per start parameter and where the README explains more.
    static void PrintUsage(FILE* out);
    // "trovsrs <version>".
    static void PrintVersion(FILE* out);
    // 1 when name (without its leading '-') is a start parameter.
    static int IsStartParameter(const char* name);
};
