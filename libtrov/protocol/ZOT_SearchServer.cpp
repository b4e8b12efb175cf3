/*
 * Builds one handler per entry of the operation table, and each handler takes the same path:
 * request fields into local variables, the rule that ties the operation to its connection, the
 * connection's agent, the call, the reply fields. The kind given with a field (U32, U64, TXT,
 * PATH, OBJ) selects by token pasting how it is declared, read, passed and written. The
 * constructor registers the handlers before the accept thread may start. Agents stay with the
 * factory and are looked up by connection id for each request. A handler that returns 0 at a step
 * has not yet named its reply "OK".
 */
#include "libtrov/protocol/ZOT_SearchServer.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/net/ZOT_NetServerAgent.h"
#include "libtrov/protocol/ZOT_SearchVirtual.h"
#include "libtrov/protocol/ZOT_SearchVirtualFactory.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// The ReadIn overloads share one name so that the request macros can read a field of any kind: the
// type of the target picks the overload.
int ReadIn(const ZOT_ConfigObj* data, const char* name, uint32_t* value) {
    return data->GetField(name, value);
}

// The attribute keeps the build quiet when no operation in the table has a 64-bit request field.
[[maybe_unused]] int ReadIn(const ZOT_ConfigObj* data, const char* name, uint64_t* value) {
    return data->GetField(name, value);
}

// A request field's name as its user reads it: "UserName" -> "user name".
std::string Spoken(const char* name) {
    std::string words;
    for (const char* p = name; *p; ++p) {
        // The cast matters: isupper and tolower are undefined for a negative char. A run of
        // capitals is split letter by letter, so "FileID" becomes "file i d".
        if (isupper(static_cast<unsigned char>(*p)) && p != name) words += ' ';
        words += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    }
    return words;
}

// A text that does not fit is refused rather than cut: a shortened name could name another object. The
// refusal is the client's reason.
int ReadIn(const ZOT_ConfigObj* data, const char* name, char* buffer, uint32_t capacity) {
    ZOT_Field* field = nullptr;
    // A missing field and one that holds an object are refused without a report, unlike the two
    // cases below.
    if (!data->GetFieldByName(name, &field) || field->IsConfigObj()) return 0;
    const std::string_view value = field->GetValueView();
    // The capacity counts the terminator: with 260, a value of 259 bytes fits and one of 260 is
    // refused, so the message names capacity - 1.
    if (value.size() >= capacity) {
        ZOT_REPORT(5, "The %s is longer than %u bytes.", Spoken(name).c_str(), capacity - 1);
        return 0;
    }
    // The value may hold any byte, but the agent gets a C string, which would end at the first NUL
    // and so name something shorter than what was sent.
    if (value.find('\0') != std::string_view::npos) {
        ZOT_REPORT(5, "The %s holds a NUL byte.", Spoken(name).c_str());
        return 0;
    }
    // The buffer is written only after every check has passed; a refusal leaves it as the caller
    // set it.
    memcpy(buffer, value.data(), value.size());
    buffer[value.size()] = '\0';
    return 1;
}

int ReadIn(const ZOT_ConfigObj* data, const char* name, ZOT_ConfigObj** object) {
    return data->GetField(name, object);
}

// An object the agent handed over; deleted unless it was linked into the reply.
struct OwnedOut {
    OwnedOut() = default;
    // Not copyable, because two holders of one object would both delete it.
    OwnedOut(const OwnedOut&) = delete;
    OwnedOut& operator=(const OwnedOut&) = delete;
    // Covers each way out of a handler. After a successful link, or when the agent set nothing,
    // the pointer is null and the delete does nothing.
    ~OwnedOut() { delete object; }
    ZOT_ConfigObj* object = nullptr;
};

int WriteOut(ZOT_ConfigObj* data, const char* name, uint32_t value) {
    return data->AddField(name, value, 0);
}

int WriteOut(ZOT_ConfigObj* data, const char* name, uint64_t value) {
    return data->AddField(name, value, 0);
}

int WriteOut(ZOT_ConfigObj* data, const char* name, const char* text) {
    return data->AddField(name, text, 0);
}

