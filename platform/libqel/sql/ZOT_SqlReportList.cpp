/*
 * Reads report headers of one type from the report database and appends each as an owned record to
 * the list. Load checks the connection, builds one query that joins the headers with counts made
 * from the result rows, then turns each fetched row into a ZOT_SqlReportInfo. Texts pass through
 * ZOT_SqlTextCodec, steered by the encoding mask of their row, before a setter cuts them to the
 * record's buffers. A row whose id cannot serve as a report id goes to LeaveOut, which logs it and
 * remembers it beside the list.
 */
#include "libqel/sql/ZOT_SqlReportList.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/sql/ZOT_SqlManager.h"
#include "libqel/sql/ZOT_SqlTextCodec.h"

#include <algorithm>
#include <memory>
#include <string>

// Reads columns 1, 4 and 5 of the row the query stands on, so it must run before the next Fetch.
// Date and time are shown in their stored form, without the decoding Load applies.
void ZOT_SqlReportList::LeaveOut(const ZOT_SqlStatement* query, const std::string& table) {
    std::string id, date, time;
    if (!query->GetText(1, &id)) id = "NULL";
    query->GetText(4, &date);
    query->GetText(5, &time);
    // Enough to find the row by hand; a hostile row's long texts stay out of the log.
    id.resize(std::min<size_t>(id.size(), 32));
    // The cut counts raw bytes and comes before the escaping, so the escaped text can still be
    // longer than 32 characters.
    date.resize(std::min<size_t>(date.size(), 32));
    time.resize(std::min<size_t>(time.size(), 32));
    std::string named =
        "report_id " + ZOT_EscapePlain(id) + " (" + ZOT_EscapePlain(date) + " " + ZOT_EscapePlain(time) + ")";
    ZOT_REPORT(4,
               "The report row %s of %s is left out: report ids must lie between 0 and 4294967294, so "
               "this row could only be shown, opened or deleted as another report",
               named.c_str(), table.c_str());
    // Moved only after the log call, which still reads the string through c_str().
    m_leftOut.push_back(std::move(named));
}

