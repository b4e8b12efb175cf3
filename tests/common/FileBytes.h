// FileBytes: a whole file's bytes read or written in one call, for suites that check or damage files.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace test_files {

// The file's bytes; "" when it cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's content with bytes (creating it); false when the file could not be written
// whole, for suites that assert on their fixture.
inline bool WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return !out.fail();
}

} // namespace test_files
