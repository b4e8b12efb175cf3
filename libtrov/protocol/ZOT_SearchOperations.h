// ZOT_SearchOperations: the one table of remote operations — names in protocol order, request and reply
// fields with their kinds — from which the interface, the client bodies, the server handlers and the
// round-trip tests are generated.
#pragma once

#include <cstdint>

// ---- The table ------------------------------------------------------------------------------------------
// X(Name, order, (request fields), (reply fields)). A field is (kind, Name): the name is the wire name.
// Kinds: U32, U64, TXT (text; the server reads it with 260 bytes), PATH (text the server reads with 4096
// bytes), OBJ (a child configuration object named after the field).
// order: IN_OUT when the parameters are the request values then the reply outputs; OUT_IN for the one
// operation whose out-object comes first.
#define ZOT_SEARCH_OPERATIONS(X)                                                                             \
    X(GetDebugLog, IN_OUT, ((U32, LastMessageId), (U32, Count)), ((U32, LogSessionId), (OBJ, DebugLogObj)))  \
    X(ClearDebugLog, IN_OUT, (), ())                                                                         \
    X(LoginEx2, IN_OUT, ((OBJ, LoginData)), ((OBJ, LoginResults)))                                           \
    X(GetStatus, IN_OUT, (), ((U32, Status)))                                                                \
    X(GetStatusObj, IN_OUT, (), ((OBJ, StatusObj)))                                                          \
    X(GetStatusEx, IN_OUT, (), ((OBJ, ServerStatus), (OBJ, CommandsStatus), (OBJ, MonitorsStatus)))          \
    X(GetServerInfo, IN_OUT, (), ((U32, ServerProductType), (TXT, ServerVersion), (TXT, ServerHostName)))    \
    X(GetServerInfoEx, IN_OUT, (),                                                                           \
      ((U32, ServerProductType), (TXT, ServerVersion), (TXT, ServerHostName), (U32, EnableOsLogon),          \
       (U32, ServerLogonMode)))                                                                              \
    X(GetServerCounters, IN_OUT, (), ((U32, TotalErrors), (U32, TotalFiles), (U64, TotalSpace)))             \
    X(GetServiceInfo, IN_OUT, (), ((TXT, ServiceHostName), (TXT, ServiceUserName)))                          \
    X(ResetTasksStatistics, IN_OUT, (), ())                                                                  \
    X(GetProductConfig, IN_OUT, (), ((OBJ, Config)))                                                         \
    X(SetProductConfig, IN_OUT, ((OBJ, Config)), ())                                                         \
    X(GetUserConfig, IN_OUT, (), ((OBJ, Config)))                                                            \
    X(SetUserConfig, IN_OUT, ((OBJ, Config), (U32, Flags)), ())                                              \
    X(GetCustomRulesObj, IN_OUT, (), ((OBJ, RuleSetObj)))                                                    \
    X(SetCustomRulesObj, IN_OUT, ((OBJ, RuleSetObj)), ())                                                    \
    X(SetupSmtpServer, IN_OUT,                                                                               \
      ((TXT, ServerName), (TXT, UserName), (TXT, Password), (TXT, SourceAddress), (U32, Port),               \
       (U32, ConnectMode), (U32, SecureConnect), (U32, DoLogin), (U32, DoVerify)),                           \
      ((U32, Status)))                                                                                       \
    X(GetSmtpServerSetup, IN_OUT, (), ((OBJ, ConfigObj)))                                                    \
    X(TestSmtpServer, IN_OUT, (), ((U32, Status)))                                                           \
    X(StopServer, IN_OUT, (), ())                                                                            \
    X(RestartServer, IN_OUT, (), ())                                                                         \
    X(Suspend, IN_OUT, (), ())                                                                               \
    X(StartWebServer, IN_OUT, (), ())                                                                        \
    X(StopWebServer, IN_OUT, (), ())                                                                         \
    X(GetDiskVolumeList, IN_OUT, (), ((OBJ, DiskListObj)))                                                   \
    X(GetDirectory, IN_OUT,                                                                                  \
      ((PATH, Path), (TXT, Filter), (U32, Flags), (U32, Level), (U32, UpdateAttributes)),                    \
      ((U32, StatusCode), (OBJ, DirectoryObj)))                                                              \
    X(GetCommandCount, IN_OUT, (), ((U32, CommandCount)))                                                    \
    X(GetCommandInfo, IN_OUT, ((U32, Index)), ((U32, CommandId), (TXT, Name), (U32, Status)))                \
    X(GetCommandInfoByName, IN_OUT, ((TXT, CommandName)), ((U32, CommandId), (U32, Status)))                 \
    X(GetCommandStatus, IN_OUT, ((U32, CommandId)), ((U32, Status), (U32, TaskId)))                          \
    X(GetCommandStatusEx, IN_OUT, ((U32, CommandId)),                                                        \
      ((U32, Status), (U32, LastTaskId), (U32, LastReportId), (U32, ResultCount), (U32, ErrorCount)))        \
    X(GetCommandStatusFull, IN_OUT, ((U32, CommandId)),                                                      \
      ((U32, Status), (U32, LastTaskId), (U32, LastReportId), (U32, ResultCount), (U32, ErrorCount),         \
       (U32, PerfMode), (OBJ, StatusList)))                                                                  \
    X(GetCommandDebugStatus, IN_OUT, ((U32, CommandId)), ((OBJ, StatusObj)))                                 \
    X(IsCommandExists, IN_OUT, ((TXT, Name)), ((U32, Status), (U32, CommandId)))                             \
    X(CopyCommand, IN_OUT, ((U32, CommandId), (TXT, NewName)), ((U32, NewCommandId)))                        \
    X(RenameCommand, IN_OUT, ((U32, CommandId), (TXT, NewName)), ())                                         \
    X(GetCommandList, IN_OUT, (), ((OBJ, CommandListObj)))                                                   \
    X(GetCommandInfoList, IN_OUT, (), ((OBJ, CommandListObj)))                                               \
    X(GetCommandStatusList, IN_OUT, (), ((U32, CommandsStatusId), (OBJ, StatusListObj)))                     \
    X(AddCommand, IN_OUT, ((TXT, Name)), ((U32, NewCommandId)))                                              \
    X(DeleteCommand, IN_OUT, ((U32, CommandId)), ())                                                         \
    X(MoveCommandUp, IN_OUT, ((U32, CommandId)), ())                                                         \
    X(MoveCommandDown, IN_OUT, ((U32, CommandId)), ())                                                       \
    X(GetCommandObj, IN_OUT, ((U32, CommandId)), ((OBJ, CommandObj)))                                        \
    X(SetCommandObj, IN_OUT, ((U32, CommandId), (OBJ, CommandObj)), ())                                      \
    X(StartCommand, IN_OUT, ((U32, CommandId), (U32, StartMode), (U32, DebugLevel)), ((U32, TaskId)))        \
    X(PauseCommand, IN_OUT, ((U32, CommandId)), ())                                                          \
    X(ResumeCommand, IN_OUT, ((U32, CommandId)), ())                                                         \
    X(StopCommand, IN_OUT, ((U32, CommandId)), ())                                                           \
    X(SetCommandPerfMode, IN_OUT, ((U32, CommandId), (U32, PerfMode)), ())                                   \
    X(GetTaskStatusLabels, IN_OUT, ((U32, TaskId)), ((OBJ, StatusLabels)))                                   \
    X(GetTaskStatusLabelsEx, IN_OUT, ((U32, TaskId), (U32, StatusMask)), ((OBJ, StatusLabels)))              \
    X(PauseTask, IN_OUT, ((U32, TaskId)), ())                                                                \
    X(ResumeTask, IN_OUT, ((U32, TaskId)), ())                                                               \
    X(StopTask, IN_OUT, ((U32, TaskId)), ())                                                                 \
    X(StopAllTasks, IN_OUT, (), ())                                                                          \
    X(GetCommandResultsObj, IN_OUT, ((U32, CommandId)), ((OBJ, ResultsObj)))                                 \
    X(GetCommandErrorsObj, IN_OUT, ((U32, CommandId)), ((OBJ, ErrorsObj)))                                   \
    X(GetCommandReportObj, IN_OUT, ((U32, CommandId)), ((OBJ, ReportObj)))                                   \
    X(GetReportIndexObj, IN_OUT, ((U32, ReportsMode)), ((U32, ReportsStatus), (OBJ, ReportIndexObj)))        \
    X(GetReportInfoObj, IN_OUT, ((U32, ReportId)), ((OBJ, ReportInfoObj)))                                   \
    X(GetReportObj, IN_OUT, ((U32, ReportsMode), (U32, ReportId)), ((OBJ, ReportObj)))                       \
    X(GetReportFileName, IN_OUT, ((U32, ReportId)), ((TXT, ReportFileName)))                                 \
    X(GetNextReportFileName, IN_OUT, (), ((TXT, ReportFileName)))                                            \
    X(IsReportExists, IN_OUT,                                                                                \
      ((U32, ReportsMode), (TXT, Date), (TXT, Time), (TXT, HostName), (TXT, Label), (TXT, InputSignature)),  \
      ((U32, ReportId)))                                                                                     \
    X(GetReportInfo, IN_OUT, ((U32, ReportsMode), (U32, ReportId)),                                          \
      ((U32, Status), (TXT, Date), (TXT, Time), (U32, ResultCount)))                                         \
    X(AddReportObj, IN_OUT, ((U32, ReportsMode), (OBJ, ReportObj)), ((U32, pStatus), (U32, pReportId)))      \
    X(ImportReport, IN_OUT, ((U32, ReportsMode), (TXT, FileName)), ((U32, pStatus), (U32, pReportId)))       \
    X(DeleteReport, IN_OUT, ((U32, ReportsMode), (U32, ReportId)), ())                                       \
    X(ConnectNetworkDrive, IN_OUT, ((TXT, LocalName), (TXT, RemoteName), (TXT, UserName), (TXT, Password)),  \
      ((U32, Status), (U32, ErrorCode)))                                                                     \
    X(DisconnectNetworkDrive, IN_OUT, ((TXT, ResourceName), (U32, Force)),                                   \
      ((U32, Status), (U32, ErrorCode)))                                                                     \
    X(GetAvailableDiskLetters, IN_OUT, (), ((OBJ, Letters)))                                                 \
    X(GetNetShareList, IN_OUT, (), ((OBJ, NetShareListObj)))                                                 \
    X(SetNetShareList, IN_OUT, ((OBJ, NetShareListObj)), ())                                                 \
    X(IsPeriodicJobExists, IN_OUT, ((TXT, JobName)), ((U32, Status)))                                        \
    X(GetPeriodicJobsObj, IN_OUT, (), ((OBJ, PeriodicJobs)))                                                 \
    X(AddPeriodicJobObj, IN_OUT, ((TXT, JobName), (OBJ, PeriodicJob)), ())                                   \
    X(GetPeriodicJobObj, IN_OUT, ((U32, JobId)), ((OBJ, PeriodicJob)))                                       \
    X(SetPeriodicJobObj, IN_OUT, ((U32, JobId), (OBJ, PeriodicJob)), ())                                     \
    X(DeletePeriodicJob, IN_OUT, ((U32, JobId)), ())                                                         \
    X(DeleteAllPeriodicJobs, IN_OUT, (), ())                                                                 \
    X(GetBatchCommandsIndex, IN_OUT, (), ((OBJ, BatchCommandsIndex)))                                        \
    X(IsBatchCommandExists, IN_OUT, ((TXT, CommandName)), ((U32, Status)))                                   \
    X(AddBatchCommandObj, IN_OUT, ((TXT, CommandName), (OBJ, BatchCommand)), ())                             \
    X(GetBatchCommandObj, IN_OUT, ((TXT, CommandName)), ((OBJ, BatchCommand)))                               \
    X(SetBatchCommandObj, IN_OUT, ((TXT, CommandName), (OBJ, BatchCommand)), ())                             \
    X(StartBatchCommand, IN_OUT, ((TXT, CommandName)), ((OBJ, TaskListObj)))                                 \
    X(StopBatchCommand, IN_OUT, ((TXT, CommandName)), ())                                                    \
    X(GetBatchCommandTasks, IN_OUT, ((TXT, CommandName)), ((OBJ, TaskListObj)))                              \
    X(GetBatchCommandStatus, IN_OUT, ((TXT, CommandName)),                                                   \
      ((U32, SessionId), (U32, ProcessStatus), (U32, TasksStatus), (U32, SubmittedTasks),                    \
       (U32, CompletedTasks), (U32, ErrorTasks)))                                                            \
    X(DeleteBatchCommand, IN_OUT, ((TXT, CommandName)), ())                                                  \
    X(DeleteAllBatchCommands, IN_OUT, (), ())                                                                \
    X(GetSpaceMonitorListObj, OUT_IN, ((U32, AddRunTimeData)), ((OBJ, SpaceMonListObj)))                     \
    X(GetSpaceMonitorsStatusObj, IN_OUT, (), ((OBJ, MonitorsStatus)))                                        \
    X(AddSpaceMonitorObj, IN_OUT, ((OBJ, SpaceMonObj)), ())                                                  \
    X(SetSpaceMonitorObj, IN_OUT, ((U32, MonitorId), (OBJ, SpaceMonObj)), ())                                \
    X(GetSpaceMonitorObj, IN_OUT, ((U32, MonitorId), (U32, AddRunTimeData)), ((OBJ, SpaceMonObj)))           \
    X(EnableSpaceMonitor, IN_OUT, ((U32, MonitorId), (U32, Status)), ())                                     \
    X(EnableAllSpaceMonitors, IN_OUT, ((U32, Status)), ((U32, MonitorCount)))                                \
    X(MoveSpaceMonitorUp, IN_OUT, ((U32, MonitorId)), ())                                                    \
    X(MoveSpaceMonitorDown, IN_OUT, ((U32, MonitorId)), ())                                                  \
    X(DeleteSpaceMonitor, IN_OUT, ((U32, MonitorId)), ())                                                    \
    X(DeleteAllSpaceMonitors, IN_OUT, (), ())                                                                \
    X(GetUserListObj, IN_OUT, (), ((OBJ, UserListObj)))                                                      \
    X(IsUserExists, IN_OUT, ((TXT, UserName)), ((U32, Status)))                                              \
    X(AddUser, IN_OUT, ((TXT, UserName), (TXT, Password), (U32, Permissions)), ((U32, UserId)))              \
    X(GetUserObj, IN_OUT, ((TXT, UserName)), ((OBJ, UserObj)))                                               \
    X(SetUserObj, IN_OUT, ((TXT, UserName), (OBJ, UserObj)), ())                                             \
    X(MoveUserUp, IN_OUT, ((TXT, UserName)), ())                                                             \
    X(MoveUserDown, IN_OUT, ((TXT, UserName)), ())                                                           \
    X(DeleteUser, IN_OUT, ((TXT, UserName)), ())                                                             \
    X(DeleteAllUsers, IN_OUT, (), ())

