/*
 * Turns the raw remote operations, which exchange ZOT_ConfigObj trees, into calls on typed objects
 * such as reports, commands and configurations. Most getters run through RunGet, which owns the
 * received object while the target reads it; setters run through RunSet, which serializes into a
 * local object and lends it to the request. Setters of objects with a revision move the caller's
 * revision forward only after the server accepted the save. Login and GetLocalReport are longer
 * sequences: the first enciphers its request and deciphers the answer, the second downloads a file
 * between its operations.
 */
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_SecretText.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_TempFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Logon.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Secrets.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_QelUserList.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/report/ZOT_SearchReportInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_SearchLogin.h"
#include "libtrov/reports/ZOT_SearchReportManager.h"
#include "libtrov/reports/ZOT_SearchReportIndex.h"

#include <memory>
#include <string>

namespace {

using Owned = std::unique_ptr<ZOT_ConfigObj>;

// Get wrapper: call hands over an object, convert reads it; the object is freed on every path.
// onCall / onConvert log the wrapper's messages.
template <class Call, class Convert, class OnCall, class OnConvert>
int RunGet(Call&& call, Convert&& convert, OnCall&& onCall, OnConvert&& onConvert) {
    // Starts null and is written by the operation only on success, so nothing needs freeing when
    // call fails. When call succeeds and convert fails, the result is 0 although the server did
    // its part.
    ZOT_ConfigObj* received = nullptr;
    if (!call(&received)) {
        onCall();
        return 0;
    }
    // DoCall detached the object from the reply and cleared its parent, so this wrapper is its one
    // owner. The target must not keep pointers into it, since it is freed at the return.
    Owned owned(received);
    if (!convert(owned.get())) {
        onConvert();
        return 0;
    }
    return 1;
}

// Set wrapper: serialize fills a local stand-alone object, which call lends to the request.
template <class Serialize, class Call, class OnCall, class OnSerialize>
int RunSet(const char* name, Serialize&& serialize, Call&& call, OnCall&& onCall, OnSerialize&& onSerialize) {
    // Local and without a parent, as BuildRequest requires of an object it links into a request.
    // The operation takes it out again before returning, so it can be destroyed here on success
    // and failure alike. Nothing is sent when serialize fails.
    ZOT_ConfigObj local(name);
    if (!serialize(&local)) {
        onSerialize();
        return 0;
    }
    if (!call(&local)) {
        onCall();
        return 0;
    }
    return 1;
}

// Used where a step's failure is told by the 0 alone, or where, as in CanSendUserConfig, the
// reason is already kept for GetLastReason.
const auto kSilent = [] {};

// A text that held a secret, wiped when it goes.
} // namespace

// ---- Login ---------------------------------------------------------------------------------------------

