// Classification of a 1,000,000-result search report: by extension, by owner and by a few other modes;
// and by file type with a plug-in of 65,000 classes, each in a group of its own, over 500,000 results,
// with the filter of its "Other Files" row made and passed over them.
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsFilterBuilder.h"
#include "libqel/classify/ZOT_ClsPluginRegistry.h"
#include "libqel/classify/ZOT_SearchClassifier.h"
#include "libqel/command/ZOT_FileTask.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t RESULTS = 1000000;
constexpr uint32_t DIRS = 27000;
constexpr uint32_t OWNERS = 25;

const char* const kExtensions[] = {
    "txt",  "c",    "h",    "cpp",   "hpp",  "py",  "sh",  "jpg", "JPG",  "png",    "gif",  "svg",
    "mp3",  "flac", "wav",  "mp4",   "mkv",  "avi", "pdf", "doc", "docx", "xls",    "xlsx", "ppt",
    "odt",  "zip",  "gz",   "xz",    "tar",  "7z",  "iso", "so",  "o",    "a",      "exe",  "dll",
    "json", "xml",  "yaml", "ini",   "conf", "log", "bak", "tmp", "html", "css",    "js",   "ts",
    "go",   "rs",   "java", "class", "jar",  "md",  "rst", "csv", "db",   "sqlite", "ttf",  ""};
constexpr uint32_t kExtensionCount = sizeof(kExtensions) / sizeof(kExtensions[0]);

// A report shaped like a real search: files spread over many directories, each directory owned
// mostly by one account, a mix of extensions, sizes and dates.
ZOT_SearchReport& Report() {
    static const std::unique_ptr<ZOT_SearchReport> report = [] {
        auto r = std::make_unique<ZOT_SearchReport>();
        r->SetSearchFlags(0x2);
        r->SetHostName("benchhost");
        r->GetInputs()->AddItemToTail(0u, "/srv/data");
        char dir[256], name[64], owner[32];
        std::vector<uint32_t> dirIds(DIRS);
        for (uint32_t d = 0; d < DIRS; ++d) {
            snprintf(dir, sizeof(dir), "/srv/data/project%03u/module%02u/dir%05u", d % 101, d % 37, d);
            dirIds[d] = r->GetPathHash()->GetPathId(dir);
        }
        for (uint32_t i = 0; i < RESULTS; ++i) {
            uint32_t d = i % DIRS;
            const char* ext = kExtensions[(i * 7 + i / 13) % kExtensionCount];
            snprintf(name, sizeof(name), *ext ? "file%07u.%s" : "file%07u%s", i, ext);
            snprintf(owner, sizeof(owner), "user%02u", (d + (i % 5 == 0 ? i : 0)) % OWNERS);
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = dirIds[d];
            record.size = (static_cast<uint64_t>(i) * 2654435761u) % (64u << 20);
            // Spread over about ten years, in 100-ns units since 1601.
            uint64_t seconds = 1420070400ULL + (static_cast<uint64_t>(i) * 40503u) % 315360000u;
            record.fileDate.creationTime = (seconds + 11644473600ULL) * 10000000ULL;
            record.fileDate.lastWriteTime = record.fileDate.creationTime;
            record.fileDate.lastAccessTime = record.fileDate.creationTime;
            uint32_t error = 0;
            if (!r->AddResultRecord(record, owner, &error)) {
                fprintf(stderr, "cannot build the report (error %u)\n", error);
                abort();
            }
        }
        return r;
    }();
    return *report;
}

void Classify(benchmark::State& state, uint32_t mode) {
    ZOT_SearchReport& report = Report();
    ZOT_SearchClassifier cls(nullptr, nullptr, nullptr, nullptr);
    for (auto _ : state) {
        if (!cls.DoClassify(&report, mode, nullptr, 1, nullptr)) state.SkipWithError("classification failed");
        if (cls.GetTotalFiles() != RESULTS) state.SkipWithError("wrong result count");
        benchmark::DoNotOptimize(cls.GetTotalCategories());
    }
    state.counters["categories"] = cls.GetTotalCategories();
    state.SetItemsProcessed(state.iterations() * RESULTS);
}

