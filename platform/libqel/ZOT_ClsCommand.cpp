/*
 * Holds the settings of a classification run together with a nested copy command, a nested delete
 * command and mail options, and moves them to and from a configuration object. The plain options
 * sit in one Fields struct, and VisitFields pairs each of them with its key for writing and
 * reading alike. Assignment copies base, inputs, fields and nested parts, and reports failure
 * through the valid flag. Deserialize fills local copies and commits them only after the base
 * class has accepted the object.
 */
#include "ZOT_ClsCommand.h"

#include "ZOT_FileCommandFields.h"

namespace {

// The single list of keys: Writer and Reader both go through it, so a field added here is saved
// and loaded under the same name. Changing a key makes objects stored under the old one lose that
// value on load.
template <class V, class F> void VisitFields(V& v, F& f) {
    v.Field("ProcessMode", f.processMode);
    v.Field("DirScanThreads", f.dirScanThreads);
    v.Field("DirScanMode", f.dirScanMode);
    v.Field("SortingMode", f.sortingMode);
    v.Field("DscMode", f.dscMode);
    v.Field("ReportLevels", f.reportLevels);
    v.Field("FilesPerClass", f.filesPerClass);
    v.Field("StreamCount", f.streamCount);
    v.Field("PerfMode", f.perfMode);
    v.Field("FileDelay", f.fileDelay);
    v.Field("BlockDelay", f.blockDelay);
    v.Field("LastTaskId", f.lastTaskId);
    v.Field("LastReportId", f.lastReportId);
    v.Field("TotalFiles", f.totalFiles);
    v.Field("TotalSpace", f.totalSpace);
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

} // namespace

// Each use defines one setter; the member is passed to SetText by name, so a new text field needs
// one more line here.
#define ZOT_CLS_COMMAND_TEXT_SETTER(Name, member)                                                          \
    void ZOT_ClsCommand::Set##Name(const char* text) { zot_cmd::SetText(m_f.member, text); }
ZOT_CLS_COMMAND_TEXT_SETTER(LastStartDate, lastStartDate)
ZOT_CLS_COMMAND_TEXT_SETTER(LastStartTime, lastStartTime)
ZOT_CLS_COMMAND_TEXT_SETTER(SaveReportFile, saveReportFile)
ZOT_CLS_COMMAND_TEXT_SETTER(SendReportAddress, sendReportAddress)
ZOT_CLS_COMMAND_TEXT_SETTER(ReportTitle, reportTitle)
ZOT_CLS_COMMAND_TEXT_SETTER(ActionValue, actionValue)
ZOT_CLS_COMMAND_TEXT_SETTER(PluginName, pluginName)
ZOT_CLS_COMMAND_TEXT_SETTER(HostName, hostName)
#undef ZOT_CLS_COMMAND_TEXT_SETTER

ZOT_ClsCommand::ZOT_ClsCommand(QEL_ConfigUser* userOptions)
    : QEL_Command(userOptions), m_copyCommand(userOptions), m_delCommand(userOptions) {}

ZOT_ClsCommand::~ZOT_ClsCommand() = default;

// The nested commands are first built with the source's user options, then assignment does the
// real copying, so both ways of copying share one path.
ZOT_ClsCommand::ZOT_ClsCommand(ZOT_ClsCommand& other)
    : QEL_Command(other.GetUserOptions()), m_copyCommand(other.GetUserOptions()),
      m_delCommand(other.GetUserOptions()) {
    *this = other;
}

ZOT_ClsCommand& ZOT_ClsCommand::operator=(const ZOT_ClsCommand& other) {
    if (this == &other)
        return *this;
    // A failed base copy skips the inputs. The remaining members are copied anyway, and the caller
    // learns of the failure from IsValid.
    if (!CopyBase(&other) || !zot_cmd::CopyInputs(&m_inputs, other.m_inputs))
        SetValid(0);
    m_f = other.m_f;
    m_sendReportOptions = other.m_sendReportOptions;
    m_copyCommand = other.m_copyCommand;
    m_delCommand = other.m_delCommand;
    // The nested assignments report failure only through their own valid flags, so these are
    // carried up to this command.
    if (!m_copyCommand.IsValid() || !m_delCommand.IsValid())
        SetValid(0);
    return *this;
}

const char* ZOT_ClsCommand::GetProcessModeName(uint32_t mode) {
    // The position in the table is the mode number, so the order must stay: 4 gives
    // "MOVE-AND-LINK", 9 gives "ZIP-MOVE" and 10 is past the end and gives "INV".
    static constexpr const char* kNames[] = {"CLASSIFY", "LINK",   "COPY", "MOVE",     "MOVE-AND-LINK",
                                             "EXECUTE",  "DELETE", "ZIP",  "ZIP-COPY", "ZIP-MOVE"};
    return mode < sizeof(kNames) / sizeof(kNames[0]) ? kNames[mode] : "INV";
}

// Overwrites both delays, so custom delays must be set after the mode. The nested copy and delete
// commands keep their own mode and delays.
void ZOT_ClsCommand::SetPerfMode(uint32_t mode) {
    m_f.perfMode = mode;
    switch (mode) {
    case QEL_PERF_MEDIUM:
        m_f.fileDelay = 1;
        m_f.blockDelay = 1;
        break;
    case QEL_PERF_LOW:
        m_f.fileDelay = 50;
        m_f.blockDelay = 20;
        break;
    default:
        m_f.fileDelay = 0;
        m_f.blockDelay = 0;
    }
}

int ZOT_ClsCommand::Serialize(ZOT_ConfigObj* obj) {
    if (!obj || !QEL_Command::Serialize(obj))
        return 0;
    zot_cmd::Writer w{obj};
    VisitFields(w, m_f);
    ZOT_ConfigObj* mail = obj->AddConfigObj("SendReportOptions");
    ZOT_ConfigObj* copy = obj->AddConfigObj("CopyCommand");
    ZOT_ConfigObj* del = obj->AddConfigObj("DelCommand");
    // The three children are checked for null before use. The chain stops at the first failure,
    // which can leave the object partly filled.
    return w.ok && mail && copy && del && m_sendReportOptions.Serialize(mail) && m_copyCommand.Serialize(copy) &&
           m_delCommand.Serialize(del) && zot_cmd::WriteInputs(obj, m_inputs);
}

int ZOT_ClsCommand::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj)
        return 0;
    // Everything is read into copies first, so a malformed object changes nothing of this command's own.
    Fields f = m_f;
    zot_cmd::Reader r{obj};
    VisitFields(r, f);
    ZOT_EmailOptions mail = m_sendReportOptions;
    ZOT_CopyCommand copy(m_copyCommand);
    ZOT_DelCommand del(m_delCommand);
    ZOT_ConfigObj* child = nullptr;
    // A child that is absent is skipped and its current settings stay; one that is present but
    // fails to load rejects the whole object.
    if (!r.ok || (obj->GetField("SendReportOptions", &child) && !mail.Deserialize(child)) ||
        (obj->GetField("CopyCommand", &child) && !copy.Deserialize(child)) ||
        (obj->GetField("DelCommand", &child) && !del.Deserialize(child)))
        return 0;
    ZOT_List<uint32_t> inputs;
    bool present = false;
    // The base class loads straight into this command, so it comes last, after the other parts
    // have been read successfully.
    if (!zot_cmd::ReadInputs(obj, &inputs, &present) || !QEL_Command::Deserialize(obj))
        return 0;
    m_f = f;
    m_sendReportOptions = mail;
    m_copyCommand = copy;
    m_delCommand = del;
    return present ? zot_cmd::CopyInputs(&m_inputs, inputs) : 1;
}
