// ZOT_HttpStaticRoutes: the request targets the application answered with a static file, so that the
// network threads answer them again from memory without a worker.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

// A target is remembered when the application answered it with ZOT_HttpData::LoadStaticFile and
// nothing of its own (no status, header or cookie): that answer depends on the file alone. The file is
// looked up again on every use (ZOT_HttpFileCache), so a changed file is read anew and a removed one
// drops the target back to the application. At most MAX_TARGETS are kept. Thread-safe.
class ZOT_HttpStaticRoutes {
public:
    static constexpr uint32_t MAX_TARGETS = 512;

    void Remember(const std::string& target, const std::string& path, const std::string& type);
    void Forget(const std::string& target);
    // false when the target is not remembered.
    bool Find(const std::string& target, std::string* path, std::string* type);
    void Clear();

private:
    struct Route {
        std::string path;
        std::string type;
    };
    std::mutex m_lock;
    std::unordered_map<std::string, Route> m_routes;
};
