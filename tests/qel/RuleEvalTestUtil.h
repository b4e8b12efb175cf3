// Test helpers of rule evaluation: rules from XML text, synthetic file tasks, tasks of real files.
#pragma once

#include "common/FileBytes.h"
#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchResult.h"
#include "libqel/rules/ZOT_RuleError.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <fcntl.h>
#include <memory>
#include <string>

namespace rule_eval_test {

// 2024-06-15 12:00:00 UTC, a Saturday.
inline const uint64_t kNow = ZOT_AbsTimeFromUnix(1718452800, 0);
inline constexpr uint64_t kDay = ZOT_ABS_TIME_PER_DAY;
inline constexpr uint64_t kHour = ZOT_ABS_TIME_PER_SECOND * 3600;
// Start of the UTC day of kNow.
inline const uint64_t kToday = kNow / kDay * kDay;

// Replaces the list's rules by those of a <rules> element (or of one rule element, wrapped).
inline int ImportRules(const std::string& xml, ZOT_SearchRuleList* list) {
    std::string text = xml.rfind("<rules", 0) == 0 ? xml : "<rules>" + xml + "</rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(text.data(), text.size(), &file, nullptr)) return 0;
    return list->ImportXml(file.GetRoot());
}

// A prepared rule list (Init done) or null.
inline std::unique_ptr<ZOT_SearchRuleList> MakeRules(const std::string& xml) {
    auto list = std::make_unique<ZOT_SearchRuleList>(nullptr);
    if (!ImportRules(xml, list.get()) || !list->Init(nullptr, nullptr, nullptr)) return nullptr;
    return list;
}

// A file task as the scanner fills it: full name, name, directory, extension, size, times, attributes.
inline std::unique_ptr<ZOT_FileTask> MakeTask(const std::string& dir, const std::string& name,
                                              uint64_t size = 0, uint32_t attributes = 0) {
    auto task = std::make_unique<ZOT_FileTask>(ZOT_FILE_TASK_SCAN);
    task->SetDirName(dir.c_str());
    task->SetFileName(name.c_str());
    task->SetFullName((dir == "/" ? "/" + name : dir + "/" + name).c_str());
    task->ExtractFileExtension();
    task->SetSize(size);
    task->SetAttributes(attributes);
    task->SetFileDate(kNow, kNow, kNow);
    return task;
}

// A task of a real file with its facts read the way the scanner reads them.
inline std::unique_ptr<ZOT_FileTask> TaskOfFile(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    auto task = MakeTask(dir, path.substr(slash + 1));
    tagZOT_FILE_INFO info{};
    uint32_t error = 0;
    if (ZOT_GetFileInfo(AT_FDCWD, path.c_str(), nullptr, 0, &info, &error)) {
        task->SetSize(info.size);
        task->SetFileDate(&info.date);
        task->SetAttributes(info.attributes);
    }
    return task;
}

// 1 match, 0 no match, -1 failure (error in *error).
inline int Evaluate(ZOT_SearchRule* rules, ZOT_FileTask* task, uint32_t* error = nullptr) {
    tagZOT_SEARCH_RESULT result;
    uint32_t code = 0;
    int ok = rules->DoProcess(task, nullptr, 0, &result, &code);
    if (error) *error = code;
    if (!ok) return -1;
    return result.matchWord == ZOT_MATCH_YES ? 1 : 0;
}

using test_files::WriteAll;

} // namespace rule_eval_test
