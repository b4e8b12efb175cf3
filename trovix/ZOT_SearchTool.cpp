#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/network/QEL_ShareCredentials.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovix/ZOT_SearchTest.h"
#include "trovix/ZOT_ServerTest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

ZOT_SearchTool::ZOT_SearchTool()
    : ZOT_CmdTool("trovix"), m_config(0xFFFFFFFF), m_userConfig(&m_config, &m_options),
      m_engine(&m_config, &m_userConfig, &m_options) {
    m_valid = 1;
}

ZOT_SearchTool::~ZOT_SearchTool() {
    // The input items carry plain values and heap names, which the list frees with itself.
    m_inputs.Clear();
}

int ZOT_SearchTool::IsProductAccepted(uint32_t productId) {
    return productId == QEL_PRODUCT_TOOL || productId == QEL_PRODUCT_SERVER ||
           productId == QEL_PRODUCT_SERVER_ENTERPRISE;
}

std::string ZOT_SearchTool::FindProductConfig() const {
    char folder[4096] = {};
    if (m_options.IsFieldExists("config_dir")) m_options.GetField("config_dir", folder, sizeof(folder));
    return QEL_Config::FindConfigFile(PRODUCT_CONFIG_NAME, folder);
}

int ZOT_SearchTool::LoadProductConfig() {
    const std::string path = FindProductConfig();
    if (path.empty()) {
        ZOT_REPORT(5,
                   "Unable to load product configuration. No %s.cfg in $TROVIX_CONFIG_DIR, the "
                   "installation's share/trovix or /etc/trovix (or name its folder with -config_dir).",
                   PRODUCT_CONFIG_NAME);
        return 0;
    }
    // Read only: the program never writes the product configuration, so a file that does not load stays
    // as it is for its owner to mend, and no default that this program refuses is ever put in its place.
    uint32_t error = 0;
    ZOT_ConfigObj root("ProductConfig");
    std::string reason;
    if (!m_config.Init(path.c_str(), &error)) {
        reason = "the path is too long";
    } else if (!root.Load(path.c_str(), &error)) {
        reason = ZOT_ConfigFile::GetErrorText(error);
    } else if (!m_config.Deserialize(&root)) {
        reason = "a field does not hold a valid value";
    }
    if (!reason.empty()) {
        ZOT_REPORT(5, "Unable to load product configuration. %s: %s", path.c_str(), reason.c_str());
        return 0;
    }
    return 1;
}

int ZOT_SearchTool::Run(int argc, char** argv) {
    printf("\nTrovix Version %s (%s)\n\n", VERSION, kBuildDate);
    fflush(stdout);
    // The user's messages of the parse and the checks reach standard error as plain lines.
    m_logSink = std::make_unique<ZOT_ToolLogSink>(0);
    if (!ParseCommandLine(argc, argv, &m_inputs)) {
        fprintf(stderr, "%s -help lists the commands and their options.\n", GetToolName());
        return 0;
    }
    for (const tagZOT_SEARCH_TOOL_CMD* entry : GetDispatchOrder())
        if (!m_command && m_options.IsFieldExists(entry->command)) m_command = entry;
    const tagZOT_SEARCH_TOOL_CMD* command = m_command;
    if (!command) {
        // A line without a known word is no success: it is named, not answered with the whole usage.
        ShowUnknownCommand();
        return 0;
    }
    // Every word is checked before anything runs: a misspelt option never passes unnoticed.
    if (!CheckCommandLine(command->command)) return 0;
    if (m_options.IsFieldExists("debug")) m_options.GetField("debug", &m_debugLevel);
    if (m_debugLevel) {
        m_logSink.reset();
        m_logSink = std::make_unique<ZOT_ToolLogSink>(m_debugLevel);
    }
    if (!LoadProductConfig()) return 0;
    if (!IsProductAccepted(m_config.GetProductType())) {
        ZOT_REPORT(5, "Product configuration file is invalid.");
        return 0;
    }
    // Init, load, and on a damaged file: the file kept aside, the defaults applied and saved (a first
    // run without a file gets the defaults quietly).
    uint32_t userError = 0;
    if (!m_userConfig.LoadOrInitConfig(&m_config, nullptr, &userError)) {
        if (!userError) return 0; // the configuration said why
        ZOT_REPORT(5, "%s", m_userConfig.DescribeLoadFailure(userError).c_str());
        return 0;
    }
    // Shares named in the user configuration log in with their own credentials; others as guest.
    QEL_ShareCredentials::AddShareList(m_userConfig.GetNetShares());
    m_engine.SetDebugLevel(m_debugLevel);
    return (this->*command->handler)();
}

int ZOT_SearchTool::DoVersion() {
    return 1;
}

int ZOT_SearchTool::DoShowCommands() {
    // Only commands that can run are offered: one without rules (the empty "Default Profile" that a new
    // configuration holds as a template) has nothing to search for.
    ZOT_SearchCommandList* list = m_userConfig.GetCommandList();
    uint32_t shown = 0;
    for (auto* item = list ? list->GetHead() : nullptr; item; item = item->GetNext()) {
        ZOT_SearchCommand* command = item->GetData();
        if (!command || command->GetSearchRules()->GetRuleCount() == 0) continue;
        printf("%-4ld - %s\n", static_cast<long>(command->GetId()), command->GetName());
        ++shown;
    }
    if (shown == 0) printf("No commands defined in the user configuration.\n");
    return 1;
}

int ZOT_SearchTool::DoCheckUpdates() {
    // Nothing is downloaded: the program is updated with the system's packages.
    printf("Trovix is updated through the system's packages (for example: apt update && apt upgrade).\n");
    return 1;
}

int ZOT_SearchTool::ReadTestDirs(const char* word, ZOT_List<uint32_t>* dirs) {
    char text[4096] = {};
    if (!m_options.GetField(word, text, sizeof(text)) || !text[0]) {
        PrintError("Test directory is missing.\n");
        return 0;
    }
    uint32_t position = 0;
    char name[260];
    while (position < strlen(text)) {
        const char* start = text + position;
        const char* end = strchr(start, ';');
        size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
        position += static_cast<uint32_t>(length) + (end ? 1 : 0);
        if (length == 0) continue;
        if (length >= sizeof(name)) length = sizeof(name) - 1;
        memcpy(name, start, length);
        name[length] = 0;
        if (!ZOT_IsPathExists(name)) {
            PrintError("%s - Test directory does not exist.\n", name);
            return 0;
        }
        dirs->AddItemToTail(0u, name);
    }
    if (dirs->Count() == 0) {
        PrintError("No valid test directories specified.\n");
        return 0;
    }
    return 1;
}

int ZOT_SearchTool::DoTest() {
    ZOT_List<uint32_t> dirs(0);
    if (!ReadTestDirs("test", &dirs)) return 0;
    ZOT_SearchTest test(&m_config, &m_userConfig, &m_options);
    if (!test.Init()) return 0;
    return test.RunTests(&dirs);
}

int ZOT_SearchTool::DoServerTest() {
    ZOT_List<uint32_t> dirs(0);
    if (!ReadTestDirs("server_test", &dirs)) return 0;
    ZOT_ServerTest test(&m_config, &m_userConfig, &m_options);
    if (!test.Init()) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    test.SetDebugLevel(m_debugLevel);
    return test.RunTests(connection.get(), &dirs);
}
