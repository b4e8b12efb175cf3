// Test helpers of the search engine suites: commands from rule XML, running a search to its end with
// a time-out, and the found files as full paths.
#pragma once

#include "common/WaitFor.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "qel/RuleEvalTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace engine_test {

// A command over the directories with the rules of the XML text.
inline std::unique_ptr<ZOT_SearchCommand>
MakeCommand(const std::string& rulesXml, std::initializer_list<std::string> dirs, uint32_t scanThreads = 4) {
    auto command = std::make_unique<ZOT_SearchCommand>(nullptr);
    command->SetName("Engine Test");
    EXPECT_TRUE(rule_eval_test::ImportRules(rulesXml, command->GetSearchRules())) << rulesXml;
    for (const std::string& dir : dirs)
        command->AddInputDir(dir.c_str());
    command->SetDirScanThreads(scanThreads);
    command->SetMaxSearchResult(0);
    return command;
}

using test_wait::WaitFor;

inline bool IsActive(uint32_t status) {
    return status == ZOT_SEARCH_RUNNING || status == ZOT_SEARCH_PAUSED;
}

// Init, start, wait for the end (failing the test after the time-out) and join.
inline uint32_t RunSearch(ZOT_SearchEngine& engine, ZOT_SearchCommand* command,
                          std::chrono::milliseconds timeout = test_wait::kPatience) {
    if (!engine.Init(command)) {
        ADD_FAILURE() << "Init refused the command";
        return 0xFFFFFFFF;
    }
    if (!engine.StartProcess()) {
        ADD_FAILURE() << "StartProcess failed";
        return 0xFFFFFFFF;
    }
    EXPECT_TRUE(WaitFor([&] { return !IsActive(engine.GetProcessStatus()); }, timeout))
        << "search did not end";
    engine.StopProcess(0);
    return engine.GetProcessStatus();
}

// Calls fn with every visible record of the engine's report and its full path.
inline void ForEachResult(ZOT_SearchEngine& engine,
                          const std::function<void(const tagZOT_FILE_FIND_RESULT&, const std::string&)>& fn) {
    ZOT_SearchReport* report = engine.GetSearchReport();
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    for (uint32_t i = 0; report->GetResult(i, &record); ++i) {
        if (!ZOT_IsResultVisible(record)) continue;
        char path[8192];
        EXPECT_TRUE(report->GetFullName(record, path, sizeof(path)));
        fn(*record, path);
    }
}

// Full paths of every file in the engine's report.
inline std::set<std::string> FoundPaths(ZOT_SearchEngine& engine) {
    std::set<std::string> paths;
    ForEachResult(engine,
                  [&](const tagZOT_FILE_FIND_RESULT&, const std::string& path) { paths.insert(path); });
    return paths;
}

// The process log's entries as "name - description".
inline std::vector<std::string> LogLines(ZOT_SearchEngine& engine) {
    std::vector<std::string> lines;
    ZOT_ProcessLog* log = engine.GetProcessLog();
    for (auto* item = log->GetOperationList()->GetHead(); item; item = item->GetNext())
        lines.push_back(std::string(item->GetData()->GetName()) + " - " + item->GetData()->GetDescription());
    return lines;
}

} // namespace engine_test
