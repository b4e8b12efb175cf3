/*
 * Runs the server's controller either on the calling thread, for a console, or on its own thread
 * while the calling thread waits for signals. In both modes an error sink hands each record to a
 * callback, which stores it in the controller's message log and then writes it as text under one
 * print lock. The sink's context is the controller, so it is set before Init, whose messages are
 * then kept, and detached before the controller is deleted. The daemon loop acts on a signal or on
 * the end of the controller's thread, and turns the outcome into the exit status.
 */
#include "trovsrs/program/ZOT_SearchProgram.h"

#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "trovsrs/program/ZOT_ErrorCallbackSink.h"
#include "trovsrs/program/ZOT_SearchCtrl.h"
#include "trovsrs/program/ZOT_SystemdNotify.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unistd.h>

namespace {

// The console printer: one line at a time, written whole.
std::mutex g_printLock;

// The daemon's controller. Written by StartController and by the daemon's stop; the error callback
// reaches it only through the sink's context, which is cleared before it is deleted.
std::mutex g_controllerLock;
ZOT_SearchCtrl* g_controller = nullptr;

// Outlives each controller: its context is null until StartController sets it, and null again
// before the controller goes.
ZOT_ErrorCallbackSink g_daemonSink;

// Maps a record's level to a syslog priority, where a smaller number is more urgent: 5 and above
// give 3, 4 gives 4, 3 gives 6, and the rest give 7.
int SyslogPriority(uint32_t level) {
    return level >= 5 ? 3 : level == 4 ? 4 : level == 3 ? 6 : 7;
}

// A write may take only part of the line: if 60 of 100 bytes go out, the next call starts at
// offset 60 with 40 left. An interrupted call is repeated; any other failure drops the rest, as
// there is nowhere to report it. Callers hold g_printLock, or pieces of two lines could mix.
void WriteLine(int fd, const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

} // namespace

void ZOT_GetConsoleSignals(sigset_t* set) {
    sigemptyset(set);
    sigaddset(set, SIGINT);
    sigaddset(set, SIGTERM);
}

void ZOT_GetDaemonSignals(sigset_t* set) {
    ZOT_GetConsoleSignals(set);
    sigaddset(set, SIGHUP);
}

// ---- Console -------------------------------------------------------------------------------------------

int ConsoleErrorCallback(tagZOT_ERROR_DESCR* record, void* context) {
    auto* controller = static_cast<ZOT_SearchCtrl*>(context);
    if (controller) controller->GetMessageLog()->AddMessage(record, 0xFFFFFFFF, 1);
    const char* word = record->level == 2   ? " D "
                       : record->level == 3 ? " I "
                       : record->level == 4 ? " W "
                                            : "ERR";
    std::string line =
        std::string(word) + " " + record->date + " " + record->time + " " + record->message + "\n";
    std::lock_guard<std::mutex> lock(g_printLock);
    // WriteLine bypasses the stdio buffer, so text already printed with printf must be flushed
    // first to keep its place before this line.
    fflush(stdout);
    WriteLine(STDOUT_FILENO, line);
    return 1;
}

int RunConsole(int argc, char** argv) {
    std::unique_ptr<ZOT_SearchCtrl> controller(new (std::nothrow) ZOT_SearchCtrl());
    if (!ZOT_IsCreated(controller.get())) {
        printf("Cannot create Trovix Server controller\n");
        return ZOT_SEARCHCTRL_EXIT_CREATE;
    }
    ZOT_ErrorCallbackSink sink;
    // Installed before Init so that the messages of a failing start are shown too.
    sink.Install(ConsoleErrorCallback, controller.get());
    uint32_t code = 0;
    // A start that fails exits with its own code, as the daemon's does; a run that fails with 1.
    int status = 0;
    if (!controller->Init(argc, argv, &code))
        status = code ? static_cast<int>(code) : 1;
    else if (!controller->Run())
        status = 1;
    // No message reaches the controller once it is being deleted.
    sink.Uninstall();
    controller.reset();
    return status;
}

// ---- Daemon --------------------------------------------------------------------------------------------

int DaemonErrorCallback(tagZOT_ERROR_DESCR* record, void* context) {
    auto* controller = static_cast<ZOT_SearchCtrl*>(context);
    // Without a controller there is no configured level, so records of level 3 and above are
    // printed.
    uint32_t shown = 3;
    if (controller) {
        controller->GetMessageLog()->AddMessage(record, 0xFFFFFFFF, 1);
        shown = controller->GetUserConfig()->GetDebugLevel();
    }
    // The filter affects only the printed output; the record is already in the message log. With a
    // configured level of 4, a level 3 record is stored but not printed.
    if (record->level < shown) return 1;
    // Every line of a message of several carries its priority: journald reads each as an entry, and a
    // line of a message's text never gets a priority of its own choosing.
    const std::string prefix = "<" + std::to_string(SyslogPriority(record->level)) + ">";
    // With level 4, the text "a", newline, "b" becomes "<4>a" and "<4>b" on two lines.
    std::string line = prefix;
    for (const char* c = record->message; *c; ++c) {
        line += *c;
        if (*c == '\n') line += prefix;
    }
    line += "\n";
    std::lock_guard<std::mutex> lock(g_printLock);
    WriteLine(STDERR_FILENO, line);
    return 1;
}

int StartController(int argc, char** argv, uint32_t* exitCode) {
    std::lock_guard<std::mutex> lock(g_controllerLock);
    if (g_controller) {
        *exitCode = ZOT_SEARCHCTRL_EXIT_EXISTS;
        return 0;
    }
    std::unique_ptr<ZOT_SearchCtrl> controller(new (std::nothrow) ZOT_SearchCtrl());
    if (!ZOT_IsCreated(controller.get())) {
        *exitCode = ZOT_SEARCHCTRL_EXIT_CREATE;
        return 0;
    }
    g_daemonSink.SetContext(controller.get());
    // Undoes a start that failed: the context is cleared first, so that messages logged while the
    // controller is destroyed do not reach it. It returns 0 so that callers can return its result
    // directly.
    auto drop = [&](uint32_t code) {
        g_daemonSink.SetContext(nullptr);
        controller.reset();
        *exitCode = code;
        return 0;
    };
    uint32_t code = 0;
    if (!controller->Init(argc, argv, &code)) return drop(code);
    controller->SetConsole(0);
    // The notice runs on the controller's thread at each start, so a restart after SIGHUP sends
    // READY=1 again and ends the RELOADING=1 state. It must be set before StartProcess, or the
    // first start could miss it.
    controller->SetStartedNotice([ctrl = controller.get()] {
        const std::string state =
            "READY=1\nSTATUS=Listening on port " + std::to_string(ctrl->GetListeningPort());
        ZOT_SystemdNotify::Send(state.c_str());
    });
    if (!controller->StartProcess()) return drop(ZOT_SEARCHCTRL_EXIT_THREAD);
    // Ownership passes to the global only once the thread runs; until then the unique_ptr or drop
    // deletes the controller.
    g_controller = controller.release();
    return 1;
}

int RunDaemon(int argc, char** argv) {
    g_daemonSink.Install(DaemonErrorCallback, nullptr);
    uint32_t code = 0;
    if (!StartController(argc, argv, &code)) {
        g_daemonSink.Uninstall();
        return static_cast<int>(code);
    }
    ZOT_SearchCtrl* controller = g_controller;
    sigset_t signals;
    ZOT_GetDaemonSignals(&signals);
    int status = 0;
    for (;;) {
        // Waits at most 100 ms. A timeout returns -1, which matches no signal, so the pass goes on
        // to check whether the controller's thread has ended.
        const timespec step{0, 100 * 1000 * 1000};
        const int signal = sigtimedwait(&signals, nullptr, &step);
        if (signal == SIGTERM || signal == SIGINT) {
            ZOT_SystemdNotify::Send("STOPPING=1");
            ZOT_REPORT(3, "%s received: stopping the server", strsignal(signal));
            controller->StopProcess();
            status = 0;
            break;
        }
        if (signal == SIGHUP) {
            ZOT_SystemdNotify::Send("RELOADING=1");
            ZOT_REPORT(3, "%s received: restarting the server", strsignal(signal));
            controller->RequestReload();
        }
        // The thread ended by itself: a client stopped the server, or it could not be (re)started.
        if (controller->Wait(0) == ZOT_WAIT_OBTAINED) {
            ZOT_SystemdNotify::Send("STOPPING=1");
            controller->StopProcess();
            status = controller->GetProcessState() == 1 ? 0 : 1;
            break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_controllerLock);
        g_daemonSink.SetContext(nullptr);
        g_controller = nullptr;
    }
    delete controller;
    g_daemonSink.Uninstall();
    return status;
}
