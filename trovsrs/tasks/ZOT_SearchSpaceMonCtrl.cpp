/*
 * Turns the action of a disk space monitor into a run of a search command. ExecuteCommand and
 * ExecuteDefaultCommand find the command by name under the user configuration's lock, and the
 * second adds and saves it when it is missing. Both then give the lock up and pass the id to
 * StartSearchCommand, which hands it to the task manager and waits for the answer. Ids, not
 * command pointers, are carried out of the lock, since the list may change once it is released.
 */
#include "trovsrs/tasks/ZOT_SearchSpaceMonCtrl.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libkor/threads/ZOT_Sync.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleTime.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovsrs/core/ZOT_CommandUndo.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/tasks/ZOT_SearchTaskManager.h"

#include <cinttypes>

namespace {

// The value the lookups start from: an id that still equals it afterwards was not found.
constexpr uint32_t kNoId = 0xFFFFFFFF;

// Adds a rule of the type that finds what the file system dated today; 0 when it cannot be added.
int AddTodayRule(ZOT_SearchRuleList* rules, ZOT_SearchRuleFactory* factory, uint32_t ruleType) {
    ZOT_SearchRule* rule = nullptr;
    if (!rules->AddRule(factory, ruleType, &rule, kNoId, kNoId) || !rule) return 0;
    auto* time = dynamic_cast<ZOT_SearchRuleTime*>(rule);
    // The rule arrives as its base class, so its real class is checked before the time settings
    // are made. A rule may already be in the list when 0 is returned; the caller then drops the
    // whole command.
    if (!time || !time->SetRuleOperator(ZOT_OP_TODAY)) return 0;
    time->SetFirstValue(0);
    time->SetUnit(0);
    return 1;
}

} // namespace

ZOT_SearchSpaceMonCtrl::ZOT_SearchSpaceMonCtrl(QEL_Config* config, ZOT_SearchConfigUser* user,
                                               ZOT_SearchServices* controller)
    : ZOT_SpaceMonCtrl(config, user, user ? user->GetSpaceMonitors() : nullptr), m_searchUser(user),
      m_taskManager(controller ? controller->GetTaskManager() : nullptr) {
    // Only a missing user makes the object invalid. A missing task manager does not, because
    // SetTaskManager can still give one; until then every start returns 0.
    if (!user) SetValid(0);
}

// Stopping cannot be left to the base class's destructor: by then virtual calls from the workers
// would no longer reach the overrides of this class.
ZOT_SearchSpaceMonCtrl::~ZOT_SearchSpaceMonCtrl() {
    // The workers call this object's operations: they end before it goes.
    StopAll();
}

void ZOT_SearchSpaceMonCtrl::SaveMonitorsState() {
    // No client's change comes between the engine's and its save, as for the periodic jobs.
    ZOT_MutexLock change(*m_searchUser->GetChangeLock());
    uint32_t error = 0;
    if (!m_searchUser->SaveServerState("SpaceMonitors", &error))
        ZOT_REPORT(4,
                   "ZOT_SearchSpaceMonCtrl: cannot save the disk space monitors' state (%s)",
                   ZOT_ConfigFile::GetErrorText(error).c_str());
}

// The name is also the key by which ExecuteDefaultCommand finds its command again: "/srv/data"
// gives "Disk Space Monitor - /srv/data". With another wording the commands already saved would
// not be found, and new ones would be added beside them.
std::string ZOT_SearchSpaceMonCtrl::DefaultCommandName(const char* path) {
    return std::string("Disk Space Monitor - ") + (path ? path : "");
}

std::string ZOT_SearchSpaceMonCtrl::DefaultReportTitle(const char* path) {
    return std::string("Disk Space Monitor Report - ") + (path ? path : "");
}

// Blocks the calling worker, so it must be called without the configuration's lock. A refusal, a
// wait that runs out and a result other than 1 all end as the same logged failure.
int ZOT_SearchSpaceMonCtrl::StartSearchCommand(uint32_t commandId, const char* name) {
    ZOT_SearchTaskManager* manager = m_taskManager;
    ZOT_SearchTaskData* record = nullptr;
    if (!manager || !manager->GetTaskData(0, &record)) return 0;
    record->SetStartMode(1);
    // A stopped task manager refuses the command at once; nothing waits for it.
    const bool started = manager->StartCommand(commandId, record) &&
                         record->GetEvent()->Wait(kStartTimeoutMs) == ZOT_WAIT_OBTAINED &&
                         record->GetResult() == 1;
    // The record goes back whether or not the start succeeded, and only after its result has been
    // read.
    manager->ReleaseTaskData(record);
    if (!started) {
        ZOT_REPORT(5, "Cannot Start Command: %s", name);
        return 0;
    }
    return 1;
}

// Must give the same name that the execute methods look up, or IsCommandRunning would be asked
// about another command than the one the action runs.
std::string ZOT_SearchSpaceMonCtrl::GetCommandName(const ZOT_SpaceMon* monitor,
                                                   const ZOT_SpaceMonAction* action) {
    return action->GetCommandType() == ZOT_SPACEMON_COMMAND_DEFAULT ? DefaultCommandName(monitor->GetPath())
                                                                    : std::string(action->GetCommandName());
}

