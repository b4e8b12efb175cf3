/*
 * Forwards the task engine calls to one ZOT_SearchEngine that each object creates and owns. Create
 * hands out no object without that inner engine, which is why the forwarding methods use m_engine
 * without a null test. They add no lock or state of their own, so the thread and order rules of
 * the interface reach the inner engine unchanged.
 */
#include "trovsrs/tasks/ZOT_SearchTaskLocalEngine.h"

#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/engine/ZOT_SearchEngine.h"
#include "trovsrs/core/ZOT_ServerFolders.h"

#include <new>
#include <utility>

ZOT_SearchTaskLocalEngine::ZOT_SearchTaskLocalEngine(QEL_Config* config, QEL_ConfigUser* userConfig,
                                                     ZOT_ConfigObj* params)
    : m_engine(new (std::nothrow) ZOT_SearchEngine(config, userConfig, params)) {
    // The server's key, first password, state and configuration are never searched, by any search.
    if (m_engine && config) {
        // Done while the object is built, so the folders are sealed before Init can be called. A
        // null config names no folders and skips this.
        const ZOT_ServerFolders own(*config);
        m_engine->SetSealedDirs({own.GetStateDir(), own.GetConfigDir()});
    }
}

ZOT_SearchTaskLocalEngine::~ZOT_SearchTaskLocalEngine() {
    // The forced stop waits for the search thread, so the engine is freed only after that thread
    // has ended. m_engine is null here when Create drops an object whose inner allocation failed.
    if (m_engine) m_engine->StopProcess(1);
}

std::unique_ptr<ZOT_SearchTaskEngine>
ZOT_SearchTaskLocalEngine::Create(QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* params) {
    std::unique_ptr<ZOT_SearchTaskLocalEngine> engine(
        new (std::nothrow) ZOT_SearchTaskLocalEngine(config, userConfig, params));
    // Either allocation can fail: the outer one leaves engine null, the inner one an object with
    // an empty m_engine, which is deleted on this return.
    if (!engine || !engine->m_engine) return nullptr;
    return engine;
}

void ZOT_SearchTaskLocalEngine::SetDebugLevel(uint32_t level) {
    m_engine->SetDebugLevel(level);
}
int ZOT_SearchTaskLocalEngine::Init(ZOT_SearchCommand* command) {
    return m_engine->Init(command);
}
int ZOT_SearchTaskLocalEngine::StartProcess() {
    return m_engine->StartProcess();
}
int ZOT_SearchTaskLocalEngine::Pause() {
    return m_engine->Pause();
}
int ZOT_SearchTaskLocalEngine::Continue() {
    return m_engine->Continue();
}
void ZOT_SearchTaskLocalEngine::SetPerfMode(uint32_t mode) {
    m_engine->SetPerfMode(mode);
}
void ZOT_SearchTaskLocalEngine::SetEndNotify(std::function<void()> notify) {
    m_engine->SetEndNotify(std::move(notify));
}
int ZOT_SearchTaskLocalEngine::StopProcess(int forced) {
    return m_engine->StopProcess(forced);
}
uint32_t ZOT_SearchTaskLocalEngine::GetProcessStatus() {
    return m_engine->GetProcessStatus();
}
std::string ZOT_SearchTaskLocalEngine::GetStartFailure() {
    return m_engine->GetStartFailure();
}
ZOT_ProcessLog* ZOT_SearchTaskLocalEngine::GetProcessLog() {
    return m_engine->GetProcessLog();
}
ZOT_SearchCommand* ZOT_SearchTaskLocalEngine::GetCommand() {
    return m_engine->GetSearchCommand();
}
ZOT_ConfigObj* ZOT_SearchTaskLocalEngine::GetResults() {
    return m_engine->GetResults();
}
ZOT_SearchReport* ZOT_SearchTaskLocalEngine::GetReport() {
    return m_engine->GetSearchReport();
}
uint32_t ZOT_SearchTaskLocalEngine::GetTotalDirs() {
    return m_engine->GetTotalDirs();
}
uint32_t ZOT_SearchTaskLocalEngine::GetTotalFiles() {
    return m_engine->GetTotalFiles();
}
uint64_t ZOT_SearchTaskLocalEngine::GetTotalSpace() {
    return m_engine->GetTotalSpace();
}
