// ZOT_ClsFactLabeler: labels read from the file itself — the program that runs it, or its access list.
#pragma once

#include "libqel/classify/ZOT_ClsModeEngine.h"

#include <cstdint>
#include <string>

// For the automatic modules that sort by what only the file can tell: its program kind
// (ZOT_ClsFileFacts::GetProgramLabel) or its access list (POSIX ACL text, else the permission
// string). A file that cannot be examined (gone, no rights) is "Unknown". Reads the file once per
// record; not thread-safe.
class ZOT_ClsFactLabeler : public ZOT_ClsLabeler {
public:
    enum Fact { PROGRAM, ACCESS_LIST };
    explicit ZOT_ClsFactLabeler(Fact fact) : m_fact(fact) {}

    int GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out, uint32_t capacity,
                 uint64_t* order) override;

private:
    Fact m_fact;
    std::string m_path; // reused: no allocation per record once grown
    std::string m_label;
};