int ZOT_SearchInterface::Login(const char* user, const char* password, uint32_t* loginStatus,
                               uint32_t* clientUserId, uint32_t* permissions) {
    // Proves the user in the way the server's login mode asks for, then reads three numbers from
    // the enciphered answer. A result of 1 means only that the answer was complete: how the login
    // itself went is for the caller to read in *loginStatus. A null argument gives 0 without a log
    // line.
    if (!user || !password || !loginStatus || !clientUserId || !permissions) return 0;
    ZOT_NetTransport* transport = GetNetTransport();
    ZOT_ConfigObj data("LoginData");
    char host[260] = "";
    ZOT_GetHostName(host, sizeof(host));
    data.AddField("HostName", host);
    data.AddField("UserName", user);

    // The mode is the server's choice, announced in its hello, so the transport must be connected
    // first. A value outside the three cases ends the login before anything is sent.
    const uint32_t mode = transport->GetServerLoginMode();
    switch (mode) {
    case ZOT_LOGIN_MODE_OS: {
        uint32_t error = 0;
        // Tried on this machine first, so that a wrong password is reported in the system's words
        // without a request to the server.
        if (!ZOT_LogonUser(user, password, 0, &error)) {
            char text[260];
            ZOT_GetErrorDescr(error, text, sizeof(text));
            ZOT_REPORT(5, "User authentication error (%s)", text);
            return 0;
        }
        // The server checks the account again: it never trusts a client's word.
        data.AddField("Password", password);
        break;
    }
    case ZOT_LOGIN_MODE_PASSWORD:
        data.AddField("Password", password);
        break;
    case ZOT_LOGIN_MODE_SIGNATURE: {
        char signature[65];
        // Both times come from the transport and belong to the server it is connected to. In this
        // mode the password goes only into the signature and is not a field of data.
        if (!ZOT_BuildLoginSignature(user, password, transport->GetServerStartTime(),
                                     transport->GetServerConnectTime(), signature, sizeof(signature))) {
            ZOT_REPORT(5, "ZOT_SearchInterface::Login: login data error");
            return 0;
        }
        data.AddField("AuthSig", signature);
        break;
    }
    default:
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: invaid server login mode - %u", mode);
        return 0;
    }

    // The password is wiped on every way out, enciphered or not.
    data.SetSecret();
    ZOT_SecretText<ZOT_LOGIN_KEY_CAPACITY> requestKey;
    // Enciphered after the last field was added, since Encrypt works on what the object holds by
    // then. The request and the reply have keys built by different functions from the same
    // transport, and they must not be swapped.
    if (!ZOT_BuildLoginRequestKey(transport, requestKey.text, sizeof(requestKey.text)) ||
        !data.Encrypt(requestKey.text, 0, 0)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: login data error");
        return 0;
    }
    ZOT_ConfigObj* received = nullptr;
    if (!LoginEx2(&data, &received)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: cannot communicate with the server");
        return 0;
    }
    Owned results(received);
    ZOT_SecretText<ZOT_LOGIN_KEY_CAPACITY> replyKey;
    if (!ZOT_BuildLoginReplyKey(transport, replyKey.text, sizeof(replyKey.text)) ||
        !results->Decrypt(replyKey.text, 0, 0)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: login results error");
        return 0;
    }
    // The outputs are written one by one, so a missing later field gives 0 with the earlier ones
    // already set. The caller must use them only after a 1.
    if (!results->GetField("LoginStatus", loginStatus)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: cannot get login status");
        return 0;
    }
    if (!results->GetField("ClientUserId", clientUserId)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: cannot get client user ID");
        return 0;
    }
    if (!results->GetField("Permissions", permissions)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::Login: cannot get user permissions");
        return 0;
    }
    return 1;
}

// ---- Configuration ---------------------------------------------------------------------------------------

int ZOT_SearchInterface::GetProductConfig(QEL_Config* config) {
    // The lambda's argument is a ZOT_ConfigObj**, which picks the raw operation among the
    // overloads; with a QEL_Config* it would call this method again. The same holds wherever a
    // wrapper shares its operation's name.
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetProductConfig(o); },
        [&](ZOT_ConfigObj* o) { return config->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetProductConfig: Cannot get product configuration"); },
        [] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetProductConfig: cannot deserialize configuration object");
        });
}

int ZOT_SearchInterface::SetProductConfig(const QEL_Config* config) {
    return RunSet(
        "", [&](ZOT_ConfigObj* o) { return config->Serialize(o); },
        [&](ZOT_ConfigObj* o) { return SetProductConfig(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::SetProductConfig: Cannot set product configuration"); },
        [] {
            ZOT_REPORT(5, "ZOT_SearchInterface::SetProductConfig: Cannot serialize product configuration");
        });
}

// The target's secrets are cleared only after the server answered, so a failed request leaves
// userConfig untouched. A failed Deserialize comes after the clearing, and the old secrets are
// gone by then.
int ZOT_SearchInterface::GetUserConfig(QEL_Config* config, ZOT_SearchConfigUser* userConfig) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetUserConfig(o); },
        [&](ZOT_ConfigObj* o) {
            // The server sends no secrets: the object keeps none of its own either (a new one holds the
            // built-in password), so that sending it back leaves the server's as they are.
            userConfig->ClearSecrets();
            return userConfig->Deserialize(config, o, 0xFFFFFFFFu);
        },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetUserConfig: Cannot get configuration object"); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetUserConfig: Cannot deserialize configuration object"); });
}

