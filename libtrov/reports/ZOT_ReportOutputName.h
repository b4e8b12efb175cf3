// ZOT_ReportOutputName: the files exported or archived reports go to in a folder the user chose,
// "trovix_report_<id, at least six digits>.<extension>", or "..._<id>-K.<extension>" (K = 1, 2, ...) when
// that name is taken by anything, a link included. A report is written whole under a private name
// (ZOT_DropFolder) and only then takes its name, by link: nothing in the folder is ever followed or
// replaced, and a writer killed midway leaves no name taken.
#pragma once

#include "libkor/files/ZOT_DropFolder.h"

#include <cstdint>
#include <string>

class ZOT_ReportOutputName {
public:
    // Opens dir for new report files, removing what ended writers left there. 1, or 0 with errno set.
    int Open(const std::string& dir);
    // Why Open failed with code, for the user (a staging folder swapped each time named).
    [[nodiscard]] std::string DescribeOpenError(int code) const { return m_drop.DescribeOpenError(code); }
    void Close() { m_drop.Close(); }
    // The path to write the report's file to before it is placed; empty when not open.
    [[nodiscard]] std::string Stage(uint32_t reportId, const char* extension) const;
    // Gives the written file its name. 0 with *path its path, or the errno of the step that failed
    // (nothing is left in the folder then).
    uint32_t Place(uint32_t reportId, const char* extension, std::string* path);
    // Removes a staged file that will not be placed.
    void Discard(uint32_t reportId, const char* extension);
    // After Place: 1 while the placed name still holds the file written; a path reading that file.
    [[nodiscard]] int IsStillPlaced() const { return m_drop.IsStillPlaced(); }
    [[nodiscard]] std::string GetPlacedReadPath() const { return m_drop.GetPlacedReadPath(); }

    // The name of the report's file, "-K" added for k > 0.
    static std::string NameOf(uint32_t reportId, const char* extension, uint32_t k);
    // Removes what ended writers left in dir (staging folders, temporary files), as Open does, for a run
    // that writes nothing there; a folder that does not exist holds nothing.
    static void SweepLeftovers(const std::string& dir);

private:
    ZOT_DropFolder m_drop;
};
