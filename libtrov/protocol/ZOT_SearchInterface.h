// ZOT_SearchInterface: the client facade every front end holds, one per server connection — the login
// and typed wrappers that turn the objects of the remote operations into model objects and back.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libtrov/protocol/ZOT_SearchClient.h"

#include <cstdint>
#include <string>

class QEL_Config;
class ZOT_BatchCommand;
class ZOT_BatchTaskList;
class ZOT_DebugLog;
class ZOT_Directory;
class ZOT_DiskVolumeList;
class ZOT_NetShareList;
class ZOT_PeriodicJob;
class ZOT_PeriodicJobs;
class ZOT_ProcessLog;
class ZOT_QelUserList;
class ZOT_SearchCommand;
class ZOT_SearchConfigUser;
class ZOT_SearchReport;
class ZOT_SearchReportIndex;
class ZOT_SearchReportInfo;
class ZOT_SearchRuleSet;
class ZOT_SpaceMon;
class ZOT_SpaceMonList;

// Every wrapper calls one operation of the client (same wire form) and converts around it; it returns
// 1 on success, 0 after logging its message at level 5. The caller's model objects stay the caller's;
// returned objects are always freed. "Get" wrappers may leave the model object partly filled when the
// conversion fails. "Set" wrappers send secrets the caller filled in (the channel is TLS); an empty
// secret keeps the one the server stores. Threads: as the client, one call at a time.
class ZOT_SearchInterface : public ZOT_SearchClient {
public:
    ZOT_SearchInterface() = default;
    ~ZOT_SearchInterface() override = default;

    // The plain operations stay callable beside the typed overloads below.
#define ZOT_SEARCH_USING(Name, order, req, rep) using ZOT_SearchClient::Name;
    ZOT_SEARCH_OPERATIONS(ZOT_SEARCH_USING)
#undef ZOT_SEARCH_USING

    // Logs in with the mode the server announced: 0 checks the account on this machine first and then
    // sends the password like 1; 1 sends the password; 2 sends only a signature over it. The login
    // objects travel enciphered under keys built from this connection's stamps. 1 when the exchange
    // worked and all three results were read (the login may still be refused: see *loginStatus).
    int Login(const char* user, const char* password, uint32_t* loginStatus, uint32_t* clientUserId,
              uint32_t* permissions);

    int GetProductConfig(QEL_Config* config);
    int SetProductConfig(const QEL_Config* config);
    int GetUserConfig(QEL_Config* config, ZOT_SearchConfigUser* userConfig);
    int SetUserConfig(ZOT_SearchConfigUser* userConfig, uint32_t flags);
    // 1 when SetUserConfig of this configuration can be sent; otherwise 0 with the reason
    // (GetLastReason). An import asks before it stops anything, so that one too large stops nothing.
    int CanSendUserConfig(ZOT_SearchConfigUser* userConfig, uint32_t flags);
    int GetCustomRules(ZOT_SearchRuleSet* rules);
    int SetCustomRules(ZOT_SearchRuleSet* rules);
    int GetDiskVolumeList(ZOT_DiskVolumeList* list);
    // 1 only when the server's status code is 1 and the directory reads; otherwise *statusCode gets the
    // server's code (0 when none was read, 100144 when the directory does not read).
    int GetDirectory(const char* path, const char* filter, uint32_t flags, uint32_t level,
                     uint32_t updateAttributes, uint32_t* statusCode, ZOT_Directory* directory);
    int GetDebugLog(uint32_t lastMessageId, uint32_t count, uint32_t* logSessionId, ZOT_DebugLog* log);
    int GetCommand(uint32_t commandId, ZOT_SearchCommand* command);
    int SetCommand(uint32_t commandId, ZOT_SearchCommand* command);
    // Replaces the content of results by the server's results object.
    int GetCommandResults(uint32_t commandId, ZOT_ConfigObj* results);
    int GetCommandErrors(uint32_t commandId, ZOT_ProcessLog* log);
    // Replaces index by the server's report index of the reports mode (0 files, 1 database).
    int GetReportIndex(uint32_t reportsMode, uint32_t* reportsStatus, ZOT_SearchReportIndex* index);
    int GetReportInfoObj(uint32_t reportId, ZOT_SearchReportInfo* info);
    int GetReport(uint32_t reportsMode, uint32_t reportId, ZOT_SearchReport* report);
    int AddReport(uint32_t reportsMode, const ZOT_SearchReport* report, uint32_t* status, uint32_t* reportId);
    // Empties jobs first, also when the call then fails.
    int GetPeriodicJobs(ZOT_PeriodicJobs* jobs);
    int AddPeriodicJob(const char* jobName, const ZOT_PeriodicJob* job);
    int GetPeriodicJob(uint32_t jobId, ZOT_PeriodicJob* job);
    int SetPeriodicJob(uint32_t jobId, const ZOT_PeriodicJob* job);
    int GetNetShareList(ZOT_NetShareList* shares);
    int SetNetShareList(ZOT_NetShareList* shares);
    int AddBatchCommand(const char* name, const ZOT_BatchCommand* command);
    int GetBatchCommand(const char* name, ZOT_BatchCommand* command);
    int SetBatchCommand(const char* name, const ZOT_BatchCommand* command);
    int StartBatchCommand(const char* name, ZOT_BatchTaskList* tasks);
    int GetBatchCommandTasks(const char* name, ZOT_BatchTaskList* tasks);
    int GetSpaceMonitorList(ZOT_SpaceMonList* list, int addRunTimeData);
    int AddSpaceMonitor(const ZOT_SpaceMon* monitor);
    int SetSpaceMonitor(uint32_t monitorId, const ZOT_SpaceMon* monitor);
    int GetSpaceMonitor(uint32_t monitorId, int addRunTimeData, ZOT_SpaceMon* monitor);
    int GetUserList(ZOT_QelUserList* users);
    // Empties list, then appends one item per command in the server's order: value the command id, name
    // the command name, item id none.
    int GetCommandInfoList(ZOT_List<uint32_t>* list);
    // Downloads the stored report's file into a new private temporary file, loads it and deletes it.
    // On failure *why (optional) says why for the user ("Cannot download report 3: ..."), or stays empty
    // when the server said why itself (GetLastReason).
    int GetLocalReport(uint32_t reportId, ZOT_SearchReport* report, std::string* why = nullptr);
    // The newest stored report of a command; 0 without downloading when the command has none.
    int GetCommandReport(uint32_t commandId, ZOT_SearchReport* report);
};
