// StatefulSearchGate: the agent of one connection to the stateful test server — counts each call, fails
// the ones the test asked to fail and every one but the login until the connection logged in, and runs
// the rest on the shared model under its lock.
#pragma once

#include "common/StatefulSearchModel.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"

#include <mutex>

class StatefulSearchGate : public ZOT_SearchVirtual {
public:
    StatefulSearchGate(StatefulSearchModel* model, ZOT_NetServerAgent* connection)
        : m_model(model), m_connection(connection) {}

    int IsLocal() override { return 1; }

#define STATEFUL_GATE_ARG_IN(kind, name) , in##name
#define STATEFUL_GATE_ARG_OUT(kind, name) , out##name
#define STATEFUL_GATE_METHOD(Name, order, req, rep)                                                          \
    int Name(ZOT_SEARCH_PARAMS(order, req, rep)) override {                                                  \
        if (!m_model->Admit(ZOT_SEARCH_OP_##Name)) return 0;                                                 \
        if (ZOT_SEARCH_OP_##Name != ZOT_SEARCH_OP_LoginEx2 && !m_connection->IsAuthenticated()) return 0;    \
        std::lock_guard<std::mutex> guard(m_model->Lock());                                                  \
        m_model->SetCaller(m_connection);                                                                    \
        const int result =                                                                                   \
            m_model->Name(ZOT_SEARCH_LIST(order, req, rep, STATEFUL_GATE_ARG_IN, STATEFUL_GATE_ARG_OUT));    \
        m_model->SetCaller(nullptr);                                                                         \
        return result;                                                                                       \
    }
    ZOT_SEARCH_OPERATIONS(STATEFUL_GATE_METHOD)
#undef STATEFUL_GATE_METHOD
#undef STATEFUL_GATE_ARG_OUT
#undef STATEFUL_GATE_ARG_IN

private:
    StatefulSearchModel* m_model;
    ZOT_NetServerAgent* m_connection;
};
