// ZOT_SearchProgram: the two ways trovsrs runs — a console program, or a foreground daemon under the
// service manager — and the error callbacks that show each logged message in them.
#pragma once

#include "libkor/log/ZOT_ErrorDescr.h"

#include <csignal>
#include <cstdint>

class ZOT_SearchCtrl;

// The signals each mode takes itself; main blocks them before any thread starts, so that every
// thread inherits the mask and they wait for the thread that asks for them.
void ZOT_GetConsoleSignals(sigset_t* set); // SIGINT, SIGTERM
void ZOT_GetDaemonSignals(sigset_t* set);  // SIGINT, SIGTERM, SIGHUP

// Console mode: the controller runs on this thread until Esc (on a terminal), SIGINT or SIGTERM, or a
// client's stop. The exit status: 0 when Init and Run both succeeded, a failed start's code (101-109),
// 1 when the run failed.
int RunConsole(int argc, char** argv);
// Console mode's callback: the record into the controller's message log, then one line on standard
// output: level word (" D ", " I ", " W ", "ERR"), date, time and text, separated by one blank.
int ConsoleErrorCallback(tagZOT_ERROR_DESCR* record, void* controller);

// Daemon mode: starts the controller's thread, tells the service manager READY=1 once the control port
// listens, and waits for signals: SIGTERM and SIGINT stop (exit status 0), SIGHUP restarts with the
// user configuration read again. A controller thread that ends by itself ends the process: 0 after a
// client's stop, 1 after a failed start or restart. A start that fails exits with its code (101-108).
int RunDaemon(int argc, char** argv);
// Daemon mode's callback: one line on standard error with the syslog priority prefix ("<3>" error,
// "<4>" warning, "<6>" information, "<7>" debug) for the messages at or above the configured debug
// level, and every record into the controller's message log when a controller exists.
int DaemonErrorCallback(tagZOT_ERROR_DESCR* record, void* controller);
// Creates, initialises and starts the process's controller. 0 with *exitCode 101-108 on failure.
int StartController(int argc, char** argv, uint32_t* exitCode);
