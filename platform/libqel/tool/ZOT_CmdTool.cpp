/*
 * Parses a command line into options, checks them against a table of known words, and runs a
 * search process in the foreground until it ends or is stopped. ParseCommandLine fills m_options
 * with joined values and m_valueWords with the separate words; CheckWords needs both, so it comes
 * after parsing. DoProcess takes its time limit from the same options, polls for Esc, Ctrl-C and
 * that limit, and records the cause of a stop in m_stopReason. Errors go to stderr through
 * PrintError, while results go to stdout.
 */
#include "libqel/tool/ZOT_CmdTool.h"

#include "libkor/base/ZOT_Field.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/base/QEL_Text.h"
#include "libqel/engine/QEL_ProcManager.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_ProcessOp.h"
#include "libqel/tool/ZOT_Console.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A letter or underscore must follow the dash, so "-5" and a lone "-" count as values. The cast
// matters because isalpha is undefined for negative char values.
int IsOptionWord(const char* word) {
    return word && word[0] == '-' && (isalpha(static_cast<unsigned char>(word[1])) || word[1] == '_');
}

// The longest pause between two looks at the keys, the interrupt flag and the time limit, and so
// roughly the delay before a stop is noticed.
constexpr uint32_t kPollMs = 100;

// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// DoProcess polls it and does the stopping.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// Ctrl-C during a wait stops the process as Esc does, so that what it found is kept; a second Ctrl-C
// ends the program at once (the handler resets itself).
class InterruptCatcher {
public:
    InterruptCatcher() {
        // Cleared before the handler is installed: clearing it afterwards could wipe out a Ctrl-C
        // that had just arrived.
        g_interrupted = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        m_installed = sigaction(SIGINT, &action, &m_previous) == 0;
    }
    // Puts back the handler found at construction, but only if ours was installed; otherwise
    // m_previous holds nothing to restore.
    ~InterruptCatcher() {
        if (m_installed) sigaction(SIGINT, &m_previous, nullptr);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
    static int Caught() { return g_interrupted ? 1 : 0; }

private:
    struct sigaction m_previous {};
    bool m_installed = false;
};

} // namespace

ZOT_CmdTool::ZOT_CmdTool(const char* toolName) {
    QEL_SetText(m_toolName, toolName ? toolName : "");
    m_valid = 1;
}

ZOT_CmdTool::~ZOT_CmdTool() = default;

ZOT_CmdTool::ZOT_CmdTool(const ZOT_CmdTool& other) : ZOT_Object() {
    *this = other;
}

ZOT_CmdTool& ZOT_CmdTool::operator=(const ZOT_CmdTool& other) {
    if (this == &other) return *this;
    m_valid = other.m_valid;
    QEL_SetText(m_toolName, other.m_toolName);
    // If the options cannot be copied, the target is marked invalid even when the source was
    // valid, so m_valid has to be assigned before this.
    if (!m_options.SetContent(&other.m_options)) m_valid = 0;
    m_valueWords = other.m_valueWords;
    return *this;
}

int ZOT_CmdTool::ParseCommandLine(int argc, char** argv) {
    return ParseCommandLine(argc, argv, nullptr);
}

// Each option word opens an entry and the values after it join that entry. For "-dir a b" the
// option dir gets the value "a b", its word list holds a and b, and inputs receives a and b as two
// items. Returns 0 for a refused line, and also when there is nothing after the program name.
int ZOT_CmdTool::ParseCommandLine(int argc, char** argv, ZOT_List<uint32_t>* inputs) {
    m_options.Clear();
    m_valueWords.clear();
    if (argc < 2 || !argv) return 0;
    // Words are read into locals first: a refused line leaves neither options nor inputs behind.
    std::vector<std::pair<std::string, std::string>> options;
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    std::vector<std::string> dirs;
    // "--" makes the next word a value whatever it starts with (a name like "-leading").
    bool literal = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i] ? argv[i] : "";
        if (!literal && strcmp(word, "--") == 0) {
            literal = true;
            continue;
        }
        // The mark covers one word only, so it is reset here. In "-- --" the second word is
        // therefore taken as the value "--".
        const bool forced = literal;
        literal = false;
        if (!forced && IsOptionWord(word)) {
            for (const auto& option : options)
                if (option.first == word + 1) {
                    ZOT_REPORT(5, "The option %s is given twice.", word);
                    return 0;
                }
            options.emplace_back(word + 1, std::string());
            words.emplace_back(word + 1, std::vector<std::string>());
            continue;
        }
        // "--help" as other programs take it: the word meant, not a puzzle about the first option.
        if (!forced && word[0] == '-' && IsOptionWord(word + 1)) {
            ZOT_REPORT(5, "Unknown option %s: options of this program start with one dash, as in %s.", word,
                       word + 1);
            return 0;
        }
        if (options.empty()) {
            ZOT_REPORT(5,
                       "'%s' stands before the first option: a command line starts with a word like -search.",
                       word);
            return 0;
        }
        // The words are kept apart as well as joined: the joined value "a b" alone cannot tell one
        // quoted word from two, which CheckWords needs for options that take one value.
        words.back().second.emplace_back(word);
        std::string& value = options.back().second;
        if (!value.empty()) value += ' ';
        value += word;
        if (options.back().first == "dir") dirs.emplace_back(word);
    }
    if (literal) {
        ZOT_REPORT(5, "The command line ends with --: a value must follow it.");
        return 0;
    }
    for (const auto& option : options)
        if (!m_options.AddField(option.first.c_str(), option.second.c_str())) {
            m_options.Clear();
            return 0;
        }
    // Directories are appended to whatever inputs already holds; the list is not emptied first.
    if (inputs)
        for (const std::string& dir : dirs)
            if (!inputs->AddItemToTail(0u, dir.c_str())) return 0;
    m_valueWords = std::move(words);
    return 1;
}

