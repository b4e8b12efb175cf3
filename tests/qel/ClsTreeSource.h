// Test helper of the classification suites: result records read from a real directory tree.
#pragma once

#include "ZOT_ClsResultSource.h"
#include "ZOT_FileInfo.h"
#include "ZOT_OwnerCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace clstest {

// The records of every file below a root (directories themselves are not results), with their
// directories in a dictionary and, when asked, the owners in an owner list (ids from 1 by first
// appearance), as a search report holds them. Facts come from the same statx reader the scanner uses.
class TreeSource : public ZOT_ClsResultSource {
public:
    TreeSource(const std::string& root, bool withOwners) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_directory(m_ec) || entry.is_symlink(m_ec)) files.push_back(entry.path().string());
        }
        std::sort(files.begin(), files.end());
        for (const std::string& path : files) {
            tagZOT_FILE_INFO info{};
            uint32_t error = 0;
            if (!ZOT_GetFileInfo(AT_FDCWD, path.c_str(), path.c_str(), 0, &info, &error)) {
                ADD_FAILURE() << "cannot read " << path;
                continue;
            }
            std::filesystem::path p(path);
            tagZOT_CLS_SOURCE_RECORD r{};
            r.facts.fileName = m_names.emplace_back(p.filename().string()).c_str();
            r.facts.pathId = DirId(p.parent_path().string());
            r.facts.ownerId = withOwners ? OwnerId(info.uid) : 0;
            r.facts.attributes = info.attributes;
            r.facts.size = info.size;
            r.facts.times[0] = info.date.creationTime;
            r.facts.times[1] = info.date.lastWriteTime;
            r.facts.times[2] = info.date.lastAccessTime;
            r.state = 0;
            r.filterMark = 1;
            records.push_back(r);
        }
        inputs.push_back(root);
    }

    // The record of a file name (the first one), for tests that change a record.
    tagZOT_CLS_SOURCE_RECORD& Record(const char* name) {
        for (auto& r : records)
            if (r.facts.fileName && strcmp(r.facts.fileName, name) == 0) return r;
        ADD_FAILURE() << "no record " << name;
        return records.front();
    }

    uint32_t GetResultCount() override { return static_cast<uint32_t>(records.size()); }
    int GetRecord(uint32_t index, tagZOT_CLS_SOURCE_RECORD* out) override {
        if (index >= records.size()) return 0;
        *out = records[index];
        return 1;
    }
    const char* GetDirectory(uint32_t pathId) override {
        return pathId < m_dirs.size() ? m_dirs[pathId].c_str() : nullptr;
    }
    const char* GetOwnerName(uint32_t ownerId) override {
        auto found = m_owners.find(ownerId);
        return found == m_owners.end() ? nullptr : found->second.c_str();
    }
    const char* GetHostName() override { return host.c_str(); }
    uint32_t GetInputCount() override { return static_cast<uint32_t>(inputs.size()); }
    const char* GetInput(uint32_t index) override { return inputs.at(index).c_str(); }

    std::vector<tagZOT_CLS_SOURCE_RECORD> records;
    std::vector<std::string> inputs;
    std::string host = "testhost";

private:
    uint32_t DirId(const std::string& dir) {
        for (uint32_t i = 0; i < m_dirs.size(); ++i)
            if (m_dirs[i] == dir) return i;
        m_dirs.push_back(dir);
        return static_cast<uint32_t>(m_dirs.size() - 1);
    }
    uint32_t OwnerId(uint32_t uid) {
        auto found = m_byUid.find(uid);
        if (found != m_byUid.end()) return found->second;
        uint32_t id = static_cast<uint32_t>(m_owners.size()) + 1;
        char name[260];
        ZOT_GetOwnerName(uid, name, sizeof(name));
        m_owners[id] = name;
        m_byUid[uid] = id;
        return id;
    }

    std::error_code m_ec;
    std::deque<std::string> m_names;
    std::vector<std::string> m_dirs;
    std::map<uint32_t, std::string> m_owners;
    std::map<uint32_t, uint32_t> m_byUid;
};

} // namespace clstest
