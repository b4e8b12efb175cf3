// ZOT_StatusViewText: what the side bar's status views show, computed from the poll's status objects
// without widgets: the value line with its kind code and the statistics line.
#pragma once

#include <cstdint>
#include <string>

class ZOT_ConfigObj;

class ZOT_StatusViewText {
public:
    struct Texts {
        uint32_t kind = 7; // the value label's kind code
        std::string value;
        std::string stats;
    };

    // Disk view of mode 0 (activity), 1 (transfer rate) or 2 (IOPS); waiting texts without "SysStatus".
    [[nodiscard]] static Texts Disk(uint32_t mode, const ZOT_ConfigObj* serverStatus);
    // System view: CPU and memory; the value's kind is the server's "SysStatus".
    [[nodiscard]] static Texts System(const ZOT_ConfigObj* serverStatus);
    // Disk space view: the free space of the enabled monitors, in the look of the worst report status.
    [[nodiscard]] static Texts Space(const ZOT_ConfigObj* monitorsStatus);
    // What the label views show once the connection is gone.
    [[nodiscard]] static Texts Disconnected();
    // The caption of a disk view's mode.
    [[nodiscard]] static const char* DiskCaption(uint32_t mode);
    // "%lu" of a 32-bit field, 0 when missing.
    [[nodiscard]] static std::string Count(const ZOT_ConfigObj* serverStatus, const char* field);
};
