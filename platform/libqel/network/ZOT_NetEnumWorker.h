// ZOT_NetEnumWorker: one thread of an enumeration; takes tasks from its manager's queue until none is left.
#pragma once

#include "libkor/threads/ZOT_ThreadObj.h"

class ZOT_NetEnumManager;

class ZOT_NetEnumWorker : public ZOT_ThreadObj {
public:
    explicit ZOT_NetEnumWorker(ZOT_NetEnumManager* manager) : m_manager(manager) {}
    ~ZOT_NetEnumWorker() override { StopThread("ZOT_NetEnumWorker"); }

    uint32_t ThreadFunc() override;

private:
    ZOT_NetEnumManager* m_manager; // borrowed; outlives the worker
};