// Hands the object to the reply. The pointer is cleared only once AddField took it; on failure it
// stays here and the destructor deletes it. An agent that reports success but leaves the object
// null makes the handler fail.
int WriteOut(ZOT_ConfigObj* data, const char* name, OwnedOut& out) {
    if (!out.object || !data->AddField(name, out.object, 0)) return 0;
    out.object = nullptr;
    return 1;
}

// Rules that tie single operations to their connection, checked before the agent is asked
// (AdmitRequest) and applied once it succeeded (NoteSuccess). A report file name handed out by
// GetNextReportFileName belongs to the connection that asked for it: only that connection may import
// it, and only once.
template <ZOT_SearchOperationId op>
int AdmitRequest([[maybe_unused]] ZOT_NetServerAgent* connection, [[maybe_unused]] const ZOT_ConfigObj* in) {
    // The branch is chosen at compile time, so an operation without a rule is admitted at no cost.
    if constexpr (op == ZOT_SEARCH_OP_ImportReport) {
        // Preset to "" because the report below prints it even when the field could not be read.
        char file[ZOT_SEARCH_TEXT_CAPACITY] = "";
        if (!ReadIn(in, "FileName", file, sizeof(file)) || !connection->IsIssuedName(file)) {
            ZOT_REPORT(4, "ZOT_SearchServer::ImportReport: %s was not issued to connection %u", file,
                       connection->GetId());
            return 0;
        }
    }
    return 1;
}

template <ZOT_SearchOperationId op>
void NoteSuccess([[maybe_unused]] ZOT_NetServerAgent* connection, [[maybe_unused]] const ZOT_ConfigObj* in,
                 [[maybe_unused]] const ZOT_ConfigObj* out) {
    // The name is read back from the reply, so this has to run after the outputs were written into
    // it.
    if constexpr (op == ZOT_SEARCH_OP_GetNextReportFileName) {
        char file[ZOT_SEARCH_TEXT_CAPACITY] = "";
        // An empty name is not recorded, as it would admit an import with an empty file name.
        if (ReadIn(out, "ReportFileName", file, sizeof(file)) && *file) connection->AddIssuedName(file);
    } else if constexpr (op == ZOT_SEARCH_OP_ImportReport) {
        char file[ZOT_SEARCH_TEXT_CAPACITY] = "";
        // The name is used up only after the agent succeeded, so a failed import can be tried
        // again with the same name.
        if (ReadIn(in, "FileName", file, sizeof(file))) connection->RemoveIssuedName(file);
    }
}

// An answer the agent keeps encoded goes out as it is: 1 sent, 0 failed, -1 not offered (the operation's
// handler asks the agent as usual).
template <ZOT_SearchOperationId op>
int ServeEncoded([[maybe_unused]] ZOT_SearchVirtual* agent, [[maybe_unused]] ZOT_NetMessage* reply) {
    if constexpr (op == ZOT_SEARCH_OP_GetStatusEx) {
        std::shared_ptr<const std::vector<uint8_t>> encoded;
        const int served = agent->GetStatusExEncoded(&encoded);
        // Passes on both 0 (failed) and -1 (not offered); the handler treats only values from 0 up
        // as an answer.
        if (served != 1) return served;
        // Success without bytes counts as failure, since there would be nothing to send.
        if (!encoded) return 0;
        reply->SetEncodedData(std::move(encoded));
        // The handler returns right after this call, so its own renaming of the reply is not
        // reached and has to happen here.
        reply->SetCommandName("OK");
        return 1;
    }
    return -1;
}

} // namespace

