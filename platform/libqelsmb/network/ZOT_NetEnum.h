// ZOT_NetEnum: what SMB hosts and shares can be reached — the hosts network browsing finds and the
// disk shares of one host.
#pragma once

#include <cstdint>

class ZOT_ConfigObj;

// The disk shares of host ("host", "host:port", or any share form naming a host) as child objects of
// obj, one per share, named after the share, with the field "RemoteName" = "//host/share"
// ("//host:port/share" when the host came with a port). IPC, printer and hidden ("$") shares are left
// out. 1 (also when the host has no share); 0 with an errno value when the host cannot be listed
// (a refused or silent port fails within the client's time-out). flags: none yet, 0.
int ZOT_EnumNetworkDrives(const char* host, uint32_t flags, ZOT_ConfigObj* obj, uint32_t* error);

// 1 when the share ("//host[:port]/share") opens with the credentials this process holds for it (or as
// guest); 0 with an errno value (EACCES for a share the guest may not open) otherwise.
int ZOT_CanOpenShare(const char* share, uint32_t* error);

// One field per host that browsing finds (named by the host, no value). Browsing needs NetBIOS, which
// most networks have off: then no host is found, and that is no failure. Workgroups not reached within
// about ten seconds are left out. 1, or 0 with an errno value.
int ZOT_EnumHosts(ZOT_ConfigObj* obj, uint32_t* error);