void BM_ClassifyByExtension(benchmark::State& state) {
    Classify(state, QEL_CLS_FileExtension);
}
void BM_ClassifyByOwner(benchmark::State& state) {
    Classify(state, QEL_CLS_User);
}
void BM_ClassifyBySize(benchmark::State& state) {
    Classify(state, QEL_CLS_FileSize);
}
void BM_ClassifyByModificationDate(benchmark::State& state) {
    Classify(state, QEL_CLS_ModificationDate);
}
void BM_ClassifyByFileType(benchmark::State& state) {
    Classify(state, QEL_CLS_FileType);
}
void BM_ClassifyByDirectory(benchmark::State& state) {
    Classify(state, QEL_CLS_Directory);
}

// The plug-in's folder, removed when the process ends.
struct PluginFolder {
    std::string path;
    ~PluginFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
};

constexpr uint32_t PLUGIN_CLASSES = 65000;
constexpr uint32_t PLUGIN_RESULTS = 500000;

// A file-type plug-in of PLUGIN_CLASSES classes "C<k>" (extension "E<k>"), each in a group of its own.
std::string ManyGroupsPlugin() {
    static PluginFolder folder;
    static const std::string dir = [] {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/trov_cls_bench_XXXXXX";
        const char* made = mkdtemp(pattern.data());
        if (!made) return std::string();
        folder.path = made;
        std::ofstream out(folder.path + "/types.xml");
        out << "<classification-plugin name='Default File Classification Plugin' mode='MANUAL'>";
        char line[160];
        for (uint32_t c = 0; c < PLUGIN_CLASSES; ++c) {
            snprintf(line, sizeof(line),
                     "<group name='G%05u'><class name='C%05u'><rules><extension op='EQ'>E%05u</extension>"
                     "</rules></class></group>",
                     c, c, c);
            out << line;
        }
        out << "</classification-plugin>";
        return out ? folder.path : std::string();
    }();
    return dir;
}

// PLUGIN_RESULTS results "r<i>.e<k>", k over the plug-in's classes and a tenth more that none names.
ZOT_SearchReport& ManyClassesReport() {
    static const std::unique_ptr<ZOT_SearchReport> report = [] {
        auto r = std::make_unique<ZOT_SearchReport>();
        const uint32_t dir = r->GetPathHash()->GetPathId("/synthetic");
        char name[64];
        for (uint32_t i = 0; i < PLUGIN_RESULTS; ++i) {
            snprintf(name, sizeof(name), "r%u.e%05u", i, i % (PLUGIN_CLASSES + PLUGIN_CLASSES / 10));
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name;
            record.pathId = dir;
            record.size = i;
            uint32_t error = 0;
            if (!r->AddResultRecord(record, nullptr, &error)) {
                fprintf(stderr, "cannot build the report (error %u)\n", error);
                abort();
            }
        }
        return r;
    }();
    return *report;
}

// Each iteration classifies afresh with the plug-in loaded once (the registry keeps it).
void BM_ClassifyByFileTypeOfManyGroups(benchmark::State& state) {
    const std::string dir = ManyGroupsPlugin();
    if (dir.empty()) {
        state.SkipWithError("cannot write the plug-in");
        return;
    }
    ZOT_SearchReport& report = ManyClassesReport();
    QEL_Config config;
    config.SetPluginsDir(dir.c_str());
    ZOT_SearchClassifier cls(&config, nullptr, nullptr, nullptr);
    if (!cls.DoClassify(&report, QEL_CLS_FileType, nullptr, 1, nullptr)) {
        state.SkipWithError("classification failed");
        return;
    }
    for (auto _ : state) {
        if (!cls.DoClassify(&report, QEL_CLS_FileType, nullptr, 1, nullptr))
            state.SkipWithError("classification failed");
        if (cls.GetTotalFiles() != PLUGIN_RESULTS) state.SkipWithError("wrong result count");
        benchmark::DoNotOptimize(cls.GetTotalCategories());
    }
    state.counters["categories"] = cls.GetTotalCategories();
    state.SetItemsProcessed(state.iterations() * PLUGIN_RESULTS);
    ZOT_ClsPluginRegistry::Clear();
}

