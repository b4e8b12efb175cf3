// ZOT_PosixProcess: the ZOT_VirtualProcess that ZOT_CreateProcess makes, on posix_spawn and a pidfd.
#pragma once

#include "libkor/system/ZOT_VirtualProcess.h"

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

class ZOT_PosixProcess : public ZOT_VirtualProcess {
public:
    ZOT_PosixProcess() = default;
    ~ZOT_PosixProcess() override;
    ZOT_PosixProcess(const ZOT_PosixProcess&) = delete;
    ZOT_PosixProcess& operator=(const ZOT_PosixProcess&) = delete;

    void Destroy() override { delete this; }
    int Start(const char* commandLine, uint32_t flags, const char* directory, uint32_t* error) override;
    int StartArgv(const char* const* argv, uint32_t flags, const char* directory, uint32_t* error) override;
    int SetEnvironment(const char* name, const char* value) override;
    int SetOutputFile(const char* path, uint32_t* error) override;
    uint32_t GetProcessId() override { return static_cast<uint32_t>(m_pid > 0 ? m_pid : 0); }
    int IsRunning() override;
    int Wait(uint32_t pollStep, uint32_t timeout) override;
    int GetExitCode(uint32_t* code) override;
    int Terminate(uint32_t* error) override;
    int Kill(uint32_t* error) override;
    int Detach() override;
    const char* GetCommandLine() override { return m_commandLine.c_str(); }
    uint64_t GetStartTime() override { return m_startTime; }

private:
    int Spawn(const std::vector<std::string>& arguments, uint32_t flags, const char* directory,
              uint32_t* error);
    bool Reap(bool block); // true when the child has been reaped (status kept)
    int Signal(int signal, uint32_t* error);
    void Release(); // hands a running child to the background reaper, closes the pidfd

    pid_t m_pid = 0;
    int m_pidfd = -1;
    bool m_ended = false;
    bool m_ownGroup = false; // started with ZOT_PROCESS_NEW_GROUP: signals go to the whole group
    uint32_t m_exitCode = 0;
    uint64_t m_startTime = 0;
    std::string m_commandLine;
    std::string m_outputFile;
    std::map<std::string, std::optional<std::string>> m_environment; // nullopt: removed for the child
};
