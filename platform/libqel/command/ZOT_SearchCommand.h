// ZOT_SearchCommand: the file search command — rules, inputs, options, report settings, post-search
// actions and the totals of its last run — with its configuration-object and XML forms.
#pragma once

#include "libkor/containers/ZOT_List.h"
#include "libqel/admin/QEL_ValueTrend.h"
#include "libqel/admin/ZOT_EmailOptions.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/command/ZOT_SearchActionList.h"

#include <cstdint>
#include <string>

class QEL_Config;
class ZOT_SearchReport;
class ZOT_XmlElement;
class ZOT_XmlExporter;

// Search flags.
enum : uint32_t {
    ZOT_SEARCH_SHOW_USER_NAMES = 0x2,
    ZOT_SEARCH_SHOW_MATCHING_RULE = 0x4,
    ZOT_SEARCH_SHOW_MATCHING_DATA = 0x8,
};

// Error code of an XML command file whose vocabulary or values are refused (the log names the line).
inline constexpr uint32_t ZOT_SEARCH_XML_ERR_CONTENT = 0x58010010;

// Ownership: the command owns everything it embeds (rules, excluded directories, actions, trend, inputs
// and their names). The user data pointer is the caller's and is never freed. Independent duplicates
// come from Clone or SetContent; copy construction and assignment are deleted. Not thread-safe.
class ZOT_SearchCommand : public QEL_Command {
public:
    // Defaults of a new command.
    static constexpr uint32_t DEFAULT_MAX_SEARCH_RESULT = 100000;
    static constexpr uint32_t DEFAULT_MAX_DISPLAY_RESULT = 10000;
    static constexpr uint32_t DEFAULT_DIR_SCAN_THREADS = 4;
    static constexpr uint32_t DEFAULT_STREAM_COUNT = 1;

    explicit ZOT_SearchCommand(QEL_ConfigUser* userOptions = nullptr);
    ~ZOT_SearchCommand() override;

    // Prepares the rules for a search (ZOT_SearchRuleList::Init); 0 when a rule cannot be used.
    int Init(QEL_Config* config, QEL_ConfigUser* userOptions, ZOT_ConfigObj* params);
    // Every field but the run-time state (running flag, session id, user data) as fields and child
    // objects of obj.
    int Serialize(ZOT_ConfigObj* obj) override;
    // Reads what Serialize wrote; fields absent from obj keep their values. On failure the command is
    // left as it was. The run-time state is not touched.
    int Deserialize(ZOT_ConfigObj* obj) override;
    // A new independent command equal to this one (run-time state included), owned by the caller; null
    // when memory runs out.
    [[nodiscard]] ZOT_SearchCommand* Clone() const;
    // Makes this command an independent copy of source; on failure the command is left as it was.
    int SetContent(const ZOT_SearchCommand* source);

    // Reads an XML command file (<search>) into the command's name, rules, inputs, excluded directories,
    // options, report settings and actions; id, totals, trend and run-time state stay. On failure the
    // command is left as it was, *error (optional) gets the parser's code or ZOT_SEARCH_XML_ERR_CONTENT,
    // and the reason is logged with its line. A command file above MAX_XML_BYTES is refused unread
    // (ZOT_XML_ERR_TOO_LARGE): even a long command takes a few kilobytes.
    static constexpr uint32_t MAX_XML_BYTES = 1u << 20;
    int ImportXml(QEL_Config* config, const char* path, uint32_t* error = nullptr);
    int ImportXmlText(const char* text, size_t length, uint32_t* error = nullptr);
    int ImportXml(ZOT_XmlElement* search, uint32_t* error = nullptr);
    // Why the last ImportXml refused the command's content ("line 4: <rules>: unknown rule logic
    // 'XOR'"); empty after a success or a parser error.
    [[nodiscard]] const std::string& GetImportError() const { return m_importError; }
    // Writes the command as an XML command file (what ImportXml reads); *error gets the errno on failure.
    int ExportXml(QEL_Config* config, const char* path, uint32_t* error = nullptr);
    int ExportXml(uint32_t level, ZOT_XmlExporter* exporter);

