// ZOT_WebTaskReport: the web task that exports a stored report to a file of the reports directory or
// stores it in the SQL database.
#pragma once

#include "libqel/model/ZOT_SearchRuleList.h"
#include "trovsrs/web/ZOT_WebTask.h"

#include <cstdint>
#include <memory>
#include <string>

class ZOT_SearchReport;
class ZOT_SearchReporter;

// The export works on a private copy of the report taken under the report store's lock when the thread
// starts: the title goes into the copy only. A filtered export carries its own copy of the filter rules
// its creator took when it asked for the export and marks the private copy with them, so it writes
// those results whatever a page does to the shared filter meanwhile. A stop request
// (StopProcess, the destructor) stops the exporter within its polling step.
class ZOT_WebTaskReport : public ZOT_WebTask {
public:
    ZOT_WebTaskReport(QEL_Config* config, ZOT_SearchConfigUser* userConfig, ZOT_ConfigObj* params,
                      ZOT_SearchServices* controller, uint32_t type);
    ~ZOT_WebTaskReport() override;

    // Only from idle: 11 and the thread; 0 (logged) otherwise, and a thread that cannot start leaves 0.
    int StartProcess() override;
    // Asks a running task to stop (it ends failed). 1.
    int StopProcess() override;
    uint32_t ThreadFunc() override;

    int SaveReportFile();
    int SaveDatabaseReport();

    void GetTitle(char* title, uint32_t capacity) override;
    void GetStatus(char* statusText, char* link) override;
    // One button: "Close" back to the report list of the task's reports mode.
    uint32_t GetButtonCount(tagZOT_HTTP_WEB_DATA* webData) override;
    int GetButton(tagZOT_HTTP_WEB_DATA* webData, uint32_t index, char* label, char* link) override;

    // ---- What to export: set before StartProcess ----
    [[nodiscard]] uint32_t GetReportId() const { return m_reportId; }
    void SetReportId(uint32_t id) { m_reportId = id; }
    [[nodiscard]] uint32_t GetReportsMode() const { return m_reportsMode; }
    void SetReportsMode(uint32_t mode) { m_reportsMode = mode; }
    [[nodiscard]] uint32_t GetFormat() const { return m_format; }
    void SetFormat(uint32_t format) { m_format = format; }
    [[nodiscard]] uint32_t GetFilterFlag() const { return m_filterFlag; }
    void SetFilterFlag(uint32_t flag) { m_filterFlag = flag; }
    // A copy of the rules that select the results of a filtered export (prepared here). 0 when the copy
    // or its preparation fails.
    int SetFilterRules(const ZOT_SearchRuleList* rules);
    [[nodiscard]] const char* GetReportTitle() const { return m_reportTitle; }
    void SetReportTitle(const char* title);
    // A bare name inside the reports directory.
    [[nodiscard]] const char* GetFileName() const { return m_fileName; }
    void SetFileName(const char* name);
    // The file a finished export was saved as ("<reports folder>/<placed name>"), "" until the task is
    // done: the one file of the reports folder the task's session is handed under its placed name.
    [[nodiscard]] std::string GetPlacedFile(const std::string& name) const;

private:
    // The report of the task as a private copy with the task's title; null (logged by the caller) when
    // the store refuses it or memory runs out.
    std::unique_ptr<ZOT_SearchReport> CopyReport(uint32_t mode, uint32_t reportId);
    // Polls the exporter until it leaves 11, stopping it on a stop request. 1 when it ended with 1.
    int WaitForReporter(ZOT_SearchReporter* reporter);

    uint32_t m_reportId = NO_ID;
    uint32_t m_reportsMode = 0;
    uint32_t m_format = 0;
    uint32_t m_filterFlag = 0;
    ZOT_SearchRuleList m_filterRules;
    char m_reportTitle[TEXT_SIZE] = "File Search Report";
    char m_fileName[TEXT_SIZE] = {};
    // Why the task failed, shown after "Operation Failed!": written by the thread before the status
    // turns to failed, read only after.
    std::string m_failure;
    // The name the saved file got in the reports folder (m_fileName, or a numbered one when that was
    // taken meanwhile): written by the thread before the status turns to done, read only after.
    std::string m_placedName;
    std::string m_placedFolder; // the folder it was saved in (the reports folder of that moment)
};