// Advances the local revision only after success: a failed save returns early and keeps the old
// one, and a revision of 0 stays 0. SetCustomRules, SetCommand and SetNetShareList follow the same
// pattern.
int ZOT_SearchInterface::SetUserConfig(ZOT_SearchConfigUser* userConfig, uint32_t flags) {
    if (!RunSet(
            "", [&](ZOT_ConfigObj* o) { return userConfig->Serialize(o, QEL_SECRETS_PLAIN); },
            [&](ZOT_ConfigObj* o) { return SetUserConfig(o, flags); },
            [] { ZOT_REPORT(5, "ZOT_SearchInterface::SetUserConfig: Cannot set user configuration"); },
            [] { ZOT_REPORT(5, "ZOT_SearchInterface::SetUserConfig: Cannot serialize configuration object"); }))
        return 0;
    // The server counted this save: the copy is of what is stored now, and may be saved again.
    if (userConfig->GetSettingsRevision())
        userConfig->SetSettingsRevision(ZOT_EditRevision::Next(userConfig->GetSettingsRevision()));
    return 1;
}

// Tells beforehand whether the request of SetUserConfig would fit one message. Serialize must get
// the same arguments as there, or the measured size would not be that of the real request. A
// request that is too large leaves its text in GetLastReason; a failed Serialize is logged
// instead.
int ZOT_SearchInterface::CanSendUserConfig(ZOT_SearchConfigUser* userConfig, uint32_t flags) {
    return RunSet(
        "", [&](ZOT_ConfigObj* o) { return userConfig->Serialize(o, QEL_SECRETS_PLAIN); },
        [&](ZOT_ConfigObj* o) {
            // Same layout as the generated methods pass to Call: the address of each argument in
            // the order of the operation's request fields, here the object and then the flags.
            // Swapped, BuildRequest would read the number as an object pointer.
            const void* const in[] = {&o, &flags};
            return FitsOneMessage(ZOT_SEARCH_OP_SetUserConfig, in);
        },
        kSilent,
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::CanSendUserConfig: Cannot serialize configuration object"); });
}

int ZOT_SearchInterface::GetCustomRules(ZOT_SearchRuleSet* rules) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetCustomRulesObj(o); },
        [&](ZOT_ConfigObj* o) { return rules->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetCustomRules: Cannot get custom rules object."); },
        [] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetCustomRules: Cannot deserialize custom rules object.");
        });
}

int ZOT_SearchInterface::SetCustomRules(ZOT_SearchRuleSet* rules) {
    if (!RunSet(
            "", [&](ZOT_ConfigObj* o) { return rules->Serialize(o); },
            [&](ZOT_ConfigObj* o) { return SetCustomRulesObj(o); },
            [] { ZOT_REPORT(5, "ZOT_SearchInterface::SetCustomRules: Cannot set custom rules."); },
            [] { ZOT_REPORT(5, "ZOT_SearchInterface::SetCustomRules: Cannot serialize custom rules."); }))
        return 0;
    // The server counted this store: the copy is of what is stored now, and may be stored again.
    if (rules->GetRevision()) rules->SetRevision(ZOT_EditRevision::Next(rules->GetRevision()));
    return 1;
}

// ---- Disks, directories and the message log
// ----------------------------------------------------------------

int ZOT_SearchInterface::GetDiskVolumeList(ZOT_DiskVolumeList* list) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetDiskVolumeList(o); },
        [&](ZOT_ConfigObj* o) { return list->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetDiskVolumeList: Cannot get disk volume list"); },
        kSilent);
}

// Does not use RunGet, because success needs two things: the call must succeed and the status it
// brings must be 1. *statusCode is written only on failure and the pointer may be null. When the
// exchange failed before a status arrived, the caller gets the 0 set here.
int ZOT_SearchInterface::GetDirectory(const char* path, const char* filter, uint32_t flags, uint32_t level,
                                      uint32_t updateAttributes, uint32_t* statusCode,
                                      ZOT_Directory* directory) {
    uint32_t status = 0;
    ZOT_ConfigObj* received = nullptr;
    const int ok = GetDirectory(path, filter, flags, level, updateAttributes, &status, &received);
    // Taken over before the checks, so that an object that came with a status other than 1 is
    // freed too. A null pointer is fine for unique_ptr.
    Owned owned(received);
    if (!ok || status != 1) {
        if (statusCode) *statusCode = status;
        return 0;
    }
    if (!directory->Deserialize(owned.get())) {
        // The status was 1 and would tell the caller nothing, so this code marks an answer from
        // which no directory could be read.
        if (statusCode) *statusCode = 100144;
        return 0;
    }
    return 1;
}

