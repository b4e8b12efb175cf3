#include "common/StatefulSearchServer.h"

#include "common/WaitFor.h"

StatefulSearchServer::StatefulSearchServer(uint32_t loginMode)
    : m_pinFile(m_dir.Path() + "/client/known-servers"),
      m_model(std::make_unique<StatefulSearchModel>(m_dir.Path() + "/server")) {
    m_model->SetLoginMode(loginMode);
    m_model->SetAccount(kUser, kPassword, kUserId, kPermissions);
    tagZOT_NET_SERVER_OPTIONS options;
    options.configDir = m_dir.Path() + "/config";
    options.bindAddress = "127.0.0.1";
    // A client of the test bed gets as long as any wait of a test for its handshake and login, so that
    // a loaded machine cannot make it miss them.
    options.handshakeTimeoutMs = test_wait::kPatienceMs;
    options.loginWaitTimeoutMs = test_wait::kPatienceMs;
    options.preLoginTimeoutMs = test_wait::kPatienceMs;
    m_stub = std::make_unique<StatefulSearchStub>(this, options, m_model->ReportsDir());
}

StatefulSearchServer::~StatefulSearchServer() {
    // Every connection ends before the gates and the model go; a call held by the test ends first.
    m_model->ReleaseHeld();
    m_stub.reset();
}

ZOT_SearchVirtual* StatefulSearchServer::CreateAgent(ZOT_NetServerAgent* connection) {
    auto gate = std::make_unique<StatefulSearchGate>(m_model.get(), connection);
    ZOT_SearchVirtual* agent = gate.get();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_gates[connection->GetId()] = std::move(gate);
    }
    ++m_created;
    return agent;
}

ZOT_SearchVirtual* StatefulSearchServer::GetAgent(uint32_t connectionId) {
    std::lock_guard<std::mutex> guard(m_lock);
    auto found = m_gates.find(connectionId);
    return found == m_gates.end() ? nullptr : found->second.get();
}

int StatefulSearchServer::DeleteAgent(uint32_t connectionId) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_gates.erase(connectionId) ? 1 : 0;
}

bool StatefulSearchServer::WaitForAgent(int before) {
    if (test_wait::WaitFor([&] { return m_created.load() > before; })) return true;
    ADD_FAILURE() << "the test server made no agent for the connection within the test patience";
    return false;
}