// Returns a reference into m_valueWords, which the next parse or assignment invalidates. An option
// that is absent and one given without a value both yield an empty list.
const std::vector<std::string>& ZOT_CmdTool::GetValueWords(const char* word) const {
    static const std::vector<std::string> none;
    for (const auto& entry : m_valueWords)
        if (word && entry.first == word) return entry.second;
    return none;
}

// Takes decimal digits only, so signs, spaces and empty text are refused. *value is written only
// on success, and value may be null when just the check is wanted.
int ZOT_CmdTool::ParseNumber(const char* text, uint64_t min, uint64_t max, uint64_t* value) {
    if (!text || !*text) return 0;
    uint64_t number = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes,
        // while for 6 the quotient is one lower and the number is refused.
        if (number > (UINT64_MAX - digit) / 10) return 0; // past 64 bits
        number = number * 10 + digit;
    }
    if (number < min || number > max) return 0;
    if (value) *value = number;
    return 1;
}

// Checks the options in order and stops at the first bad one, after printing why. group is a bit
// mask of the running command; a table word applies when its commands share a bit with group or
// are 0, which means every command.
int ZOT_CmdTool::CheckWords(const tagZOT_CMD_WORD* words, uint32_t count, uint32_t group) const {
    for (ZOT_Field* field = m_options.GetHead(); field; field = field->GetNext()) {
        const char* name = field->GetName() ? field->GetName() : "";
        const char* value = field->GetValue() ? field->GetValue() : "";
        const tagZOT_CMD_WORD* word = nullptr;
        // The first applicable entry wins, so a word may stand in the table several times with
        // different kinds or ranges for different commands.
        for (uint32_t i = 0; i < count && !word; ++i)
            if (strcmp(words[i].word, name) == 0 && (words[i].commands == 0 || (words[i].commands & group)))
                word = &words[i];
        if (!word) {
            // No applicable entry was found; a search by name alone separates a word of another
            // command from one that is unknown.
            int known = 0;
            for (uint32_t i = 0; i < count && !known; ++i)
                known = strcmp(words[i].word, name) == 0;
            if (known) {
                PrintError("The option -%s does not apply to this command.\n", name);
                return 0;
            }
            // The guess is among the words this command reads.
            std::vector<std::string> candidates;
            for (uint32_t i = 0; i < count; ++i)
                if (words[i].commands == 0 || (words[i].commands & group))
                    candidates.emplace_back(words[i].word);
            const std::string closest = FindClosestWord(name, candidates);
            if (closest.empty())
                PrintError("Unknown option -%s (%s -help lists the options).\n", name, m_toolName);
            else
                PrintError("Unknown option -%s. Did you mean -%s? (%s -help lists the options)\n", name,
                           closest.c_str(), m_toolName);
            return 0;
        }
        const std::vector<std::string>& given = GetValueWords(name);
        // Only the option's first word can be its value, so the others are listed in the message
        // to show what was not expected.
        if ((word->kind & ZOT_CMD_WORD_ONE) && given.size() > 1) {
            std::string extra;
            for (size_t k = 1; k < given.size(); ++k)
                extra += (k > 1 ? " " : "") + given[k];
            PrintError("Values that belong to no option - %s\n-%s takes one value (%s). A wildcard the shell "
                       "expanded gives many names: quote it, as in -%s '*.log'.\n",
                       extra.c_str(), name, given[0].c_str(), name);
            return 0;
        }
        // ZOT_CMD_WORD_ONE is a flag added to the kind, so it is masked off before the kinds are
        // compared.
        switch (word->kind & ~ZOT_CMD_WORD_ONE) {
        case ZOT_CMD_WORD_FLAG:
            if (*value) {
                PrintError("The option -%s takes no value - %s\n", name, value);
                return 0;
            }
            break;
        case ZOT_CMD_WORD_VALUE:
            if (!*value) {
                PrintError("The option -%s needs a value.\n", name);
                return 0;
            }
            break;
        case ZOT_CMD_WORD_NUMBER:
            // Only the check matters here, hence the null result. A missing value fails too,
            // because ParseNumber refuses empty text.
            if (!ParseNumber(value, word->min, word->max, nullptr)) {
                PrintError("The value of -%s must be a number from %llu to %llu - %s\n", name,
                           static_cast<unsigned long long>(word->min),
                           static_cast<unsigned long long>(word->max), *value ? value : "(none)");
                return 0;
            }
            break;
        default:
            break;
        }
    }
    return 1;
}

