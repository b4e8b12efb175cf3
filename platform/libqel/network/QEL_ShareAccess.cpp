/*
 * Hands out share access through a replaceable provider function, turning its absence or failure
 * into an errno value.
 */
#include "libqel/network/QEL_ShareAccess.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<QEL_ShareAccess::Provider> g_provider{nullptr};

} // namespace

void QEL_ShareAccess::SetProvider(Provider provider) {
    g_provider.store(provider);
}

QEL_ShareAccess* QEL_ShareAccess::ForThread(int* error) {
    // Loaded once, so the null test and the call use the same pointer even if SetProvider runs
    // meanwhile.
    Provider provider = g_provider.load();
    if (!provider) {
        if (error) *error = ENOTSUP;
        return nullptr;
    }
    QEL_ShareAccess* access = provider();
    if (!access && error) *error = ENOMEM;
    return access;
}
