/*
 * Keeps a process-wide table of "connected" shares, where connecting means placing a login in
 * QEL_ShareCredentials and proving that the share opens with it. ZOT_ConnectNetworkDrive sets the
 * new login first, tries it over a fresh context, and then either records the connection or puts
 * the former login back. ZOT_DisconnectNetworkDrive undoes a recorded connection in the same way.
 * All three functions bring the name into one form with ShareRoot and then work under g_lock,
 * which connecting also holds during its network access, so the other calls wait for it.
 */
#include "libqelsmb/network/ZOT_NetDrive.h"

#include "libqel/network/QEL_ShareCredentials.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqelsmb/network/QEL_SmbContext.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Connection {
    std::string alias;  // may be empty
    std::string remote; // //host[:port]/share
    std::string host;
    uint32_t port; // 0: the default
    std::string share;
    bool hadLogin;            // a login was known for the share before
    std::string previousUser; // and is put back when this one goes
    std::string previousPassword;
};

// Guards the table and also the whole exchange of logins (read the old, set the new, try it,
// restore). Two connects to one share running at once could otherwise save each other's trial
// login as the previous one.
std::mutex g_lock;
std::vector<Connection>& Connections() {
    static std::vector<Connection> connections;
    return connections;
}

// Slashes are refused because the lookups read a name as a share first and compare it with the
// aliases only when that fails.
bool ValidAlias(const char* alias) {
    size_t length = strlen(alias);
    return length > 0 && length < 64 && !strpbrk(alias, "/\\");
}

void SetError(uint32_t* error, int value) {
    if (error) *error = static_cast<uint32_t>(value);
}

// The share root of a name, in the one form; false when it names no share.
bool ShareRoot(const char* name, std::string* remote, tagQEL_SHARE_PARTS* parts) {
    // The result is built from host, port and share alone, so that entries can be compared as
    // plain strings: host "nas", port 0 and share "media" give "//nas/media", port 1445 gives
    // "//nas:1445/media".
    char path[4096];
    if (!name || !QEL_NormalizeSharePath(name, path, sizeof(path)) || !QEL_SplitSharePath(path, parts) ||
        !parts->share[0])
        return false;
    *remote = "//" + std::string(parts->host) + (parts->port ? ":" + std::to_string(parts->port) : "") + "/" +
              parts->share;
    return true;
}

} // namespace

int ZOT_ConnectNetworkDrive(const char* localName, const char* remoteName, const char* userName,
                            const char* password, uint32_t* error) {
    SetError(error, 0);
    std::string remote;
    tagQEL_SHARE_PARTS parts{};
    if (!ShareRoot(remoteName, &remote, &parts) || (localName && *localName && !ValidAlias(localName))) {
        SetError(error, EINVAL);
        return 0;
    }
    // No alias is kept as an empty string; the lookups skip empty aliases, so such a connection is
    // found by its share name only.
    const std::string alias = localName ? localName : "";
    std::lock_guard<std::mutex> lock(g_lock);
    for (const Connection& c : Connections())
        if (!alias.empty() && c.alias == alias && c.remote != remote) {
            // Refused before any login is touched. The same alias for the same share passes, as
            // that is a reconnect.
            SetError(error, EEXIST);
            return 0;
        }
    Connection connection{alias, remote, parts.host, parts.port, parts.share, false, {}, {}};
    char user[260];
    char secret[260];
    // Has to be read before Set below replaces it, as this is the login a failed attempt or a
    // later disconnect restores.
    connection.hadLogin = QEL_ShareCredentials::FindExact(parts.host, parts.port, parts.share, user,
                                                          sizeof(user), secret, sizeof(secret)) != 0;
    if (connection.hadLogin) {
        connection.previousUser = user;
        connection.previousPassword = secret;
    }
    // Wiped with explicit_bzero, since a compiler may drop a plain memset on a buffer that is not
    // read again.
    explicit_bzero(secret, sizeof(secret));
    QEL_ShareCredentials::Set(parts.host, parts.port, parts.share, userName ? userName : "",
                              password ? password : "");
    // A context of its own: the login is tried now, not answered from a cached connection.
    QEL_SmbContext context;
    struct statx facts;
    // Stays ENOMEM when the context is not valid, because StatFacts is then not called and cannot
    // report a reason.
    int failure = ENOMEM;
    if (!context.IsValid() || !context.StatFacts(remote.c_str(), &facts, &failure)) {
        // Undo the trial login: restore the one found above, or forget the share's login when
        // there was none.
        if (connection.hadLogin)
            QEL_ShareCredentials::Set(parts.host, parts.port, parts.share, connection.previousUser.c_str(),
                                      connection.previousPassword.c_str());
        else
            QEL_ShareCredentials::Forget(parts.host, parts.port, parts.share);
        SetError(error, failure);
        return 0;
    }
    // Connecting the same share again replaces its connection (and keeps what the first one replaced).
    for (auto it = Connections().begin(); it != Connections().end(); ++it)
        if (it->remote == remote) {
            // The login found above was the one the earlier connection had set, so the original is
            // taken from its entry. With login A known, connecting with B and then with C finds B
            // here, but the entry still holds A, and a disconnect restores A.
            connection.hadLogin = it->hadLogin;
            connection.previousUser = it->previousUser;
            connection.previousPassword = it->previousPassword;
            Connections().erase(it);
            break;
        }
    Connections().push_back(std::move(connection));
    return 1;
}

int ZOT_DisconnectNetworkDrive(const char* resourceName, int force, uint32_t* error) {
    (void)force;
    SetError(error, 0);
    std::string remote;
    tagQEL_SHARE_PARTS parts{};
    // A name that parses as a share is compared with the shares only, any other with the aliases.
    // A null name matches nothing and ends in ENOENT.
    const bool isShare = ShareRoot(resourceName, &remote, &parts);
    std::lock_guard<std::mutex> lock(g_lock);
    for (auto it = Connections().begin(); it != Connections().end(); ++it) {
        if (!(isShare ? it->remote == remote
                      : resourceName && !it->alias.empty() && it->alias == resourceName))
            continue;
        if (it->hadLogin)
            QEL_ShareCredentials::Set(it->host.c_str(), it->port, it->share.c_str(), it->previousUser.c_str(),
                                      it->previousPassword.c_str());
        else
            QEL_ShareCredentials::Forget(it->host.c_str(), it->port, it->share.c_str());
        Connections().erase(it);
        return 1;
    }
    SetError(error, ENOENT);
    return 0;
}

int ZOT_IsNetworkDriveConnected(const char* name, char* remoteName, uint32_t capacity) {
    std::string remote;
    tagQEL_SHARE_PARTS parts{};
    const bool isShare = ShareRoot(name, &remote, &parts);
    std::lock_guard<std::mutex> lock(g_lock);
    for (const Connection& c : Connections()) {
        if (!(isShare ? c.remote == remote : name && !c.alias.empty() && c.alias == name)) continue;
        // A share longer than the buffer is cut but still terminated; when nothing matches,
        // remoteName is left untouched.
        if (remoteName && capacity) snprintf(remoteName, capacity, "%s", c.remote.c_str());
        return 1;
    }
    return 0;
}
