// trovfind: runs one search with the search engine over directory trees and prints how many files
// matched and how long it took — the benchmark driver that stands beside find, bfs and fdfind.
//
//   trovfind DIR... [-name PATTERN] [-size +N|-N] [-scanners N] [-streams N] [-max N] [-print]
//            [-save FILE]
//
// -name takes a wildcard matched against file names (the name rule: letter case ignored); -size takes
// bytes with an optional k, M or G suffix (powers of 1024), + for larger than, - for smaller than; both
// together must both hold. -scanners sets the directory scan threads (default: the processors),
// -streams the file search threads, -max the result limit (default none). Directories are never
// results. Prints "matches: N" (or, with -print, the full paths), and the engine's counters and the
// time on standard error. -save writes the report as a native report file and reads it back into a new
// report, timing both.
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string XmlEscape(const char* text) {
    std::string out;
    for (; *text; ++text) {
        switch (*text) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *text;
        }
    }
    return out;
}

// "+1M" -> "<size op='GT'>Bytes(1048576)</size>".
bool SizeRule(const char* text, std::string* rule) {
    const char* op = *text == '+' ? "GT" : *text == '-' ? "LT" : nullptr;
    if (!op) return false;
    char* end = nullptr;
    unsigned long long size = strtoull(text + 1, &end, 10);
    if (end == text + 1) return false;
    switch (*end) {
    case 0:
        break;
    case 'k':
    case 'K':
        size <<= 10;
        break;
    case 'm':
    case 'M':
        size <<= 20;
        break;
    case 'g':
    case 'G':
        size <<= 30;
        break;
    default:
        return false;
    }
    *rule += std::string("<size op='") + op + "'>Bytes(" + std::to_string(size) + ")</size>";
    return true;
}

int Usage() {
    fprintf(stderr, "usage: trovfind DIR... [-name PATTERN] [-size +N|-N[k|M|G]] [-scanners N] [-streams N] "
                    "[-max N] [-print]\n");
    return 2;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Saves the report to path, loads it into a new report and checks the count; times on standard error.
bool SaveAndLoad(ZOT_SearchReport* report, const char* path) {
    uint32_t error = 0;
    auto start = std::chrono::steady_clock::now();
    if (!report->Save(path, nullptr, nullptr, &error)) {
        fprintf(stderr, "trovfind: cannot save %s (error %" PRIu32 ")\n", path, error);
        return false;
    }
    double saveMs = MsSince(start);
    ZOT_SearchReport loaded;
    start = std::chrono::steady_clock::now();
    if (!loaded.Load(path, nullptr, &error)) {
        fprintf(stderr, "trovfind: cannot load %s (error %" PRIu32 ")\n", path, error);
        return false;
    }
    double loadMs = MsSince(start);
    fprintf(stderr, "report file: %" PRIu32 " results, save %.1f ms, load %.1f ms\n", loaded.GetResultCount(),
            saveMs, loadMs);
    return loaded.GetResultCount() == report->GetResultCount();
}

uint32_t Number(const char* text) {
    return static_cast<uint32_t>(strtoul(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv) {
    ZOT_SearchCommand command(nullptr);
    command.SetName("trovfind");
    command.SetMaxSearchResult(0);
    uint32_t scanners = std::thread::hardware_concurrency();
    uint32_t streams = 1;
    bool print = false;
    const char* savePath = nullptr;
    std::string rules;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "-name" && hasValue) {
            rules += "<name op='WILDCARD'>" + XmlEscape(argv[++i]) + "</name>";
        } else if (arg == "-size" && hasValue) {
            if (!SizeRule(argv[++i], &rules)) return Usage();
        } else if (arg == "-scanners" && hasValue) {
            scanners = Number(argv[++i]);
        } else if (arg == "-streams" && hasValue) {
            streams = Number(argv[++i]);
        } else if (arg == "-max" && hasValue) {
            command.SetMaxSearchResult(Number(argv[++i]));
        } else if (arg == "-save" && hasValue) {
            savePath = argv[++i];
        } else if (arg == "-print") {
            print = true;
        } else if (arg[0] == '-') {
            return Usage();
        } else if (!command.AddInputDir(arg.c_str())) {
            return Usage();
        }
    }
    if (command.GetInputs()->Count() == 0) return Usage();
    if (rules.empty()) rules = "<name op='WILDCARD'>*</name>";
    std::string xml = "<rules logic='AND'>" + rules + "</rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr) ||
        !command.GetSearchRules()->ImportXml(file.GetRoot())) {
        fprintf(stderr, "trovfind: cannot build the rules %s\n", xml.c_str());
        return 2;
    }
    command.SetDirScanThreads(scanners ? scanners : 1);
    command.SetStreamCount(streams ? streams : 1);

    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    auto started = std::chrono::steady_clock::now();
    if (!engine.Init(&command) || !engine.StartProcess()) {
        fprintf(stderr, "trovfind: the search cannot start\n");
        return 1;
    }
    engine.Wait(0xFFFFFFFF);
    engine.StopProcess(0);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

    ZOT_SearchReport* report = engine.GetSearchReport();
    if (print) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        char path[8192];
        for (uint32_t i = 0; report->GetResult(i, &record); ++i) {
            if (ZOT_IsResultVisible(record) && report->GetFullName(record, path, sizeof(path))) puts(path);
        }
    } else {
        printf("matches: %" PRIu32 "\n", report->GetResultCount());
    }
    fflush(stdout);
    const ZOT_SearchFilePool* pool = report->GetFilePool();
    uint64_t poolBytes = pool ? pool->GetAllocatedBytes() : 0;
    uint64_t textBytes = pool ? pool->GetTextBytes() : 0;
    uint32_t count = report->GetResultCount();
    fprintf(stderr,
            "status: %" PRIu32 " dirs: %" PRIu32 " files: %" PRIu32 " errors: %" PRIu32 " scanners: %" PRIu32
            " time: %.1f ms\n",
            engine.GetProcessStatus(), engine.GetTotalDirs(), engine.GetTotalFiles(),
            engine.GetProcessLog()->GetErrorCount(), command.GetDirScanThreads(), ms);
    if (count)
        fprintf(stderr, "result pool: %" PRIu64 " bytes, %.1f bytes per result beside its name\n", poolBytes,
                static_cast<double>(poolBytes - textBytes) / count);
    if (savePath && !SaveAndLoad(report, savePath)) return 1;
    return engine.GetProcessStatus() == ZOT_SEARCH_COMPLETED ? 0 : 1;
}