// Picks the candidate with the fewest single-letter insertions, deletions and replacements. For
// "serch" the candidate "search" costs 1, and the limit is max(2, 5 / 3) = 2, so it is offered.
// With no candidates the cost stays at npos and the answer is empty.
std::string ZOT_CmdTool::FindClosestWord(const char* typed, const std::vector<std::string>& candidates) {
    const std::string word = typed ? typed : "";
    if (word.empty()) return std::string();
    std::string best;
    size_t bestCost = std::string::npos;
    for (const std::string& candidate : candidates) {
        // A beginning of a word ("-h", "-serv") is taken before any edit distance.
        if (candidate.rfind(word, 0) == 0) return candidate;
        // One row of the edit-distance table is enough: row[j] is the cost of turning the typed
        // letters handled so far into the first j letters of the candidate. Before any typed
        // letter that is j insertions.
        std::vector<size_t> row(candidate.size() + 1);
        for (size_t j = 0; j < row.size(); ++j)
            row[j] = j;
        for (size_t i = 1; i <= word.size(); ++i) {
            // Keeps the previous row's value at j - 1, which the replacement step needs after
            // row[j - 1] has been overwritten.
            size_t diagonal = row[0];
            row[0] = i;
            for (size_t j = 1; j <= candidate.size(); ++j) {
                const size_t above = row[j];
                row[j] = std::min(
                    {row[j] + 1, row[j - 1] + 1, diagonal + (word[i - 1] == candidate[j - 1] ? 0 : 1)});
                diagonal = above;
            }
        }
        // Strictly less, so among equal costs the earlier candidate stays and the table order
        // decides.
        if (row.back() < bestCost) {
            bestCost = row.back();
            best = candidate;
        }
    }
    // A guess that changes more than a third of the word is no help.
    return bestCost <= std::max<size_t>(2, word.size() / 3) ? best : std::string();
}

uint64_t ZOT_CmdTool::GetWaitLimitMs() const {
    return GetWaitLimitMs(&m_options);
}

// An absent, unreadable or zero timeout gives the default, so 0 does not mean waiting without end.
uint64_t ZOT_CmdTool::GetWaitLimitMs(const ZOT_ConfigObj* options) {
    uint32_t seconds = 0;
    if (!options || !options->IsFieldExists("timeout") || !options->GetField("timeout", &seconds) ||
        seconds == 0)
        seconds = DEFAULT_WAIT_SECONDS;
    // Widened before multiplying: from 4294968 seconds on, the product no longer fits in 32 bits.
    return static_cast<uint64_t>(seconds) * 1000;
}

