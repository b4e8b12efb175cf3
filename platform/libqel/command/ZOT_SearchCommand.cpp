/*
 * Holds a search command's settings together with the results of its last run, and copies, stores
 * and compares them. ForEachField is the common list of plain members behind the copies, the stamp
 * and both directions of serialization; inputs, actions, space trend and mail options are handled
 * separately beside it. Deserialize and SetContent fill a scratch command first and then take it
 * over with CopyFrom. The remaining methods work on the inputs, the last search date and the
 * action triggers.
 */
#include "libqel/command/ZOT_SearchCommand.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/base/QEL_ModelText.h"
#include "libqel/model/QEL_SearchSerial.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/report/ZOT_SearchReport.h"

#include <atomic>
#include <cinttypes>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

ZOT_SearchCommand::ZOT_SearchCommand(QEL_ConfigUser* userOptions) : QEL_Command(userOptions) {}

ZOT_SearchCommand::~ZOT_SearchCommand() = default;

// This and the setters below bound the copy by the member's own size and pass on the result of
// QEL_CopyText, so a caller can notice a text that did not fit.
int ZOT_SearchCommand::SetLastSearchDate(const char* text) {
    return QEL_CopyText(m_lastSearchDate, sizeof(m_lastSearchDate), text);
}
int ZOT_SearchCommand::SetLastSearchTime(const char* text) {
    return QEL_CopyText(m_lastSearchTime, sizeof(m_lastSearchTime), text);
}
int ZOT_SearchCommand::SetReportTitle(const char* text) {
    return QEL_CopyText(m_reportTitle, sizeof(m_reportTitle), text);
}
int ZOT_SearchCommand::SetHostName(const char* text) {
    return QEL_CopyText(m_hostName, sizeof(m_hostName), text);
}
int ZOT_SearchCommand::SetSaveReportFile(const char* text) {
    return QEL_CopyText(m_saveReportFile, sizeof(m_saveReportFile), text);
}
int ZOT_SearchCommand::SetSendReportAddress(const char* text) {
    return QEL_CopyText(m_sendReportAddress, sizeof(m_sendReportAddress), text);
}

int ZOT_SearchCommand::Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params) {
    // A null userOptions keeps the options given earlier, and the rules are then initialised with
    // those.
    if (userOptions) m_userOptions = userOptions;
    return m_searchRules.Init(config, m_userOptions, params);
}

// ---- Field list ----------------------------------------------------------------------------------------

template <class Visit> void ZOT_SearchCommand::ForEachField(Visit&& visit) {
    // Each entry gives a flag, the stored field name and the member. The flag decides which copy
    // carries the member: CopyDefinition takes the definition entries, CopyFrom adds the run
    // entries. A member added here joins the copies, the stamp and the stored form at once; a
    // changed name no longer matches configurations already written.
    constexpr bool run = true, definition = false;
    visit(run, "TotalDirs", &ZOT_SearchCommand::m_totalDirs);
    visit(run, "TotalFiles", &ZOT_SearchCommand::m_totalFiles);
    visit(run, "TotalSpace", &ZOT_SearchCommand::m_totalSpace);
    visit(run, "ResultDirs", &ZOT_SearchCommand::m_resultDirs);
    visit(run, "ResultFiles", &ZOT_SearchCommand::m_resultFiles);
    visit(run, "ResultCount", &ZOT_SearchCommand::m_resultCount);
    visit(run, "ResultSpace", &ZOT_SearchCommand::m_resultSpace);
    visit(run, "LastSearchDate", &ZOT_SearchCommand::m_lastSearchDate);
    visit(run, "LastSearchTime", &ZOT_SearchCommand::m_lastSearchTime);
    visit(definition, "SearchMode", &ZOT_SearchCommand::m_searchMode);
    visit(definition, "SearchFlags", &ZOT_SearchCommand::m_searchFlags);
    visit(definition, "MaxSearchResult", &ZOT_SearchCommand::m_maxSearchResult);
    visit(definition, "MaxDisplayResult", &ZOT_SearchCommand::m_maxDisplayResult);
    visit(definition, "DirScanThreads", &ZOT_SearchCommand::m_dirScanThreads);
    visit(definition, "DirScanMode", &ZOT_SearchCommand::m_dirScanMode);
    visit(definition, "PerfMode", &ZOT_SearchCommand::m_perfMode);
    visit(definition, "FileDelay", &ZOT_SearchCommand::m_fileDelay);
    visit(definition, "BlockDelay", &ZOT_SearchCommand::m_blockDelay);
    visit(definition, "StreamCount", &ZOT_SearchCommand::m_streamCount);
    visit(definition, "ReportTitle", &ZOT_SearchCommand::m_reportTitle);
    visit(definition, "HostName", &ZOT_SearchCommand::m_hostName);
    visit(definition, "SaveReport", &ZOT_SearchCommand::m_saveReport);
    visit(definition, "SaveReportFormat", &ZOT_SearchCommand::m_saveReportFormat);
    visit(definition, "SaveReportMode", &ZOT_SearchCommand::m_saveReportMode);
    visit(definition, "SaveReportFile", &ZOT_SearchCommand::m_saveReportFile);
    visit(definition, "SendReport", &ZOT_SearchCommand::m_sendReport);
    visit(definition, "SendReportFormat", &ZOT_SearchCommand::m_sendReportFormat);
    visit(definition, "SendReportMode", &ZOT_SearchCommand::m_sendReportMode);
    visit(definition, "SendReportAddress", &ZOT_SearchCommand::m_sendReportAddress);
    // Flagged as run state, so CopyDefinition leaves them alone: a command that receives another's
    // definition keeps its own task id, report id and revision.
    visit(run, "LastTaskId", &ZOT_SearchCommand::m_lastTaskId);
    visit(run, "LastReportId", &ZOT_SearchCommand::m_lastReportId);
    visit(run, "Revision", &ZOT_SearchCommand::m_revision);
}

