// trovix: the product's console program — one command per run (see ZOT_SearchTool).
#include "libkor/system/ZOT_System.h"
#include "trovix/ZOT_SearchTool.h"

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (!ZOT_InitSystem(0xFFFFFFFF)) {
        fprintf(stderr, "Unable to initialize ZOT platform library.\n");
        return 1;
    }
    int result = 0;
    int interrupted = 0;
    {
        auto tool = std::make_unique<ZOT_SearchTool>();
        result = tool->Run(argc, argv);
        interrupted = tool->GetStopReason() == ZOT_CMD_STOP_INTERRUPT;
    }
    fflush(stdout);
    // Stopped by Ctrl-C: the shell's status of an interrupted program, after what was found was kept.
    if (interrupted) return 130;
    return result ? 0 : 1;
}
