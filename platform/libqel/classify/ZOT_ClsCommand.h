// ZOT_ClsCommand: classify files with a plug-in and act on each class (link, copy, move, run, delete, zip).
#pragma once

#include "libqel/admin/ZOT_EmailOptions.h"
#include "libqel/command/ZOT_CopyCommand.h"
#include "libqel/command/ZOT_DelCommand.h"
#include "libqel/command/ZOT_FileCommand.h"

#include <cstdint>

// Process modes: what is done with the files of each class.
enum : uint32_t {
    // The values double as positions in the name table of GetProcessModeName and are stored as the
    // "ProcessMode" field. A new mode therefore belongs at the end, with a name added there;
    // renumbering would change the meaning of stored commands.
    ZOT_CLS_PROCESS_CLASSIFY = 0,
    ZOT_CLS_PROCESS_LINK = 1,
    ZOT_CLS_PROCESS_COPY = 2,
    ZOT_CLS_PROCESS_MOVE = 3,
    ZOT_CLS_PROCESS_MOVE_AND_LINK = 4,
    ZOT_CLS_PROCESS_EXECUTE = 5,
    ZOT_CLS_PROCESS_DELETE = 6,
    ZOT_CLS_PROCESS_ZIP = 7,
    ZOT_CLS_PROCESS_ZIP_COPY = 8,
    ZOT_CLS_PROCESS_ZIP_MOVE = 9,
};

// Fields of the classify command after the base, in their serialized order; a plain record.
struct ZOT_ClsCommandFields {
    static constexpr uint32_t kMediumFileDelay = 1;
    // Shows each field to a visitor under its stored name. R is a template parameter so that the
    // same list can serve a const record and one being filled. A member without a line here is not
    // seen by a visitor, and a changed string no longer matches commands stored under the old one.
    template <class V, class R> static void Visit(V& v, R& f) {
        v.Field("ProcessMode", f.processMode);
        v.Field("DirScanThreads", f.dirScanThreads);
        v.Field("DirScanMode", f.dirScanMode);
        v.Field("SortingMode", f.sortingMode);
        v.Field("DscMode", f.dscMode);
        v.Field("ReportLevels", f.reportLevels);
        v.Field("FilesPerClass", f.filesPerClass);
        v.Field("StreamCount", f.streamCount);
        // The accessor macros of the command class below are not applied to this field or to the
        // two delays after it.
        v.Field("PerfMode", f.perfMode);
        v.Field("FileDelay", f.fileDelay);
        v.Field("BlockDelay", f.blockDelay);
        v.Field("LastTaskId", f.lastTaskId);
        v.Field("LastReportId", f.lastReportId);
        v.Field("TotalFiles", f.totalFiles);
        // The only 64-bit number in the list, so a visitor's Field has to take uint64_t as well as
        // the 32-bit types and char arrays.
        v.Field("TotalSpace", f.totalSpace);
        // Text members are passed as arrays, so their type still carries the capacity, here 64
        // bytes.
        v.Field("LastStartDate", f.lastStartDate);
        v.Field("LastStartTime", f.lastStartTime);
        v.Field("ShowUsers", f.showUsers);
        v.Field("SaveReport", f.saveReport);
        v.Field("SaveReportFormat", f.saveReportFormat);
        v.Field("SaveReportMode", f.saveReportMode);
        v.Field("SaveReportFile", f.saveReportFile);
        v.Field("SendReport", f.sendReport);
        v.Field("SendReportFormat", f.sendReportFormat);
        v.Field("SendReportMode", f.sendReportMode);
        v.Field("SendReportAddress", f.sendReportAddress);
        v.Field("ReportHistory", f.reportHistory);
        v.Field("ExportLevels", f.exportLevels);
        v.Field("ExportPerLevel", f.exportPerLevel);
        v.Field("ReportTitle", f.reportTitle);
        v.Field("ActionValue", f.actionValue);
        v.Field("PluginName", f.pluginName);
        v.Field("HostName", f.hostName);
    }

