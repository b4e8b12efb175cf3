// trovfind: runs one search with the search engine over directory trees and prints how many files
// matched and how long it took — the benchmark driver that stands beside find, bfs, fdfind and rg.
//
//   trovfind DIR... [-name PATTERN] [-size +N|-N] [-text STRING] [-itext STRING] [-text-regex RE]
//            [-scanners N] [-streams N] [-max N] [-print] [-save FILE] [-h|--help]
//
// Every rule given must hold; --help explains each option. Prints "matches: N" (or, with -print, the
// full paths); the engine's counters, the thread limits, the threads started and the time go to standard
// error, after one line per file or folder that could not be searched. Bad arguments are named and end the
// program with status 2.
#include "libkor/text/ZOT_Escape.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/QEL_TreeWalk.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "libqel/model/ZOT_SearchRuleBinary.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchFilePool.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>

namespace {

// The engine runs at most this many file search threads.
constexpr uint64_t MAX_STREAMS = 64;

// A decimal count without sign, at most max; false for anything else ("", "+3", "-1", "1k", overflow).
bool ParseCount(const char* text, uint64_t max, uint64_t* value) {
    // Without this test an empty string would skip the loop and pass as 0.
    if (!*text) return false;
    uint64_t n = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so n never exceeds max and cannot wrap. With max 64, "64"
        // passes because 6 <= (64 - 4) / 10 = 6, while "65" fails because 6 > (64 - 5) / 10 = 5.
        // max must be at least 9, or max - digit itself could wrap.
        if (n > (max - digit) / 10) return false;
        n = n * 10 + digit;
    }
    *value = n;
    // The caller's value is written only on success; a refused text leaves it as it was.
    return true;
}

// "+1M" -> "<size op='GT'>Bytes(1048576)</size>": a sign, digits, then at most one unit letter.
bool SizeRule(const char* text, std::string* rule) {
    // The sign is required, as it picks the comparison; an empty text has none and is refused here
    // too.
    const char* op = *text == '+' ? "GT" : *text == '-' ? "LT" : nullptr;
    if (!op) return false;
    std::string digits(text + 1);
    unsigned shift = 0;
    if (!digits.empty()) {
        switch (digits.back()) {
        case 'k':
        case 'K':
            shift = 10;
            break;
        case 'm':
        case 'M':
            shift = 20;
            break;
        case 'g':
        case 'G':
            shift = 30;
            break;
        default:
            break;
        }
        // Only one letter is removed, and ParseCount refuses whatever else is not a digit: "+1kk"
        // leaves "1k" and fails, "+1MB" ends in no known unit and fails at the M, and "+M" leaves
        // an empty string.
        if (shift) digits.pop_back();
    }
    uint64_t size = 0;
    // The limit shrinks with the unit so that size << shift cannot lose high bits: with G the
    // largest number accepted is 17179869183, which is 2^34 - 1.
    if (!ParseCount(digits.c_str(), UINT64_MAX >> shift, &size)) return false;
    *rule += std::string("<size op='") + op + "'>Bytes(" + std::to_string(size << shift) + ")</size>";
    return true;
}

// The exact-case text search is the binary pattern rule over the text's bytes: the text string rule
// always ignores letter case.
bool ExactTextRule(const std::string& text, std::string* rule) {
    if (text.empty() || text.size() > ZOT_SearchRuleBinary::MAX_PATTERN_BYTES) return false;
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Reading the bytes as unsigned keeps both digit indexes within 0 to 15 for bytes from 0x80
    // up. "Ab" becomes 4162. Hex digits also need no XML escaping, unlike the other text values.
    for (unsigned char c : text) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    *rule += "<binary op='CS'><pattern>" + hex + "</pattern></binary>";
    return true;
}

// The thread limits are written out here as plain text, while the argument checks use MAX_STREAMS
// and QEL_TreeWalk::MAX_THREADS; a change to either constant needs the same change here.
const char HELP[] =
    "usage: trovfind DIR... [OPTION]...\n"
    "Searches the directory trees with the search engine and prints how many files matched; every rule\n"
    "given must hold (no rule: every file). Directories are never results.\n"
    "\n"
    "Rules:\n"
    "  -name PATTERN    the file name matches the wildcard ('*' any run, '?' one character; letter case\n"
    "                   ignored in every alphabet)\n"
    "  -size +N|-N      larger (+) or smaller (-) than N bytes; N may end in k, M or G (powers of 1024)\n"
    "  -text STRING     the content holds STRING, letter case as given\n"
    "  -itext STRING    the content holds STRING, ASCII letter case ignored\n"
    "  -text-regex RE   the content matches the regular expression RE (PCRE2 syntax, letter case\n"
    "                   ignored, ^ and $ at line ends)\n"
    "\n"
    "Options:\n"
    "  -scanners N      directory scan threads, 1 to 256 (default: the processors)\n"
    "  -streams N       file search threads for the content rules, 1 to 64 (default: the processors)\n"
    "  -max N           keep at most N results (default, or 0: no limit)\n"
    "  -print           print the full path of each match instead of the count\n"
    "  -save FILE       save the report as a native report file, load it back and time both\n"
    "  -h, --help       show this help and exit\n"
    "\n"
    "Prints \"matches: N\" on standard output. Standard error gets a line for every file or folder that\n"
    "could not be searched (path and reason), then the engine's counters, the thread limits, the\n"
    "threads it started (as work appeared) and the time. Exit status: 0 when the search ran to its\n"
    "end, 1 when it failed, 2 for bad arguments.\n";