    // A name for a new command from what it searches: "<rule> - <first input>" ("File Search" when the
    // command has more or fewer rules than one, " and N more" after several inputs).
    int GuessCommandName(char* text, uint32_t capacity);
    // 1 when an input names a network share ("//host/share", "\\host\share" or "smb://...").
    [[nodiscard]] int IncludesNetworkLocations() const;
    // Replaces the inputs by the paths of list (item names, normalised; each as a directory). 0 for a null
    // list or one without a usable path (the inputs are then unchanged) or when memory runs out.
    int SetInputDirs(const ZOT_List<uint32_t>* list);
    // Stores the current local date (in the user options' report date format; "YYYY-MM-DD" without user
    // options) and time ("HH:MM:SS") as the last search date and time.
    void UpdateLastSearchDate();
    // The number of enabled actions whose trigger holds for the report's result count and space (an
    // action with an invalid operator never triggers and is logged). 0 for a null report.
    [[nodiscard]] uint32_t GetTriggeredActions(const ZOT_SearchReport* report) const;

    // ---- Performance ------------------------------------------------------------------------------------
    // Stores the mode and sets the delays: 1 -> (5, 1), 2 -> (50, 20), any other -> (0, 0).
    void SetPerfMode(uint32_t mode) override {
        m_perfMode = mode;
        m_fileDelay = mode == QEL_PERF_MEDIUM ? 5 : mode == QEL_PERF_LOW ? 50 : 0;
        m_blockDelay = mode == QEL_PERF_MEDIUM ? 1 : mode == QEL_PERF_LOW ? 20 : 0;
    }
    [[nodiscard]] uint32_t GetPerfMode() const override { return m_perfMode; }
    [[nodiscard]] uint32_t GetFileDelay() const override { return m_fileDelay; }
    [[nodiscard]] uint32_t GetBlockDelay() const override { return m_blockDelay; }

    // ---- Inputs -----------------------------------------------------------------------------------------
    [[nodiscard]] ZOT_List<uint32_t>* GetInputs() { return &m_inputs; }
    [[nodiscard]] const ZOT_List<uint32_t>* GetInputs() const { return &m_inputs; }
    int AddInput(uint32_t kind, const char* text) { return m_inputs.AddItemToTail(kind, text); }
    int AddInputDir(const char* path) { return AddInput(QEL_INPUT_DIRECTORY, path); }
    // 1 when the command has at least one rule and one input.
    [[nodiscard]] int IsReadyForStart() const {
        return m_searchRules.GetRuleCount() > 0 && m_inputs.Count() > 0;
    }

