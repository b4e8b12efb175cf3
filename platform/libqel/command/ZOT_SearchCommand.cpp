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

#include <cinttypes>
#include <cstring>
#include <new>
#include <string>

ZOT_SearchCommand::ZOT_SearchCommand(QEL_ConfigUser* userOptions) : QEL_Command(userOptions) {}

ZOT_SearchCommand::~ZOT_SearchCommand() = default;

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
    if (userOptions) m_userOptions = userOptions;
    return m_searchRules.Init(config, m_userOptions, params);
}

// ---- Copies ---------------------------------------------------------------------------------------------

int ZOT_SearchCommand::CopyDefinition(const ZOT_SearchCommand* source) {
    uint32_t id = m_id;
    if (!CopyBase(source)) return 0;
    m_id = id;
    // The inputs are copied aside first: a copy that runs out of memory leaves the old ones.
    ZOT_List<uint32_t> inputs;
    if (!QEL_Command::CopyInputs(&source->m_inputs, &inputs) || !m_actions.SetContent(&source->m_actions))
        return 0;
    m_inputs.Swap(inputs);
    m_searchMode = source->m_searchMode;
    m_searchFlags = source->m_searchFlags;
    m_maxSearchResult = source->m_maxSearchResult;
    m_maxDisplayResult = source->m_maxDisplayResult;
    m_dirScanThreads = source->m_dirScanThreads;
    m_dirScanMode = source->m_dirScanMode;
    m_perfMode = source->m_perfMode;
    m_fileDelay = source->m_fileDelay;
    m_blockDelay = source->m_blockDelay;
    m_streamCount = source->m_streamCount;
    memcpy(m_reportTitle, source->m_reportTitle, sizeof(m_reportTitle));
    memcpy(m_hostName, source->m_hostName, sizeof(m_hostName));
    m_saveReport = source->m_saveReport;
    m_saveReportFormat = source->m_saveReportFormat;
    m_saveReportMode = source->m_saveReportMode;
    memcpy(m_saveReportFile, source->m_saveReportFile, sizeof(m_saveReportFile));
    m_sendReport = source->m_sendReport;
    m_sendReportFormat = source->m_sendReportFormat;
    m_sendReportMode = source->m_sendReportMode;
    memcpy(m_sendReportAddress, source->m_sendReportAddress, sizeof(m_sendReportAddress));
    m_sendReportOptions = source->m_sendReportOptions;
    return 1;
}

int ZOT_SearchCommand::CopyFrom(const ZOT_SearchCommand* source, bool withRunState) {
    if (!source) return 0;
    if (source == this) return 1;
    if (!m_spaceTrend.SetContent(&source->m_spaceTrend) || !CopyDefinition(source)) return 0;
    m_id = source->m_id;
    m_totalDirs = source->m_totalDirs;
    m_totalFiles = source->m_totalFiles;
    m_totalSpace = source->m_totalSpace;
    m_resultDirs = source->m_resultDirs;
    m_resultFiles = source->m_resultFiles;
    m_resultCount = source->m_resultCount;
    m_resultSpace = source->m_resultSpace;
    memcpy(m_lastSearchDate, source->m_lastSearchDate, sizeof(m_lastSearchDate));
    memcpy(m_lastSearchTime, source->m_lastSearchTime, sizeof(m_lastSearchTime));
    m_lastTaskId = source->m_lastTaskId;
    m_lastReportId = source->m_lastReportId;
    if (withRunState) {
        m_running = source->m_running;
        m_sessionId = source->m_sessionId;
        m_userData = source->m_userData;
    }
    return 1;
}