// logSessionId is an output of the operation itself and is passed straight through, so it may be
// set even when the log that came with it cannot be read and the result is 0.
int ZOT_SearchInterface::GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId,
                                     ZOT_DebugLog* log) {
    return RunGet([&](ZOT_ConfigObj** o) { return GetDebugLog(lastMessageId, count, logSessionId, o); },
                  [&](ZOT_ConfigObj* o) { return log->Deserialize(o); },
                  [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetDebugLog: Cannot access remote debug log"); },
                  kSilent);
}

// ---- Commands ------------------------------------------------------------------------------------------

int ZOT_SearchInterface::GetCommand(uint32_t commandId, ZOT_SearchCommand* command) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetCommandObj(commandId, o); },
        [&](ZOT_ConfigObj* o) { return command->Deserialize(o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::GetCommand: Cannot get command object - %u", commandId); },
        kSilent);
}

// Unlike in the other setters, the messages have no "Class::Method:" prefix, so a
// ZOT_FailureReason alive on the thread can keep one as the reason shown to a user.
int ZOT_SearchInterface::SetCommand(uint32_t commandId, ZOT_SearchCommand* command) {
    if (!RunSet(
            "CommandObj", [&](ZOT_ConfigObj* o) { return command->Serialize(o); },
            [&](ZOT_ConfigObj* o) { return SetCommandObj(commandId, o); },
            [&] { ZOT_REPORT(5, "Cannot update command - %u", commandId); },
            [&] { ZOT_REPORT(5, "Cannot serialize command - %u", commandId); }))
        return 0;
    // The server counted this save: the copy is of what is stored now, and may be saved again.
    if (command->GetRevision()) command->SetRevision(ZOT_EditRevision::Next(command->GetRevision()));
    return 1;
}

// The target is itself a ZOT_ConfigObj, so SetContent takes the place of a Deserialize. The
// received object is freed on return, and the caller goes on with results.
int ZOT_SearchInterface::GetCommandResults(uint32_t commandId, ZOT_ConfigObj* results) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetCommandResultsObj(commandId, o); },
        [&](ZOT_ConfigObj* o) { return results->SetContent(o); },
        [&] {
            ZOT_REPORT(5,
                       "ZOT_SearchInterface::GetCommandResults: cannot get results object for command - %u",
                       commandId);
        },
        [&] {
            ZOT_REPORT(
                5,
                "ZOT_SearchInterface::GetCommandResults: cannot deserialize results object for command - %u",
                commandId);
        });
}

int ZOT_SearchInterface::GetCommandErrors(uint32_t commandId, ZOT_ProcessLog* log) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetCommandErrorsObj(commandId, o); },
        [&](ZOT_ConfigObj* o) { return log->Deserialize(o); },
        [&] {
            ZOT_REPORT(
                5, "ZOT_SearchInterface::GetCommandErrors: cannot get process log object for command - %u",
                commandId);
        },
        [&] {
            ZOT_REPORT(5,
                       "ZOT_SearchInterface::GetCommandErrors: cannot deserialize process log object for "
                       "command - %u",
                       commandId);
        });
}

// Fills the list item by item instead of going through RunGet. The list is emptied first, so after
// a failed call the caller finds no commands rather than those of an earlier call.
int ZOT_SearchInterface::GetCommandInfoList(ZOT_List<uint32_t>* list) {
    list->Clear();
    ZOT_ConfigObj* received = nullptr;
    if (!GetCommandInfoList(&received)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetCommandInfoList: Cannot get command info list");
        return 0;
    }
    Owned owned(received);
    for (ZOT_Field* child = owned->GetHead(); child; child = child->GetNext()) {
        if (!child->IsConfigObj()) continue;
        const auto* command = static_cast<const ZOT_ConfigObj*>(child);
        // Declared inside the loop, so a command without an "Id" or "Name" gets 0xFFFFFFFF or an
        // empty name and not the values of the command before it. It is still added to the list.
        uint32_t id = 0xFFFFFFFFu;
        char name[260] = "";
        command->GetField("Id", &id);
        command->GetField("Name", name, sizeof(name));
        list->AddItemToTail(id, name);
    }
    return 1;
}

