// ZOT_SpaceMonOutputTask: one action of a disk space monitor waiting for the output worker — the
// action's id and a copy of the monitor as it was when the action fired.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libqel/admin/ZOT_SpaceMon.h"

#include <cstdint>

// The copy makes the task independent of the monitor list: the worker runs it without the list's lock,
// and the monitor may be edited or deleted meanwhile.
class ZOT_SpaceMonOutputTask : public ZOT_Object {
public:
    ZOT_SpaceMonOutputTask(uint32_t taskId, uint32_t actionId, const ZOT_SpaceMon& monitor)
        : m_taskId(taskId), m_actionId(actionId), m_monitor(monitor) {}
    ZOT_SpaceMonOutputTask(const ZOT_SpaceMonOutputTask&) = default;
    ZOT_SpaceMonOutputTask& operator=(const ZOT_SpaceMonOutputTask&) = default;

    [[nodiscard]] uint32_t GetTaskId() const { return m_taskId; }
    [[nodiscard]] uint32_t GetActionId() const { return m_actionId; }
    // When the monitor's disk was read before the sample that fired this action (that sample's own time
    // when there was none), in the engine's clock: the crossing came after it, so a run of the command
    // started since then may be the run of this crossing (ZOT_SpaceMonCtrl). The largest value for a
    // task no sample fired.
    [[nodiscard]] uint64_t GetCrossedAfter() const { return m_crossedAfter; }
    void SetCrossedAfter(uint64_t time) { m_crossedAfter = time; }
    ZOT_SpaceMon* GetMonitor() { return &m_monitor; }
    [[nodiscard]] const ZOT_SpaceMon* GetMonitor() const { return &m_monitor; }

private:
    uint32_t m_taskId;
    uint32_t m_actionId;
    uint64_t m_crossedAfter = UINT64_MAX;
    ZOT_SpaceMon m_monitor;
};
