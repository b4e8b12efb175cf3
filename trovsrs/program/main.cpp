// trovsrs: the search server — "-console" as the first word runs it in the terminal, anything else as a
// foreground daemon for the service manager.
#include "libkor/system/ZOT_System.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"
#include "trovsrs/program/ZOT_SearchProgram.h"
#include "trovsrs/program/ZOT_SearchStartWords.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <string>

int main(int argc, char** argv) {
    // Help, the version and words that are no start parameter are answered before anything is read,
    // written, bound or started.
    std::string unknown;
    switch (ZOT_SearchStartWords::Check(argc, argv, &unknown)) {
    case ZOT_SearchStartWords::HELP:
        ZOT_SearchStartWords::PrintUsage(stdout);
        return 0;
    case ZOT_SearchStartWords::VERSION:
        ZOT_SearchStartWords::PrintVersion(stdout);
        return 0;
    case ZOT_SearchStartWords::UNKNOWN:
        fprintf(stderr, "trovsrs: unknown start parameter %s\n\n", unknown.c_str());
        ZOT_SearchStartWords::PrintUsage(stderr);
        return ZOT_SEARCHCTRL_EXIT_ARGS;
    case ZOT_SearchStartWords::START:
        break;
    }
    const bool console = argc >= 2 && strcmp(argv[1], "-console") == 0;
    // A core file would hold every password of the configuration in clear: none is written unless the
    // start parameter asks for it.
    bool coreDumps = false;
    for (int i = 1; i + 1 < argc; ++i)
        if (strcmp(argv[i], "-core_dumps") == 0) coreDumps = strcmp(argv[i + 1], "1") == 0;
    if (!coreDumps) {
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
    }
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
    if (console) return RunConsole(argc, argv);
    return RunDaemon(argc, argv);
}
