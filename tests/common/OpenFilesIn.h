// OpenFilesIn: how many descriptors of this process point into a folder; a test's check that a file it
// made (an unnamed temporary one shows as "<folder>/#...") was closed again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

inline size_t OpenFilesIn(const std::string& path) {
    const std::string folder = std::filesystem::canonical(path).string();
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind(folder + "/", 0) == 0) {
            ++count;
        }
    }
    return count;
}