// Returns the exit status so that main can report and leave in one statement.
int BadArgument(const std::string& message) {
    fprintf(stderr, "trovfind: %s\nTry 'trovfind --help' for more information.\n", message.c_str());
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
    // The clock restarts after the empty report is constructed, so the load time covers Load
    // alone.
    start = std::chrono::steady_clock::now();
    if (!loaded.Load(path, nullptr, &error)) {
        fprintf(stderr, "trovfind: cannot load %s (error %" PRIu32 ")\n", path, error);
        return false;
    }
    double loadMs = MsSince(start);
    fprintf(stderr, "report file: %" PRIu32 " results, save %.1f ms, load %.1f ms\n", loaded.GetResultCount(),
            saveMs, loadMs);
    // Only the number of results is compared, not their contents; a difference makes the program
    // exit with 1.
    return loaded.GetResultCount() == report->GetResultCount();
}

} // namespace

int main(int argc, char** argv) {
    ZOT_SearchCommand command(nullptr);
    command.SetName("trovfind");
    command.SetMaxSearchResult(0);
    // hardware_concurrency may return 0 when the number is unknown, hence the minimum of 1.
    const uint32_t processors = std::max(1u, std::thread::hardware_concurrency());
    uint64_t scanners = processors;
    uint64_t streams = processors;
    bool print = false;
    const char* savePath = nullptr;
    std::string rules;
    // Arguments are handled strictly from left to right: the first bad one ends the program, and
    // -h takes effect only if nothing before it was refused.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            fputs(HELP, stdout);
            return 0;
        }
        if (arg == "-print") {
            print = true;
            continue;
        }
        // Folders and options may be mixed in any order. A folder whose name starts with '-' has
        // to be written as ./-name to get here.
        if (arg.empty() || arg[0] != '-') {
            if (!command.AddInputDir(arg.c_str())) return BadArgument("cannot add the folder '" + arg + "'");
            continue;
        }
        // Each name here needs a branch in the chain below, or the option and its value would be
        // accepted and ignored. The lookup comes before the test for a missing value, so a
        // misspelt last option is reported as unknown.
        static const char* const withValue[] = {"-name",     "-size",    "-text", "-itext", "-text-regex",
                                                "-scanners", "-streams", "-max",  "-save"};
        if (std::find_if(std::begin(withValue), std::end(withValue),
                         [&](const char* name) { return arg == name; }) == std::end(withValue))
            return BadArgument("unknown option " + arg);
        if (i + 1 >= argc) return BadArgument("option " + arg + " needs a value");
        // The value is taken whatever it starts with, which is what lets "-size -10k" work.
        const std::string value = argv[++i];
        uint64_t number = 0;
        if (arg == "-name") {
            rules += "<name op='WILDCARD'>" + ZOT_EscapeXml(value, ZOT_XML_EXACT) + "</name>";
        } else if (arg == "-size") {
            // Rules are appended, not replaced, so "-size +1k -size -1M" selects the sizes between
            // the two.
            if (!SizeRule(value.c_str(), &rules)) return BadArgument("bad size '" + value + "'");
        } else if (arg == "-text") {
            if (!ExactTextRule(value, &rules))
                return BadArgument("bad text '" + value + "' (1 to " +
                                   std::to_string(ZOT_SearchRuleBinary::MAX_PATTERN_BYTES) + " bytes)");
        } else if (arg == "-itext" || arg == "-text-regex") {
            if (value.empty()) return BadArgument("option " + arg + " needs a non-empty value");
            // CS does not make this rule exact: the text rule ignores letter case anyway, which is
            // why -text goes through the binary rule instead.
            rules += std::string("<text op='") + (arg == "-itext" ? "CS" : "REGEX") + "'>" +
                     ZOT_EscapeXml(value, ZOT_XML_EXACT) + "</text>";
        } else if (arg == "-scanners") {
            // ParseCount accepts 0, so zero threads must be refused separately.
            if (!ParseCount(value.c_str(), QEL_TreeWalk::MAX_THREADS, &number) || number == 0)
                return BadArgument("bad thread count '" + value + "' (1 to " +
                                   std::to_string(QEL_TreeWalk::MAX_THREADS) + ")");
            scanners = number;
        } else if (arg == "-streams") {
            if (!ParseCount(value.c_str(), MAX_STREAMS, &number) || number == 0)
                return BadArgument("bad thread count '" + value + "' (1 to " + std::to_string(MAX_STREAMS) +
                                   ")");
            streams = number;
        } else if (arg == "-max") {
            // Here 0 is allowed and means no limit. The upper bound keeps the cast to 32 bits
            // lossless.
            if (!ParseCount(value.c_str(), UINT32_MAX - 1, &number))
                return BadArgument("bad result count '" + value + "'");
            command.SetMaxSearchResult(static_cast<uint32_t>(number));
        } else if (arg == "-save") {
            // Points into argv because value is destroyed at the end of this pass, while the path
            // is used after the search.
            savePath = argv[i];
        }
    }
    if (command.GetInputs()->Count() == 0) return BadArgument("no folder to search");
    if (rules.empty()) rules = "<name op='WILDCARD'>*</name>";
    std::string xml = "<rules logic='AND'>" + rules + "</rules>";
    ZOT_XmlParser parser;
    ZOT_XmlFile file;
    // The rules are imported only if the text parsed, since the import starts from the root
    // element of file.
    if (!parser.LoadXmlText(xml.data(), xml.size(), &file, nullptr) ||
        !command.GetSearchRules()->ImportXml(file.GetRoot())) {
        fprintf(stderr, "trovfind: cannot build the rules %s\n", xml.c_str());
        return 2;
    }
    char why[512] = {};
    // Rules can be well-formed XML and still be unusable; the reason written to why becomes the
    // error message.
    if (!command.GetSearchRules()->IsValid(why, sizeof(why))) return BadArgument(why);
    command.SetDirScanThreads(static_cast<uint32_t>(scanners));
    command.SetStreamCount(static_cast<uint32_t>(streams));

    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    // The finder lists paths and prints no total space: it compares with finders that do the same.
    engine.SetCountAllSpace(false);
    auto started = std::chrono::steady_clock::now();
    // Init must succeed before the start is tried. Both fall within the measured time, as does
    // StopProcess below.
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
            // Records that are not visible or whose full path cannot be built are skipped, so
            // -print can give fewer lines than the count printed without it.
            if (ZOT_IsResultVisible(record) && report->GetFullName(record, path, sizeof(path))) puts(path);
        }
    } else {
        printf("matches: %" PRIu32 "\n", report->GetResultCount());
    }
    // Flushed before anything below goes to standard error, so the results come first when both
    // streams share one destination.
    fflush(stdout);
    const ZOT_SearchFilePool* pool = report->GetFilePool();
    uint64_t poolBytes = pool ? pool->GetAllocatedBytes() : 0;
    uint64_t textBytes = pool ? pool->GetTextBytes() : 0;
    uint32_t count = report->GetResultCount();
    // What could not be searched, in the order it was met.
    for (auto* item = engine.GetProcessLog()->GetOperationList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ProcessOp* op = item->GetData();
        if (op) fprintf(stderr, "trovfind: %s: %s\n", op->GetName(), op->GetDescription());
    }
    fprintf(stderr,
            "status: %" PRIu32 " dirs: %" PRIu32 " files: %" PRIu32 " errors: %" PRIu32 " scanners: %" PRIu32
            " streams: %" PRIu32 " started: %" PRIu32 " scan, %" PRIu32 " file search time: %.1f ms\n",
            engine.GetProcessStatus(), engine.GetTotalDirs(), engine.GetTotalFiles(),
            engine.GetProcessLog()->GetErrorCount(), engine.GetDirScanThreadCount(),
            engine.GetFileThreadCount(), engine.GetDirScanThreadsStarted(), engine.GetFileThreadsStarted(),
            ms);
    // Skipped without results, as the average divides by count. A pool of 10000 bytes with 4000
    // bytes of text and 100 results gives 60.0 bytes per result.
    if (count)
        fprintf(stderr, "result pool: %" PRIu64 " bytes, %.1f bytes per result beside its name\n", poolBytes,
                static_cast<double>(poolBytes - textBytes) / count);
    // Runs after the time was taken, so saving does not affect it. A failure here gives status 1
    // even if the search itself completed.
    if (savePath && !SaveAndLoad(report, savePath)) return 1;
    return engine.GetProcessStatus() == ZOT_SEARCH_COMPLETED ? 0 : 1;
}
