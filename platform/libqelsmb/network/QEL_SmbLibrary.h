// QEL_SmbLibrary: libsmbclient, loaded when a program first opens a share. Linked in, the library and
// the eighty-odd libraries it needs would cost every start of every program that can reach shares
// tens of milliseconds, whether it opens one or not.
//
// Loading it also gives its helper library (libsamba-util) thread support — the mutexes and
// thread-local slots that the package's own libsmbclient.h documents behind smbc_thread_posix, which
// the library as Debian builds it does not export — so that each thread's scratch state (its talloc
// stack frames) is its own. Then threads may call at once, each into its own context (threadSafe);
// without it every call must be serialised.
#pragma once

#include <libsmbclient.h>

class QEL_SmbLibrary {
public:
    // The library, loaded at the first call; null when it cannot be loaded (reported once).
    static const QEL_SmbLibrary* Get();

    // True when the library keeps its scratch state per thread (see above).
    bool threadSafe = false;

    decltype(&smbc_new_context) newContext = nullptr;
    decltype(&smbc_init_context) initContext = nullptr;
    decltype(&smbc_free_context) freeContext = nullptr;
    decltype(&smbc_setDebug) setDebug = nullptr;
    // The library's own messages to a callback of ours (null where the library lacks it).
    decltype(&smbc_setLogCallback) setLogCallback = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setFunctionAuthDataWithContext = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos = nullptr;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos = nullptr;
    decltype(&smbc_setOptionNoAutoAnonymousLogin) setOptionNoAutoAnonymousLogin = nullptr;
    // Read by the library whenever a call makes a connection: any level but none requires signing.
    decltype(&smbc_setOptionSmbEncryptionLevel) setOptionSmbEncryptionLevel = nullptr;
    decltype(&smbc_setFunctionCheckServer) setFunctionCheckServer = nullptr;
    decltype(&smbc_setOptionUserData) setOptionUserData = nullptr;
    decltype(&smbc_getOptionUserData) getOptionUserData = nullptr;
    decltype(&smbc_getFunctionOpendir) getFunctionOpendir = nullptr;
    decltype(&smbc_getFunctionReaddir) getFunctionReaddir = nullptr;
    decltype(&smbc_getFunctionReaddirPlus2) getFunctionReaddirPlus2 = nullptr;
    decltype(&smbc_getFunctionClosedir) getFunctionClosedir = nullptr;
    decltype(&smbc_getFunctionOpen) getFunctionOpen = nullptr;
    decltype(&smbc_getFunctionRead) getFunctionRead = nullptr;
    decltype(&smbc_getFunctionLseek) getFunctionLseek = nullptr;
    decltype(&smbc_getFunctionClose) getFunctionClose = nullptr;
    decltype(&smbc_getFunctionStat) getFunctionStat = nullptr;
    decltype(&smbc_getFunctionStatVFS) getFunctionStatVFS = nullptr;

private:
    bool Load();
    // Installs the thread support before any other call into the library; false where it is missing.
    static bool SetUpThreads(void* library);
};