    // ---- Fields -----------------------------------------------------------------------------------------
    [[nodiscard]] uint32_t GetTotalDirs() const { return m_totalDirs; }
    void SetTotalDirs(uint32_t value) { m_totalDirs = value; }
    [[nodiscard]] uint32_t GetTotalFiles() const { return m_totalFiles; }
    void SetTotalFiles(uint32_t value) { m_totalFiles = value; }
    [[nodiscard]] uint64_t GetTotalSpace() const { return m_totalSpace; }
    void SetTotalSpace(uint64_t value) { m_totalSpace = value; }
    [[nodiscard]] uint32_t GetResultDirs() const { return m_resultDirs; }
    void SetResultDirs(uint32_t value) { m_resultDirs = value; }
    [[nodiscard]] uint32_t GetResultFiles() const { return m_resultFiles; }
    void SetResultFiles(uint32_t value) { m_resultFiles = value; }
    [[nodiscard]] uint32_t GetResultCount() const { return m_resultCount; }
    void SetResultCount(uint32_t value) { m_resultCount = value; }
    [[nodiscard]] uint64_t GetResultSpace() const { return m_resultSpace; }
    void SetResultSpace(uint64_t value) { m_resultSpace = value; }
    [[nodiscard]] const char* GetLastSearchDate() const { return m_lastSearchDate; }
    int SetLastSearchDate(const char* text);
    [[nodiscard]] const char* GetLastSearchTime() const { return m_lastSearchTime; }
    int SetLastSearchTime(const char* text);
    [[nodiscard]] uint32_t GetSearchMode() const { return m_searchMode; }
    void SetSearchMode(uint32_t value) { m_searchMode = value; }
    [[nodiscard]] uint32_t GetSearchFlags() const { return m_searchFlags; }
    void SetSearchFlags(uint32_t value) { m_searchFlags = value; }
    void AddSearchFlags(uint32_t flags) { m_searchFlags |= flags; }
    // The flag's bit value (not 1) when set.
    [[nodiscard]] uint32_t GetShowUserNames() const { return m_searchFlags & ZOT_SEARCH_SHOW_USER_NAMES; }
    [[nodiscard]] uint32_t GetShowMatchingRule() const {
        return m_searchFlags & ZOT_SEARCH_SHOW_MATCHING_RULE;
    }
    [[nodiscard]] uint32_t GetShowMatchingData() const {
        return m_searchFlags & ZOT_SEARCH_SHOW_MATCHING_DATA;
    }
    [[nodiscard]] uint32_t GetMaxSearchResult() const { return m_maxSearchResult; }
    void SetMaxSearchResult(uint32_t value) { m_maxSearchResult = value; }
    [[nodiscard]] uint32_t GetMaxDisplayResult() const { return m_maxDisplayResult; }
    void SetMaxDisplayResult(uint32_t value) { m_maxDisplayResult = value; }
    [[nodiscard]] uint32_t GetDirScanThreads() const { return m_dirScanThreads; }
    void SetDirScanThreads(uint32_t value) { m_dirScanThreads = value; }
    [[nodiscard]] uint32_t GetDirScanMode() const { return m_dirScanMode; }
    void SetDirScanMode(uint32_t value) { m_dirScanMode = value; }
    [[nodiscard]] uint32_t GetStreamCount() const { return m_streamCount; }
    void SetStreamCount(uint32_t value) { m_streamCount = value; }
    [[nodiscard]] const char* GetReportTitle() const { return m_reportTitle; }
    int SetReportTitle(const char* text);
    [[nodiscard]] const char* GetHostName() const { return m_hostName; }
    int SetHostName(const char* text);
    [[nodiscard]] int GetSaveReport() const { return m_saveReport; }
    void SetSaveReport(int value) { m_saveReport = value; }
    [[nodiscard]] uint32_t GetSaveReportFormat() const { return m_saveReportFormat; }
    void SetSaveReportFormat(uint32_t value) { m_saveReportFormat = value; }
    [[nodiscard]] uint32_t GetSaveReportMode() const { return m_saveReportMode; }
    void SetSaveReportMode(uint32_t value) { m_saveReportMode = value; }
    [[nodiscard]] const char* GetSaveReportFile() const { return m_saveReportFile; }
    int SetSaveReportFile(const char* text);
    [[nodiscard]] int GetSendReport() const { return m_sendReport; }
    void SetSendReport(int value) { m_sendReport = value; }
    [[nodiscard]] uint32_t GetSendReportFormat() const { return m_sendReportFormat; }
    void SetSendReportFormat(uint32_t value) { m_sendReportFormat = value; }
    [[nodiscard]] uint32_t GetSendReportMode() const { return m_sendReportMode; }
    void SetSendReportMode(uint32_t value) { m_sendReportMode = value; }
    [[nodiscard]] const char* GetSendReportAddress() const { return m_sendReportAddress; }
    int SetSendReportAddress(const char* text);
    [[nodiscard]] ZOT_EmailOptions* GetSendReportOptions() { return &m_sendReportOptions; }
    [[nodiscard]] const ZOT_EmailOptions* GetSendReportOptions() const { return &m_sendReportOptions; }
    [[nodiscard]] ZOT_SearchActionList* GetActionList() { return &m_actions; }
    [[nodiscard]] const ZOT_SearchActionList* GetActionList() const { return &m_actions; }
    [[nodiscard]] int IsRunning() const { return m_running; }
    void SetRunning(int running) { m_running = running; }
    [[nodiscard]] uint32_t GetSessionId() const { return m_sessionId; }
    void SetSessionId(uint32_t id) { m_sessionId = id; }
    void UpdateSessionId() { ++m_sessionId; }
    [[nodiscard]] void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    [[nodiscard]] QEL_ValueTrend* GetSpaceTrend() { return &m_spaceTrend; }
    [[nodiscard]] const QEL_ValueTrend* GetSpaceTrend() const { return &m_spaceTrend; }
    [[nodiscard]] uint32_t GetLastTaskId() const { return m_lastTaskId; }
    void SetLastTaskId(uint32_t id) { m_lastTaskId = id; }
    [[nodiscard]] uint32_t GetLastReportId() const { return m_lastReportId; }
    void SetLastReportId(uint32_t id) { m_lastReportId = id; }
    // Saved edits of the stored command (ZOT_EditRevision); a copy carries the one it was read at.
    [[nodiscard]] uint32_t GetRevision() const { return m_revision; }
    void SetRevision(uint32_t revision) { m_revision = revision; }

