// Test helpers of the classification suites: a private temporary directory and file writing.
#pragma once

#include "common/FileBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace clstest {

using ::TempDir;

// Writes text to a file (parent directories created); fails the test when it cannot.
inline void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(test_files::WriteAll(path, text)) << path;
}

// The default plug-in shipped with the product.
inline std::string DefaultPluginPath() {
    return std::string(TROV_SOURCE_DIR) + "/dist/plugins/default_classification.xml";
}

} // namespace clstest
