#include "libqelsmb/network/QEL_SmbLibrary.h"

#include "libkor/log/ZOT_Report.h"

#include <cerrno>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

namespace {

// The table smb_thread_set_functions takes: the functions smbc_thread_impl lists in libsmbclient.h, in
// that order.
struct ThreadFunctions {
    int (*createMutex)(const char* name, void** lock, const char* location);
    void (*destroyMutex)(void* lock, const char* location);
    int (*lockMutex)(void* lock, int type, const char* location);
    int (*createSlot)(const char* name, void** key, const char* location);
    void (*destroySlot)(void** key, const char* location);
    int (*setSlot)(void* key, const void* value, const char* location);
    void* (*getSlot)(void* key, const char* location);
};

constexpr int UNLOCK = 2; // lockMutex's type: 1 locks, 2 unlocks

// A new T set up by init (0 or an errno value) into *out.
template <typename T, typename Init> int Make(void** out, Init init) {
    auto* made = new (std::nothrow) T;
    if (!made) return ENOMEM;
    const int failure = init(made);
    if (failure) {
        delete made;
        return failure;
    }
    *out = made;
    return 0;
}

int CreateMutex(const char*, void** lock, const char*) {
    return Make<pthread_mutex_t>(lock,
                                 [](pthread_mutex_t* mutex) { return pthread_mutex_init(mutex, nullptr); });
}

void DestroyMutex(void* lock, const char*) {
    auto* mutex = static_cast<pthread_mutex_t*>(lock);
    pthread_mutex_destroy(mutex);
    delete mutex;
}

int LockMutex(void* lock, int type, const char*) {
    auto* mutex = static_cast<pthread_mutex_t*>(lock);
    return type == UNLOCK ? pthread_mutex_unlock(mutex) : pthread_mutex_lock(mutex);
}

// A thread's slot is never freed at its end, as with the library's own pthread support: the library
// frees nothing it keeps there.
int CreateSlot(const char*, void** key, const char*) {
    return Make<pthread_key_t>(key, [](pthread_key_t* slot) { return pthread_key_create(slot, nullptr); });
}

void DestroySlot(void** key, const char*) {
    auto* slot = static_cast<pthread_key_t*>(*key);
    pthread_key_delete(*slot);
    delete slot;
    *key = nullptr;
}

int SetSlot(void* key, const void* value, const char*) {
    return pthread_setspecific(*static_cast<pthread_key_t*>(key), value);
}

// The library looks its slot up before it first makes it (the key is still null): nothing is there yet.
void* GetSlot(void* key, const char*) {
    return key ? pthread_getspecific(*static_cast<pthread_key_t*>(key)) : nullptr;
}

// Kept by the library for the life of the process.
const ThreadFunctions g_threadFunctions = {CreateMutex, DestroyMutex, LockMutex, CreateSlot,
                                           DestroySlot, SetSlot,      GetSlot};

template <typename Function> bool Resolve(void* library, const char* name, Function* out) {
    *out = reinterpret_cast<Function>(dlsym(library, name));
    if (!*out) ZOT_REPORT(5, "QEL_SmbLibrary: %s lacks %s", TROV_SMBCLIENT_SONAME, name);
    return *out != nullptr;
}

} // namespace

const QEL_SmbLibrary* QEL_SmbLibrary::Get() {
    // Loaded once, by whichever thread comes first, and never unloaded: contexts live until their
    // thread ends.
    static QEL_SmbLibrary library;
    static const bool loaded = library.Load();
    return loaded ? &library : nullptr;
}

bool QEL_SmbLibrary::Load() {
    void* library = dlopen(TROV_SMBCLIENT_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        ZOT_REPORT(5, "QEL_SmbLibrary: cannot load %s - %s", TROV_SMBCLIENT_SONAME, dlerror());
        return false;
    }
    threadSafe = SetUpThreads(library);
    setLogCallback = reinterpret_cast<decltype(setLogCallback)>(dlsym(library, "smbc_setLogCallback"));
    return Resolve(library, "smbc_new_context", &newContext) &&
           Resolve(library, "smbc_init_context", &initContext) &&
           Resolve(library, "smbc_free_context", &freeContext) &&
           Resolve(library, "smbc_setDebug", &setDebug) &&
           Resolve(library, "smbc_setFunctionAuthDataWithContext", &setFunctionAuthDataWithContext) &&
           Resolve(library, "smbc_setTimeout", &setTimeout) &&
           Resolve(library, "smbc_setOptionUseKerberos", &setOptionUseKerberos) &&
           Resolve(library, "smbc_setOptionFallbackAfterKerberos", &setOptionFallbackAfterKerberos) &&
           Resolve(library, "smbc_setOptionNoAutoAnonymousLogin", &setOptionNoAutoAnonymousLogin) &&
           Resolve(library, "smbc_setOptionSmbEncryptionLevel", &setOptionSmbEncryptionLevel) &&
           Resolve(library, "smbc_setFunctionCheckServer", &setFunctionCheckServer) &&
           Resolve(library, "smbc_setOptionUserData", &setOptionUserData) &&
           Resolve(library, "smbc_getOptionUserData", &getOptionUserData) &&
           Resolve(library, "smbc_getFunctionOpendir", &getFunctionOpendir) &&
           Resolve(library, "smbc_getFunctionReaddir", &getFunctionReaddir) &&
           Resolve(library, "smbc_getFunctionReaddirPlus2", &getFunctionReaddirPlus2) &&
           Resolve(library, "smbc_getFunctionClosedir", &getFunctionClosedir) &&
           Resolve(library, "smbc_getFunctionOpen", &getFunctionOpen) &&
           Resolve(library, "smbc_getFunctionRead", &getFunctionRead) &&
           Resolve(library, "smbc_getFunctionLseek", &getFunctionLseek) &&
           Resolve(library, "smbc_getFunctionClose", &getFunctionClose) &&
           Resolve(library, "smbc_getFunctionStat", &getFunctionStat) &&
           Resolve(library, "smbc_getFunctionStatVFS", &getFunctionStatVFS);
}

bool QEL_SmbLibrary::SetUpThreads(void* library) {
    // Found through the library's own dependencies; the same install smbc_thread_posix made.
    using SetFunctions = int (*)(const ThreadFunctions*);
    auto set = reinterpret_cast<SetFunctions>(dlsym(library, "smb_thread_set_functions"));
    if (!set) {
        ZOT_REPORT(5, "QEL_SmbLibrary: no thread support in %s: share calls run one at a time",
                   TROV_SMBCLIENT_SONAME);
        return false;
    }
    return set(&g_threadFunctions) == 0;
}
