// Test helpers of the classification suites: a private temporary directory and file writing.
#pragma once

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace clstest {

using ::TempDir;

// Writes text to a file (parent directories created); fails the test when it cannot.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), f), text.size());
    fclose(f);
}

// The default plug-in shipped with the product.
inline std::string DefaultPluginPath() {
    return std::string(TROV_SOURCE_DIR) + "/dist/plugins/default_classification.xml";
}

} // namespace clstest