// ---- Reports ---------------------------------------------------------------------------------------------

int ZOT_SearchInterface::GetReportIndex(uint32_t reportsMode, uint32_t* reportsStatus,
                                        ZOT_SearchReportIndex* index) {
    // reportsStatus is filled by the operation and not by Deserialize, so it can be set although
    // the index turned out unreadable and 0 is returned. It must not be null, because DoCall
    // refuses a null output before sending.
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetReportIndexObj(reportsMode, reportsStatus, o); },
        [&](ZOT_ConfigObj* o) { return index->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetReportIndex: cannot get report index"); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetReportIndex: cannot deserialize report index"); });
}

int ZOT_SearchInterface::GetReportInfoObj(uint32_t reportId, ZOT_SearchReportInfo* info) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetReportInfoObj(reportId, o); },
        [&](ZOT_ConfigObj* o) { return info->Deserialize(o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::GetReportInfo: cannot get report info - %u", reportId); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetReport: cannot deserialize report info - %u", reportId);
        });
}

// Gets the report as an object inside the reply, where GetLocalReport downloads it as a file. The
// cast to a const object selects the Load that reads such a tree; the same name also loads from a
// path.
int ZOT_SearchInterface::GetReport(uint32_t reportsMode, uint32_t reportId, ZOT_SearchReport* report) {
    return RunGet([&](ZOT_ConfigObj** o) { return GetReportObj(reportsMode, reportId, o); },
                  [&](ZOT_ConfigObj* o) { return report->Load(static_cast<const ZOT_ConfigObj*>(o)); },
                  [&] {
                      ZOT_REPORT(5, "ZOT_SearchInterface::GetReport: cannot get report - %u:%u", reportsMode,
                                 reportId);
                  },
                  [&] {
                      ZOT_REPORT(5, "ZOT_SearchInterface::GetReport: cannot deserialize report - %u:%u",
                                 reportsMode, reportId);
                  });
}

int ZOT_SearchInterface::AddReport(uint32_t reportsMode, const ZOT_SearchReport* report, uint32_t* status,
                                   uint32_t* reportId) {
    return RunSet(
        "Report", [&](ZOT_ConfigObj* o) { return report->Save(o, nullptr); },
        [&](ZOT_ConfigObj* o) { return AddReportObj(reportsMode, o, status, reportId); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::AddReport: cannot add report"); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::AddReport: cannot serialize report object"); });
}