// ---- Preprocessor helpers
// ----------------------------------------------------------------------------------
#define ZOT_PP_UNPAREN(...) __VA_ARGS__
// Must stay object-like. In "ZOT_PP_FOR_EACH_AGAIN ZOT_PP_PARENS (...)" the name is not directly
// followed by a parenthesis during the current scan, so it is not called yet. The parentheses
// appear once this macro expands, and the call takes place in the next rescan.
#define ZOT_PP_PARENS ()
// The preprocessor does not recurse, so a loop advances only when its output is scanned again, and
// these nested levels supply the rescans. Four by four by two calls of ZOT_PP_EXPAND1 give at
// least 32 of them, while the longest field list in the table, the request of SetupSmtpServer, has
// 9 fields. A list beyond the limit would leave a bare ZOT_PP_FOR_EACH_AGAIN in the output and
// fail to compile.
#define ZOT_PP_EXPAND(...) ZOT_PP_EXPAND3(ZOT_PP_EXPAND3(ZOT_PP_EXPAND3(ZOT_PP_EXPAND3(__VA_ARGS__))))
// Each level needs a name of its own, because a macro is not expanded again inside its own
// expansion. Nesting them as arguments works, since arguments are expanded before they are
// substituted.
#define ZOT_PP_EXPAND3(...) ZOT_PP_EXPAND2(ZOT_PP_EXPAND2(ZOT_PP_EXPAND2(ZOT_PP_EXPAND2(__VA_ARGS__))))
// Two calls here instead of the four used above; this is the place to double the rescans if a
// field list ever outgrows the limit.
#define ZOT_PP_EXPAND2(...) ZOT_PP_EXPAND1(ZOT_PP_EXPAND1(__VA_ARGS__))
// Changes nothing in its text. Its worth is the one further scan that its replacement receives.
#define ZOT_PP_EXPAND1(...) __VA_ARGS__
// macro(kind, Name) for every (kind, Name) element, one after the other.
#define ZOT_PP_FOR_EACH(macro, ...) __VA_OPT__(ZOT_PP_EXPAND(ZOT_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
// Emits one element and leaves a deferred call for the rest. With M and the list (U32, Status),
// (U32, TaskId) the first pass gives "M (U32, Status)" followed by ZOT_PP_FOR_EACH_AGAIN () (M,
// (U32, TaskId)); the next pass handles TaskId. There the rest is empty, __VA_OPT__ drops the
// deferred call and the loop ends. The element brings its own parentheses, which is why "macro
// first" is already a complete call.
#define ZOT_PP_FOR_EACH_HELPER(macro, first, ...)                                                            \
    macro first __VA_OPT__(ZOT_PP_FOR_EACH_AGAIN ZOT_PP_PARENS(macro, __VA_ARGS__))
