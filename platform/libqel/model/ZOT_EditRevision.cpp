/*
 * Tells a revision that is present but unreadable from one that is simply absent.
 */
#include "libqel/model/ZOT_EditRevision.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"

#include <string>

int ZOT_EditRevision::IsSentReadable(const ZOT_ConfigObj* obj, const char* what, const char* field) {
    uint32_t value = 0;
    // A field that exists but fails the numeric read goes on, to be read again as text for the
    // report.
    if (!obj || !obj->IsFieldExists(field) || obj->GetField(field, &value)) return 1;
    std::string text;
    obj->GetField(field, &text);
    char shown[64];
    QEL_CopyText(shown, sizeof(shown), text.c_str());
    // Said without a "Class::Method: " prefix: this is the client's reason.
    ZOT_REPORT(5, "%s was not saved: malformed value of %s - %s", what ? what : "The object", field, shown);
    return 0;
}
