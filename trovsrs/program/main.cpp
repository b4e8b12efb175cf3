// trovsrs: the search server — "-console" as the first word runs it in the terminal, anything else as a
// foreground daemon for the service manager.
#include "libkor/system/ZOT_System.h"
#include "trovsrs/program/ZOT_SearchProgram.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>

int main(int argc, char** argv) {
    const bool console = argc >= 2 && strcmp(argv[1], "-console") == 0;
    // Before any thread exists, so that no thread but the one that waits for them ever takes them.
    sigset_t signals;
    if (console)
        ZOT_GetConsoleSignals(&signals);
    else
        ZOT_GetDaemonSignals(&signals);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    if (!ZOT_InitSystem(0xFFFFFFFF)) {
        printf("Unable to initialize ZOT platform library.\n");
        return 1;
    }
    if (console) return RunConsole(argc, argv) ? 0 : 1;
    return RunDaemon(argc, argv);
}
