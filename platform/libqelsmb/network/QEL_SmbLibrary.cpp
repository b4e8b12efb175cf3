#include "libqelsmb/network/QEL_SmbLibrary.h"

#include "libkor/log/ZOT_Report.h"

#include <dlfcn.h>

namespace {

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
    return Resolve(library, "smbc_new_context", &newContext) &&
           Resolve(library, "smbc_init_context", &initContext) &&
           Resolve(library, "smbc_free_context", &freeContext) &&
           Resolve(library, "smbc_setDebug", &setDebug) &&
           Resolve(library, "smbc_setFunctionAuthDataWithContext", &setFunctionAuthDataWithContext) &&
           Resolve(library, "smbc_setTimeout", &setTimeout) &&
           Resolve(library, "smbc_setOptionUseKerberos", &setOptionUseKerberos) &&
           Resolve(library, "smbc_setOptionFallbackAfterKerberos", &setOptionFallbackAfterKerberos) &&
           Resolve(library, "smbc_setOptionNoAutoAnonymousLogin", &setOptionNoAutoAnonymousLogin) &&
           Resolve(library, "smbc_setFunctionCheckServer", &setFunctionCheckServer) &&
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
