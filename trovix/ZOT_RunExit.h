// ZOT_RunExit: how a trovix run ends — its exit status, and the way out of a run whose worker is stuck.
#pragma once

// The exit status of a run with this result (nonzero: it did what it was asked): 0 or 1, and 130 after
// Ctrl-C. Standard output is handed on first: output that did not reach its place fails the run, and a
// reader that went away (trovix ... | head) ends the program as it ends any other.
int ZOT_RunExitStatus(int result, int interrupted);

// Ends a failed run now, without its worker: one stuck in a call that no stop request reaches (the open
// of a FIFO that waits for a reader, a write to a reader that takes nothing) can be neither ended nor
// joined. Output is handed on and the private temporary folder goes; no destructor runs, as the stuck
// thread may still use what it would free.
[[noreturn]] void ZOT_EndStuckRun();