// Fetches a report as a file: asks the server for the file's name, creates a local temporary file,
// downloads into it, loads the report and deletes the file again. Once the file is created, each
// way out has to delete it. A null why is pointed at a local string, so the steps can write to it
// without testing.
int ZOT_SearchInterface::GetLocalReport(uint32_t reportId, ZOT_SearchReport* report, std::string* why) {
    std::string ignored;
    if (!why) why = &ignored;
    why->clear();
    const std::string named = "report " + std::to_string(reportId);
    // DoCall writes a text output with the fixed capacity ZOT_SEARCH_TEXT_CAPACITY and cannot know
    // the real size, so this buffer must be at least that large.
    char remote[ZOT_SEARCH_TEXT_CAPACITY] = "";
    if (!GetReportFileName(reportId, remote)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetLocalReport: cannot get report info for - %u", reportId);
        // Three cases: a lost connection is described from the status of the call, a refusal
        // without a reason is put down to a missing file, and a refusal with a reason leaves *why
        // empty, since GetLastReason already holds the text.
        if (!GetNetTransport()->IsConnected())
            *why = "Cannot get " + named + " from the server: " +
                   ZOT_NetTransport::DescribeCallError(GetStatusCode());
        else if (!*GetLastReason())
            *why = "Cannot get " + named + " from the server: it has no file of it.";
        return 0;
    }
    // A new file of our own in the private temporary directory: no name another user could predict.
    char local[4096] = "";
    uint32_t error = 0;
    // On failure error is a system code, which ZOT_GetErrorText turns into words. After the
    // download below the same variable holds a transport code, and after Load the code of that
    // step.
    if (!ZOT_CreateTempFile("report-", ".qvk", local, sizeof(local), &error)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetLocalReport: cannot access temp directory");
        *why = "Cannot create a temporary file for " + named + ": " + ZOT_GetErrorText(error);
        return 0;
    }
    // The transfer goes through RunExchange as operations do, so a runner set by a GUI covers it
    // too. The lambda may refer to locals because Run answers only once the exchange ended.
    if (!RunExchange([&] { return GetNetTransport()->DownloadFile(remote, local, 1, &error, nullptr); })) {
        // Only ZOT_NET_ERR_FILE adds the system's words in brackets to the sentence; with other
        // codes system stays 0 and the text ends in a plain full stop.
        ZOT_REPORT(5, "ZOT_SearchInterface::GetLocalReport: cannot download report file - %s", remote);
        ZOT_DeleteFile(local);
        // A local file that failed says why in the system's words.
        const uint32_t system = error == ZOT_NET_ERR_FILE ? GetNetTransport()->GetLastFileError() : 0;
        *why = "Cannot download " + named + ": " + ZOT_NetTransport::DescribeCallError(error) +
               (system ? " (" + ZOT_GetErrorText(system) + ")." : ".");
        return 0;
    }
    const int loaded = report->Load(local, nullptr, &error);
    if (!loaded) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetLocalReport: cannot load report file - %s", local);
        *why = ZOT_SearchReportManager::GetAccessFailureText(reportId, error);
    }
    // Deleted whether the report loaded or not, so report cannot rely on the file afterwards.
    ZOT_DeleteFile(local);
    return loaded ? 1 : 0;
}

// Finds the command's last report through its status and hands over to GetLocalReport, so up to
// three exchanges run one after another: status, file name, download. Only lastReport is needed
// here; the other outputs are passed because DoCall refuses a null one.
int ZOT_SearchInterface::GetCommandReport(uint32_t commandId, ZOT_SearchReport* report) {
    uint32_t status = 0, lastTask = 0, lastReport = 0xFFFFFFFFu, results = 0, errors = 0;
    if (!GetCommandStatusEx(commandId, &status, &lastTask, &lastReport, &results, &errors)) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetCommandReport: cannot get status for command - %u", commandId);
        return 0;
    }
    // 0xFFFFFFFF stands for "no report". Without this test GetLocalReport would ask the server for
    // report 4294967295.
    if (lastReport == 0xFFFFFFFFu) {
        ZOT_REPORT(5, "ZOT_SearchInterface::GetCommandReport: there are no reports for command - %u",
                   commandId);
        return 0;
    }
    return GetLocalReport(lastReport, report);
}

// ---- Periodic jobs and network shares
// ------------------------------------------------------------------------

int ZOT_SearchInterface::GetPeriodicJobs(ZOT_PeriodicJobs* jobs) {
    // Cleared before the request, so a failure leaves an empty set rather than the jobs of an
    // earlier call. GetPeriodicJob does not do this for its single job.
    jobs->ClearAll();
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetPeriodicJobsObj(o); },
        [&](ZOT_ConfigObj* o) { return jobs->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetPeriodicJobs: cannot get periodic jobs config object"); },
        [] {
            ZOT_REPORT(
                5, "ZOT_SearchInterface::GetPeriodicJobs: cannot deserialize periodic jobs config object");
        });
}

int ZOT_SearchInterface::AddPeriodicJob(const char* jobName, const ZOT_PeriodicJob* job) {
    return RunSet(
        "PeriodicJob", [&](ZOT_ConfigObj* o) { return job->Serialize(o); },
        [&](ZOT_ConfigObj* o) { return AddPeriodicJobObj(jobName, o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::AddPeriodicJob: cannot add periodic job - %s", jobName); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::AddPeriodicJob: cannot serialize periodic job - %s", jobName);
        });
}

