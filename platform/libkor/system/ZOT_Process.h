// ZOT_Process: owning wrapper of a platform process object (ZOT_CreateProcess); every operation is
// forwarded to it.
#pragma once

#include "libkor/base/ZOT_Object.h"
#include "libkor/system/ZOT_VirtualProcess.h"

class ZOT_Process : public ZOT_VirtualProcess, public ZOT_Object {
public:
    // Makes the platform object; without one the valid flag is 0 and every operation fails.
    ZOT_Process();
    ~ZOT_Process() override;
    ZOT_Process(const ZOT_Process&) = delete;
    ZOT_Process& operator=(const ZOT_Process&) = delete;

    void Destroy() override { delete this; }
    int Start(const char* commandLine, uint32_t flags, const char* directory, uint32_t* error) override;
    int StartArgv(const char* const* argv, uint32_t flags, const char* directory, uint32_t* error) override;
    int SetEnvironment(const char* name, const char* value) override;
    int SetOutputFile(const char* path, uint32_t* error) override;
    uint32_t GetProcessId() override;
    int IsRunning() override;
    int Wait(uint32_t pollStep, uint32_t timeout) override;
    int GetExitCode(uint32_t* code) override;
    int Terminate(uint32_t* error) override;
    int Kill(uint32_t* error) override;
    int Detach() override;
    const char* GetCommandLine() override;
    uint64_t GetStartTime() override;

private:
    ZOT_VirtualProcess* m_process = nullptr; // owned
};
