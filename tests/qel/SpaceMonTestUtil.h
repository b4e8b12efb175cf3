// SpaceMonTestUtil: a disk space monitor engine over a monitor list, with a free-space provider and a
// clock that the test sets, and monitors built in one call.
#pragma once

#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_MgmConfigUser.h"
#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace spacemon_test {

// Figures per path; a path without figures cannot be read (ENOENT, like a path gone with its disk).
class FakeProvider : public ZOT_SpaceMonProvider {
public:
    int GetDiskSpace(const char* path, uint64_t* total, uint64_t* free, uint64_t* fileSystem,
                     uint32_t* error) override {
        std::lock_guard lock(m_lock);
        ++m_calls[path];
        const auto found = m_disks.find(path);
        if (found == m_disks.end()) {
            *error = ENOENT;
            return 0;
        }
        *total = found->second.total;
        *free = found->second.free;
        *fileSystem = found->second.fileSystem;
        *error = 0;
        return 1;
    }
    // A path given a mount point here is told that one; others are looked up as the engine would.
    int GetMountPoint(const char* path, std::string* mountPoint) override {
        {
            std::lock_guard lock(m_lock);
            const auto found = m_mountPoints.find(path);
            if (found != m_mountPoints.end()) {
                *mountPoint = found->second;
                return 1;
            }
        }
        return ZOT_SpaceMonProvider::GetMountPoint(path, mountPoint);
    }
    // fileSystem: the id of the disk the path is on (another one: a disk mounted or unmounted there).
    void Set(const std::string& path, uint64_t total, uint64_t free, uint64_t fileSystem = 1) {
        std::lock_guard lock(m_lock);
        m_disks[path] = {total, free, fileSystem};
    }
    // The disk at path and the mount point that holds it, as a mount or an unmount there leaves them.
    void Mount(const std::string& path, const std::string& mountPoint, uint64_t total, uint64_t free,
               uint64_t fileSystem) {
        std::lock_guard lock(m_lock);
        m_disks[path] = {total, free, fileSystem};
        m_mountPoints[path] = mountPoint;
    }
    void Remove(const std::string& path) {
        std::lock_guard lock(m_lock);
        m_disks.erase(path);
    }
    int Calls(const std::string& path) {
        std::lock_guard lock(m_lock);
        return m_calls[path];
    }

private:
    std::mutex m_lock;
    struct Disk {
        uint64_t total, free, fileSystem;
    };
    std::map<std::string, Disk> m_disks;
    std::map<std::string, std::string> m_mountPoints;
    std::map<std::string, int> m_calls;
};

constexpr uint64_t kSecond = 10000000ull; // 100-ns units
constexpr uint64_t kGiB = 1ull << 30;

struct ActionSpec {
    uint32_t condType = ZOT_SPACEMON_FREE_LESS;
    uint32_t condValue = 10;
    uint32_t condUnits = ZOT_SPACEMON_UNIT_PERCENT;
    const char* email = nullptr; // null: no e-mail
    uint32_t emailFormat = 1;
    int executeCommand = 0;
    uint32_t commandType = ZOT_SPACEMON_COMMAND_NAMED;
    const char* commandName = "";
    int repeat = 0;
    uint32_t repeatValue = 0;
    uint32_t repeatUnits = ZOT_SPACEMON_REPEAT_MINUTES;
};

// An engine over its own list and user settings; the clock starts at a fixed time and moves only when
// the test advances it.
class Engine {
public:
    explicit Engine(ZOT_SpaceMonCtrl* (*make)(QEL_Config*, QEL_ConfigUser*, ZOT_SpaceMonList*) = nullptr)
        : user(&config, nullptr) {
        ctrl.reset(make ? make(&config, &user, &monitors) : new ZOT_SpaceMonCtrl(&config, &user, &monitors));
        ctrl->SetProvider(&provider);
        ctrl->SetClock([this] { return now.load(); });
    }
    ~Engine() { ctrl->StopAll(); }

    // Adds an enabled monitor of path (frequency in seconds) with the actions; its id.
    uint32_t Add(const std::string& path, std::initializer_list<ActionSpec> actions,
                 uint32_t frequency = 60) {
        auto* monitor = new ZOT_SpaceMon();
        monitor->SetPath(path.c_str());
        monitor->SetEnabled(1);
        monitor->SetFrequency(frequency);
        for (const ActionSpec& spec : actions) {
            auto* action = new ZOT_SpaceMonAction();
            action->SetCondType(spec.condType);
            action->SetCondValue(spec.condValue);
            action->SetCondUnits(spec.condUnits);
            action->SetSendEmail(spec.email != nullptr);
            action->SetEmailAddress(spec.email ? spec.email : "");
            action->SetEmailFormat(spec.emailFormat);
            action->SetExecuteCommand(spec.executeCommand);
            action->SetCommandType(spec.commandType);
            action->SetCommandName(spec.commandName);
            action->SetRepeatAction(spec.repeat);
            action->SetRepeatTimeValue(spec.repeatValue);
            action->SetRepeatTimeUnits(spec.repeatUnits);
            EXPECT_EQ(1, monitor->AddAction(action));
        }
        ZOT_MutexLock lock(*monitors.GetMutex());
        EXPECT_EQ(1, monitors.AddMonitor(monitor));
        return monitor->GetMonitorId();
    }

    // Runs fn on the listed monitor under the list's lock.
    template <class F> auto With(uint32_t id, F fn) {
        ZOT_MutexLock lock(*monitors.GetMutex());
        ZOT_SpaceMon* monitor = nullptr;
        EXPECT_EQ(1, monitors.GetMonitor(id, &monitor));
        return fn(monitor);
    }
    ZOT_SpaceMonAction* FirstAction(ZOT_SpaceMon* monitor) {
        return monitor->GetActionList()->GetHead()->GetData();
    }

    void Advance(uint64_t seconds) { now += seconds * kSecond; }

    QEL_Config config;
    QEL_MgmConfigUser user;
    ZOT_SpaceMonList monitors;
    FakeProvider provider;
    std::atomic<uint64_t> now{133500000000000000ull};
    std::unique_ptr<ZOT_SpaceMonCtrl> ctrl;
};

} // namespace spacemon_test