namespace {

template <class T> void CopyMember(T& to, const T& from) {
    // Arrays cannot be assigned, so a text member is copied whole. Taking it by reference keeps
    // the array type, which makes sizeof the full buffer size and not that of a pointer.
    if constexpr (std::is_array_v<T>)
        memcpy(to, from, sizeof(T));
    else
        to = from;
}

template <class T> int ReadMember(const ZOT_ConfigObj* obj, const char* name, T& member) {
    if constexpr (std::is_array_v<T>)
        return QEL_ReadField(obj, name, member, static_cast<uint32_t>(sizeof(T)));
    else
        return QEL_ReadField(obj, name, &member);
}

} // namespace

// ---- Copies ---------------------------------------------------------------------------------------------

int ZOT_SearchCommand::CopyDefinition(const ZOT_SearchCommand* source) {
    // The id is put back after the base copy, so this command takes on the source's settings under
    // its own identity.
    uint32_t id = m_id;
    if (!CopyBase(source)) return 0;
    m_id = id;
    // The inputs are copied aside first: a copy that runs out of memory leaves the old ones.
    ZOT_List<uint32_t> inputs;
    // Both steps that can fail come before the swap; once they succeed, the remaining steps are
    // plain member copies.
    if (!QEL_Command::CopyInputs(&source->m_inputs, &inputs) || !m_actions.SetContent(&source->m_actions))
        return 0;
    m_inputs.Swap(inputs);
    ForEachField([&](bool run, const char*, auto member) {
        if (!run) CopyMember(this->*member, source->*member);
    });
    m_sendReportOptions = source->m_sendReportOptions;
    return 1;
}

int ZOT_SearchCommand::CopyFrom(const ZOT_SearchCommand* source, bool withRunState) {
    if (!source) return 0;
    if (source == this) return 1;
    // The trend is replaced before the definition is copied, so a failure in CopyDefinition can
    // leave this command with the new trend and its old settings. Callers that need the old state
    // intact should fill a scratch command first, as SetContent does.
    if (!m_spaceTrend.SetContent(&source->m_spaceTrend) || !CopyDefinition(source)) return 0;
    // CopyDefinition kept the old id, so a full copy has to set it here.
    m_id = source->m_id;
    ForEachField([&](bool run, const char*, auto member) {
        if (run) CopyMember(this->*member, source->*member);
    });
    // Deserialize passes false here, so that reading a stored command does not disturb the running
    // flag, session or user data of the live one.
    if (withRunState) {
        m_running = source->m_running;
        m_sessionId = source->m_sessionId;
        m_userData = source->m_userData;
    }
    return 1;
}

int ZOT_SearchCommand::SetContent(const ZOT_SearchCommand* source) {
    if (!source) return 0;
    // Copying to a scratch command first means that a failure at this stage leaves this command
    // untouched. The user options are shared by pointer, not duplicated.
    ZOT_SearchCommand copy(source->m_userOptions);
    if (!copy.CopyFrom(source, true)) return 0;
    m_userOptions = source->m_userOptions;
    return CopyFrom(&copy, true);
}

ZOT_SearchCommand* ZOT_SearchCommand::Clone() const {
    auto* copy = new (std::nothrow) ZOT_SearchCommand(m_userOptions);
    if (!copy) return nullptr;
    if (!copy->CopyFrom(this, true)) {
        copy->Destroy();
        return nullptr;
    }
    return copy;
}

// ---- Serialization --------------------------------------------------------------------------------------

