// ZOT_SummaryUtf8Option: whether the text and CSV reports start with the UTF-8 byte-order mark.
#pragma once

#include "libqel/admin/QEL_ConfigUser.h"

inline constexpr const char* ZOT_SUMMARY_UTF8_OPTION = "Add UTF-8 Header to Text and CSV Reports";

// 1 when the user's advanced option is present and reads as a non-zero number.
inline int ZOT_SummaryWantsUtf8Header(const QEL_ConfigUser* user) {
    return user && user->GetAdvancedOption(ZOT_SUMMARY_UTF8_OPTION) ? 1 : 0;
}