    // A new command only classifies; acting on the files takes an explicit change of mode.
    uint32_t processMode = ZOT_CLS_PROCESS_CLASSIFY;
    uint32_t dirScanThreads = 4;
    uint32_t dirScanMode = 0;
    uint32_t sortingMode = 0;
    uint32_t dscMode = 0;
    uint32_t reportLevels = 3;
    uint32_t filesPerClass = 20;
    uint32_t streamCount = 1;
    uint32_t perfMode = 0;
    uint32_t fileDelay = 0;
    uint32_t blockDelay = 0;
    // Both last ids start at the largest uint32_t value and not at 0 like the counters, so 0 must
    // not be read as "not set yet".
    uint32_t lastTaskId = 0xFFFFFFFF;
    uint32_t lastReportId = 0xFFFFFFFF;
    uint32_t totalFiles = 0;
    // Wider than the file count, so the sum can pass 4294967295, the limit of uint32_t.
    uint64_t totalSpace = 0;
    // The eight text arrays are stored inline and take 9360 bytes together. The record therefore
    // copies by plain assignment with nothing to free, but a local one, as in Deserialize, takes
    // that much stack.
    char lastStartDate[64] = {};
    char lastStartTime[64] = {};
    int32_t showUsers = 0;
    int32_t saveReport = 0;
    uint32_t saveReportFormat = 0;
    uint32_t saveReportMode = 0;
    // Room for 4095 bytes of text and the terminator; the getter hands the array out as a C
    // string, so it must stay terminated.
    char saveReportFile[4096] = {};
    int32_t sendReport = 0;
    uint32_t sendReportFormat = 0;
    uint32_t sendReportMode = 0;
    char sendReportAddress[260] = {};
    uint32_t reportHistory = 0;
    uint32_t exportLevels = 0;
    uint32_t exportPerLevel = 0;
    char reportTitle[260] = {};
    char actionValue[4096] = {};
    char pluginName[260] = {};
    char hostName[260] = {};
};

// Copies are deep: inputs, the embedded copy and delete commands and the e-mail options are copied.
class ZOT_ClsCommand : public ZOT_FileCommand<ZOT_ClsCommandFields> {
public:
    // The same user options go to the base and to both embedded commands. They are explicit so
    // that a pointer does not turn into a command unnoticed.
    explicit ZOT_ClsCommand(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_ClsCommand() override;
    // Takes a non-const reference, so a const command or a temporary cannot be copied this way;
    // assignment does accept a const one.
    ZOT_ClsCommand(ZOT_ClsCommand& other);
    ZOT_ClsCommand& operator=(const ZOT_ClsCommand& other);

    // Only for a command created with new. Pointers from the getters below end with it.
    void Destroy() override { delete this; }
    // Base fields, every field of the command, "Inputs", "SendReportOptions", "CopyCommand" and
    // "DelCommand" (child objects).
    int Serialize(ZOT_ConfigObj* obj) override;
    // Returns 0 for an object that cannot be read. Parts that the object does not contain, such as
    // "CopyCommand" or "Inputs", keep their current content.
    int Deserialize(ZOT_ConfigObj* obj) override;

    [[nodiscard]] uint32_t GetProcessMode() const { return m_f.processMode; }
    // Stored without a range check, so readers of the mode have to cope with values above 9.
    void SetProcessMode(uint32_t mode) { m_f.processMode = mode; }
    // Name of the command's own process mode; "INV" for any value outside 0-9.
    [[nodiscard]] const char* GetProcessModeName() const { return GetProcessModeName(m_f.processMode); }
    // Static, so a bare mode number can be named without a command. The result is a string literal
    // and must not be freed.
    static const char* GetProcessModeName(uint32_t mode);

// Makes an inline getter and setter for a 32-bit unsigned field; values are stored as given,
// without limits.
#define ZOT_CLS_COMMAND_U32(Name, member)                                                                    \
    [[nodiscard]] uint32_t Get##Name() const {                                                               \
        return m_f.member;                                                                                   \
    }                                                                                                        \
    void Set##Name(uint32_t value) {                                                                         \
        m_f.member = value;                                                                                  \
    }
// For the int32_t switches. A value is kept as it is and not reduced to 0 or 1, so test the
// getter's result for non-zero.
#define ZOT_CLS_COMMAND_INT(Name, member)                                                                    \
    [[nodiscard]] int Get##Name() const {                                                                    \
        return m_f.member;                                                                                   \
    }                                                                                                        \
    void Set##Name(int value) {                                                                              \
        m_f.member = value;                                                                                  \
    }
