// ZOT_SearchTaskLocalEngine: the task engine that searches with the platform's ZOT_SearchEngine.
#pragma once

#include "trovsrs/tasks/ZOT_SearchTaskEngine.h"

#include <memory>
#include <string>

class ZOT_SearchEngine;

// Ties one platform engine to one task: the engine lives exactly as long as this object, and
// copies are deleted because two owners cannot share it.
class ZOT_SearchTaskLocalEngine : public ZOT_SearchTaskEngine {
public:
    // Can leave m_engine null when memory runs out. Create tests for that, so make objects through
    // it: the forwarding calls would otherwise go through a null pointer.
    ZOT_SearchTaskLocalEngine(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params);
    ~ZOT_SearchTaskLocalEngine() override;
    ZOT_SearchTaskLocalEngine(const ZOT_SearchTaskLocalEngine&) = delete;
    ZOT_SearchTaskLocalEngine& operator=(const ZOT_SearchTaskLocalEngine&) = delete;

    // The factory the server uses.
    static std::unique_ptr<ZOT_SearchTaskEngine> Create(QEL_Config* config, QEL_ConfigUser* userConfig,
                                                        ZOT_ConfigObj* params);

    void SetDebugLevel(uint32_t level) override;
    int Init(ZOT_SearchCommand* command) override;
    int StartProcess() override;
    int Pause() override;
    int Continue() override;
    void SetPerfMode(uint32_t mode) override;
    void SetEndNotify(std::function<void()> notify) override;
    int StopProcess(int forced) override;
    uint32_t GetProcessStatus() override;
    ZOT_ProcessLog* GetProcessLog() override;
    std::string GetStartFailure() override;
    ZOT_SearchCommand* GetCommand() override;
    ZOT_ConfigObj* GetResults() override;
    ZOT_SearchReport* GetReport() override;
    uint32_t GetTotalDirs() override;
    uint32_t GetTotalFiles() override;
    uint64_t GetTotalSpace() override;
    // Replaces the interface's null default. The pointer stays owned here and must not be used
    // after the task engine is gone.
    ZOT_SearchEngine* GetSearchEngine() override { return m_engine.get(); }

private:
    // Freed after the destructor body has stopped the search.
    std::unique_ptr<ZOT_SearchEngine> m_engine;
};
