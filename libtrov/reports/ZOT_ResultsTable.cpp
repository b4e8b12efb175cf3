/*
 * Writes search results as rows of a database table, in one transaction. ZOT_SaveResultsTable
 * checks the name, creates the table if needed, prepares a single insert and runs it once for each
 * result. The helpers above it shape the values: texts are cut first and escaped after, and times
 * become text. Failures go through one helper that fills the optional outputs and yields the 0 to
 * return.
 */
#include "libtrov/reports/ZOT_ResultsTable.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <cinttypes>
#include <memory>

namespace {

// The text columns hold 256 characters: a longer text is cut at a character boundary.
std::string ResultsTableFit(const char* text) {
    // Null and empty texts both become "NA", so the column does not get an empty value.
    std::string value = text && *text ? text : "NA";
    size_t chars = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
        // The 257th character starts at i, so the cut keeps 256 whole ones: with 300 two-byte
        // characters it falls at byte 512.
        if (++chars > 256) return value.substr(0, i);
    }
    return value;
}

// A UTF-8 text is stored as it is; any other (file names may hold any byte) in the escaped form of the
// report database, since servers refuse text that is not UTF-8 and the row would be lost.
std::string ResultsTableStored(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    for (size_t i = 0; i < text.size();) {
        // A length of 0 marks a byte that starts no valid sequence. The whole text is then
        // escaped, not just the part from that byte on.
        const uint32_t length = ZOT_Utf8SequenceLength(p + i);
        if (length == 0) {
            std::string stored;
            ZOT_SqlManager::EncodeText(text.c_str(), &stored);
            return stored;
        }
        i += length;
    }
    return text;
}

// "YYYY-MM-DD HH:MM:SS", the form every database reads into a time stamp.
std::string ResultsTableTime(uint64_t absTime) {
    tagZOT_DATE date{};
    tagZOT_TIME time{};
    ZOT_ConvertAbsTime(absTime, &date, &time);
    char day[64] = {};
    char clock[64] = {};
    QEL_BuildDateStringND(&date, QEL_DATE_ISO, "-", day, sizeof(day));
    QEL_BuildTimeString(&time, clock, sizeof(clock));
    return std::string(day) + " " + clock;
}

int ResultsTableFail(uint32_t code, uint32_t* failure, std::string* errorText, const std::string& text) {
    if (failure) *failure = code;
    if (errorText) *errorText = text;
    return 0;
}

} // namespace

int ZOT_SaveResultsTable(ZOT_SqlManager* sql, const ZOT_SearchReport* report,
                         const std::vector<uint32_t>* indexes, const char* table, uint32_t* rows,
                         uint32_t* failure, std::string* errorText) {
    // The outputs are reset before any check, so an early return leaves no values from a previous
    // call.
    if (rows) *rows = 0;
    if (failure) *failure = ZOT_RESULTS_TABLE_OK;
    if (errorText) errorText->clear();
    const char* name = table ? table : "";
    // A missing manager or report is answered with the same code as a bad name, and with an empty
    // error text.
    if (!sql || !report || !ZOT_SqlInterface::IsValidTableName(name))
        return ResultsTableFail(ZOT_RESULTS_TABLE_NAME, failure, errorText, std::string());
    // The table is created before the transaction begins, so the later rollbacks are there for the
    // rows.
    if (!sql->IsTableExists(name) && !sql->CreateResultsTable(name))
        return ResultsTableFail(ZOT_RESULTS_TABLE_CREATE, failure, errorText, sql->GetLastErrorText());
    std::unique_ptr<ZOT_SqlStatement> insert = sql->PrepareResultsInsert(name);
    if (!insert || !sql->BeginTransaction())
        return ResultsTableFail(ZOT_RESULTS_TABLE_STATEMENT, failure, errorText, sql->GetLastErrorText());
    const int owners = report->GetShowUsers() || (report->GetSearchFlags() & 0x2);
    std::vector<uint32_t> all;
    // Without a list, the visible results are gathered in report order. The vector is declared
    // outside this block because indexes points to it throughout the loop below.
    if (!indexes) {
        const ZOT_SearchFilePool* pool = report->GetFilePool();
        const uint32_t count = pool ? pool->GetResultCount() : 0;
        for (uint32_t i = 0; i < count; ++i) {
            tagZOT_FILE_FIND_RESULT* result = nullptr;
            if (report->GetResult(i, &result) && ZOT_IsResultVisible(result)) all.push_back(i);
        }
        indexes = &all;
    }
    uint32_t written = 0;
    for (uint32_t index : *indexes) {
        tagZOT_FILE_FIND_RESULT* result = nullptr;
        // The check matters for a caller's own list: one index that is out of reach or hidden
        // fails the whole write instead of being skipped.
        if (!report->GetResult(index, &result) || !ZOT_IsResultVisible(result)) {
            ZOT_REPORT(5, "Cannot access search result - %" PRIu32, index);
            // The statement is released before the transaction ends, here as on the other ways out
            // of the loop.
            insert.reset();
            sql->Rollback();
            return ResultsTableFail(ZOT_RESULTS_TABLE_RECORD, failure, errorText, std::string());
        }
        const std::string owner = owners ? QEL_ResultOwnerName(report, result) : "NA";
        // The path is escaped when needed but not cut, unlike the owner, rule and data texts.
        const std::string path = ResultsTableStored(QEL_ResultFullPath(report, result));
        // Cutting before escaping counts the characters of the original text and cannot split an
        // escape.
        const std::string ownerText = ResultsTableStored(ResultsTableFit(owner.c_str()));
        const std::string ruleText = ResultsTableStored(ResultsTableFit(result->ruleName));
        const std::string dataText = ResultsTableStored(ResultsTableFit(result->ruleData));
        const std::string cdt = ResultsTableTime(result->fileDate.creationTime);
        const std::string mdt = ResultsTableTime(result->fileDate.lastWriteTime);
        const std::string adt = ResultsTableTime(result->fileDate.lastAccessTime);
        // One statement serves all rows, so the values of the previous row are cleared first.
        insert->ClearBindings();
        // The positions must match the column order of PrepareResultsInsert. The chain stops at
        // the first refused value, so Execute runs only with all nine bound, and the strings above
        // live until it has run.
        if (!insert->BindInt32(1, static_cast<int32_t>(result->type)) || !insert->BindText(2, cdt.c_str()) ||
            !insert->BindText(3, mdt.c_str()) || !insert->BindText(4, adt.c_str()) ||
            !insert->BindInt64(5, static_cast<int64_t>(result->size)) ||
            !insert->BindText(6, ownerText.c_str()) || !insert->BindText(7, ruleText.c_str()) ||
            !insert->BindText(8, dataText.c_str()) || !insert->BindText(9, path.c_str()) ||
            !insert->Execute()) {
            // The reason is copied now, because the statement that holds it is released before the
            // return.
            const std::string reason = insert->GetLastErrorText();
            ZOT_REPORT(5, "Error executing SQL statement: INSERT INTO %s (row %" PRIu32 ", %s)", name, index,
                       reason.c_str());
            insert->ReportErrors("ZOT_SaveResultsTable");
            insert.reset();
            sql->Rollback();
            return ResultsTableFail(ZOT_RESULTS_TABLE_INSERT, failure, errorText, reason);
        }
        ++written;
    }
    insert.reset();
    if (!sql->Commit())
        return ResultsTableFail(ZOT_RESULTS_TABLE_COMMIT, failure, errorText, sql->GetLastErrorText());
    // Set only after the commit, so a failed call reports 0 rows even when some inserts had
    // succeeded.
    if (rows) *rows = written;
    return 1;
}
