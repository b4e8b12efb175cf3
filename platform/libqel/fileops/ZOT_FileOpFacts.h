// ZOT_FileOpFacts: what a report knows of one result a delete acts on: the searched folder it was
// found below and, for a file, its size and modification time at the search.
#pragma once

#include <cstdint>
#include <string>

struct stat;

class ZOT_FileOpFacts {
public:
    // The searched folder the result lies below ("" when not known: then no link is followed anywhere
    // on the result's path).
    std::string searchRoot;
    // 1 when size and modified hold the report's values (a file).
    int known = 0;
    uint64_t size = 0;
    uint64_t modified = 0; // 100-ns units since 1601, as the report keeps it

    // 1 when the entry at dirFd/name, as lstat-ed into st, is still the one the report found: a folder
    // or an entry without known facts always is; a file must have the size and modification time of the
    // report (a link counts when either it or what it leads to has them).
    [[nodiscard]] int Matches(int dirFd, const char* name, const struct stat& st) const;
    // The same for a path, its folders opened as a delete opens them (no link below the searched
    // folder: one there is a change); 1 when the entry is gone (nothing there to act on).
    [[nodiscard]] int PathMatches(const char* path) const;
};
