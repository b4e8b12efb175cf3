// SqlReportTables: clears the report tables a database suite leaves behind, so that a run against a
// shared server (PostgreSQL) starts from no tables under its prefix.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/sql/ZOT_SqlManager.h"

#include <string>

namespace sql_test {

// Drops every report table under prefix (quietly: tables that are not there are no error).
inline void DropReportTables(const std::string& connection, const std::string& prefix) {
    ZOT_ConfigObj params("Params");
    params.AddField("sql_table_prefix", prefix.c_str());
    ZOT_SqlManager manager(nullptr, nullptr, &params);
    if (!manager.ZOT_SqlInterface::Connect(connection.c_str(), "", "", nullptr, 0)) return;
    manager.SetReportErrors(0);
    for (ZOT_Field* field = manager.GetTableSchemas()->GetHead(); field; field = field->GetNext()) {
        std::string table;
        if (manager.GetTableName(field->GetName(), &table)) manager.Execute(("DROP TABLE " + table).c_str());
    }
}

} // namespace sql_test