ZOT_SearchServer::ZOT_SearchServer(ZOT_SearchVirtualFactory* factory, uint16_t port, uint32_t* error,
                                   const tagZOT_NET_SERVER_OPTIONS& options, bool start)
    : ZOT_NetServer<ZOT_SearchServer>(this, kVersion, port, error, options), m_factory(factory) {
    if (!IsValid()) return;
    // The base is valid once it listens. That is taken back until Start has a running thread, so a
    // server without a factory, or one built with start = false, does not pass for a working one.
    SetValid(0);
    if (!m_factory) return;
// Each request field adds "|| true" or "|| false" to a leading "false". A request with a U32 and
// an OBJ gives (false || false || true) and registers 0; one without fields leaves (false) and
// gets PLAIN_REQUEST_NODES.
#define ZOT_SRV_CARRIES(kind, name) || ZOT_SRV_CARRIES_##kind
#define ZOT_SRV_CARRIES_U32 false
#define ZOT_SRV_CARRIES_U64 false
#define ZOT_SRV_CARRIES_TXT false
#define ZOT_SRV_CARRIES_PATH false
#define ZOT_SRV_CARRIES_OBJ true
#define ZOT_SEARCH_REGISTER(Name, order, req, rep)                                                           \
    RegisterCommand(#Name, &ZOT_SearchServer::Name,                                                          \
                    (false ZOT_PP_FOR_EACH(ZOT_SRV_CARRIES, ZOT_PP_UNPAREN req)) ? 0 : PLAIN_REQUEST_NODES);
    // A request that carries an object (a configuration, a command, the login data) gets the codec's
    // budget; every other one only what its few fields need.
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_REGISTER)
#undef ZOT_SEARCH_REGISTER
#undef ZOT_SRV_CARRIES
    m_registered = true;
    // Comes last, so that no connection can be served before all names are registered.
    if (start) Start(error);
}

int ZOT_SearchServer::Start(uint32_t* error) {
    // Returns 0 when the constructor did not get as far as registering, and 1 without starting a
    // second thread when the server already runs. *error is left alone in both cases.
    if (!m_registered || IsValid()) return IsValid();
    uint32_t startError = 0;
    if (!Lock(&startError)) {
        ZOT_REPORT(5, "ZOT_NetServer::ZOT_NetServer: Cannot start process thread (ERR:%u)", startError);
        if (error) *error = startError;
        return 0;
    }
    SetValid(1);
    return 1;
}

ZOT_SearchServer::~ZOT_SearchServer() {
    // Stops serving while m_factory and the handlers of this class still exist; the base
    // destructor would be too late for that.
    StopAll();
}

int ZOT_SearchServer::ConnectEvent(ZOT_NetServerAgent* agent) {
    return m_factory->CreateAgent(agent) ? 1 : 0;
}

int ZOT_SearchServer::DisconnectEvent(ZOT_NetServerAgent* agent) {
    m_factory->DeleteAgent(agent->GetId());
    return 1;
}

uint32_t ZOT_SearchServer::GetLoginMode() {
    return m_factory->GetLoginMode();
}

int ZOT_SearchServer::IsLoginRequest(const char* name) {
    // An exact, case-sensitive match; a null name is no login.
    return name && strcmp(name, "LoginEx2") == 0 ? 1 : 0;
}

ZOT_SearchVirtual* ZOT_SearchServer::GetConnectionAgent(ZOT_NetServerAgent* connection) {
    // Null when the factory has no agent under this id; the handlers check for it and fail the
    // request.
    return m_factory->GetAgent(connection->GetId());
}