// Yields just the name of the helper, which then picks up the argument list standing behind it.
// Naming the helper directly inside its own body would mark it as not expandable for good. For the
// same reason a macro handed to ZOT_PP_FOR_EACH must not use ZOT_PP_FOR_EACH itself.
#define ZOT_PP_FOR_EACH_AGAIN() ZOT_PP_FOR_EACH_HELPER
// Drops the first element of a comma list (the lists below are built as "_ , a , b").
#define ZOT_PP_DROP_FIRST(...) ZOT_PP_DROP_FIRST_I(__VA_ARGS__)
// The second step is needed because the list reaches ZOT_PP_DROP_FIRST as a single argument whose
// commas appear only after expansion. Passing it on splits it anew: "_ , a , b" becomes first =
// "_" and the rest "a , b". A lone "_" leaves nothing, which gives an operation without fields an
// empty parameter list.
#define ZOT_PP_DROP_FIRST_I(first, ...) __VA_ARGS__

// A comma-separated list over the request fields (inMacro) and the reply fields (outMacro) in the
// operation's parameter order; each macro emits ", piece".
#define ZOT_SEARCH_LIST(order, req, rep, inMacro, outMacro)                                                  \
    ZOT_PP_DROP_FIRST(_ ZOT_SEARCH_LIST_##order(req, rep, inMacro, outMacro))
// The placeholder before this text takes the first comma with it, so the pieces need not know
// which of them comes first. For StartCommand the result is inCommandId, inStartMode,
// inDebugLevel, outTaskId. An empty field list "()" loses its parentheses and turns into no
// tokens, so ZOT_PP_FOR_EACH emits nothing for it, not even a comma.
#define ZOT_SEARCH_LIST_IN_OUT(req, rep, inMacro, outMacro)                                                  \
    ZOT_PP_FOR_EACH(inMacro, ZOT_PP_UNPAREN req) ZOT_PP_FOR_EACH(outMacro, ZOT_PP_UNPAREN rep)
// Swaps only the order of the parameters; the fields still belong to the request and the reply as
// the table says. GetSpaceMonitorListObj thereby takes outSpaceMonListObj before inAddRunTimeData.
// The suffix after ZOT_SEARCH_LIST_ is the order word of the table, so a new order needs a macro
// here and a matching ZOT_SEARCH_IS_OUT_FIRST_ one below.
#define ZOT_SEARCH_LIST_OUT_IN(req, rep, inMacro, outMacro)                                                  \
    ZOT_PP_FOR_EACH(outMacro, ZOT_PP_UNPAREN rep) ZOT_PP_FOR_EACH(inMacro, ZOT_PP_UNPAREN req)

// Parameter types by kind.
#define ZOT_SEARCH_IN_TYPE_U32 uint32_t
// The type names are found by pasting the kind word of the table onto the prefix. A new kind
// therefore needs an entry for both directions and an enumerator ZOT_SEARCH_KIND_ with the same
// ending, or the generated code does not compile.
#define ZOT_SEARCH_IN_TYPE_U64 uint64_t
// A bare pointer carries no length: the text ends at its terminator, and the server's 260 bytes
// for it include that terminator, leaving 259 for characters.
#define ZOT_SEARCH_IN_TYPE_TXT const char*
// To the caller a PATH looks the same as a TXT; the two differ in the buffer the server reads them
// into, 4096 bytes against 260.
#define ZOT_SEARCH_IN_TYPE_PATH const char*
// Not const, so a caller that holds a const object cannot pass it here directly.
#define ZOT_SEARCH_IN_TYPE_OBJ ZOT_ConfigObj*
#define ZOT_SEARCH_OUT_TYPE_U32 uint32_t*
#define ZOT_SEARCH_OUT_TYPE_U64 uint64_t*
// The parameter list has no size for the buffer, so the caller must know the limit:
// ZOT_SEARCH_TEXT_CAPACITY bytes, terminator included. A smaller array could be overrun by a long
// reply text.
#define ZOT_SEARCH_OUT_TYPE_TXT char*
#define ZOT_SEARCH_OUT_TYPE_PATH char*
// A pointer to a pointer, because an object comes back through it, where a number or text is
// written into storage the caller supplies.
#define ZOT_SEARCH_OUT_TYPE_OBJ ZOT_ConfigObj**
// The leading comma belongs to the piece and is relied on by the list macros above. (U32,
// CommandId) becomes ", uint32_t inCommandId"; the prefix keeps a request field and a reply field
// of the same name apart within one parameter list.
#define ZOT_SEARCH_PARAM_IN(kind, name) , ZOT_SEARCH_IN_TYPE_##kind in##name
// The wire name is pasted unchanged, so (U32, pStatus) of AddReportObj gives ", uint32_t*
// outpStatus". Renaming a field to get a nicer parameter would also change the name on the wire.
#define ZOT_SEARCH_PARAM_OUT(kind, name) , ZOT_SEARCH_OUT_TYPE_##kind out##name
// The parameter list of an operation: "uint32_t inCommandId, ..., uint32_t* outTaskId".
#define ZOT_SEARCH_PARAMS(order, req, rep)                                                                   \
    ZOT_SEARCH_LIST(order, req, rep, ZOT_SEARCH_PARAM_IN, ZOT_SEARCH_PARAM_OUT)

// ---- The table as data
// -------------------------------------------------------------------------------------
class ZOT_ConfigObj;

// The kind of a field as data, for code that walks the operation table at run time instead of
// being generated from it. The endings must match the kind words of the table, since the
// descriptors paste them on. Values start at 1, so a zeroed field descriptor does not pass for a
// real kind.
enum ZOT_SearchFieldKind : uint8_t {
    ZOT_SEARCH_KIND_U32 = 1,
    ZOT_SEARCH_KIND_U64 = 2,
    ZOT_SEARCH_KIND_TXT = 3,
    // Kept apart from TXT so that a reader of the table can choose the larger buffer. The path of
    // GetDirectory is the one field that uses it.
    ZOT_SEARCH_KIND_PATH = 4,
    // The value is a whole configuration object, stored as a child under the field's name, so it
    // has no fixed capacity as the texts do.
    ZOT_SEARCH_KIND_OBJ = 5,
};

// Capacity of a text the server reads (TXT) and of every text the client reads from a reply.
inline constexpr uint32_t ZOT_SEARCH_TEXT_CAPACITY = 260;
// Capacity of the server's PATH texts.
inline constexpr uint32_t ZOT_SEARCH_PATH_CAPACITY = 4096;

// One request or reply field as it is described in the table. The name points to a string literal,
// so descriptors can be copied freely and nothing has to be released.
struct tagZOT_SEARCH_FIELD {
    const char* name; // wire name, exact and case-sensitive
    // Tells how the value is to be read or written; the name alone does not, since "Status" is a
    // number and "StatusObj" an object only by convention.
    ZOT_SearchFieldKind kind;
};

// One row of the table in a form that can be walked in a loop. The two field lists point into the
// constant arrays below, which live as long as the program, so a row owns nothing. The fields keep
// the order in which the table lists them, which is also their parameter order within each
// direction.
struct tagZOT_SEARCH_OPERATION {
    const char* name; // request name
    // Points to the first real field, past the placeholder of the array. It is not null for an
    // operation without request fields; it then points just behind the array and must not be read,
    // so loops go by requestCount.
    const tagZOT_SEARCH_FIELD* request;
    uint32_t requestCount;
    const tagZOT_SEARCH_FIELD* reply;
    // 0 for an operation that returns no fields, such as StopServer; reply must not be read then,
    // by the same rule as for the request.
    uint32_t replyCount;
    bool outFirst; // parameters: reply outputs before request values
};

// Operation indexes in protocol order: ZOT_SEARCH_OP_GetDebugLog is 0.
enum ZOT_SearchOperationId : uint32_t {
// Each row becomes one enumerator, numbered by its place in the table. A row inserted in the
// middle shifts the index of each row after it, and the enumerator behind the last row thus always
// equals the number of rows.
#define ZOT_SEARCH_OP_ENUM(Name, order, req, rep) ZOT_SEARCH_OP_##Name,
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_OP_ENUM)
#undef ZOT_SEARCH_OP_ENUM
        ZOT_SEARCH_OPERATION_COUNT
};
// Stops the build when a row is added or lost by accident; a deliberate change has to update the
// number too. Two rows that trade places keep the count and pass unnoticed here.
static_assert(ZOT_SEARCH_OPERATION_COUNT == 113, "the protocol has 113 operations");

