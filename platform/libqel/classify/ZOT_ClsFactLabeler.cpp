/*
 * Joins a record's directory and file name into a path, asks ZOT_ClsFileFacts for the program
 * label or the access list text, and copies the answer into the caller's buffer, cut to fit.
 */
#include "libqel/classify/ZOT_ClsFactLabeler.h"

#include "libqel/classify/ZOT_ClsFileFacts.h"

#include <cstring>

int ZOT_ClsFactLabeler::GetLabel(const tagZOT_CLS_RECORD& record, const char* directory, char* out,
                                 uint32_t capacity, uint64_t* order) {
    if (!out || !capacity) return 0;
    const char* label = "Unknown";
    if (directory && record.fileName) {
        m_path.assign(directory);
        if (m_path.empty() || m_path.back() != '/') m_path += '/';
        m_path += record.fileName;
        int ok = m_fact == PROGRAM ? ZOT_ClsFileFacts::GetProgramLabel(m_path.c_str(), &m_label)
                                   : ZOT_ClsFileFacts::GetAccessListText(m_path.c_str(), &m_label);
        if (ok) label = m_label.c_str();
    }
    // One byte is held back for the terminator: with capacity 5, "Unknown" becomes "Unkn".
    size_t length = strnlen(label, capacity - 1);
    memcpy(out, label, length);
    out[length] = 0;
    if (order) *order = 0;
    return 1;
}
