// ZOT_CrashLog: writes a backtrace to the crash log file when the process dies of a fatal signal.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/threads/ZOT_Event.h"
#include "libqel/base/QEL_Text.h"

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;

// Init installs, for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, a handler that appends to the crash
// log file a line "<time> <program> pid <pid>: fatal signal <n> (<name>)" and the backtrace of the
// faulting thread, then restores the default action and raises the signal again, so the process still
// ends (and dumps core) as it would have. The handler uses only async-signal-safe calls.
//
// The handler runs on an alternate signal stack in the thread that called Init and in every thread
// that calls InstallThreadStack(), so that a stack overflow can still be reported there; other threads
// run it on their own stack. One crash log per process: a second Init only changes the file.
// The event is set once the handler is installed.
class ZOT_CrashLog : public ZOT_Object {
public:
    ZOT_CrashLog() = default;
    ~ZOT_CrashLog() override = default;
    ZOT_CrashLog(const ZOT_CrashLog&) = delete;
    ZOT_CrashLog& operator=(const ZOT_CrashLog&) = delete;

    // The file is "<folder of the user options' file>/<product short name>_crash.log" (the current
    // folder when the options have no file). 0 when the handler cannot be installed.
    int Init(QEL_Config* config, QEL_ConfigUser* userOptions);
    // Installs the handler writing to the given file (at most 4095 bytes).
    int Init(const char* fileName);

    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    [[nodiscard]] int IsInstalled() { return m_installed.IsSet(); }

    // Gives the calling thread its own alternate signal stack (freed when the thread ends). 0 when
    // memory runs out or sigaltstack fails.
    static int InstallThreadStack();

private:
    ZOT_Event m_installed;
    char m_fileName[4096] = {};
};
