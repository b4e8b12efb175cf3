// A small real tree searched by the engine, so report tests start from a report the product made.
#pragma once

#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "qel/ScanTestTree.h"
#include "qel/SearchEngineTestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Files and sizes: docs/one.txt 10, docs/two.log 200, docs/sub/three.txt 3000, data/four.dat 40000,
// data/five.TXT 5, data/six.log 60. Every file is found by "*".
class SearchedTree {
public:
    SearchedTree() {
        tree.Dir("docs/sub");
        tree.Dir("data");
        tree.File("docs/one.txt", std::string(10, 'a'));
        tree.File("docs/two.log", std::string(200, 'b'));
        tree.File("docs/sub/three.txt", std::string(3000, 'c'));
        tree.File("data/four.dat", std::string(40000, 'd'));
        tree.File("data/five.TXT", std::string(5, 'e'));
        tree.File("data/six.log", std::string(60, 'f'));
    }

    // A new report holding every file of the tree (owner recorded), owned by the caller.
    [[nodiscard]] std::unique_ptr<ZOT_SearchReport> Search() const {
        auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*</name></rules>", {tree.Path()});
        command->SetSearchFlags(command->GetSearchFlags() | ZOT_SEARCH_SHOW_USER_NAMES);
        ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
        EXPECT_EQ(engine_test::RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
        std::unique_ptr<ZOT_SearchReport> report(engine.GetSearchReport()->Clone());
        EXPECT_NE(report, nullptr);
        return report;
    }

    // Full names of the records of report whose filter mark is 1.
    static std::set<std::string> Marked(const ZOT_SearchReport& report) {
        std::set<std::string> names;
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        for (uint32_t i = 0; report.GetResult(i, &record); ++i) {
            if (record->filterMark != 1) continue;
            char path[8192];
            EXPECT_TRUE(report.GetFullName(record, path, sizeof(path)));
            names.insert(path);
        }
        return names;
    }

    scantest::TempTree tree;
};