// The getter points into the record itself: a later set, assignment or Deserialize changes the
// text behind it, so copy it to keep it. The setter is only declared here, and a name missing from
// the list in the source file shows up as a link error once it is called.
#define ZOT_CLS_COMMAND_TEXT(Name, member)                                                                   \
    [[nodiscard]] const char* Get##Name() const {                                                            \
        return m_f.member;                                                                                   \
    }                                                                                                        \
    void Set##Name(const char* text);
    // This line, for example, gives GetDirScanThreads and SetDirScanThreads on m_f.dirScanThreads.
    ZOT_CLS_COMMAND_U32(DirScanThreads, dirScanThreads)
    ZOT_CLS_COMMAND_U32(DirScanMode, dirScanMode)
    ZOT_CLS_COMMAND_U32(SortingMode, sortingMode)
    ZOT_CLS_COMMAND_U32(DscMode, dscMode)
    ZOT_CLS_COMMAND_U32(ReportLevels, reportLevels)
    ZOT_CLS_COMMAND_U32(FilesPerClass, filesPerClass)
    ZOT_CLS_COMMAND_U32(StreamCount, streamCount)
    ZOT_CLS_COMMAND_U32(LastTaskId, lastTaskId)
    ZOT_CLS_COMMAND_U32(LastReportId, lastReportId)
    ZOT_CLS_COMMAND_U32(TotalFiles, totalFiles)
    ZOT_CLS_COMMAND_TEXT(LastStartDate, lastStartDate)
    ZOT_CLS_COMMAND_TEXT(LastStartTime, lastStartTime)
    ZOT_CLS_COMMAND_INT(ShowUsers, showUsers)
    ZOT_CLS_COMMAND_INT(SaveReport, saveReport)
    ZOT_CLS_COMMAND_U32(SaveReportFormat, saveReportFormat)
    ZOT_CLS_COMMAND_U32(SaveReportMode, saveReportMode)
    ZOT_CLS_COMMAND_TEXT(SaveReportFile, saveReportFile)
    ZOT_CLS_COMMAND_INT(SendReport, sendReport)
    ZOT_CLS_COMMAND_U32(SendReportFormat, sendReportFormat)
    ZOT_CLS_COMMAND_U32(SendReportMode, sendReportMode)
    ZOT_CLS_COMMAND_TEXT(SendReportAddress, sendReportAddress)
    ZOT_CLS_COMMAND_U32(ReportHistory, reportHistory)
    ZOT_CLS_COMMAND_U32(ExportLevels, exportLevels)
    ZOT_CLS_COMMAND_U32(ExportPerLevel, exportPerLevel)
    ZOT_CLS_COMMAND_TEXT(ReportTitle, reportTitle)
    ZOT_CLS_COMMAND_TEXT(ActionValue, actionValue)
    ZOT_CLS_COMMAND_TEXT(PluginName, pluginName)
    ZOT_CLS_COMMAND_TEXT(HostName, hostName)
#undef ZOT_CLS_COMMAND_U32
#undef ZOT_CLS_COMMAND_INT
#undef ZOT_CLS_COMMAND_TEXT
    [[nodiscard]] uint64_t GetTotalSpace() const {
        // Written out by hand because the 32-bit macro would cut the value: 5000000000 would come
        // back as 705032704.
        return m_f.totalSpace;
    }
    void SetTotalSpace(uint64_t size) {
        m_f.totalSpace = size;
    }

    [[nodiscard]] ZOT_EmailOptions* GetSendReportOptions() {
        // Points at the embedded options, so changes take effect in this command directly and
        // Serialize writes them. The caller must not delete the pointer; the same holds for the
        // two commands below.
        return &m_sendReportOptions;
    }
    [[nodiscard]] ZOT_CopyCommand* GetCopyCommand() {
        return &m_copyCommand;
    }
    [[nodiscard]] ZOT_DelCommand* GetDelCommand() {
        return &m_delCommand;
    }
    // The embedded copy command's metadata flags.
    [[nodiscard]] uint32_t GetCopyMetaData() const {
        return m_copyCommand.GetCopyMetaData();
    }
    [[nodiscard]] int AreAdminPrivilegesRequired() const {
        // The embedded copy command alone gives the answer; the process mode and the delete
        // command are not consulted.
        return m_copyCommand.AreAdminPrivilegesRequired();
    }

    // Appends an input of the type (the path as item name, no item id); 0 when memory runs out.
    int AddInput(uint32_t type, const char* path) {
        // Inputs are appended, so they keep the order in which they were added, and repeated paths
        // are not looked for here.
        return m_inputs.AddItemToTail(type, path);
    }

private:
    // Embedded by value, so these parts live and end with the command. The plain fields and the
    // inputs sit in the base class instead, which is why assignment copies the base first and then
    // each of these.
    ZOT_EmailOptions m_sendReportOptions;
    ZOT_CopyCommand m_copyCommand;
    ZOT_DelCommand m_delCommand;
};
