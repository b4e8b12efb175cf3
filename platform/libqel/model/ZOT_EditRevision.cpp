#include "libqel/model/ZOT_EditRevision.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/base/QEL_ModelText.h"

#include <string>

int ZOT_EditRevision::IsSentReadable(const ZOT_ConfigObj* obj, const char* what) {
    uint32_t value = 0;
    if (!obj || !obj->IsFieldExists("Revision") || obj->GetField("Revision", &value)) return 1;
    std::string text;
    obj->GetField("Revision", &text);
    char shown[64];
    QEL_CopyText(shown, sizeof(shown), text.c_str());
    // Said without a "Class::Method: " prefix: this is the client's reason.
    ZOT_REPORT(5, "%s was not saved: malformed value of Revision - %s", what ? what : "The object", shown);
    return 0;
}
