#include "libqel/report/QEL_ResultColumns.h"

#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Format.h"
#include "libqel/gui/QEL_FileAttributesText.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_UserInfo.h"

namespace {

constexpr QEL_ResultColumn kResultColumns[] = {
    {1, "Name", 168, 0},        {2, "Directory", 252, 0},    {4, "Size", 80, 1},
    {8, "Created", 128, 1},     {16, "Modified", 128, 1},    {32, "Accessed", 128, 1},
    {64, "User Name", 100, 0},  {128, "Attributes", 120, 0}, {256, "Rule Name", 200, 0},
    {512, "Rule Data", 200, 0},
};

std::string ResultColumnTime(uint64_t absTime) {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    char text[128] = {};
    if (!ZOT_ConvertAbsTime(absTime, &date, &time) ||
        !ZOT_FormatDateTimeString(&date, &time, text, sizeof(text)))
        return std::string();
    return text;
}

std::string ResultColumnTextOrNa(const char* text) {
    return text && *text ? text : "NA";
}

} // namespace

const QEL_ResultColumn* QEL_FindResultColumn(uint32_t bit) {
    for (const QEL_ResultColumn& column : kResultColumns)
        if (column.bit == bit) return &column;
    return nullptr;
}

uint32_t QEL_BuildResultColumnList(uint32_t mask, uint32_t* list, uint32_t capacity) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) && list && count < capacity) list[count++] = bit;
    }
    return count;
}

std::string QEL_ResultOwnerName(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record) {
    ZOT_UserInfo* user = nullptr;
    if (!report || !record || record->ownerId == 0 ||
        !report->GetUserList()->GetUserInfo(record->ownerId, &user) || !user || !user->GetUserName()[0])
        return "NA";
    return user->GetUserName();
}

std::string QEL_ResultFullPath(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record) {
    if (!report || !record || !record->fileName) return std::string();
    const char* dir = report->GetPathHash()->GetPath(record->pathId);
    std::string path = dir ? dir : "";
    if (!path.empty() && path.back() != '/') path += '/';
    path += record->fileName;
    return path;
}

int QEL_BuildResultColumnText(const ZOT_SearchReport* report, const tagZOT_FILE_FIND_RESULT* record,
                              uint32_t bit, std::string* out) {
    if (!out) return 0;
    out->clear();
    if (!record || !report) return QEL_FindResultColumn(bit) ? 1 : 0;
    char text[128] = {};
    switch (bit) {
    case 1:
        ZOT_AppendName(*out, record->fileName ? record->fileName : "");
        return 1;
    case 2: {
        const char* dir = report->GetPathHash()->GetPath(record->pathId);
        ZOT_AppendName(*out, dir ? dir : "");
        return 1;
    }
    case 4:
        ZOT_FormatSize(record->size, text, sizeof(text));
        *out = text;
        return 1;
    case 8:
        *out = ResultColumnTime(record->fileDate.creationTime);
        return 1;
    case 16:
        *out = ResultColumnTime(record->fileDate.lastWriteTime);
        return 1;
    case 32:
        *out = ResultColumnTime(record->fileDate.lastAccessTime);
        return 1;
    case 64:
        *out = QEL_ResultOwnerName(report, record);
        return 1;
    case 128:
        QEL_BuildFileAttributesString(record->attributes, text, sizeof(text));
        *out = text;
        return 1;
    case 256:
        *out = ResultColumnTextOrNa(record->ruleName);
        return 1;
    case 512:
        *out = ResultColumnTextOrNa(record->ruleData);
        return 1;
    default:
        return 0;
    }
}
