/*
 * Forwards process operations to a platform object that ZOT_CreateProcess makes in the constructor
 * and that the destructor gives up through Destroy. No process state is kept here, so the order of
 * calls that matters is the platform object's own. If the object could not be made, the wrapper
 * still exists and answers with failure values instead of dereferencing null.
 */
#include "libkor/system/ZOT_Process.h"

#include "libkor/log/ZOT_Report.h"

#include <cerrno>

namespace {

// Treats the missing platform object as a failed allocation. The 0 it returns serves directly as
// the caller's own failure result, and error may be null.
int NoProcess(uint32_t* error) {
    if (error) *error = ENOMEM;
    return 0;
}

} // namespace

ZOT_Process::ZOT_Process() : m_process(ZOT_CreateProcess()) {
    if (!m_process) {
        ZOT_REPORT(5, "Cannot create ZOT_VirtualProcess");
        SetValid(0);
    }
}

ZOT_Process::~ZOT_Process() {
    // Destroy rather than delete: the platform object frees itself.
    if (m_process) m_process->Destroy();
}

int ZOT_Process::Start(const char* commandLine, uint32_t flags, const char* directory, uint32_t* error) {
    return m_process ? m_process->Start(commandLine, flags, directory, error) : NoProcess(error);
}

int ZOT_Process::StartArgv(const char* const* argv, uint32_t flags, const char* directory, uint32_t* error) {
    return m_process ? m_process->StartArgv(argv, flags, directory, error) : NoProcess(error);
}

int ZOT_Process::SetEnvironment(const char* name, const char* value) {
    return m_process ? m_process->SetEnvironment(name, value) : 0;
}

int ZOT_Process::SetOutputFile(const char* path, uint32_t* error) {
    return m_process ? m_process->SetOutputFile(path, error) : NoProcess(error);
}

uint32_t ZOT_Process::GetProcessId() {
    return m_process ? m_process->GetProcessId() : 0;
}

int ZOT_Process::IsRunning() {
    return m_process ? m_process->IsRunning() : 0;
}

int ZOT_Process::Wait(uint32_t pollStep, uint32_t timeout) {
    return m_process ? m_process->Wait(pollStep, timeout) : 0;
}

int ZOT_Process::GetExitCode(uint32_t* code) {
    return m_process ? m_process->GetExitCode(code) : 0;
}

int ZOT_Process::Terminate(uint32_t* error) {
    return m_process ? m_process->Terminate(error) : NoProcess(error);
}

int ZOT_Process::Kill(uint32_t* error) {
    return m_process ? m_process->Kill(error) : NoProcess(error);
}

int ZOT_Process::Detach() {
    return m_process ? m_process->Detach() : 0;
}

const char* ZOT_Process::GetCommandLine() {
    // An empty string instead of null keeps the result printable without a check.
    return m_process ? m_process->GetCommandLine() : "";
}

uint64_t ZOT_Process::GetStartTime() {
    return m_process ? m_process->GetStartTime() : 0;
}
