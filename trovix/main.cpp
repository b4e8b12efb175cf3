// trovix: the product's console program — one command per run (see ZOT_SearchTool).
#include "libkor/system/ZOT_System.h"
#include "libqel/tool/ZOT_Console.h"
#include "trovix/ZOT_SearchTool.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv) {
    if (!ZOT_InitSystem(0xFFFFFFFF)) {
        fprintf(stderr, "Unable to initialize ZOT platform library.\n");
        return 1;
    }
    // A failed write to standard output keeps its reason for the end of the run.
    ZOT_WatchConsoleOutput();
    int result = 0;
    int interrupted = 0;
    {
        auto tool = std::make_unique<ZOT_SearchTool>();
        result = tool->Run(argc, argv);
        interrupted = tool->GetStopReason() == ZOT_CMD_STOP_INTERRUPT;
    }
    // Output that did not reach its place is a failure: a listing cut short by a full disk never
    // "succeeds".
    int error = 0;
    if (!ZOT_FlushConsoleOutput(&error)) {
        // A reader that went away (trovix ... | head) ends the program as it ends any other.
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
