// ZOT_VirtualProcess: the platform's child-process interface, and ZOT_CreateProcess, which makes one
// on posix_spawn (never through a shell).
#pragma once

#include <cstdint>

// Start flags.
enum : uint32_t {
    // The child leads its own process group (terminal signals miss it); Terminate and Kill then reach
    // the whole group, also what the child started and left behind.
    ZOT_PROCESS_NEW_GROUP = 0x1,
    ZOT_PROCESS_INHERIT_STDIN = 0x2, // the child reads our standard input instead of /dev/null
};

// One child process per object, used by one thread at a time. Operations return 1 on success, 0 on
// failure with an errno value as error. Destroying the object leaves a running child running; it is
// reaped in the background when it ends.
class ZOT_VirtualProcess {
public:
    virtual ~ZOT_VirtualProcess() = default;
    virtual void Destroy() = 0;
    // Splits the command line (ZOT_CommandLine) and starts the program, looked up in PATH when the
    // first word holds no '/'. directory: the working directory (null: ours).
    virtual int Start(const char* commandLine, uint32_t flags, const char* directory, uint32_t* error) = 0;
    // The same from a null-terminated argument vector.
    virtual int StartArgv(const char* const* argv, uint32_t flags, const char* directory,
                          uint32_t* error) = 0;
    // Sets (value null: removes) a variable of the child's environment; before the start.
    virtual int SetEnvironment(const char* name, const char* value) = 0;
    // Sends the child's standard output and error to a new file (0600); before the start.
    virtual int SetOutputFile(const char* path, uint32_t* error) = 0;
    virtual uint32_t GetProcessId() = 0; // 0 before the start
    virtual int IsRunning() = 0;
    // Waits up to timeout ms (0xFFFFFFFF: no limit) for the end, checking at least every pollStep ms
    // where the system cannot wake us: 1 when the child has ended, 15 while it still runs, 0 when
    // no child was started.
    virtual int Wait(uint32_t pollStep, uint32_t timeout) = 0;
    // The exit status (0-255), or 128 + the signal that ended it; 1 once the child has ended.
    virtual int GetExitCode(uint32_t* code) = 0;
    virtual int Terminate(uint32_t* error) = 0; // asks the child to end (SIGTERM)
    virtual int Kill(uint32_t* error) = 0;      // ends it (SIGKILL)
    // Forgets the child: it is reaped in the background when it ends; the object can start another.
    virtual int Detach() = 0;
    virtual const char* GetCommandLine() = 0; // the line started, "" before the start
    virtual uint64_t GetStartTime() = 0;      // absolute time of the start, 0 before
};

// A new process object, or null when none can be made. The caller destroys it.
ZOT_VirtualProcess* ZOT_CreateProcess();