namespace zot_search_detail {
// Each list starts with a placeholder so that an empty list is still an array.
#define ZOT_SEARCH_FIELD_DESC(kind, name)                                                                    \
    , tagZOT_SEARCH_FIELD {                                                                                  \
#name, ZOT_SEARCH_KIND_##kind                                                                        \
    }
// Builds two constant arrays per row. GetCommandStatus yields kGetCommandStatusRequest with the
// placeholder and CommandId, and kGetCommandStatusReply with the placeholder, Status and TaskId.
// Each descriptor starts with a comma, which needs an element in front of it; the placeholder is
// that element. For ClearDebugLog both arrays hold the placeholder alone, as C++ has no arrays of
// length zero. Being inline, the arrays can be defined in a header that several sources include.
#define ZOT_SEARCH_FIELD_ARRAYS(Name, order, req, rep)                                                       \
    inline constexpr tagZOT_SEARCH_FIELD k##Name##Request[] = {tagZOT_SEARCH_FIELD{                          \
        nullptr, ZOT_SEARCH_KIND_U32} ZOT_PP_FOR_EACH(ZOT_SEARCH_FIELD_DESC, ZOT_PP_UNPAREN req)};           \
    inline constexpr tagZOT_SEARCH_FIELD k##Name##Reply[] = {tagZOT_SEARCH_FIELD{                            \
        nullptr, ZOT_SEARCH_KIND_U32} ZOT_PP_FOR_EACH(ZOT_SEARCH_FIELD_DESC, ZOT_PP_UNPAREN rep)};
