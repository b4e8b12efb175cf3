/*
 * Keeps a map from request target to file path and content type behind one mutex; Find copies the
 * entry out under the lock, so callers never hold a reference into the map.
 */
#include "libqel/http/ZOT_HttpStaticRoutes.h"

void ZOT_HttpStaticRoutes::Remember(const std::string& target, const std::string& path,
                                    const std::string& type) {
    std::lock_guard<std::mutex> lock(m_lock);
    // A full map is emptied as a whole, with no eviction order to maintain. Replacing a target
    // already in it adds no entry, so that skips the clearing.
    if (m_routes.size() >= MAX_TARGETS && !m_routes.count(target)) m_routes.clear();
    m_routes[target] = Route{path, type};
}

void ZOT_HttpStaticRoutes::Forget(const std::string& target) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_routes.erase(target);
}

bool ZOT_HttpStaticRoutes::Find(const std::string& target, std::string* path, std::string* type) {
    std::lock_guard<std::mutex> lock(m_lock);
    auto found = m_routes.find(target);
    // On a miss, path and type keep whatever the caller had in them.
    if (found == m_routes.end()) return false;
    *path = found->second.path;
    *type = found->second.type;
    return true;
}

void ZOT_HttpStaticRoutes::Clear() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_routes.clear();
}
