// trovix: the product's console program — one command per run (see ZOT_SearchTool).
#include "libkor/system/ZOT_System.h"
#include "libqel/tool/ZOT_Console.h"
#include "trovix/ZOT_RunExit.h"
#include "trovix/ZOT_SearchTool.h"

#include <cstdio>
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
    return ZOT_RunExitStatus(result, interrupted);
}
