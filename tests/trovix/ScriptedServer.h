// A search server on 127.0.0.1 that answers the built trovix as a test scripts it: a signature login
// for one known user, the server's info, and per operation an answer of the test's choosing (none:
// the operation fails). Every call after the login is written down in order with its number and
// text inputs, so that a test reads which operations a word ran and with what.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "trov/SearchTestBed.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace trovix_test {

class ScriptedServer {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "right horse battery";

    using Answer = std::function<int(const void* const* in, void* const* out)>;

    ScriptedServer() : m_bed(2) {
        m_bed.m_factory.m_prepare = [this](search_test::RecordingAgent& agent) {
            search_test::RecordingAgent* self = &agent;
            agent.m_override = [this, self](uint32_t op, const void* const* in, void* const* out) {
                return Serve(self, op, in, out);
            };
        };
    }

    [[nodiscard]] bool Started() const { return m_bed.Started(); }
    [[nodiscard]] std::string Port() const { return std::to_string(m_bed.Port()); }
    // SHA-256 of the certificate the server shows.
    [[nodiscard]] std::string Fingerprint() const { return m_bed.m_server->GetCertificateFingerprint(); }
    // Connections that reached the server (after the TLS hello).
    [[nodiscard]] int Connections() const { return m_bed.m_factory.m_created.load(); }

    // The answer of an operation from now on.
    void On(uint32_t op, Answer answer) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers[op] = std::move(answer);
    }
    // Answers with fixed 32-bit outputs, in reply field order.
    void OnNumbers(uint32_t op, std::vector<uint32_t> values) {
        On(op, [values](const void* const*, void* const* out) {
            for (size_t k = 0; k < values.size(); ++k)
                *static_cast<uint32_t*>(out[k]) = values[k];
            return 1;
        });
    }
    // Answers with successive 32-bit outputs, one list per call; the last list repeats.
    void OnSequence(uint32_t op, std::vector<std::vector<uint32_t>> calls) {
        auto next = std::make_shared<size_t>(0);
        On(op, [calls, next](const void* const*, void* const* out) {
            const std::vector<uint32_t>& values = calls[std::min(*next, calls.size() - 1)];
            ++*next;
            for (size_t k = 0; k < values.size(); ++k)
                *static_cast<uint32_t*>(out[k]) = values[k];
            return 1;
        });
    }
    // The permission bits the login grants (every one unless set).
    void SetPermissions(uint32_t bits) { m_permissions.store(bits); }
    // Succeeds without outputs.
    void OnOk(uint32_t op) {
        On(op, [](const void* const*, void* const*) { return 1; });
    }

    // The calls after the login, "Name(in1,in2,...)", numbers in decimal, texts as they came.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_calls;
    }
    // The calls of one operation.
    std::vector<std::string> CallsOf(uint32_t op) {
        std::vector<std::string> found;
        const std::string prefix = std::string(g_zotSearchOperations[op].name) + "(";
        for (const std::string& call : Calls())
            if (call.rfind(prefix, 0) == 0) found.push_back(call);
        return found;
    }

private:
    int Serve(search_test::RecordingAgent* agent, uint32_t op, const void* const* in, void* const* out) {
        if (op == ZOT_SEARCH_OP_LoginEx2) return Login(agent, in, out, m_permissions.load());
        if (op == ZOT_SEARCH_OP_GetServerInfo) {
            *static_cast<uint32_t*>(out[0]) = 129;
            snprintf(static_cast<char*>(out[1]), ZOT_SEARCH_TEXT_CAPACITY, "18.4.12");
            snprintf(static_cast<char*>(out[2]), ZOT_SEARCH_TEXT_CAPACITY, "scripted");
            return 1;
        }
        Answer answer;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_calls.push_back(Describe(op, in));
            auto found = m_answers.find(op);
            if (found != m_answers.end()) answer = found->second;
        }
        return answer ? answer(in, out) : 0;
    }

    static std::string Describe(uint32_t op, const void* const* in) {
        const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
        std::string text = std::string(operation.name) + "(";
        for (uint32_t k = 0; k < operation.requestCount; ++k) {
            if (k) text += ",";
            switch (operation.request[k].kind) {
            case ZOT_SEARCH_KIND_U32:
                text += std::to_string(*static_cast<const uint32_t*>(in[k]));
                break;
            case ZOT_SEARCH_KIND_U64:
                text += std::to_string(*static_cast<const uint64_t*>(in[k]));
                break;
            case ZOT_SEARCH_KIND_TXT:
            case ZOT_SEARCH_KIND_PATH: {
                const char* value = *static_cast<const char* const*>(in[k]);
                text += value ? value : "";
                break;
            }
            case ZOT_SEARCH_KIND_OBJ:
                text += "{}";
                break;
            }
        }
        return text + ")";
    }

    // The signature login of the real agent: one user, answered enciphered.
    static int Login(search_test::RecordingAgent* agent, const void* const* in, void* const* out,
                     uint32_t permissions) {
        ZOT_ConfigObj* data = *static_cast<ZOT_ConfigObj* const*>(in[0]);
        ZOT_NetTransport* transport = agent->m_connection->GetTransport();
        char key[ZOT_LOGIN_KEY_CAPACITY];
        if (!ZOT_BuildLoginRequestKey(transport, key, sizeof(key)) || !data->Decrypt(key, 0, 0)) return 0;
        std::string user, signature;
        data->GetField("UserName", &user);
        data->GetField("AuthSig", &signature);
        char expected[65];
        ZOT_BuildLoginSignature(kUser, kPassword, transport->GetServerStartTime(),
                                transport->GetServerConnectTime(), expected, sizeof(expected));
        const uint32_t status = user == kUser && signature == expected ? 1 : 0;
        auto results = std::make_unique<ZOT_ConfigObj>("LoginResults");
        results->AddField("LoginStatus", status);
        results->AddField("ClientUserId", status ? 1u : 0xFFFFFFFFu);
        results->AddField("Permissions", status ? permissions : 0u);
        ZOT_BuildLoginReplyKey(transport, key, sizeof(key));
        if (!results->Encrypt(key, 0, 0)) return 0;
        *static_cast<ZOT_ConfigObj**>(out[0]) = results.release();
        return 1;
    }

public:
    // The bits the login gives the next clients (all of them unless a test says otherwise).
    std::atomic<uint32_t> m_permissions{0xFFFFFFFFu};

private:
    search_test::SearchTestBed m_bed;
    std::mutex m_lock;
    std::map<uint32_t, Answer> m_answers;
    std::vector<std::string> m_calls;
};

} // namespace trovix_test
