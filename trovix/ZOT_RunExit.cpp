#include "trovix/ZOT_RunExit.h"

#include "libqel/tool/ZOT_Console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int ZOT_RunExitStatus(int result, int interrupted) {
    int error = 0;
    if (!ZOT_FlushConsoleOutput(&error)) {
        if (error == EPIPE) {
            signal(SIGPIPE, SIG_DFL);
            raise(SIGPIPE);
        }
        fprintf(stderr, "Cannot write to standard output: %s\n", strerror(error));
        result = 0;
    }
    // Stopped by Ctrl-C: the shell's status of an interrupted program, after what was found was kept.
    if (interrupted) return 130;
    return result ? 0 : 1;
}

void ZOT_EndStuckRun() {
    const int status = ZOT_RunExitStatus(0, 0);
    fflush(stderr);
    std::quick_exit(status);
}