int ZOT_SearchCommand::SetContent(const ZOT_SearchCommand* source) {
    if (!source) return 0;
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

int ZOT_SearchCommand::Serialize(ZOT_ConfigObj* obj) {
    if (!QEL_Command::Serialize(obj)) return 0;
    int ok =
        obj->AddField("TotalDirs", m_totalDirs) && obj->AddField("TotalFiles", m_totalFiles) &&
        obj->AddField("TotalSpace", m_totalSpace) && obj->AddField("ResultDirs", m_resultDirs) &&
        obj->AddField("ResultFiles", m_resultFiles) && obj->AddField("ResultCount", m_resultCount) &&
        obj->AddField("ResultSpace", m_resultSpace) && obj->AddField("LastSearchDate", m_lastSearchDate) &&
        obj->AddField("LastSearchTime", m_lastSearchTime) && obj->AddField("SearchMode", m_searchMode) &&
        obj->AddField("SearchFlags", m_searchFlags) && obj->AddField("MaxSearchResult", m_maxSearchResult) &&
        obj->AddField("MaxDisplayResult", m_maxDisplayResult) &&
        obj->AddField("DirScanThreads", m_dirScanThreads) && obj->AddField("DirScanMode", m_dirScanMode) &&
        obj->AddField("PerfMode", m_perfMode) && obj->AddField("FileDelay", m_fileDelay) &&
        obj->AddField("BlockDelay", m_blockDelay) && obj->AddField("StreamCount", m_streamCount) &&
        obj->AddField("ReportTitle", m_reportTitle) && obj->AddField("HostName", m_hostName) &&
        obj->AddField("SaveReport", static_cast<int32_t>(m_saveReport)) &&
        obj->AddField("SaveReportFormat", m_saveReportFormat) &&
        obj->AddField("SaveReportMode", m_saveReportMode) &&
        obj->AddField("SaveReportFile", m_saveReportFile) &&
        obj->AddField("SendReport", static_cast<int32_t>(m_sendReport)) &&
        obj->AddField("SendReportFormat", m_sendReportFormat) &&
        obj->AddField("SendReportMode", m_sendReportMode) &&
        obj->AddField("SendReportAddress", m_sendReportAddress) &&
        obj->AddField("LastTaskId", m_lastTaskId) && obj->AddField("LastReportId", m_lastReportId);
    if (!ok) return 0;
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
    if (!read.CopyFrom(this, false) || !read.QEL_Command::Deserialize(obj)) return 0;
    int32_t saveReport = read.m_saveReport, sendReport = read.m_sendReport;
    int ok =
        QEL_ReadField(obj, "TotalDirs", &read.m_totalDirs) &&
        QEL_ReadField(obj, "TotalFiles", &read.m_totalFiles) &&
        QEL_ReadField(obj, "TotalSpace", &read.m_totalSpace) &&
        QEL_ReadField(obj, "ResultDirs", &read.m_resultDirs) &&
        QEL_ReadField(obj, "ResultFiles", &read.m_resultFiles) &&
        QEL_ReadField(obj, "ResultCount", &read.m_resultCount) &&
        QEL_ReadField(obj, "ResultSpace", &read.m_resultSpace) &&
        QEL_ReadField(obj, "LastSearchDate", read.m_lastSearchDate, sizeof(read.m_lastSearchDate)) &&
        QEL_ReadField(obj, "LastSearchTime", read.m_lastSearchTime, sizeof(read.m_lastSearchTime)) &&
        QEL_ReadField(obj, "SearchMode", &read.m_searchMode) &&
        QEL_ReadField(obj, "SearchFlags", &read.m_searchFlags) &&
        QEL_ReadField(obj, "MaxSearchResult", &read.m_maxSearchResult) &&
        QEL_ReadField(obj, "MaxDisplayResult", &read.m_maxDisplayResult) &&
        QEL_ReadField(obj, "DirScanThreads", &read.m_dirScanThreads) &&
        QEL_ReadField(obj, "DirScanMode", &read.m_dirScanMode) &&
        QEL_ReadField(obj, "PerfMode", &read.m_perfMode) &&
        QEL_ReadField(obj, "FileDelay", &read.m_fileDelay) &&
        QEL_ReadField(obj, "BlockDelay", &read.m_blockDelay) &&
        QEL_ReadField(obj, "StreamCount", &read.m_streamCount) &&
        QEL_ReadField(obj, "ReportTitle", read.m_reportTitle, sizeof(read.m_reportTitle)) &&
        QEL_ReadField(obj, "HostName", read.m_hostName, sizeof(read.m_hostName)) &&
        QEL_ReadField(obj, "SaveReport", &saveReport) &&
        QEL_ReadField(obj, "SaveReportFormat", &read.m_saveReportFormat) &&
        QEL_ReadField(obj, "SaveReportMode", &read.m_saveReportMode) &&
        QEL_ReadField(obj, "SaveReportFile", read.m_saveReportFile, sizeof(read.m_saveReportFile)) &&
        QEL_ReadField(obj, "SendReport", &sendReport) &&
        QEL_ReadField(obj, "SendReportFormat", &read.m_sendReportFormat) &&
        QEL_ReadField(obj, "SendReportMode", &read.m_sendReportMode) &&
        QEL_ReadField(obj, "SendReportAddress", read.m_sendReportAddress, sizeof(read.m_sendReportAddress)) &&
        QEL_ReadField(obj, "LastTaskId", &read.m_lastTaskId) &&
        QEL_ReadField(obj, "LastReportId", &read.m_lastReportId);
    if (!ok) return 0;
    read.m_saveReport = saveReport;
    read.m_sendReport = sendReport;
    ZOT_ConfigObj* child = nullptr;
    if (obj->GetField("SendReportOptions", &child) && !read.m_sendReportOptions.Deserialize(child)) return 0;
    if (obj->GetField("Actions", &child) && !read.m_actions.Deserialize(child)) return 0;
    if (obj->GetField("SpaceTrend", &child) && !read.m_spaceTrend.Deserialize(child)) return 0;
    if (obj->GetField("Inputs", &child)) {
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
    return CopyFrom(&read, false);
}

// ---- Working operations ---------------------------------------------------------------------------------

int ZOT_SearchCommand::GuessCommandName(char* text, uint32_t capacity) {
    if (!text || capacity == 0) return 0;
    char what[260] = "File Search";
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
        if (!item->GetName() || !ZOT_NormalizePath(item->GetName(), path, sizeof(path), 0)) continue;
        if (!QEL_Command::IsInputExists(&inputs, path) && !inputs.AddItemToTail(QEL_INPUT_DIRECTORY, path))
            return 0;
    }
    if (inputs.Count() == 0) {
        ZOT_REPORT(5, "ZOT_SearchCommand::SetInputDirs: no input directories");
        return 0;
    }
    m_inputs.Clear();
    return QEL_Command::CopyInputs(&inputs, &m_inputs);
}

void ZOT_SearchCommand::UpdateLastSearchDate() {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    ZOT_ConvertAbsTime(ZOT_GetAbsTime(), &date, &time);
    uint32_t format = m_userOptions ? m_userOptions->GetReportsDateFormat() : QEL_DATE_YMD;
    QEL_BuildDateString(&date, format, "-", m_lastSearchDate, sizeof(m_lastSearchDate));
    QEL_BuildTimeString(&time, m_lastSearchTime, sizeof(m_lastSearchTime));
}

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
