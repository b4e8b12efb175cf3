/*
 * Looks up the caption of a classification mode, with one function for each caption column of the
 * mode table. Both switches are generated from that table, so a new row reaches them without edits
 * here. Modes without a row, and rows with a null caption, give the same generic text.
 */
#include "libqel/classify/QEL_ClsModes.h"

namespace {

const char* const kGeneric = "Category";

const char* Pick(const char* caption) {
    return caption ? caption : kGeneric;
}

} // namespace

const char* QEL_GetClsModeDescription(uint32_t mode) {
    switch (mode) {
#define QEL_CLS_MODE_CASE(code, name, cls, cat)                                                              \
    case code:                                                                                               \
        return Pick(cls);
        // Each row becomes one case, so two rows with the same code would not compile.
        QEL_CLS_MODE_TABLE(QEL_CLS_MODE_CASE)
#undef QEL_CLS_MODE_CASE
    default:
        return kGeneric;
    }
}

const char* QEL_GetCatReportModeDescription(uint32_t mode) {
    switch (mode) {
#define QEL_CLS_MODE_CASE(code, name, cls, cat)                                                              \
    case code:                                                                                               \
        return Pick(cat);
        QEL_CLS_MODE_TABLE(QEL_CLS_MODE_CASE)
#undef QEL_CLS_MODE_CASE
    default:
        return kGeneric;
    }
}
