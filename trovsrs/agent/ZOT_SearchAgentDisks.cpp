// ZOT_SearchAgent's disks and folders: GetDiskVolumeList, GetDirectory.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_Directory.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/admin/ZOT_DiskVolumeList.h"

#include <memory>
#include <new>

namespace {

// Status codes of GetDirectory.
constexpr uint32_t kDirectoryStarted = 10;
constexpr uint32_t kDirectoryDone = 1;
// This code and the next come with a return of 0 and no object. A failed parse instead stores the
// parser's own error as the status, so callers can see values not listed here.
constexpr uint32_t kDirectoryNoObject = 100137;
constexpr uint32_t kDirectoryNotSerialized = 100144;

} // namespace

// On success the caller owns the new object; on a return of 0 *outDiskListObj is left as it was.
int ZOT_SearchAgent::GetDiskVolumeList(ZOT_ConfigObj** outDiskListObj) {
    if (!Gate(ZOT_SEARCH_OP_GetDiskVolumeList)) return 0;
    if (!outDiskListObj) return 0;
    ZOT_DiskVolumeList volumes;
    uint32_t error = 0;
    if (!volumes.Update(&error)) return 0;
    // A failed allocation gives null here instead of throwing, and the unique_ptr frees the object
    // on the early returns below.
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("DiskList"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetDiskVolumeList: cannot create disk volume list config object");
        return 0;
    }
    if (!volumes.Serialize(out.get())) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetDiskVolumeList: cannot serialize disk volume list");
        return 0;
    }
    *outDiskListObj = out.release();
    return 1;
}

// A return of 1 does not mean the folder was read: only kDirectoryDone in *outStatusCode does.
int ZOT_SearchAgent::GetDirectory(const char* inPath, const char* inFilter, uint32_t inFlags,
                                  uint32_t inLevel, uint32_t inUpdateAttributes, uint32_t* outStatusCode,
                                  ZOT_ConfigObj** outDirectoryObj) {
    if (!Gate(ZOT_SEARCH_OP_GetDirectory)) return 0;
    // A call refused up to here returns 0 without writing a status.
    if (!inPath || !outStatusCode || !outDirectoryObj) return 0;
    *outStatusCode = kDirectoryStarted;
    // Made before the folder is read because a failed parse hands it over too, with nothing
    // serialized into it.
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("Directory"));
    if (!out || !out->IsValid()) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetDirectory: cannot create directory config object");
        *outStatusCode = kDirectoryNoObject;
        return 0;
    }
    ZOT_Directory directory;
    uint32_t error = 0;
    // A null filter is passed as an empty text, and inUpdateAttributes is reduced to 0 or 1, so 4
    // becomes 1.
    if (!directory.Parse(inPath, inFilter ? inFilter : "", inFlags, inLevel, inUpdateAttributes ? 1 : 0,
                         &error)) {
        // The outcome travels in the status code; the operation itself succeeded.
        *outStatusCode = error;
        *outDirectoryObj = out.release();
        return 1;
    }
    // On failure the object is freed on return and *outDirectoryObj stays untouched.
    if (!directory.Serialize(out.get())) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetDirectory: cannot serialize directory object");
        *outStatusCode = kDirectoryNotSerialized;
        return 0;
    }
    *outStatusCode = kDirectoryDone;
    *outDirectoryObj = out.release();
    return 1;
}