uint64_t ZOT_SearchCommand::NewInstance() {
    // The counter starts at 1 and fetch_add is atomic, so threads creating instances at the same
    // time get different numbers. The numbers start over with each process.
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1);
}

uint64_t ZOT_SearchCommand::GetWrittenStamp() const {
    // FNV-1a over each value's bytes; a text ends with its terminating zero, so that fields never run
    // into each other.
    uint64_t digest = 0xcbf29ce484222325ull;
    // Each call continues from the digest so far, so the order of the values counts as well as
    // their content. With the closing zero, the texts "ab", "c" and "a", "bc" feed different
    // bytes.
    auto bytes = [&digest](const void* data, size_t length) {
        const auto* at = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < length; ++i)
            digest = (digest ^ at[i]) * 0x100000001b3ull;
    };
    auto text = [&bytes](const char* value) { bytes(value, strlen(value) + 1); };
    auto number = [&bytes](auto value) { bytes(&value, sizeof(value)); };
    number(m_instance);
    number(m_id);
    text(m_name);
    text(m_shortcut);
    number(m_deleteAfterFinish);
    ForEachField([&](bool, const char*, auto member) {
        using T = std::remove_reference_t<decltype(this->*member)>;
        // Text is hashed up to its terminator, so leftover bytes behind a shortened text do not
        // alter the stamp.
        if constexpr (std::is_array_v<T>)
            bytes(this->*member, strnlen(this->*member, sizeof(T)) + 1);
        else
            number(this->*member);
    });
    // These collections enter by their size alone. Replacing one input path by another keeps the
    // count, so such an edit shows in the stamp only if one of the values above, such as the
    // revision, changes too.
    number(m_searchRules.GetRuleCount());
    number(m_inputs.Count());
    number(m_actions.GetActionCount());
    number(m_excludeDirs.GetFieldCount());
    return digest;
}

int ZOT_SearchCommand::Serialize(ZOT_ConfigObj* obj) {
    if (!QEL_Command::Serialize(obj)) return 0;
    int ok = 1;
    // After the first failure the short-circuit keeps further fields from being added, though the
    // walk itself goes on. What was added before stays in obj, so the caller should discard it
    // when 0 is returned.
    ForEachField([&](bool, const char* name, auto member) { ok = ok && obj->AddField(name, this->*member); });
    if (!ok) return 0;
    // The four sections are created even when there is nothing to put in them, which lets
    // Deserialize tell an emptied list from a section that is absent.
    ZOT_ConfigObj* options = obj->AddConfigObj("SendReportOptions");
    ZOT_ConfigObj* actions = obj->AddConfigObj("Actions");
    ZOT_ConfigObj* trend = obj->AddConfigObj("SpaceTrend");
    ZOT_ConfigObj* inputs = obj->AddConfigObj("Inputs");
    if (!options || !actions || !trend || !inputs || !m_sendReportOptions.Serialize(options) ||
        !m_actions.Serialize(actions) || !m_spaceTrend.Serialize(trend))
        return 0;
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext()) {
        ZOT_ConfigObj* input = inputs->AddConfigObj("Input");
        if (!input || !input->AddField("Kind", item->GetData()) ||
            !input->AddField("Path", item->GetName() ? item->GetName() : ""))
            return 0;
    }
    return 1;
}

int ZOT_SearchCommand::Deserialize(ZOT_ConfigObj* obj) {
    if (!obj) return 0;
    ZOT_SearchCommand read(m_userOptions);
    // The scratch command starts as a copy of this one, so a section absent from obj keeps its
    // present content.
    if (!read.CopyFrom(this, false) || !read.QEL_Command::Deserialize(obj)) return 0;
    int ok = 1;
    ForEachField([&](bool, const char* name, auto member) {
        // An edit count that does not read (a hand-edited file) is not known: the command stays.
        if (strcmp(name, "Revision") == 0) {
            if (!ReadMember(obj, name, read.*member)) read.m_revision = 0;
            return;
        }
        ok = ok && ReadMember(obj, name, read.*member);
    });
    if (!ok) return 0;
    ZOT_ConfigObj* child = nullptr;
    if (obj->GetField("SendReportOptions", &child) && !read.m_sendReportOptions.Deserialize(child)) return 0;
    if (obj->GetField("Actions", &child) && !read.m_actions.Deserialize(child)) return 0;
    if (obj->GetField("SpaceTrend", &child) && !read.m_spaceTrend.Deserialize(child)) return 0;
    if (obj->GetField("Inputs", &child)) {
        // The inputs copied from this command must go first, or the stored ones would be appended
        // to them. A section without entries thus leaves the command with no inputs.
        read.m_inputs.Clear();
        for (ZOT_Field* field = child->GetHead(); field; field = field->GetNext()) {
            if (!field->IsConfigObj() || !field->IsNamed("Input")) continue;
            auto* input = static_cast<ZOT_ConfigObj*>(field);
            uint32_t kind = QEL_INPUT_DIRECTORY;
            std::string path;
            if (!QEL_ReadField(input, "Kind", &kind) || !input->GetField("Path", &path) ||
                !read.m_inputs.AddItemToTail(kind, path.c_str()))
                return 0;
        }
    }
    // The live command is changed only here, after everything has been read.
    return CopyFrom(&read, false);
}