// The plug-in's settings and the filter of its "Other Files" row (none of its top groups: one category
// rule each), made and prepared as the results window does before it filters.
struct OtherFilesFilter {
    QEL_Config config;
    ZOT_ConfigObj params{"Params"};
    QEL_MgmConfigUser user{&config, &params};

    explicit OtherFilesFilter(const std::string& dir) { config.SetPluginsDir(dir.c_str()); }
    int Make(ZOT_SearchRuleList* rules) {
        const char* const labels[] = {"Other Files"};
        return ZOT_ClsBuildFilterType(labels, 1, rules, nullptr, &user) && rules->Init(&config, &user, &params);
    }
};

void BM_OtherFilesFilterOfManyGroups(benchmark::State& state) {
    const std::string dir = ManyGroupsPlugin();
    if (dir.empty()) {
        state.SkipWithError("cannot write the plug-in");
        return;
    }
    OtherFilesFilter filter(dir);
    for (auto _ : state) {
        ZOT_SearchRuleList rules(&filter.user);
        if (!filter.Make(&rules)) state.SkipWithError("the filter cannot be made");
        benchmark::DoNotOptimize(rules.GetRuleCount());
    }
    ZOT_ClsPluginRegistry::Clear();
}

// The filter pass of that "Other Files" filter over state.range(0) results spread evenly over the report,
// one evaluation per result as the results window's filter thread makes them.
void BM_OtherFilesFilterPassOfManyGroups(benchmark::State& state) {
    const std::string dir = ManyGroupsPlugin();
    if (dir.empty()) {
        state.SkipWithError("cannot write the plug-in");
        return;
    }
    OtherFilesFilter filter(dir);
    ZOT_SearchRuleList rules(&filter.user);
    if (!filter.Make(&rules)) {
        state.SkipWithError("the filter cannot be made");
        return;
    }
    const auto results = static_cast<uint32_t>(state.range(0));
    std::vector<std::string> names(results);
    char name[64];
    for (uint32_t j = 0; j < results; ++j) {
        const uint32_t i = j * (PLUGIN_RESULTS / results);
        snprintf(name, sizeof(name), "r%u.e%05u", i, i % (PLUGIN_CLASSES + PLUGIN_CLASSES / 10));
        names[j] = name;
    }
    ZOT_FileTask task(ZOT_FILE_TASK_SCAN);
    task.SetDirName("/synthetic");
    uint32_t matched = 0;
    for (auto _ : state) {
        matched = 0;
        for (const std::string& one : names) {
            task.SetFileName(one.c_str());
            task.SetFullName(("/synthetic/" + one).c_str());
            task.ExtractFileExtension();
            uint32_t error = 0;
            matched += rules.Evaluate(&task, nullptr, 0, &error) ? 1 : 0;
        }
    }
    // The results no top group claims: the tenth more extensions than the plug-in names.
    state.counters["matched"] = matched;
    state.SetItemsProcessed(state.iterations() * results);
    ZOT_ClsPluginRegistry::Clear();
}

BENCHMARK(BM_ClassifyByExtension)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClassifyByOwner)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ClassifyBySize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyByModificationDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyByFileType)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyByDirectory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClassifyByFileTypeOfManyGroups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OtherFilesFilterOfManyGroups)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OtherFilesFilterPassOfManyGroups)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(2000)->Arg(500000);

} // namespace

BENCHMARK_MAIN();
