// The report database of the self-tests: a user configuration that switches it on, and row counts that
// show a run left the database as it found it.
#pragma once

#include "trovix/TrovixRun.h"

#include "common/ScopedEnv.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace trovix_test {

// Writes the user configuration the program will read from home: the report database switched on.
inline void WriteOdbcUserConfig(const TrovixHome& home, const std::string& dataSource) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", home.XdgDir());
    {
        QEL_Config config(QEL_PRODUCT_TOOL);
        config.InitDefaults(QEL_PRODUCT_TOOL);
        ZOT_ConfigObj options("Options");
        ZOT_SearchConfigUser user(&config, &options);
        uint32_t error = 0;
        ASSERT_TRUE(user.LoadOrInitConfig(&config, nullptr, &error)) << error;
        user.SetEnableOdbc(1);
        user.SetOdbcDataSource(dataSource.c_str());
        ASSERT_TRUE(user.SaveConfig(&error)) << error;
    }
}

// Rows of a table; -1 when they cannot be counted.
inline int64_t CountRows(const std::string& dataSource, const std::string& table) {
    ZOT_SqlInterface db;
    if (!db.Connect(dataSource.c_str(), "", "", nullptr, 0)) return -1;
    auto select = db.Prepare(("SELECT COUNT(*) FROM " + table).c_str());
    int64_t count = 0;
    if (!select || !select->Execute() || !select->Fetch() || !select->GetInt64(1, &count)) return -1;
    return count;
}

} // namespace trovix_test
