// ZOT_SearchSpaceMonCtrl: the disk space monitor engine of the search server — runs a monitor action's
// search command, or the default command of the monitored path, through the task manager.
#pragma once

#include "libqel/spacemon/ZOT_SpaceMonCtrl.h"

#include <cstdint>
#include <string>

class QEL_Config;
class ZOT_SearchConfigUser;
class ZOT_SearchServices;
class ZOT_SearchTaskManager;

// The two operations run on the engine's output workers and block them until the task manager has
// answered the start (at most kStartTimeoutMs). They hold the user configuration's lock only to find or
// add the command, never while they wait: the task manager's thread takes that lock to start it.
// Every start takes a request record of its own with owner id 0, which no connection ever has.
class ZOT_SearchSpaceMonCtrl : public ZOT_SpaceMonCtrl {
public:
    static constexpr uint32_t kStartTimeoutMs = 60000;

    // Nothing is owned. The monitors are the user configuration's; controller gives the task manager
    // and may be null when the caller sets it (SetTaskManager).
    ZOT_SearchSpaceMonCtrl(QEL_Config* config, ZOT_SearchConfigUser* user, ZOT_SearchServices* controller);
    ~ZOT_SearchSpaceMonCtrl() override;
    ZOT_SearchSpaceMonCtrl(const ZOT_SearchSpaceMonCtrl&) = delete;
    ZOT_SearchSpaceMonCtrl& operator=(const ZOT_SearchSpaceMonCtrl&) = delete;

    // Runs "Disk Space Monitor - <path>", made on first use: the path as its input, files created or
    // modified today, and the action's e-mail settings when the action sends e-mail. 1 when started.
    int ExecuteDefaultCommand(ZOT_SpaceMon* monitor, ZOT_SpaceMonAction* action) override;
    // Runs the command of exactly the action's command name. 1 when started.
    int ExecuteCommand(ZOT_SpaceMonAction* action) override;
    // The action's command name, or the default command's name of the monitored path.
    std::string GetCommandName(const ZOT_SpaceMon* monitor, const ZOT_SpaceMonAction* action) override;
    // 1 while the last run of the command of the name is running or waits for a slot.
    int IsCommandRunning(const std::string& name) override;
    // Saves the user configuration, so that a monitor disabled after its errors stays disabled, and an
    // action that fired stays fired, after a restart or a reload.
    void SaveMonitorsState() override;

    // Set only while the engine is stopped.
    void SetTaskManager(ZOT_SearchTaskManager* manager) { m_taskManager = manager; }

    // The default command's name and report title for a monitored path.
    static std::string DefaultCommandName(const char* path);
    static std::string DefaultReportTitle(const char* path);

private:
    // Starts the command at once and waits for the task manager's answer; logs the failure with name.
    int StartSearchCommand(uint32_t commandId, const char* name);

    ZOT_SearchConfigUser* m_searchUser;
    ZOT_SearchTaskManager* m_taskManager;
};
