// ZOT_FileScanTask: one directory waiting to be scanned by a worker of the file scanner.
#pragma once

#include "libkor/base/ZOT_Object.h"

#include <cstdint>
#include <string>

// A plain record; the path has no length limit (a deep tree can outgrow 4096 bytes).
class ZOT_FileScanTask : public ZOT_Object {
public:
    static constexpr uint32_t NO_ID = 0xFFFFFFFF;

    explicit ZOT_FileScanTask(const char* path = nullptr, uint32_t depth = 0, uint32_t pathId = NO_ID)
        : m_path(path ? path : ""), m_depth(depth), m_pathId(pathId) {}

    [[nodiscard]] const char* GetPath() const { return m_path.c_str(); }
    void SetPath(const char* path) { m_path = path ? path : ""; }
    // Levels below the scan root (0: the root itself).
    [[nodiscard]] uint32_t GetDepth() const { return m_depth; }
    void SetDepth(uint32_t depth) { m_depth = depth; }
    // The directory's id in the search's path dictionary, or NO_ID before it has one.
    [[nodiscard]] uint32_t GetPathId() const { return m_pathId; }
    void SetPathId(uint32_t id) { m_pathId = id; }
    // Which input of the command the directory was reached from.
    [[nodiscard]] uint32_t GetRootIndex() const { return m_rootIndex; }
    void SetRootIndex(uint32_t index) { m_rootIndex = index; }

private:
    std::string m_path;
    uint32_t m_depth;
    uint32_t m_pathId;
    uint32_t m_rootIndex = 0;
};
