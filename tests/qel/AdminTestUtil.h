// Helpers for the administrative model tests: private temporary folders and configuration-tree scans.
#pragma once

#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace admin_test {

// The one temporary-folder helper of the tests.
using ::TempDir;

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
