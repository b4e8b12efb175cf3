// ZOT_SaveResultsTable: search results written as rows of a named table of an ODBC data source, the
// table both the command-line utility and the results window write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ZOT_SearchReport;
class ZOT_SqlManager;

// Why a write failed.
enum : uint32_t {
    ZOT_RESULTS_TABLE_OK = 0,
    ZOT_RESULTS_TABLE_NAME = 1,      // the name is not a valid table name
    ZOT_RESULTS_TABLE_CREATE = 2,    // the table does not exist and cannot be created
    ZOT_RESULTS_TABLE_STATEMENT = 3, // the insert cannot be prepared, or the transaction not begun
    ZOT_RESULTS_TABLE_RECORD = 4,    // an index names no record of the report
    ZOT_RESULTS_TABLE_INSERT = 5,    // a row was refused
    ZOT_RESULTS_TABLE_COMMIT = 6,    // the transaction did not commit
};

// Writes one row per result into table of the connected manager, creating the table (the manager's
// DDL for its kind of database) when it does not exist. indexes: the results to write, in that order;
// null writes every shown record of the report (named, not deleted). Every value is bound; owner names
// are written when the report's owners were recorded, "NA" otherwise. All rows go in one transaction:
// on any failure it is rolled back and nothing stays. 1 with *rows (optional); 0 with *failure
// (ZOT_RESULTS_TABLE_*) and *errorText (the driver's words, may be empty), both optional.
int ZOT_SaveResultsTable(ZOT_SqlManager* sql, const ZOT_SearchReport* report,
                         const std::vector<uint32_t>* indexes, const char* table, uint32_t* rows,
                         uint32_t* failure, std::string* errorText);
