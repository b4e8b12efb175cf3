// ZOT_ReportOutputName: the file an exported or archived report goes to in a folder the user chose, taken
// so that nothing already there is ever replaced.
#pragma once

#include <cstdint>
#include <string>

class ZOT_ReportOutputName {
public:
    // Creates "<dir>/trovix_report_<id, at least six digits>.<extension>", or "..._<id>-K.<extension>"
    // (K = 1, 2, ...) when that name is taken by anything, a link included (none is followed). The new
    // empty file holds the name until the writer replaces it; a writer that fails removes it with
    // Release. The path, or empty with errno set when no name could be created.
    static std::string Reserve(const std::string& dir, uint32_t reportId, const char* extension);
    // Removes a reserved file that received nothing (still empty and a regular file).
    static void Release(const std::string& path);
};