int ZOT_SearchInterface::GetPeriodicJob(uint32_t jobId, ZOT_PeriodicJob* job) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetPeriodicJobObj(jobId, o); },
        [&](ZOT_ConfigObj* o) { return job->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetPeriodicJob: cannot get periodic job config object"); },
        [] {
            ZOT_REPORT(5,
                       "ZOT_SearchInterface::GetPeriodicJob: cannot deserialize periodic job config object");
        });
}

int ZOT_SearchInterface::SetPeriodicJob(uint32_t jobId, const ZOT_PeriodicJob* job) {
    return RunSet(
        "PeriodicJob", [&](ZOT_ConfigObj* o) { return job->Serialize(o); },
        [&](ZOT_ConfigObj* o) { return SetPeriodicJobObj(jobId, o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::SetPeriodicJob: cannot set periodic job - %u", jobId); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::SetPeriodicJob: cannot serialize periodic job - %u", jobId);
        });
}

int ZOT_SearchInterface::GetNetShareList(ZOT_NetShareList* shares) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetNetShareList(o); },
        [&](ZOT_ConfigObj* o) { return shares->Deserialize(o); },
        [] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetNetShareList: cannot get network shares config object");
        },
        [] {
            ZOT_REPORT(
                5, "ZOT_SearchInterface::GetNetShareList: cannot deserialize network shares config object");
        });
}

// shares is not const because its revision is advanced after a successful store. The whole list
// goes out in one object, so what is stored is what this copy holds.
int ZOT_SearchInterface::SetNetShareList(ZOT_NetShareList* shares) {
    if (!RunSet(
            "NetShares", [&](ZOT_ConfigObj* o) { return shares->Serialize(o, QEL_SECRETS_PLAIN); },
            [&](ZOT_ConfigObj* o) { return SetNetShareList(o); },
            [] {
                ZOT_REPORT(5, "ZOT_SearchInterface::SetNetShareList: cannot set network shares list object");
            },
            [] {
                ZOT_REPORT(
                    5, "ZOT_SearchInterface::SetNetShareList: cannot serialize network shares list object");
            }))
        return 0;
    // The server counted this store: the copy is of what is stored now, and may be stored again.
    if (shares->GetRevision()) shares->SetRevision(ZOT_EditRevision::Next(shares->GetRevision()));
    return 1;
}

// ---- Batch commands ---------------------------------------------------------------------------------------

int ZOT_SearchInterface::AddBatchCommand(const char* name, const ZOT_BatchCommand* command) {
    // Batch commands are addressed by name in this and the following methods, not by a number as
    // commands, jobs and monitors are.
    return RunSet(
        "BatchCommand", [&](ZOT_ConfigObj* o) { return command->Serialize(o); },
        [&](ZOT_ConfigObj* o) { return AddBatchCommandObj(name, o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::AddBatchCommand: cannot add batch command - %s", name); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::AddBatchCommand: cannot serialize batch command - %s", name);
        });
}

int ZOT_SearchInterface::GetBatchCommand(const char* name, ZOT_BatchCommand* command) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetBatchCommandObj(name, o); },
        [&](ZOT_ConfigObj* o) { return command->Deserialize(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetBatchCommand: cannot get batch command config object"); },
        [] {
            ZOT_REPORT(
                5, "ZOT_SearchInterface::GetBatchCommand: cannot deserialize batch command config object");
        });
}

int ZOT_SearchInterface::SetBatchCommand(const char* name, const ZOT_BatchCommand* command) {
    return RunSet(
        "BatchCommand", [&](ZOT_ConfigObj* o) { return command->Serialize(o); },
        [&](ZOT_ConfigObj* o) { return SetBatchCommandObj(name, o); },
        [&] { ZOT_REPORT(5, "ZOT_SearchInterface::SetBatchCommand: cannot set batch command - %s", name); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::SetBatchCommand: cannot serialize batch command - %s", name);
        });
}