int ZOT_SqlReportList::Load(ZOT_SqlManager* manager, uint32_t reportType, uint32_t oldestFirst, int clear) {
    if (clear) {
        // Records and left-out names are emptied together, so the names keep matching the loads
        // that filled the list. This happens before the connection check: a clearing load that
        // fails there leaves the list empty.
        ClearAll();
        m_leftOut.clear();
    }
    if (!manager || !manager->IsConnected()) {
        ZOT_REPORT(5, "ZOT_SqlReportList::Load: not connected to a report database");
        return 0;
    }
    std::string table, results;
    if (!manager->GetTableName("reports", &table) || !manager->GetTableName("report_results", &results))
        return 0;
    // The result figures are counted from the report's result rows, as a load counts them (a deleted
    // result is not counted): the header's stored figures may say anything. One pass over the results.
    std::unique_ptr<ZOT_SqlStatement> query = manager->Prepare(
        ("SELECT h.report_id, h.report_type, h.report_status, h.report_date, h.report_time, h.host_name, "
         "h.user_name, h.report_title, h.label, h.input_signature, h.input_description, "
         "COALESCE(c.files, 0), COALESCE(c.space, 0), h.text_encoding, COALESCE(c.n, 0), h.command_name "
         "FROM " +
         table +
         " h LEFT JOIN (SELECT report_id, COUNT(*) AS n, "
         "SUM(CASE WHEN result_type = ? THEN 1 ELSE 0 END) AS files, SUM(file_size) AS space FROM " +
         results +
         " WHERE result_state IS NULL OR result_state <> ? GROUP BY report_id) c "
         "ON c.report_id = h.report_id WHERE h.report_type = ? ORDER BY h.report_id" +
         (oldestFirst ? "" : " DESC"))
            .c_str());
    // Values are bound in the order of the question marks in the text: the file type in the CASE,
    // the deleted state in the inner WHERE, the report type in the outer WHERE. Moving a clause
    // means renumbering them.
    if (!query || !query->BindInt64(1, ZOT_RESULT_TYPE_FILE) || !query->BindInt64(2, ZOT_RESULT_DELETED) ||
        !query->BindInt64(3, reportType) || !query->Execute()) {
        ZOT_REPORT(5, "ZOT_SqlReportList::Load: cannot read the stored reports");
        return 0;
    }
    uint32_t error = 0;
    // Fetch ends the loop both after the last row and on a failure; only the error value checked
    // below tells the two apart.
    while (query->Fetch(&error)) {
        auto info = std::make_unique<ZOT_SqlReportInfo>();
        int64_t id = 0, type = 0, status = 0, files = 0, space = 0, count = 0;
        std::string text;
        // Ids are 32 bits wide in every page, link and call, and 0xFFFFFFFF means none: a row whose id
        // does not fit would stand for another report, so it is named and left alone.
        if (!query->GetInt64(1, &id) || id < 0 || id >= 0xFFFFFFFF) {
            LeaveOut(query.get(), table);
            continue;
        }
        // Column numbers follow the SELECT list, counted from 1: files 12, space 13, encoding 14,
        // result count 15. A new column belongs at the end, or each later number shifts.
        query->GetInt64(2, &type);
        query->GetInt64(3, &status);
        query->GetInt64(12, &files);
        query->GetInt64(13, &space);
        query->GetInt64(15, &count);
        info->SetReportId(static_cast<uint32_t>(id));
        info->SetReportType(static_cast<uint32_t>(type));
        info->SetReportStatus(static_cast<uint32_t>(status));
        info->SetTotalFiles(static_cast<uint32_t>(files));
        info->SetTotalSpace(static_cast<uint64_t>(space));
        info->SetResultCount(static_cast<uint32_t>(count));
        int64_t encoding = 0;
        query->GetInt64(14, &encoding);
        const auto mask = static_cast<uint32_t>(encoding);
        tagZOT_DATE date{};
        tagZOT_TIME time{};
        // The same string serves each text column in turn; clearing it keeps the previous column's
        // text out if a read fills in nothing.
        text.clear();
        query->GetText(4, &text);
        info->SetDateText(ZOT_SqlTextCodec::Read(text, mask, ZOT_SqlManager::HEADER_DATE).c_str());
        // Set only when the text parses; otherwise the record keeps its zeroed date while the date
        // text is still there to show.
        if (QEL_ParseDateString(info->GetDateText(), &date)) info->SetDate(&date);
        text.clear();
        query->GetText(5, &text);
        info->SetTimeText(ZOT_SqlTextCodec::Read(text, mask, ZOT_SqlManager::HEADER_TIME).c_str());
        if (QEL_ParseTimeString(info->GetTimeText(), &time)) info->SetTime(&time);
        struct {
            uint32_t column;
            uint32_t bit;
            void (ZOT_SqlReportInfo::*set)(const char*);
        } const texts[] = {
            {6, ZOT_SqlManager::HEADER_HOST, &ZOT_SqlReportInfo::SetHostName},
            {7, ZOT_SqlManager::HEADER_USER, &ZOT_SqlReportInfo::SetUserName},
            {8, ZOT_SqlManager::HEADER_TITLE, &ZOT_SqlReportInfo::SetReportTitle},
            {9, ZOT_SqlManager::HEADER_LABEL, &ZOT_SqlReportInfo::SetLabel},
            {10, ZOT_SqlManager::HEADER_SIGNATURE, &ZOT_SqlReportInfo::SetInputSignature},
            {11, ZOT_SqlManager::HEADER_DESCRIPTION, &ZOT_SqlReportInfo::SetInputDescription},
            {16, ZOT_SqlManager::HEADER_COMMAND, &ZOT_SqlReportInfo::SetCommandName},
        };
        for (const auto& entry : texts) {
            text.clear();
            query->GetText(entry.column, &text);
            ((*info).*entry.set)(ZOT_SqlTextCodec::Read(text, mask, entry.bit).c_str());
        }
        // The record is released only after the list has accepted it. If adding fails, the
        // unique_ptr still owns the record and frees it on return.
        if (!AddItemToTail(info.get(), info->GetReportId())) return 0;
        info.release();
    }
    if (error != ZOT_SQL_OK) {
        ZOT_REPORT(5, "ZOT_SqlReportList::Load: cannot read the stored reports");
        return 0;
    }
    return 1;
}
