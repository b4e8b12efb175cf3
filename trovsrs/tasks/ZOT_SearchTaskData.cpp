/*
 * Marks a record invalid when its lock or event failed, and lets its caller detach from it under
 * the record lock.
 */
#include "trovsrs/tasks/ZOT_SearchTaskData.h"

#include "libkor/threads/ZOT_MutexLock.h"

ZOT_SearchTaskData::ZOT_SearchTaskData(uint32_t ownerId) : m_ownerId(ownerId) {
    if (!m_lock.IsValid() || !m_event.IsValid()) SetValid(0);
}

void ZOT_SearchTaskData::Release() {
    ZOT_MutexLock lock(m_lock);
    m_output = nullptr;
    m_batchTasks = nullptr;
    m_inUse.store(0);
}
