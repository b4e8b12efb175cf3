// The periodic jobs of a user configuration as one line to compare: "job:enabled:command,command;" for
// every job in list order, each command by the name it has in that configuration ("?" for none).
#pragma once

#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <string>

inline std::string JobsByCommandName(ZOT_SearchConfigUser* config) {
    std::string text;
    for (auto* item = config->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
        ZOT_PeriodicJob* job = item->GetData();
        text += std::string(job->GetJobName()) + ":" + std::to_string(job->IsEnabled()) + ":";
        for (auto* scheduled = job->GetScheduledCommands()->GetHead(); scheduled;
             scheduled = scheduled->GetNext()) {
            auto* command = config->GetCommandList()->GetListItem(scheduled->GetId());
            text += (command && command->GetName() ? command->GetName() : "?") + std::string(",");
        }
        text += ";";
    }
    return text;
}