// ---- The 113 handlers ------------------------------------------------------------------------------------
#define ZOT_SRV_IN(kind, name) ZOT_SRV_IN_##kind(name)
// The IN macros declare a local "in" + name and read the field of that same name. Their return
// leaves the whole handler, so the first bad field ends the request.
#define ZOT_SRV_IN_U32(name)                                                                                 \
    uint32_t in##name = 0;                                                                                   \
    if (!ReadIn(in, #name, &in##name)) return 0;
#define ZOT_SRV_IN_U64(name)                                                                                 \
    uint64_t in##name = 0;                                                                                   \
    if (!ReadIn(in, #name, &in##name)) return 0;
// The array needs no preset, because the handler returns when the read fails and nothing looks at
// it then.
#define ZOT_SRV_IN_TXT(name)                                                                                 \
    char in##name[ZOT_SEARCH_TEXT_CAPACITY];                                                                 \
    if (!ReadIn(in, #name, in##name, ZOT_SEARCH_TEXT_CAPACITY)) return 0;
#define ZOT_SRV_IN_PATH(name)                                                                                \
    char in##name[ZOT_SEARCH_PATH_CAPACITY];                                                                 \
    if (!ReadIn(in, #name, in##name, ZOT_SEARCH_PATH_CAPACITY)) return 0;
#define ZOT_SRV_IN_OBJ(name)                                                                                 \
    ZOT_ConfigObj* in##name = nullptr;                                                                       \
    if (!ReadIn(in, #name, &in##name)) return 0;

// The OUT macros declare the reply values with their presets, so an output the agent does not set
// is sent as 0 or "".
#define ZOT_SRV_OUT(kind, name) ZOT_SRV_OUT_##kind(name)
#define ZOT_SRV_OUT_U32(name) uint32_t out##name = 0;
#define ZOT_SRV_OUT_U64(name) uint64_t out##name = 0;
#define ZOT_SRV_OUT_TXT(name) char out##name[ZOT_SEARCH_TEXT_CAPACITY] = "";
// A path output has the text capacity, unlike a path input, which has its own.
#define ZOT_SRV_OUT_PATH(name) ZOT_SRV_OUT_TXT(name)
// A holder rather than a plain pointer, so the object is deleted if a later WriteOut fails.
#define ZOT_SRV_OUT_OBJ(name) OwnedOut out##name;

// The ARG macros put the comma before each argument; a changed or added kind must keep it.
#define ZOT_SRV_ARG_IN(kind, name) , in##name
#define ZOT_SRV_ARG_OUT(kind, name) ZOT_SRV_ARG_OUT_##kind(name)
#define ZOT_SRV_ARG_OUT_U32(name) , &out##name
#define ZOT_SRV_ARG_OUT_U64(name) , &out##name
#define ZOT_SRV_ARG_OUT_TXT(name) , out##name
#define ZOT_SRV_ARG_OUT_PATH(name) , out##name
// The agent writes straight into the holder, so an object it set before returning 0 is deleted as
// well.
#define ZOT_SRV_ARG_OUT_OBJ(name) , &out##name.object

#define ZOT_SRV_WRITE(kind, name)                                                                            \
    if (!WriteOut(out, #name, out##name)) return 0;

// The order matters: nothing reaches the agent before all fields were read and the request was
// admitted, the encoded answer is tried before outputs are declared, and NoteSuccess needs the
// filled reply.
#define ZOT_SEARCH_HANDLER_BODY(Name, order, req, rep)                                                       \
    int ZOT_SearchServer::Name(ZOT_NetServerAgent* connection, ZOT_NetMessage* request,                      \
                               ZOT_NetMessage* reply) {                                                      \
        [[maybe_unused]] const ZOT_ConfigObj* in = request->GetData();                                       \
        ZOT_PP_FOR_EACH(ZOT_SRV_IN, ZOT_PP_UNPAREN req)                                                      \
        if (!AdmitRequest<ZOT_SEARCH_OP_##Name>(connection, in)) return 0;                                   \
        ZOT_SearchVirtual* agent = GetConnectionAgent(connection);                                           \
        if (!agent) return 0;                                                                                \
        if (const int served = ServeEncoded<ZOT_SEARCH_OP_##Name>(agent, reply); served >= 0) return served; \
        ZOT_PP_FOR_EACH(ZOT_SRV_OUT, ZOT_PP_UNPAREN rep)                                                     \
        if (!agent->Name(ZOT_SEARCH_LIST(order, req, rep, ZOT_SRV_ARG_IN, ZOT_SRV_ARG_OUT))) return 0;       \
        [[maybe_unused]] ZOT_ConfigObj* out = reply->GetData();                                              \
        ZOT_PP_FOR_EACH(ZOT_SRV_WRITE, ZOT_PP_UNPAREN rep)                                                   \
        NoteSuccess<ZOT_SEARCH_OP_##Name>(connection, in, out);                                              \
        reply->SetCommandName("OK");                                                                         \
        return 1;                                                                                            \
    }
ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_HANDLER_BODY)
