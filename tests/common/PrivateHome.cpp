// Every test program runs with a private home and XDG folders, made before the first test and removed
// at exit: nothing of the account running the tests (pinned server certificates, profiles, keys) is
// read or written, and the programs the tests start inherit the same folders. A stale pin left by an
// earlier run could otherwise refuse a test server that reuses a port with a new certificate.
#include "common/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

class PrivateHome {
public:
    PrivateHome() {
        if (m_home.Path().empty()) return;
        setenv("HOME", m_home.Path().c_str(), 1);
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string dir = m_home.Path() + "/" + name;
            mkdir(dir.c_str(), 0700);
            setenv(name, dir.c_str(), 1);
        }
    }

private:
    TempDir m_home;
};

const PrivateHome g_privateHome;

} // namespace
