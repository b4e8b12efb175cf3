/*
 * Copies, stores and restores a classify command together with its embedded copy and delete
 * commands and e-mail options. The plain fields sit in one record that the base class writes and
 * reads; the embedded parts go into child objects, and the inputs follow as a list. Serialize and
 * Deserialize must use the same child names, or a stored part is not found again.
 */
#include "libqel/classify/ZOT_ClsCommand.h"

#include "libqel/base/QEL_Text.h"
#include "libqel/command/ZOT_FileCommandFields.h"

// Defines the text setters that the class only declares, so each name listed here needs its
// counterpart in the header.
#define ZOT_CLS_COMMAND_TEXT_SETTER(Name, member)                                                            \
    void ZOT_ClsCommand::Set##Name(const char* text) {                                                       \
        QEL_SetText(m_f.member, text);                                                                       \
    }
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
    : ZOT_FileCommand(userOptions), m_copyCommand(userOptions), m_delCommand(userOptions) {}

ZOT_ClsCommand::~ZOT_ClsCommand() = default;

ZOT_ClsCommand::ZOT_ClsCommand(ZOT_ClsCommand& other)
    : ZOT_FileCommand(other.GetUserOptions()), m_copyCommand(other.GetUserOptions()),
      m_delCommand(other.GetUserOptions()) {
    *this = other;
}

ZOT_ClsCommand& ZOT_ClsCommand::operator=(const ZOT_ClsCommand& other) {
    if (this == &other) return *this;
    CopyFrom(other);
    m_sendReportOptions = other.m_sendReportOptions;
    m_copyCommand = other.m_copyCommand;
    m_delCommand = other.m_delCommand;
    // An embedded command that did not copy fully makes the whole command invalid, so callers need
    // to check only this one.
    if (!m_copyCommand.IsValid() || !m_delCommand.IsValid()) SetValid(0);
    return *this;
}

const char* ZOT_ClsCommand::GetProcessModeName(uint32_t mode) {
    static constexpr const char* kNames[] = {"CLASSIFY", "LINK",   "COPY", "MOVE",     "MOVE-AND-LINK",
                                             "EXECUTE",  "DELETE", "ZIP",  "ZIP-COPY", "ZIP-MOVE"};
    // The mode is the index into the table, so the names must stay in the order of the process
    // mode values; 6 gives "DELETE" and 10 gives "INV".
    return mode < sizeof(kNames) / sizeof(kNames[0]) ? kNames[mode] : "INV";
}

int ZOT_ClsCommand::Serialize(ZOT_ConfigObj* obj) {
    if (!WriteFields(obj)) return 0;
    ZOT_ConfigObj* mail = obj->AddConfigObj("SendReportOptions");
    ZOT_ConfigObj* copy = obj->AddConfigObj("CopyCommand");
    ZOT_ConfigObj* del = obj->AddConfigObj("DelCommand");
    return mail && copy && del && m_sendReportOptions.Serialize(mail) && m_copyCommand.Serialize(copy) &&
           m_delCommand.Serialize(del) && zot_cmd::WriteInputs(obj, m_inputs);
}

int ZOT_ClsCommand::Deserialize(ZOT_ConfigObj* obj) {
    // Everything is read into copies first, so a malformed object changes nothing of this command's own.
    Fields f;
    if (!ReadFields(obj, &f)) return 0;
    ZOT_EmailOptions mail = m_sendReportOptions;
    ZOT_CopyCommand copy(m_copyCommand);
    ZOT_DelCommand del(m_delCommand);
    ZOT_ConfigObj* child = nullptr;
    // A child object that is absent is no error: its copy then still holds the current settings,
    // which are assigned back unchanged.
    if ((obj->GetField("SendReportOptions", &child) && !mail.Deserialize(child)) ||
        (obj->GetField("CopyCommand", &child) && !copy.Deserialize(child)) ||
        (obj->GetField("DelCommand", &child) && !del.Deserialize(child)))
        return 0;
    ZOT_List<uint32_t> inputs;
    bool present = false;
    // The base part is read after the other checks because it is read straight into this command,
    // not into a copy.
    if (!zot_cmd::ReadInputs(obj, &inputs, &present) || !QEL_Command::Deserialize(obj)) return 0;
    m_f = f;
    m_sendReportOptions = mail;
    m_copyCommand = copy;
    m_delCommand = del;
    // Without "Inputs" in the object the current inputs stay; a list that is present replaces
    // them, and the result of that copy is the return value.
    return present ? zot_cmd::CopyInputs(&m_inputs, inputs) : 1;
}
