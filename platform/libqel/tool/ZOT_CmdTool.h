// ZOT_CmdTool: the base of the product's command-line tools — the command line parsed into an options
// object and an input list, the wait on a platform process with console progress, and the printing
// of its results and errors.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"

#include <cstdint>

class QEL_ProcManager;
class ZOT_ProcessLog;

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

    // Waits for a started process, showing its status text as console progress. Esc (only when standard
    // input is a terminal) stops it; the results found until then are kept. A process still running
    // after the wait limit (GetWaitLimitMs) is stopped with a message. 1 when the process ended with a
    // status whose results can be processed (not 0 failed and not 24 aborted) and in time.
    int DoProcess(QEL_ProcManager* process);
    // Prints the fields of a results object as "name: value" lines.
    int ShowResults(const ZOT_ConfigObj* results);
    // Prints the errors of a process log.
    int ShowProcessErrors(ZOT_ProcessLog* log);
    // The word of a command status: "Error", "Ready", "Idle", "Active", "Paused", "Canceled" or "INV".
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
};
