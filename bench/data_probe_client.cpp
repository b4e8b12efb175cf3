// data_probe_client: the data probe's (bench/data_probe.py) way to the kinds of server state that trovix
// does not reach — periodic jobs, space monitors, batch commands, shares and custom rules — over the
// control protocol: stores one under a name, or says whether one of that name is stored.
//
//   data_probe_client PORT USER PASSWORD-FILE PIN-FILE add|has job|monitor|batch|share|rule NAME
//
// add: exit 0 when the server acknowledged the change, 1 when it refused it (its reason on standard
// error). has: prints "yes" or "no" and exits 0; 1 when the question could not be asked. 2: bad arguments
// or no login.
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/ZOT_BatchCommand.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A share's name for the probe's name: shares are named by their location.
std::string ShareName(const std::string& name) {
    return "//probe-host/" + name;
}

// A monitor's path for the probe's name: monitors are known by their path.
std::string MonitorPath(const std::string& name) {
    return "/probe/" + name;
}

int Add(ZOT_SearchInterface* server, const std::string& kind, const std::string& name) {
    if (kind == "job") {
        ZOT_PeriodicJob job(name.c_str());
        job.SetTimeUnits(ZOT_JOB_UNITS_DAYS);
        job.SetTimeValue(1);
        return server->AddPeriodicJob(name.c_str(), &job);
    }
    if (kind == "monitor") {
        ZOT_SpaceMon monitor;
        monitor.SetPath(MonitorPath(name).c_str());
        return server->AddSpaceMonitor(&monitor);
    }
    if (kind == "batch") {
        ZOT_BatchCommand batch;
        batch.SetCommandName(name.c_str());
        return server->AddBatchCommand(name.c_str(), &batch);
    }
    if (kind == "share") {
        ZOT_NetShareList shares;
        if (!server->GetNetShareList(&shares)) return 0;
        auto share = std::make_unique<ZOT_NetShareInfo>();
        share->SetShareName(ShareName(name).c_str());
        if (!shares.AddShare(share.release())) return 0;
        return server->SetNetShareList(&shares);
    }
    if (kind == "rule") {
        ZOT_SearchRuleSet rules;
        if (!server->GetCustomRules(&rules)) return 0;
        ZOT_SearchRuleList list;
        if (!rules.AddRuleList(name.c_str(), &list)) return 0;
        return server->SetCustomRules(&rules);
    }
    return -1;
}

// 1 stored, 0 not stored, -1 the question failed.
int Has(ZOT_SearchInterface* server, const std::string& kind, const std::string& name) {
    uint32_t exists = 0;
    if (kind == "job") return server->IsPeriodicJobExists(name.c_str(), &exists) ? exists == 1 : -1;
    if (kind == "batch") return server->IsBatchCommandExists(name.c_str(), &exists) ? exists == 1 : -1;
    if (kind == "monitor") {
        ZOT_SpaceMonList monitors;
        if (!server->GetSpaceMonitorList(&monitors, 0)) return -1;
        for (auto* item = monitors.GetHead(); item; item = item->GetNext())
            if (item->GetData() && MonitorPath(name) == item->GetData()->GetPath()) return 1;
        return 0;
    }
    if (kind == "share") {
        ZOT_NetShareList shares;
        if (!server->GetNetShareList(&shares)) return -1;
        for (auto* item = shares.GetHead(); item; item = item->GetNext())
            if (item->GetData() && ShareName(name) == item->GetData()->GetShareName()) return 1;
        return 0;
    }
    if (kind == "rule") {
        ZOT_SearchRuleSet rules;
        if (!server->GetCustomRules(&rules)) return -1;
        return rules.IsRuleListExists(name.c_str()) ? 1 : 0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 8 || (strcmp(argv[5], "add") != 0 && strcmp(argv[5], "has") != 0)) {
        fprintf(stderr,
                "usage: %s PORT USER PASSWORD-FILE PIN-FILE add|has job|monitor|batch|share|rule NAME\n",
                argv[0]);
        return 2;
    }
    ZOT_InitSystem(0);
    std::string password;
    std::ifstream(argv[3]) >> password;
    ZOT_SearchInterface server;
    server.GetNetTransport()->SetPinFile(argv[4]);
    uint32_t error = 0, status = 0, userId = 0, permissions = 0;
    if (!server.Connect("127.0.0.1", static_cast<uint16_t>(atoi(argv[1])), 10000, &error) ||
        !server.Login(argv[2], password.c_str(), &status, &userId, &permissions) || status != 1) {
        fprintf(stderr, "no login to port %s (error %u, status %u)\n", argv[1], error, status);
        return 2;
    }
    const std::string kind = argv[6], name = argv[7];
    if (strcmp(argv[5], "add") == 0) {
        const int added = Add(&server, kind, name);
        if (added < 0) return 2;
        if (!added) fprintf(stderr, "refused: %s\n", server.GetLastReason());
        return added ? 0 : 1;
    }
    const int found = Has(&server, kind, name);
    if (found < 0) return 1;
    printf("%s\n", found ? "yes" : "no");
    return 0;
}
