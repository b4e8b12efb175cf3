// ZOT_WaitWhile: the command line's poll of a running job, bounded by the user's wait limit.
#pragma once

#include "libqel/tool/ZOT_CmdTool.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

// Polls while running() holds, every stepMs, up to limitMs; 0 with a message on time-out.
template <typename Running>
int ZOT_WaitWhile(Running running, uint32_t stepMs, uint64_t limitMs, const char* what) {
    const auto start = std::chrono::steady_clock::now();
    while (running()) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()) >=
            limitMs) {
            ZOT_CmdTool::PrintError("Stopped waiting for %s after %llu seconds.\n", what,
                                    static_cast<unsigned long long>(limitMs / 1000));
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return 1;
}
