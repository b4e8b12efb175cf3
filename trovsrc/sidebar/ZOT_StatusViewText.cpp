/*
 * Turns status objects into the texts and the kind that the labels show, without keeping state or
 * changing the objects. Disk and System give the waiting texts until "SysStatus" exists, then
 * format fields read through StatusViewDouble. Space adds up the monitors itself and derives its
 * kind from their states. Kind 7 goes with the value "---" wherever there is nothing to show.
 */
#include "trovsrc/sidebar/ZOT_StatusViewText.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/text/ZOT_Format.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

// A double field of a status object; 0 when missing or not a number.
double StatusViewDouble(const ZOT_ConfigObj* obj, const char* name) {
    std::string text;
    if (!obj || !obj->GetField(name, &text) || text.empty()) return 0.0;
    char* end = nullptr;
    double value = strtod(text.c_str(), &end);
    // The whole text must be a number: "12.5" gives 12.5, but "12.5 MB" stops at the blank and
    // gives 0.
    return end && *end == '\0' ? value : 0.0;
}

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string StatusViewFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string StatusViewFormat(const char* format, ...) {
    char text[600];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 599 characters and still ends with a zero byte. The return copies it
    // into a string, so the local buffer may go.
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Differs from Disconnected() in the statistics line only: here a server status is expected but
// has not come.
ZOT_StatusViewText::Texts StatusViewWaiting() {
    ZOT_StatusViewText::Texts out;
    out.kind = 7;
    out.value = "---";
    out.stats = "Loading, Please Wait ...";
    return out;
}

std::string StatusViewSize(uint64_t bytes) {
    char size[260];
    // On failure the buffer is emptied, so the string is never built from unset characters.
    if (!ZOT_FormatSize(bytes, size, sizeof(size))) size[0] = '\0';
    return size;
}

} // namespace

// The modes are those of Disk(): 0 is activity, 1 the transfer rate and any other value IOPS.
const char* ZOT_StatusViewText::DiskCaption(uint32_t mode) {
    switch (mode) {
    case 0:
        return "Disk Activity Monitor";
    case 1:
        return "Disk Transfer Rate";
    default:
        return "Disk IOPS Monitor";
    }
}

ZOT_StatusViewText::Texts ZOT_StatusViewText::Disk(uint32_t mode, const ZOT_ConfigObj* serverStatus) {
    if (!serverStatus || !serverStatus->IsFieldExists("SysStatus")) return StatusViewWaiting();
    Texts out;
    out.kind = 0;
    if (mode == 0) {
        // The percent sign is passed as a character, here and below, so the format needs no
        // escaped one.
        out.value = StatusViewFormat("%.1f %c", StatusViewDouble(serverStatus, "DiskAct"), '%');
        out.stats =
            StatusViewFormat("Read: %.1f %c   Write: %.1f %c", StatusViewDouble(serverStatus, "ReadAct"), '%',
                             StatusViewDouble(serverStatus, "WriteAct"), '%');
    } else if (mode == 1) {
        out.value = StatusViewFormat("%.1f MB/Sec", StatusViewDouble(serverStatus, "DiskRate"));
        out.stats = StatusViewFormat("Read: %.1f MB/Sec   Write: %.1f MB/Sec",
                                     StatusViewDouble(serverStatus, "ReadRate"),
                                     StatusViewDouble(serverStatus, "WriteRate"));
    } else {
        out.value = StatusViewFormat("%.0f IOPS", StatusViewDouble(serverStatus, "DiskIops"));
        out.stats =
            StatusViewFormat("Read: %.0f IOPS   Write: %.0f IOPS", StatusViewDouble(serverStatus, "ReadIops"),
                             StatusViewDouble(serverStatus, "WriteIops"));
    }
    return out;
}

ZOT_StatusViewText::Texts ZOT_StatusViewText::System(const ZOT_ConfigObj* serverStatus) {
    uint32_t sysStatus = 0;
    if (!serverStatus || !serverStatus->IsFieldExists("SysStatus")) return StatusViewWaiting();
    // The field serves twice: its presence ends the waiting texts, and its value becomes the
    // label's kind unchanged.
    serverStatus->GetField("SysStatus", &sysStatus);
    Texts out;
    out.kind = sysStatus;
    out.value = StatusViewFormat("CPU  %.1f %c", StatusViewDouble(serverStatus, "CpuUsage"), '%');
    out.stats =
        StatusViewFormat("Memory Usage: %.1f %c   Free: %.1f MB", StatusViewDouble(serverStatus, "MemUsage"),
                         '%', StatusViewDouble(serverStatus, "MemFree"));
    return out;
}

ZOT_StatusViewText::Texts ZOT_StatusViewText::Space(const ZOT_ConfigObj* monitorsStatus) {
    uint32_t counted = 0, warnings = 0, errors = 0;
    uint64_t total = 0, freeBytes = 0;
    // A null object gives no rounds at all and ends in the "No Active Disk Space Monitors" texts.
    for (ZOT_Field* child = monitorsStatus ? monitorsStatus->GetHead() : nullptr; child;
         child = child->GetNext()) {
        if (!child->IsConfigObj()) continue;
        const auto* monitor = static_cast<const ZOT_ConfigObj*>(child);
        int32_t enabled = 0;
        // A monitor without an "Enabled" field is treated like a disabled one and adds nothing to
        // the sums or the states.
        if (!monitor->GetField("Enabled", &enabled) || enabled == 0) continue;
        uint32_t repStatus = 0;
        uint64_t monitorTotal = 0, monitorFree = 0;
        monitor->GetField("RepStatus", &repStatus);
        monitor->GetField("Total", &monitorTotal);
        monitor->GetField("Free", &monitorFree);
        ++counted;
        total += monitorTotal;
        freeBytes += monitorFree;
        // The counts matter only as zero or not: below, one error outweighs any number of
        // warnings, and one warning outweighs the healthy rest.
        if (repStatus == 4) ++warnings;
        if (repStatus == 5) ++errors;
    }
    Texts out;
    // The test for a zero total also protects the division below, as enabled monitors may all
    // report no size.
    if (counted == 0 || total == 0) {
        out.kind = 7;
        out.value = "---";
        out.stats = "No Active Disk Space Monitors";
        return out;
    }
    // A healthy set of monitors shows as "ok", not as a missing value.
    out.kind = errors ? 5 : warnings ? 4 : 3;
    out.value = StatusViewSize(freeBytes);
    // The casts keep the fraction: 50 GB free of 200 GB gives 0.25 and shows as "Free: 25.0 %",
    // where integer division would give 0.
    out.stats = StatusViewFormat("Total: %s - Free: %.1f %c", StatusViewSize(total).c_str(),
                                 static_cast<double>(freeBytes) / static_cast<double>(total) * 100.0, '%');
    return out;
}

ZOT_StatusViewText::Texts ZOT_StatusViewText::Disconnected() {
    Texts out;
    out.kind = 7;
    out.value = "---";
    out.stats = "Disconnected";
    return out;
}

std::string ZOT_StatusViewText::Count(const ZOT_ConfigObj* serverStatus, const char* field) {
    // Stays 0 for a null status, so the caller gets "0" and not an empty text.
    uint32_t value = 0;
    if (serverStatus) serverStatus->GetField(field, &value);
    return StatusViewFormat("%" PRIu32, value);
}
