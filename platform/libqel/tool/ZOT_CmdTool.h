// ZOT_CmdTool: the base of the product's command-line tools — the command line parsed into an options
// object and an input list, the wait on a platform process with console progress, and the printing
// of its results and errors.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class QEL_ProcManager;
class ZOT_ProcessLog;

// What the value of a command-line word must be.
enum : uint32_t {
    ZOT_CMD_WORD_FLAG = 0,   // present or not: no value
    ZOT_CMD_WORD_TEXT = 1,   // any value, also none
    ZOT_CMD_WORD_VALUE = 2,  // a value that is not empty
    ZOT_CMD_WORD_NUMBER = 3, // a decimal number in [min, max]
    // Added to TEXT or VALUE: the value is one word of the command line at most. A pattern or a path
    // that the shell expanded into several names is refused rather than read as one joined text.
    ZOT_CMD_WORD_ONE = 0x100,
};

// One word a tool reads: its name (without the dash), what its value must be, the range of a number,
// and the commands that read it (a bit set of the tool's command groups; 0: every command).
struct tagZOT_CMD_WORD {
    const char* word;
    uint32_t kind;
    uint64_t min;
    uint64_t max;
    uint32_t commands;
};

// Why DoProcess ended a wait before the process did.
enum : uint32_t {
    ZOT_CMD_STOP_NONE = 0,
    ZOT_CMD_STOP_ESC = 1,       // the user pressed Esc
    ZOT_CMD_STOP_TIMEOUT = 2,   // the wait limit ran out
    ZOT_CMD_STOP_INTERRUPT = 3, // Ctrl-C (SIGINT) during the wait
};

// How a command line reads:
//   tool -word [value ...] -word [value ...] ...
// A word is an option when it starts with '-' followed by a letter or '_' ("-1" and "-" are values).
// The option's field (named without the dash) holds the words that follow it up to the next option,
// joined by one blank; an option followed by no word is present with an empty value. The words after
// "-dir" also become items of the input list (name the directory, value 0), in order. A value before
// the first option, an option given twice and an empty command line are refused.
class ZOT_CmdTool : public ZOT_Object {
public:
    static constexpr uint32_t NAME_SIZE = 260;
    // The wait on a worker when "-timeout <seconds>" does not set one: a day.
    static constexpr uint32_t DEFAULT_WAIT_SECONDS = 86400;

    explicit ZOT_CmdTool(const char* toolName);
    ~ZOT_CmdTool() override;
    // Copies the valid flag, the tool name and the options.
    ZOT_CmdTool(const ZOT_CmdTool& other);
    ZOT_CmdTool& operator=(const ZOT_CmdTool& other);
    void Destroy() override { delete this; }

    // Fills the options and the directories given after -dir into inputs (items appended). 0 when the
    // command line is refused (the options are then empty).
    virtual int ParseCommandLine(int argc, char** argv, ZOT_List<uint32_t>* inputs);
    virtual int ParseCommandLine(int argc, char** argv);
    virtual int Run(int argc, char** argv) = 0;

    // Checks the options against the words the tool reads: every option must be a word of the table
    // read by the command group (or by every command), with a value of its kind. Prints what is wrong,
    // naming the word, and returns 0 at the first word that is refused.
    int CheckWords(const tagZOT_CMD_WORD* words, uint32_t count, uint32_t group) const;
    // The command-line words that followed an option, as they were given (empty for an unknown option).
    [[nodiscard]] const std::vector<std::string>& GetValueWords(const char* word) const;
    // The candidate closest to a mistyped word: one it begins (the first), else the least edit distance,
    // when that changes at most a third of the word (at least 2 letters); "" when none is that close.
    static std::string FindClosestWord(const char* typed, const std::vector<std::string>& candidates);
    // Strict decimal number in [min, max]: digits only, no sign, nothing after them. 1 and *value, or 0.
    static int ParseNumber(const char* text, uint64_t min, uint64_t max, uint64_t* value);

    // Waits for a started process, showing its status text as progress on a terminal. Esc (only when
    // standard input is a terminal) or Ctrl-C stops it; a process still running after the wait limit
    // (GetWaitLimitMs) is stopped with a message. The results found until a stop are kept, and
    // GetStopReason says why the wait ended early. 1 when the process ended with a status whose results
    // can be processed (not 0 failed and not 24 aborted).
    int DoProcess(QEL_ProcManager* process);
    // ZOT_CMD_STOP_*: why the last DoProcess stopped its process (ZOT_CMD_STOP_NONE: it ended by itself).
    [[nodiscard]] uint32_t GetStopReason() const { return m_stopReason; }
    // Prints the fields of a results object as "name: value" lines.
    int ShowResults(const ZOT_ConfigObj* results);
    // Prints the errors of a process log: on standard output as part of a search's results, or on
    // standard error (failed: 1) when they say why the search failed.
    int ShowProcessErrors(ZOT_ProcessLog* log, int failed = 0);
    // An error for the user: standard output is flushed first, so that the two streams read in order on a
    // console, and the message goes to standard error.
    static void PrintError(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // The word of a command status: "Error", "Ready", "Idle", "Active", "Paused", "Pending", "Canceled"
    // or "INV".
    static const char* GetStatusDescription(uint32_t status);

    // The wait limit of this run in milliseconds: "-timeout <seconds>" (1 or more) or the default.
    [[nodiscard]] uint64_t GetWaitLimitMs() const;
    // The same from any options object.
    [[nodiscard]] static uint64_t GetWaitLimitMs(const ZOT_ConfigObj* options);

    [[nodiscard]] const char* GetToolName() const { return m_toolName; }
    ZOT_ConfigObj* GetOptions() { return &m_options; }
    [[nodiscard]] const ZOT_ConfigObj* GetOptions() const { return &m_options; }
    // 1 when the word is on the command line, whatever its value.
    [[nodiscard]] int IsOptionPresent(const char* word) const { return m_options.IsFieldExists(word); }

protected:
    char m_toolName[NAME_SIZE] = {};
    ZOT_ConfigObj m_options{"Options"};
    // Each option with the words that followed it, in command-line order.
    std::vector<std::pair<std::string, std::vector<std::string>>> m_valueWords;
    uint32_t m_stopReason = ZOT_CMD_STOP_NONE;
};