// Blocks until the process ends or is stopped. A stop by key, Ctrl-C or time limit is not a
// failure in itself: 0 is returned only for a null process or a final status of 0 or 24, so
// callers look at m_stopReason to learn of a stop.
int ZOT_CmdTool::DoProcess(QEL_ProcManager* process) {
    m_stopReason = ZOT_CMD_STOP_NONE;
    if (!process) return 0;
    // The steady clock does not jump when the system time is changed, so the limit measures real
    // waiting time.
    const auto start = std::chrono::steady_clock::now();
    const uint64_t limitMs = GetWaitLimitMs();
    ZOT_ConsoleKeys keys;
    ZOT_ConsoleProgress progress;
    InterruptCatcher interrupt;
    // The progress line says how to stop and that what was found is kept.
    const char* hint = ZOT_IsConsoleInput() ? "  (Esc or Ctrl-C stops and keeps what was found)"
                                            : "  (Ctrl-C stops and keeps what was found)";
    // 11 is active and 12 paused, as GetStatusDescription names them. Time spent paused counts
    // towards the limit as well.
    while (process->GetProcessStatus() == 11 || process->GetProcessStatus() == 12) {
        process->UpdateStatusString();
        const char* status = process->GetStatusString();
        progress.Show((std::string(status ? status : "") + hint).c_str());
        // Kept in a variable because the result is needed again for the stop reason; Esc takes
        // precedence when both have happened.
        const int esc = keys.IsEscPressed();
        if (esc || InterruptCatcher::Caught()) {
            progress.Finish();
            printf("Stopping the search ...\n");
            process->StopProcess(1);
            m_stopReason = esc ? ZOT_CMD_STOP_ESC : ZOT_CMD_STOP_INTERRUPT;
            break;
        }
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (static_cast<uint64_t>(elapsed.count()) >= limitMs) {
            progress.Finish();
            PrintError("The search did not end within %llu seconds and was stopped.\n",
                       static_cast<unsigned long long>(limitMs / 1000));
            process->StopProcess(1);
            m_stopReason = ZOT_CMD_STOP_TIMEOUT;
            break;
        }
        // Woken by the end of the search: a short search is not held up to a step longer.
        process->WaitForEnd(kPollMs);
    }
    // The engine thread has ended (or was stopped above): join it before its results are read.
    process->StopProcess(0);
    progress.Finish();
    const uint32_t status = process->GetProcessStatus();
    if (status == 0 || status == 24) {
        PrintError("The search failed (%s).\n", GetStatusDescription(status));
        // The process log says why (an input that cannot be read, a rule that cannot be used).
        ZOT_ProcessLog* log = process->GetProcessLog();
        // Nothing is printed for an empty log, which would otherwise show a heading with a count
        // of zero.
        if (log && log->GetErrorCount() > 0) ShowProcessErrors(log, 1);
        return 0;
    }
    return 1;
}

// Prints one "name: value" line per field in list order, with names padded to 24 columns. Both
// parts are escaped so that a line break in a value cannot start a line of its own.
int ZOT_CmdTool::ShowResults(const ZOT_ConfigObj* results) {
    if (!results) return 0;
    printf("\n");
    for (ZOT_Field* field = results->GetHead(); field; field = field->GetNext())
        printf("%-24s: %s\n", ZOT_EscapePlain(field->GetName()).c_str(),
               ZOT_EscapePlain(field->GetValue() ? field->GetValue() : "").c_str());
    return 1;
}

int ZOT_CmdTool::ShowProcessErrors(ZOT_ProcessLog* log, int failed) {
    if (!log) return 0;
    FILE* out = failed ? stderr : stdout;
    // Pushes out buffered standard output first, so that the errors appear after it when both
    // streams share a terminal.
    if (failed) fflush(stdout);
    fprintf(out, "\nProcess Errors (%u):\n\n", log->GetErrorCount());
    // Held until return, because the list must not change while its items are followed from one to
    // the next.
    ZOT_MutexLock lock(*log->GetLock());
    for (auto* item = log->GetOperationList()->GetHead(); item; item = item->GetNext()) {
        const ZOT_ProcessOp* op = item->GetData();
        if (!op) continue;
        // A path or a reason with a line break or a terminal control shows escaped, one error a line.
        fprintf(out, "%s %s  %s - %s\n", ZOT_EscapePlain(op->GetDate()).c_str(),
                ZOT_EscapePlain(op->GetTime()).c_str(), ZOT_EscapePlain(op->GetName()).c_str(),
                ZOT_EscapePlain(op->GetDescription()).c_str());
    }
    fflush(out);
    return 1;
}

// Text from the user or the engine has to be passed as an argument for %s, never as the format,
// where a percent sign would be read as a conversion. Flushing stdout first keeps the two streams
// in order.
void ZOT_CmdTool::PrintError(const char* format, ...) {
    fflush(stdout);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fflush(stderr);
}

// Several codes share one text, so the text cannot be mapped back to a status; compare the numbers
// instead.
const char* ZOT_CmdTool::GetStatusDescription(uint32_t status) {
    switch (status) {
    case 0:
    case 24:
        return "Error";
    case 1:
    case 22:
    case 23:
        return "Ready";
    case 10:
        return "Idle";
    case 11:
        return "Active";
    case 12:
        return "Paused";
    case 14:
        return "Pending"; // waiting for a free search slot
    case 17:
        return "Canceled";
    default:
        return "INV";
    }
}
