/*
 * Carries out remote operations as one request and one reply each, driven by the field tables in
 * g_zotSearchOperations. The generated methods pack argument addresses and go through Call and
 * RunExchange to DoCall, which fills m_request, sends it, waits for m_reply and writes the
 * outputs. The caller's objects are only lent to m_request, so whoever calls BuildRequest must
 * call UnlinkRequest afterwards, even when building failed. The messages and the last status,
 * reason and notes are shared by all calls: read a result's texts before the next call.
 */
#include "libtrov/protocol/ZOT_SearchClient.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Text.h"
#include "libtrov/protocol/ZOT_SearchCallRunner.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {
// Most objects an operation carries in one direction (GetStatusEx returns three).
constexpr uint32_t kMaxObjects = 4;
} // namespace

ZOT_SearchClient::ZOT_SearchClient() : m_request("ERR"), m_reply("ERR") {
    SetValid(1);
}

ZOT_SearchClient::~ZOT_SearchClient() = default;

int ZOT_SearchClient::RunExchange(const std::function<int()>& exchange) {
    return m_runner ? m_runner->Run(this, exchange) : exchange();
}

int ZOT_SearchClient::Connect(const char* host, uint16_t port, uint32_t setting, uint32_t* error) {
    if (!host || !RunExchange([&] { return m_transport.Connect(host, port, setting, error); })) return 0;
    m_port = port;
    ZOT_StrnCpy(m_hostName, host, sizeof(m_hostName));
    snprintf(m_fullName, sizeof(m_fullName), "%s:%u", host, static_cast<unsigned>(port));
    return 1;
}

int ZOT_SearchClient::Call(ZOT_SearchOperationId op, const void* const* in, void* const* out) {
    return RunExchange([&] { return DoCall(op, in, out); });
}

// Walks the operation's request table, reads in[k] as the address of an argument of the type
// field.kind names, and stops at the first field that fails. The request may then be half filled
// with objects already lent to it, which is why linked and linkedCount are kept up to date along
// the way.
int ZOT_SearchClient::BuildRequest(ZOT_SearchOperationId op, const void* const* in, ZOT_ConfigObj** linked,
                                   uint32_t* linkedCount) {
    const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
    m_request.Init(operation.name);
    ZOT_ConfigObj* payload = m_request.GetData();
    int ok = 1;
    for (uint32_t k = 0; ok && k < operation.requestCount; ++k) {
        const tagZOT_SEARCH_FIELD& field = operation.request[k];
        switch (field.kind) {
        case ZOT_SEARCH_KIND_U32:
            ok = payload->AddField(field.name, *static_cast<const uint32_t*>(in[k]), 0);
            break;
        case ZOT_SEARCH_KIND_U64:
            ok = payload->AddField(field.name, *static_cast<const uint64_t*>(in[k]), 0);
            break;
        case ZOT_SEARCH_KIND_TXT:
        case ZOT_SEARCH_KIND_PATH: {
            const char* text = *static_cast<const char* const*>(in[k]);
            ok = text && payload->AddField(field.name, text, 0);
            break;
        }
        case ZOT_SEARCH_KIND_OBJ: {
            // Only a stand-alone object can be lent to the request.
            ZOT_ConfigObj* object = *static_cast<ZOT_ConfigObj* const*>(in[k]);
            // An object with a parent belongs to another tree, and UnlinkRequest would later clear
            // that parent. The count is tested before linking, so that no object is lent without a
            // slot to record it.
            ok = object && !object->GetParent() && *linkedCount < kMaxObjects &&
                 payload->AddField(field.name, object, 0);
            if (ok) linked[(*linkedCount)++] = object;
            break;
        }
        }
    }
    return ok;
}

void ZOT_SearchClient::UnlinkRequest(ZOT_ConfigObj* const* linked, uint32_t linkedCount) {
    ZOT_ConfigObj* payload = m_request.GetData();
    for (uint32_t k = 0; k < linkedCount; ++k) {
        // Removing the item and clearing its parent belong together: a parent left set would make
        // BuildRequest refuse the same object at the next call.
        payload->GetFieldList()->RemoveListItem(linked[k]);
        linked[k]->SetParent(nullptr);
    }
}

void ZOT_SearchClient::SetTooLargeReason() {
    // Never sent, so the server cannot say why: the caller is told here.
    const uint32_t limit = m_transport.GetMaxFrameSize();
    // Whole units, rounded down: a limit of 16777216 shifts by 20 to "16 MB", while 524288 is
    // below 1048576 and shifts by 10 to "512 KB".
    const bool inMb = limit >= (1u << 20);
    snprintf(m_lastReason, sizeof(m_lastReason),
             "What was to be sent is larger than one message to the server may be (%u %s); it was not sent.",
             inMb ? limit >> 20 : limit >> 10, inMb ? "MB" : "KB");
    if (m_logReasons) ZOT_REPORT(5, "%s", m_lastReason);
}

