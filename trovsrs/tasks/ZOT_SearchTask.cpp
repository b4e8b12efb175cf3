/*
 * Ties one search run to its engine and sorts the run's status codes into the groups its callers
 * ask about. The engine comes from the factory and is stopped with the task. The end status and
 * the post-search actions are tracked apart, and GetClientStatus joins them.
 */
#include "trovsrs/tasks/ZOT_SearchTask.h"

#include "libtrov/config/ZOT_SearchConfigUser.h"

ZOT_SearchTask::ZOT_SearchTask(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                               const ZOT_SearchTaskEngineFactory& factory) {
    if (factory) m_engine = factory(config, userConfig, params);
    if (!m_engine) SetValid(0);
}

ZOT_SearchTask::~ZOT_SearchTask() {
    if (!m_engine) return;
    const uint32_t status = m_engine->GetProcessStatus();
    if (status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED) m_engine->StopProcess(1);
}

int ZOT_SearchTask::ApplyPerfMode() {
    // Loaded once, so that the mode given to the engine and the one remembered agree even if
    // another thread sets a new one meanwhile.
    const uint32_t mode = m_perfMode.load();
    if (!m_engine || mode == m_appliedPerfMode) return 0;
    m_engine->SetPerfMode(mode);
    m_appliedPerfMode = mode;
    return 1;
}

const char* ZOT_SearchTask::GetStatusName(uint32_t status) {
    switch (status) {
    case ZOT_TASK_FAILED:
    case ZOT_TASK_ABORTED:
        return "Failed";
    case ZOT_TASK_COMPLETED:
    case ZOT_TASK_COMPLETED_ERRORS:
    case ZOT_TASK_COMPLETED_OTHER:
        return "Completed";
    case ZOT_TASK_IDLE:
        return "Idle";
    case ZOT_TASK_RUNNING:
        return "Running";
    case ZOT_TASK_PAUSED:
        return "Paused";
    case ZOT_TASK_PENDING:
        return "Pending";
    case ZOT_TASK_CANCELED:
        return "Canceled";
    default:
        return "INV";
    }
}

bool ZOT_SearchTask::IsActiveStatus(uint32_t status) {
    return status == ZOT_TASK_IDLE || status == ZOT_TASK_RUNNING || status == ZOT_TASK_PAUSED ||
           status == ZOT_TASK_PENDING;
}

bool ZOT_SearchTask::IsServedStatus(uint32_t status) {
    return status == ZOT_TASK_COMPLETED || status == ZOT_TASK_COMPLETED_ERRORS;
}

void ZOT_SearchTask::NoteActionFailed() {
    // The flag serves a run whose end status is still to come, the exchange one already completed:
    // 1 becomes 22, while a status such as 17 stays.
    m_actionFailed.store(true);
    uint32_t completed = ZOT_TASK_COMPLETED;
    m_status.compare_exchange_strong(completed, ZOT_TASK_COMPLETED_ERRORS);
}

uint32_t ZOT_SearchTask::GetClientStatus() const {
    const uint32_t status = m_status.load();
    // Completed (1) with two actions pending is told as running (11).
    return !IsActiveStatus(status) && HasPendingActions() ? ZOT_TASK_RUNNING : status;
}

bool ZOT_SearchTask::IsCompletedStatus(uint32_t status) {
    // Canceled counts here, though IsServedStatus leaves it out.
    return status == ZOT_TASK_COMPLETED || status == ZOT_TASK_CANCELED || status == ZOT_TASK_COMPLETED_ERRORS;
}
