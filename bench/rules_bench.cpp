// Nanoseconds per rule evaluation (name wildcard, extension list, caseless regular expression, size
// range, file category), and the wildcard matcher against fnmatch(3) with FNM_CASEFOLD on the same names.
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/rules/ZOT_WildcardMatcher.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// 1024 file names of mixed case and extension, about one in six matching "*.txt".
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        const char* stems[] = {"report_2024_Q1", "IMG_20240615_120000", "notes",       "Makefile",
                               "main",           "draft final (2)",     "archive.tar", "README"};
        const char* exts[] = {".txt", ".TXT", ".jpg", ".c", "", ".gz", ".docx", ".log"};
        std::vector<std::string> out;
        for (int i = 0; i < 1024; ++i)
            out.push_back(std::string(stems[i % 8]) + "_" + std::to_string(i) + exts[(i / 8 + i) % 8]);
        return out;
    }();
    return names;
}

std::vector<std::unique_ptr<ZOT_FileTask>> MakeTasks() {
    std::vector<std::unique_ptr<ZOT_FileTask>> tasks;
    uint64_t size = 1;
    for (const std::string& name : Names()) {
        auto task = std::make_unique<ZOT_FileTask>();
        task->SetDirName("/data/projects/src");
        task->SetFileName(name.c_str());
        task->SetFullName(("/data/projects/src/" + name).c_str());
        task->ExtractFileExtension();
        size = size * 2654435761u % 4000000;
        task->SetSize(size);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

std::unique_ptr<ZOT_SearchRuleList> MakeRules(const std::string& rule) {
    const std::string xml = "<rules>" + rule + "</rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    auto list = std::make_unique<ZOT_SearchRuleList>(nullptr);
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr) || !list->ImportXml(file.GetRoot()) ||
        !list->Init(nullptr, nullptr, nullptr))
        return nullptr;
    return list;
}

// Argument: how many tasks the evaluations cycle through. A file task is 36 KB with its names far
// apart: 16 tasks stay in the cache, as the task the scanner has just filled does; 1024 tasks (36 MB)
// show the cost when every task comes from memory.
void EvaluateRule(benchmark::State& state, const char* rule) {
    auto tasks = MakeTasks();
    auto rules = MakeRules(rule);
    if (!rules) {
        state.SkipWithError("rule not accepted");
        return;
    }
    const size_t mask = static_cast<size_t>(state.range(0)) - 1;
    size_t i = 0, matches = 0;
    uint32_t error = 0;
    for (auto _ : state) {
        matches += rules->Evaluate(tasks[i].get(), nullptr, 0, &error);
        i = (i + 1) & mask;
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations());
}

void BM_RuleNameWildcard(benchmark::State& state) {
    EvaluateRule(state, "<name op='WILDCARD'>*.txt</name>");
}
BENCHMARK(BM_RuleNameWildcard)->Arg(16)->Arg(1024);

void BM_RuleExtensionList(benchmark::State& state) {
    EvaluateRule(state, "<extension op='EQ'>doc docx xls xlsx ppt pptx pdf txt</extension>");
}
BENCHMARK(BM_RuleExtensionList)->Arg(16)->Arg(1024);

void BM_RuleCaselessRegex(benchmark::State& state) {
    EvaluateRule(state, "<name op='REGEX'>^report_.*\\d{2}\\.(txt|log)$</name>");
}
BENCHMARK(BM_RuleCaselessRegex)->Arg(16)->Arg(1024);

void BM_RuleSizeRange(benchmark::State& state) {
    EvaluateRule(state, "<size op='IN'>KBytes(1...1024)</size>");
}
BENCHMARK(BM_RuleSizeRange)->Arg(16)->Arg(1024);

void BM_RuleNameAndSize(benchmark::State& state) {
    EvaluateRule(state, "<rules logic='AND'><size op='GT'>KBytes(100)</size><name op='WILDCARD'>*.txt</name>"
                        "</rules>");
}
BENCHMARK(BM_RuleNameAndSize)->Arg(16)->Arg(1024);

// A category of the default classification plug-in: the file's class by its extension, then the category.
void BM_RuleCategory(benchmark::State& state) {
    EvaluateRule(state, "<category op='EQ'><plugin>Default File Classification Plugin</plugin>"
                        "<group>Images, Pictures and Graphic Files</group></category>");
}
BENCHMARK(BM_RuleCategory)->Arg(16)->Arg(1024);

// The same pattern and names for both: the matcher (compiled once) and fnmatch(3).
void MatchWithMatcher(benchmark::State& state, const char* pattern) {
    const auto& names = Names();
    ZOT_WildcardMatcher matcher(pattern);
    size_t i = 0, matches = 0;
    for (auto _ : state) {
        const std::string& name = names[i];
        matches += matcher.Match(name.data(), name.size());
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations());
}

void MatchWithFnmatch(benchmark::State& state, const char* pattern) {
    const auto& names = Names();
    size_t i = 0, matches = 0;
    for (auto _ : state) {
        matches += fnmatch(pattern, names[i].c_str(), FNM_CASEFOLD) == 0;
        i = (i + 1) & 1023;
    }
    benchmark::DoNotOptimize(matches);
    state.SetItemsProcessed(state.iterations());
}

void BM_WildcardMatcher(benchmark::State& state) {
    MatchWithMatcher(state, "*.TXT");
}
BENCHMARK(BM_WildcardMatcher);

void BM_FnmatchCasefold(benchmark::State& state) {
    MatchWithFnmatch(state, "*.TXT");
}
BENCHMARK(BM_FnmatchCasefold);

// A pattern with '?' and inner stars takes the general path of the matcher.
void BM_WildcardMatcherGeneral(benchmark::State& state) {
    MatchWithMatcher(state, "IMG_2024????_*_*.jp?");
}
BENCHMARK(BM_WildcardMatcherGeneral);

void BM_FnmatchCasefoldGeneral(benchmark::State& state) {
    MatchWithFnmatch(state, "IMG_2024????_*_*.jp?");
}
BENCHMARK(BM_FnmatchCasefoldGeneral);

} // namespace

BENCHMARK_MAIN();