int ZOT_SearchSpaceMonCtrl::IsCommandRunning(const std::string& name) {
    if (!m_taskManager || !m_searchUser) return 0;
    uint32_t lastTask = kNoId;
    {
        ZOT_MutexLock owner(*m_searchUser->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (m_searchUser->GetCommandList()->GetCommand(name.c_str(), &command) && command)
            lastTask = command->GetLastTaskId();
    }
    // Covers an unknown name, and also a last task id of ZOT_TASK_NO_ID, which has the same value.
    if (lastTask == kNoId) return 0;
    // Asked after the block above has released the configuration's lock, so that it is not held
    // during a call into the task manager.
    const uint32_t status = m_taskManager->GetTaskStatus(lastTask);
    return status == ZOT_TASK_RUNNING || status == ZOT_TASK_PENDING ? 1 : 0;
}

int ZOT_SearchSpaceMonCtrl::ExecuteCommand(ZOT_SpaceMonAction* action) {
    if (!action || !m_searchUser) return 0;
    uint32_t id = kNoId;
    {
        ZOT_MutexLock owner(*m_searchUser->GetMutex());
        ZOT_SearchCommand* command = nullptr;
        if (m_searchUser->GetCommandList()->GetCommand(action->GetCommandName(), &command) && command)
            id = command->GetId();
    }
    // No command is made here: when the action's command was renamed or deleted, the name is
    // logged and nothing starts.
    if (id == kNoId) {
        ZOT_REPORT(5, "Invalid command name - %s", action->GetCommandName());
        return 0;
    }
    return StartSearchCommand(id, action->GetCommandName());
}

int ZOT_SearchSpaceMonCtrl::ExecuteDefaultCommand(ZOT_SpaceMon* monitor, ZOT_SpaceMonAction* action) {
    if (!monitor || !action || !m_searchUser) return 0;
    const std::string name = DefaultCommandName(monitor->GetPath());
    uint32_t id = kNoId;
    bool added = false;
    {
        // The add and its save are one change: no other change or save comes between them, and a save
        // that fails takes the command back. Ended before the start, which waits on the task manager.
        ZOT_ConfigChange change(m_searchUser, ZOT_CHANGE_NOTHING_ELSE, ZOT_CHANGE_COMMANDS);
        {
            // Looked up and added under one hold of the lock, so that two actions on the same path never
            // add the command twice.
            ZOT_MutexLock owner(*m_searchUser->GetMutex());
            ZOT_SearchCommandList* list = m_searchUser->GetCommandList();
            ZOT_SearchCommand* found = nullptr;
            if (list->GetCommand(name.c_str(), &found) && found) {
                // A command already in the list runs as it stands. The action's e-mail settings
                // are applied only when the command is made, so a later change to them does not
                // reach it.
                id = found->GetId();
            } else {
                // Built as a local object and added once complete, so that each failure before
                // AddCommand leaves the list unchanged.
                ZOT_SearchCommand command(m_searchUser);
                if (!command.SetName(name.c_str()) ||
                    !command.SetReportTitle(DefaultReportTitle(monitor->GetPath()).c_str()) ||
                    !command.AddInputDir(monitor->GetPath()))
                    return 0;
                ZOT_SearchRuleList* rules = command.GetSearchRules();
                rules->SetRuleLogic(0);
                ZOT_SearchRuleFactory factory(m_searchUser, 1);
                if (!AddTodayRule(rules, &factory, ZOT_RULE_CTIME) ||
                    !AddTodayRule(rules, &factory, ZOT_RULE_MTIME))
                    return 0;
                if (action->GetSendEmail()) {
                    command.SetSendReport(1);
                    if (!command.SetSendReportAddress(action->GetEmailAddress())) return 0;
                    command.SetSendReportFormat(action->GetEmailFormat());
                }
                uint32_t newId = kNoId;
                if (!list->AddCommand(&command, &newId)) return 0;
                if (!list->GetCommand(name.c_str(), &found) || !found) {
                    ZOT_REPORT(5, "ZOT_SearchSpaceMonCtrl::ExecuteDefaultCommand: cannot get command - %s",
                               name.c_str());
                    return 0;
                }
                id = found->GetId();
                added = true;
                // Registered before the save, so that the change knows which command to take out
                // of the list if that save fails.
                ZOT_CommandUndo::Added(&change, list, id);
            }
        }
        // Saved before it starts, so that a restart finds the command and does not make it again.
        if (added && !change.Save()) {
            ZOT_REPORT(5, "ZOT_SearchSpaceMonCtrl::ExecuteDefaultCommand: the command %s was not kept: %s",
                       name.c_str(), change.GetFailure().c_str());
            // Going on would start an id whose command the failed save has taken back.
            return 0;
        }
    }
    return StartSearchCommand(id, name.c_str());
}