// The arrays have to stand before the operation table, whose initialisers take their addresses and
// sizes. The helper macros may be undefined only after this line, because a macro body is expanded
// where it is used and not where it is defined.
ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_FIELD_ARRAYS)
#undef ZOT_SEARCH_FIELD_ARRAYS
#undef ZOT_SEARCH_FIELD_DESC
} // namespace zot_search_detail

// Steps over the placeholder on both sides: the pointer starts at element 1 and the count is one
// less than the array length. The reply array of GetCommandStatus has 3 elements, so reply points
// at Status and replyCount is 2; for ClearDebugLog 1 - 1 gives 0. The request name is the row's
// name turned into a string, so renaming a row changes what the client sends and the server must
// know.
#define ZOT_SEARCH_OP_DESC(Name, order, req, rep)                                                            \
    tagZOT_SEARCH_OPERATION{                                                                                 \
        #Name,                                                                                               \
        zot_search_detail::k##Name##Request + 1,                                                             \
        uint32_t(sizeof(zot_search_detail::k##Name##Request) / sizeof(tagZOT_SEARCH_FIELD) - 1),             \
        zot_search_detail::k##Name##Reply + 1,                                                               \
        uint32_t(sizeof(zot_search_detail::k##Name##Reply) / sizeof(tagZOT_SEARCH_FIELD) - 1),               \
        ZOT_SEARCH_IS_OUT_FIRST_##order},
// Defined after the macro that pastes its name, which works because the lookup happens when the
// table below is expanded. An order word without such a definition leaves an undeclared name and
// stops the build.
#define ZOT_SEARCH_IS_OUT_FIRST_IN_OUT false
// Applies to GetSpaceMonitorListObj alone. Code that matches parameters to fields by position must
// check this flag, or it would take the out-object of that operation for AddRunTimeData.
#define ZOT_SEARCH_IS_OUT_FIRST_OUT_IN true
// Every operation in protocol order, indexed by ZOT_SearchOperationId.
inline constexpr tagZOT_SEARCH_OPERATION g_zotSearchOperations[ZOT_SEARCH_OPERATION_COUNT] = {
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_OP_DESC)};
#undef ZOT_SEARCH_OP_DESC