    // A digest of which object this is and of what Serialize writes of it, made without serialising:
    // its id, name, shortcut and every plain field (settings, the figures and links of its last run, its
    // revision) read through, its rules, inputs, actions and excluded folders only counted. A stored
    // command's rules, inputs, actions, report mail options and excluded folders change only with a new
    // revision (ZOT_EditRevision), so while the stamp of a stored command is unchanged, Serialize writes
    // what it wrote before. Another object (a copy, a command read anew) never has the same stamp.
    [[nodiscard]] uint64_t GetWrittenStamp() const;

private:
    // Copies every field of source; run-time state only when withRunState is set. On failure (memory)
    // this command is unchanged.
    int CopyFrom(const ZOT_SearchCommand* source, bool withRunState);
    // Copies what an XML command file carries.
    int CopyDefinition(const ZOT_SearchCommand* source);
    int ReadXml(ZOT_XmlElement* search, std::string* why, const ZOT_XmlElement** where);
    // Calls visit(run, name, member pointer) for each plain field in its stored order; run marks the
    // results of the last run, which a definition copy leaves alone. One list serves the copies, the
    // writer and the reader, so that none of them can miss a field.
    template <class Visit> static void ForEachField(Visit&& visit);

    std::string m_importError;
    uint32_t m_totalDirs = 0;
    uint32_t m_totalFiles = 0;
    uint64_t m_totalSpace = 0;
    uint32_t m_resultDirs = 0;
    uint32_t m_resultFiles = 0;
    uint32_t m_resultCount = 0;
    uint64_t m_resultSpace = 0;
    char m_lastSearchDate[260] = {};
    char m_lastSearchTime[260] = {};
    uint32_t m_searchMode = 0;
    uint32_t m_searchFlags = 0;
    uint32_t m_maxSearchResult = DEFAULT_MAX_SEARCH_RESULT;
    uint32_t m_maxDisplayResult = DEFAULT_MAX_DISPLAY_RESULT;
    uint32_t m_dirScanThreads = DEFAULT_DIR_SCAN_THREADS;
    uint32_t m_dirScanMode = 0;
    uint32_t m_perfMode = QEL_PERF_FULL;
    uint32_t m_fileDelay = 0;
    uint32_t m_blockDelay = 0;
    uint32_t m_streamCount = DEFAULT_STREAM_COUNT;
    char m_reportTitle[260] = {};
    char m_hostName[260] = {};
    int m_saveReport = 0;
    uint32_t m_saveReportFormat = 0;
    uint32_t m_saveReportMode = 0;
    char m_saveReportFile[4096] = {};
    int m_sendReport = 0;
    uint32_t m_sendReportFormat = 0;
    uint32_t m_sendReportMode = 0;
    char m_sendReportAddress[260] = {};
    ZOT_EmailOptions m_sendReportOptions;
    ZOT_SearchActionList m_actions;
    int m_running = 0;
    uint32_t m_sessionId = 0;
    void* m_userData = nullptr;
    QEL_ValueTrend m_spaceTrend;
    ZOT_List<uint32_t> m_inputs;
    const uint64_t m_instance = NewInstance(); // which object this is, for GetWrittenStamp
    static uint64_t NewInstance();
    uint32_t m_lastTaskId = 0xFFFFFFFF;
    uint32_t m_lastReportId = 0xFFFFFFFF;
    uint32_t m_revision = 0;
};
