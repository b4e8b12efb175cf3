// ZOT_SearchAgent's server control: StopServer, RestartServer, Suspend, StartWebServer, StopWebServer.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/threads/ZOT_Event.h"
#include "libqel/admin/QEL_Config.h"
#include "trovsrs/core/ZOT_SearchServices.h"

// These only signal: the controller's run loop acts within about 100 ms, after this reply has gone out
// (a stop closes the connections only once their current reply is sent; a restart first waits 1 s).

int ZOT_SearchAgent::StopServer() {
    if (!Gate(ZOT_SEARCH_OP_StopServer)) return 0;
    m_stopEvent->Set();
    return 1;
}

int ZOT_SearchAgent::RestartServer() {
    if (!Gate(ZOT_SEARCH_OP_RestartServer)) return 0;
    m_controller->RequestRestart();
    return 1;
}

int ZOT_SearchAgent::Suspend() {
    if (!Gate(ZOT_SEARCH_OP_Suspend)) return 0;
    LogMessage("%s suspended", m_config->GetProductName());
    return 1;
}

int ZOT_SearchAgent::StartWebServer() {
    if (!Gate(ZOT_SEARCH_OP_StartWebServer)) return 0;
    m_controller->RequestWebStart();
    return 1;
}

int ZOT_SearchAgent::StopWebServer() {
    if (!Gate(ZOT_SEARCH_OP_StopWebServer)) return 0;
    m_controller->RequestWebStop();
    return 1;
}
