// Test helper of the classification suites: a search report holding every file of a real directory tree.
#pragma once

#include "libkor/files/ZOT_FileInfo.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <vector>

namespace clstest {

// Adds every file below root (directories themselves are not results), in path order, as the search
// engine adds results: facts from the scanner's statx reader, owners recorded when withOwners is set.
// The root is the report's input and the host is "testhost". owner, when given, is recorded as the
// owner of every file instead of the name of its uid.
inline void FillReport(ZOT_SearchReport* report, const std::string& root, bool withOwners,
                       const char* owner = nullptr) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory(ec) || entry.is_symlink(ec)) files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    report->SetSearchFlags(withOwners ? uint32_t{ZOT_SEARCH_SHOW_USER_NAMES} : 0u);
    report->SetHostName("testhost");
    report->GetInputs()->AddItemToTail(0u, root.c_str());
    auto task = std::make_unique<ZOT_FileTask>(ZOT_FILE_TASK_SCAN);
    for (const std::string& path : files) {
        tagZOT_FILE_INFO info{};
        uint32_t error = 0;
        ASSERT_EQ(ZOT_GetFileInfo(AT_FDCWD, path.c_str(), path.c_str(), 0, &info, &error), 1) << path;
        std::filesystem::path p(path);
        task->Reset(ZOT_FILE_TASK_SCAN);
        task->SetFullName(path.c_str());
        task->SetFileName(p.filename().c_str());
        task->SetDirName(p.parent_path().c_str());
        task->SetSize(info.size);
        task->SetFileDate(&info.date);
        task->SetAttributes(info.attributes);
        char name[260];
        ZOT_GetOwnerName(info.uid, name, sizeof(name));
        ASSERT_EQ(report->AddResult(nullptr, task.get(), owner ? owner : name, nullptr, &error), 1) << path;
    }
}

// The index of the first record with the file name.
inline uint32_t IndexOf(ZOT_SearchReport* report, const char* name) {
    for (uint32_t i = 0; i < report->GetFilePool()->GetResultCount(); ++i) {
        tagZOT_FILE_FIND_RESULT* r = nullptr;
        if (report->GetResult(i, &r) && r->fileName && strcmp(r->fileName, name) == 0) return i;
    }
    ADD_FAILURE() << "no record " << name;
    return 0;
}

} // namespace clstest
