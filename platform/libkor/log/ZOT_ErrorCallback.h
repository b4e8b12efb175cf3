// ZOT_SetErrorCallback: hands every logged message, as a dated record, to one function of the program
// (the GUI's message console, the server's message log).
#pragma once

#include "libkor/log/ZOT_ErrorDescr.h"

#include <cstdint>

// Called on the thread that logged, with the logger's lock held: calls are serialised, but the
// function must not log itself and must not block. The record lives only during the call.
typedef void (*ZOT_ErrorCallbackFunc)(const tagZOT_ERROR_DESCR* record, void* context);

// Installs (or with null removes) the callback; messages below minLevel are not passed. Replaces the
// previous one. Safe from any thread; once it returns, the previous callback is no longer called.
void ZOT_SetErrorCallback(ZOT_ErrorCallbackFunc callback, void* context, uint32_t minLevel = 2);
