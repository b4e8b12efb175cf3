// The client's window reads the product configuration where trovix finds it and never writes one: not
// into the configuration folder, not beside a file that does not load.
#include "trovsrc/window/ZOT_ClnProductConfig.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "trovsrc/ClnTestWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace cln_product_config_test {

// The names a folder holds.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The installation's data folder of this program, as trovix names it.
std::string InstalledConfig() {
    char exe[4096] = {};
    if (!ZOT_GetExeFileName(exe, sizeof(exe))) return {};
    const std::filesystem::path path =
        std::filesystem::path(exe).parent_path().parent_path() / "share/trovix/trovsr.cfg";
    return std::filesystem::is_regular_file(path) ? path.string() : std::string();
}

TEST(ZOT_ClnProductConfig, FoundWhereTrovixFindsItAndNeverWritten) {
    TempDir given;
    QEL_Config tool(QEL_PRODUCT_TOOL);
    uint32_t error = 0;
    ASSERT_TRUE(tool.Init(given.File("trovsr.cfg").c_str(), &error));
    ASSERT_TRUE(tool.SaveConfig(&error)) << error;
    TempDir damaged;
    ASSERT_TRUE(test_files::WriteAll(damaged.File("trovsr.cfg"), "not a configuration"));

    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string expected; // the file the window reads; "" for the defaults
        std::string untouched;
    };
    const Case cases[] = {
        // $TROVIX_CONFIG_DIR (the window's empty folder) holds none: the installation's is next.
        {"nothing in $TROVIX_CONFIG_DIR", {}, InstalledConfig(), ""},
        {"-config_dir", {"-config_dir", given.Path()}, given.File("trovsr.cfg"), given.Path()},
        {"a damaged file", {"-config_dir", damaged.Path()}, damaged.File("trovsr.cfg"), damaged.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cln_test::ClnTestWindow window;
        const std::vector<std::string> before =
            c.untouched.empty() ? std::vector<std::string>{} : Names(c.untouched);
        const std::string bytes = c.untouched.empty() ? "" : test_files::ReadAll(c.untouched + "/trovsr.cfg");
        ASSERT_EQ(window.Load(c.args), 1);
        EXPECT_EQ(window->GetClientProfile()->GetProductConfig()->GetConfigFileName(), c.expected);
        // Nothing was written where the product configuration is looked for.
        EXPECT_FALSE(std::filesystem::exists(window.Dir() + "/trovsr.cfg"));
        if (!c.untouched.empty()) {
            EXPECT_EQ(Names(c.untouched), before);
            EXPECT_EQ(test_files::ReadAll(c.untouched + "/trovsr.cfg"), bytes);
        }
        window.Close();
    }
}

} // namespace cln_product_config_test
