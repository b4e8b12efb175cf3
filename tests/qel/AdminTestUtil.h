// Helpers for the administrative model tests: private temporary folders and configuration-tree scans.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace admin_test {

// A private 0700 folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "trovix-admin-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::string& Path() const { return m_path; }
    [[nodiscard]] std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// True when some value anywhere in the tree contains text.
inline bool TreeContains(const ZOT_Field* node, const std::string& text) {
    if (!node) return false;
    if (node->GetValue() && node->GetValueView().find(text) != std::string_view::npos) return true;
    for (uint32_t i = 0; i < node->GetFieldCount(); ++i) {
        ZOT_Field* child = nullptr;
        if (node->GetFieldByIndex(i, &child) && TreeContains(child, text)) return true;
    }
    return false;
}

// The value of a field in the tree at a '/'-separated path, or "<absent>".
inline std::string ValueAt(const ZOT_ConfigObj* obj, const std::string& path) {
    const ZOT_ConfigObj* node = obj;
    size_t start = 0;
    for (;;) {
        size_t slash = path.find('/', start);
        std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        ZOT_Field* field = nullptr;
        if (!node || !node->GetFieldByName(name.c_str(), &field)) return "<absent>";
        if (slash == std::string::npos) return field->GetValue() ? field->GetValue() : "";
        node = field->IsConfigObj() ? static_cast<const ZOT_ConfigObj*>(field) : nullptr;
        start = slash + 1;
    }
}

} // namespace admin_test