// Builds the real request in m_request, so it must not run beside a call. Arguments that cannot be
// packed give 0 with an empty reason; only a request that was built and is too large gets the size
// text.
int ZOT_SearchClient::FitsOneMessage(ZOT_SearchOperationId op, const void* const* in) {
    ZOT_ConfigObj* linked[kMaxObjects] = {};
    uint32_t linkedCount = 0;
    const bool built = BuildRequest(op, in, linked, &linkedCount);
    const bool fits = built && m_transport.FitsOneMessage(*m_request.GetData());
    UnlinkRequest(linked, linkedCount);
    m_lastReason[0] = '\0';
    if (built && !fits) SetTooLargeReason();
    return fits ? 1 : 0;
}

int ZOT_SearchClient::DoCall(ZOT_SearchOperationId op, const void* const* in, void* const* out) {
    m_statusCode = 0;
    const tagZOT_SEARCH_OPERATION& operation = g_zotSearchOperations[op];
    // A null output is refused before anything is sent, so the server does not carry out an
    // operation whose result has nowhere to go.
    for (uint32_t k = 0; k < operation.replyCount; ++k)
        if (!out[k]) return 0;
    m_reply.Init("ERR");
    ZOT_ConfigObj* linked[kMaxObjects] = {};
    uint32_t linkedCount = 0;
    int ok = BuildRequest(op, in, linked, &linkedCount);
    bool tooLarge = false;
    if (ok) {
        ok = m_transport.SendMessage(0, &m_request, &m_statusCode);
        tooLarge = !ok && m_statusCode == ZOT_NET_ERR_TOO_LARGE;
    }
    if (ok) ok = m_transport.WaitForMessage(kReplyTimeoutMs, &m_reply, &m_statusCode);
    m_lastReason[0] = '\0';
    m_lastNotes.clear();
    if (tooLarge) SetTooLargeReason();
    if (ok) {
        ok = strcmp(m_reply.GetCommandName(), "ERR") != 0;
        if (!ok && m_reply.GetData()->GetField("Reason", m_lastReason, sizeof(m_lastReason)) &&
            m_lastReason[0] && m_logReasons)
            ZOT_REPORT(5, "%s", m_lastReason);
    }

    if (ok) {
        const ZOT_ConfigObj* data = m_reply.GetData();
        data->GetField("Notes", &m_lastNotes);
        ZOT_ConfigObj* found[kMaxObjects] = {};
        uint32_t foundCount = 0;
        for (uint32_t k = 0; ok && k < operation.replyCount; ++k) {
            const tagZOT_SEARCH_FIELD& field = operation.reply[k];
            switch (field.kind) {
            case ZOT_SEARCH_KIND_U32:
                ok = data->GetField(field.name, static_cast<uint32_t*>(out[k]));
                break;
            case ZOT_SEARCH_KIND_U64:
                ok = data->GetField(field.name, static_cast<uint64_t*>(out[k]));
                break;
            case ZOT_SEARCH_KIND_TXT:
            case ZOT_SEARCH_KIND_PATH:
                ok = data->GetField(field.name, static_cast<char*>(out[k]), ZOT_SEARCH_TEXT_CAPACITY);
                break;
            case ZOT_SEARCH_KIND_OBJ: {
                ZOT_ConfigObj* child = nullptr;
                // Objects are only noted here and stay in the reply. If a later field is missing,
                // none has been handed over, though numbers and texts already read have been
                // written to out.
                ok = data->GetField(field.name, &child) && foundCount < kMaxObjects;
                if (ok) found[foundCount++] = child;
                break;
            }
            }
        }
        // Every output is there: hand the objects over, detached from the reply.
        if (ok) {
            uint32_t next = 0;
            for (uint32_t k = 0; k < operation.replyCount; ++k) {
                if (operation.reply[k].kind != ZOT_SEARCH_KIND_OBJ) continue;
                // found was filled in table order, so its next entry belongs to the next object
                // field.
                ZOT_ConfigObj* child = found[next++];
                m_reply.GetData()->GetFieldList()->RemoveListItem(child);
                child->SetParent(nullptr);
                *static_cast<ZOT_ConfigObj**>(out[k]) = child;
            }
        }
    }

    UnlinkRequest(linked, linkedCount);
    return ok ? 1 : 0;
}

// The 113 operations: each packs the addresses of its arguments for Call.
#define ZOT_SEARCH_ADDR_IN(kind, name) , static_cast<const void*>(&in##name)
#define ZOT_SEARCH_ADDR_OUT(kind, name) , static_cast<void*>(out##name)
// Each expanded argument brings its own leading comma, so the arrays begin with a nullptr, which
// also keeps them from being empty. in + 1 and out + 1 skip it, so that index k matches table
// field k.
#define ZOT_SEARCH_CLIENT_BODY(Name, order, req, rep)                                                        \
    int ZOT_SearchClient::Name(ZOT_SEARCH_PARAMS(order, req, rep)) {                                         \
        const void* const in[] = {nullptr ZOT_PP_FOR_EACH(ZOT_SEARCH_ADDR_IN, ZOT_PP_UNPAREN req)};          \
        void* const out[] = {nullptr ZOT_PP_FOR_EACH(ZOT_SEARCH_ADDR_OUT, ZOT_PP_UNPAREN rep)};              \
        return Call(ZOT_SEARCH_OP_##Name, in + 1, out + 1);                                                  \
    }
ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_CLIENT_BODY)
#undef ZOT_SEARCH_CLIENT_BODY
#undef ZOT_SEARCH_ADDR_OUT
#undef ZOT_SEARCH_ADDR_IN