// A 0 does not always mean that nothing was started: when only the task list in the answer cannot
// be read, the server has already reported success. The two log messages tell the cases apart, and
// GetBatchCommandTasks can ask for the tasks again.
int ZOT_SearchInterface::StartBatchCommand(const char* name, ZOT_BatchTaskList* tasks) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return StartBatchCommand(name, o); },
        [&](ZOT_ConfigObj* o) { return tasks->Deserialize(o); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::StartBatchCommand: cannot start batch command - %s", name);
        },
        [&] {
            ZOT_REPORT(5,
                       "ZOT_SearchInterface::StartBatchCommand: cannot deserialize batch task list for - %s",
                       name);
        });
}

int ZOT_SearchInterface::GetBatchCommandTasks(const char* name, ZOT_BatchTaskList* tasks) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetBatchCommandTasks(name, o); },
        [&](ZOT_ConfigObj* o) { return tasks->Deserialize(o); },
        [&] {
            ZOT_REPORT(5,
                       "ZOT_SearchInterface::GetBatchCommandTasks: cannot get tasks for batch command - %s",
                       name);
        },
        [&] {
            ZOT_REPORT(
                5,
                "ZOT_SearchInterface::GetBatchCommandTasks: cannot deserialize batch command tasks for - %s",
                name);
        });
}

// ---- Disk space monitors and users
// ------------------------------------------------------------------------------

int ZOT_SearchInterface::GetSpaceMonitorList(ZOT_SpaceMonList* list, int addRunTimeData) {
    // addRunTimeData is used twice: as 1 or 0 in the request (5 is sent as 1) and unchanged in
    // Deserialize, so that the list is read in the form it was asked for. This operation takes the
    // output object before the flag, the other way round from GetSpaceMonitorObj.
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetSpaceMonitorListObj(o, addRunTimeData ? 1u : 0u); },
        [&](ZOT_ConfigObj* o) { return list->Deserialize(o, addRunTimeData); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetSpaceMonList: cannot get space monitor list"); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetSpaceMonList: cannot deserialize space mon list"); });
}

// No id comes back for the new monitor: the operation has no output, and the result says only
// whether it was added.
int ZOT_SearchInterface::AddSpaceMonitor(const ZOT_SpaceMon* monitor) {
    return RunSet(
        "SpaceMon", [&](ZOT_ConfigObj* o) { return monitor->Serialize(o, 0); },
        [&](ZOT_ConfigObj* o) { return AddSpaceMonitorObj(o); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::AddSpaceMonitor: cannot add space monitor"); },
        [] { ZOT_REPORT(5, "ZOT_SearchInterface::AddSpaceMonitor: cannot serialize space monitor"); });
}

int ZOT_SearchInterface::SetSpaceMonitor(uint32_t monitorId, const ZOT_SpaceMon* monitor) {
    return RunSet(
        "SpaceMon", [&](ZOT_ConfigObj* o) { return monitor->Serialize(o, 0); },
        [&](ZOT_ConfigObj* o) { return SetSpaceMonitorObj(monitorId, o); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::SetSpaceMonitor: cannot set space monitor - %u", monitorId);
        },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::SetSpaceMonitor: cannot serialize space monitor - %u",
                       monitorId);
        });
}

// As in GetSpaceMonitorList, the flag goes to both the request and Deserialize. Changing one alone
// would have Deserialize look for data the server was not asked for.
int ZOT_SearchInterface::GetSpaceMonitor(uint32_t monitorId, int addRunTimeData, ZOT_SpaceMon* monitor) {
    return RunGet(
        [&](ZOT_ConfigObj** o) { return GetSpaceMonitorObj(monitorId, addRunTimeData ? 1u : 0u, o); },
        [&](ZOT_ConfigObj* o) { return monitor->Deserialize(o, addRunTimeData); },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetSpaceMonitor: cannot get space monitor - %u", monitorId);
        },
        [&] {
            ZOT_REPORT(5, "ZOT_SearchInterface::GetSpaceMonitor: cannot deserialize space monitor - %u",
                       monitorId);
        });
}

int ZOT_SearchInterface::GetUserList(ZOT_QelUserList* users) {
    return RunGet([&](ZOT_ConfigObj** o) { return GetUserListObj(o); },
                  [&](ZOT_ConfigObj* o) { return users->Deserialize(o); },
                  [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetUserList: cannot get user list"); },
                  [] { ZOT_REPORT(5, "ZOT_SearchInterface::GetUserList: cannot deserialize user list"); });
}
