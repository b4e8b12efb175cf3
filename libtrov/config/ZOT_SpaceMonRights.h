// ZOT_SpaceMonRights: the rights a space monitor's actions need of the user who stores them, by what they
// do as the server (ZOT_SearchPermissionTable.h): run a named command, or make a command over the
// monitored path and run it. The same on every road that stores monitors: their own operations and an
// upload or restore of the configuration.
#pragma once

#include <cstdint>

class ZOT_ConfigObj;
class ZOT_SpaceMon;

class ZOT_SpaceMonRights {
public:
    // What the monitor's actions need; 0 for actions that run nothing.
    static uint32_t Of(const ZOT_SpaceMon& monitor);
    // What the monitors of a configuration tree's "SpaceMonitors" object need together; a list that does
    // not read needs what a monitor may need at most.
    static uint32_t OfList(const ZOT_ConfigObj& monitors);
};