// ---- Working operations ---------------------------------------------------------------------------------

int ZOT_SearchCommand::GuessCommandName(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    char what[260] = "File Search";
    // A single rule describes itself, unless it is a list of rules; in other cases the general
    // text stays. Two rules and three inputs starting with /data give "File Search - /data and 2
    // more".
    if (m_searchRules.GetRuleCount() == 1) {
        ZOT_SearchRule* rule = nullptr;
        m_searchRules.GetRuleList()->GetHeadItem(&rule);
        if (rule && rule->GetRuleType() != ZOT_RULE_LIST) rule->BuildDescription(what, sizeof(what));
    }
    std::string name = what;
    auto* first = m_inputs.GetHead();
    if (first) {
        name += " - ";
        name += first->GetName() ? first->GetName() : "";
        if (m_inputs.Count() > 1) name += " and " + std::to_string(m_inputs.Count() - 1) + " more";
    }
    return QEL_CopyText(text, capacity, name.c_str());
}

int ZOT_SearchCommand::IncludesNetworkLocations() const {
    for (auto* item = m_inputs.GetHead(); item; item = item->GetNext()) {
        const char* path = item->GetName();
        if (!path) continue;
        if ((path[0] == '/' && path[1] == '/') || (path[0] == '\\' && path[1] == '\\') ||
            strncmp(path, "smb://", 6) == 0)
            return 1;
    }
    return 0;
}

int ZOT_SearchCommand::SetInputDirs(const ZOT_List<uint32_t>* list) {
    if (!list || list->Count() == 0) {
        ZOT_REPORT(5, "ZOT_SearchCommand::SetInputDirs: no input directories");
        return 0;
    }
    ZOT_List<uint32_t> inputs;
    for (auto* item = list->GetHead(); item; item = item->GetNext()) {
        char path[4096];
        // Entries without a path, or whose path cannot be normalised, are skipped without failing
        // the call. Normalising comes before the duplicate test so that the comparison works on
        // the cleaned form.
        if (!item->GetName() || !ZOT_NormalizePath(item->GetName(), path, sizeof(path), 0)) continue;
        if (!QEL_Command::IsInputExists(&inputs, path) && !inputs.AddItemToTail(QEL_INPUT_DIRECTORY, path))
            return 0;
    }
    if (inputs.Count() == 0) {
        ZOT_REPORT(5, "ZOT_SearchCommand::SetInputDirs: no input directories");
        return 0;
    }
    // The old inputs are given up only now that at least one usable directory is known.
    m_inputs.Clear();
    return QEL_Command::CopyInputs(&inputs, &m_inputs);
}

void ZOT_SearchCommand::UpdateLastSearchDate() {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    // Date and time come from a single clock reading, so they cannot fall on different sides of
    // midnight.
    ZOT_ConvertAbsTime(ZOT_GetAbsTime(), &date, &time);
    uint32_t format = m_userOptions ? m_userOptions->GetReportsDateFormat() : QEL_DATE_YMD;
    QEL_BuildDateString(&date, format, "-", m_lastSearchDate, sizeof(m_lastSearchDate));
    QEL_BuildTimeString(&time, m_lastSearchTime, sizeof(m_lastSearchTime));
}

// Counts the enabled actions whose condition the report meets, and starts none of them. An action
// with an invalid operator is logged and not counted, and the loop goes on with the next.
uint32_t ZOT_SearchCommand::GetTriggeredActions(const ZOT_SearchReport* report) const {
    if (!report) return 0;
    const uint32_t resultCount = report->GetResultCount();
    const uint64_t resultSpace = report->GetResultSpace();
    uint32_t count = 0;
    for (auto* item = m_actions.GetHead(); item; item = item->GetNext()) {
        const ZOT_SearchAction* action = item->GetData();
        if (!action || !action->GetEnable()) continue;
        int validOperator = 1;
        if (action->IsTriggered(resultCount, resultSpace, &validOperator))
            ++count;
        else if (!validOperator)
            ZOT_REPORT(4, "ZOT_SearchCommand::GetTriggeredActions: invalid action operator - %" PRIu32,
                       action->GetActionOperator());
    }
    return count;
}
