// The server words beside the named-command ones: status and debug log, the words over all commands,
// adding a command, mapping a share, exporting and importing the configuration, and the users.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_ErrorDescr.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/ZOT_DebugLog.h"
#include "libqel/admin/ZOT_QelUserList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleHash.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "libtrov/protocol/ZOT_FailureReason.h"
#include "libtrov/config/ZOT_ConfigUploadParts.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "trovix/ZOT_UnfinishedAdds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <strings.h>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kServerWordsNoId = 0xFFFFFFFF;
constexpr uint32_t kServerWordsProductId = 129;
constexpr uint32_t kConfigFileType = 1011;
// The permission a user gets unless "-permissions" names others: reading reports.
constexpr uint32_t kDefaultPermissions = 1;

// Running, paused, or pending: waiting for a free search slot, which it takes by itself.
int IsActiveStatus(uint32_t status) {
    return status == 11 || status == 12 || status == 14;
}

// A permission bit's word: its display name in lower case with '_' for blanks ("View Reports" is
// "view_reports").
std::string PermissionWord(uint32_t bit) {
    std::string word = QEL_GetUserPermissionName(bit);
    for (char& c : word)
        c = c == ' ' ? '_' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return word;
}

// "-permissions": a decimal mask, "all", or permission words joined by ','; 0 with a message.
int ParsePermissions(const char* text, uint32_t* mask) {
    uint64_t number = 0;
    if (ZOT_CmdTool::ParseNumber(text, 0, 0xFFFFFFFFull, &number)) {
        *mask = static_cast<uint32_t>(number);
        return 1;
    }
    uint32_t bits = 0;
    std::string rest = text;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(',', start);
        if (end == std::string::npos) end = rest.size();
        const std::string word = rest.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (strcasecmp(word.c_str(), "all") == 0) {
            bits = 0xFFFFFFFF;
            continue;
        }
        uint32_t found = 0;
        for (uint32_t k = 0; k < 32 && !found; ++k)
            if (QEL_GetUserPermissionName(1u << k)[0] &&
                strcasecmp(PermissionWord(1u << k).c_str(), word.c_str()) == 0)
                found = 1u << k;
        if (!found) {
            std::string known;
            for (uint32_t k = 0; k < 32; ++k)
                if (QEL_GetUserPermissionName(1u << k)[0]) known += " " + PermissionWord(1u << k);
            ZOT_CmdTool::PrintError(
                "Invalid permission - %s\nThe permissions: a number, all, or words joined by "
                "',':%s\n",
                word.c_str(), known.c_str());
            return 0;
        }
        bits |= found;
    }
    if (bits == 0) {
        ZOT_CmdTool::PrintError("Please, specify the permissions of the user.\n");
        return 0;
    }
    *mask = bits;
    return 1;
}

// One command's line in a word over all commands: what was done, or on standard error what failed.
void ShowCommandLine(const char* name, const char* text, int failed) {
    const std::string shown = ZOT_EscapePlain(name ? name : "");
    if (failed)
        ZOT_CmdTool::PrintError("%-28s - %s\n", shown.c_str(), text);
    else
        printf("%-28s - %s\n", shown.c_str(), text);
}

// Walks the server's commands in its order, from one read of the whole list: each gets the id, name and
// status of one, after head (when given) with their count; none is printed instead when there is none.
// Every command there throughout the walk is given once, whatever other clients add or delete meanwhile;
// one deleted after the list was read is passed by. 0 when the server does not answer.
int WalkCommands(ZOT_SearchInterface* connection, const char* none, const std::function<void(uint32_t)>& head,
                 const std::function<void(uint32_t, const char*, uint32_t)>& each) {
    ZOT_List<uint32_t> list(0);
    if (!connection->GetCommandInfoList(&list)) return 0;
    if (list.Count() == 0) {
        printf("%s", none);
        return 1;
    }
    if (head) head(list.Count());
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        const uint32_t id = item->GetData();
        const char* name = item->GetName() ? item->GetName() : "";
        uint32_t status = 0;
        uint32_t taskId = kServerWordsNoId;
        if (!connection->GetCommandStatus(id, &status, &taskId)) {
            // Gone since the list was read, or no longer under that name: passed by.
            uint32_t present = 0, existing = kServerWordsNoId;
            if (connection->IsCommandExists(name, &present, &existing) && (present != 1 || existing != id))
                continue;
            return 0;
        }
        each(id, name, status);
    }
    return 1;
}

// Whether the server has a user of the name; 0 (said) when it does not answer or refuses the name (its
// reason is said already).
int AskUserExists(ZOT_SearchInterface* connection, const char* name, uint32_t* exists) {
    if (connection->IsUserExists(name, exists)) return 1;
    if (!connection->GetLastReason()[0]) ZOT_CmdTool::PrintError("Cannot communicate with the Trovix server.\n");
    return 0;
}

} // namespace

// ---- status and debug log ------------------------------------------------------------------------------

int ZOT_SearchTool::ShowServerStatus(int width) {
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_ConfigObj* received = nullptr;
    if (!connection->GetStatusObj(&received)) return 0;
    std::unique_ptr<ZOT_ConfigObj> status(received);
    for (ZOT_Field* field = status->GetHead(); field; field = field->GetNext())
        printf("%-*s %s\n", width, ZOT_EscapePlain(field->GetName()).c_str(),
               ZOT_EscapePlain(field->GetValue() ? field->GetValue() : "").c_str());
    return 1;
}

int ZOT_SearchTool::DoServerAbout() {
    return ShowServerStatus(20);
}

int ZOT_SearchTool::DoServerStatus() {
    return ShowServerStatus(28);
}

int ZOT_SearchTool::RunServerCall(const std::function<int(ZOT_SearchInterface*)>& call, const char* failure,
                                  const char* success) {
    auto connection = OpenServer();
    if (!connection) return 0;
    if (!call(connection.get())) {
        PrintError("%s", failure);
        return 0;
    }
    if (success) printf("%s", success);
    return 1;
}

int ZOT_SearchTool::DoServerDebugLog() {
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_DebugLog log(nullptr, 1000);
    uint32_t session = 0;
    if (!connection->GetDebugLog(0xFFFFFFFF, 0xFFFFFFFF, &session, &log)) {
        PrintError("Cannot get server debug log.\n");
        return 0;
    }
    printf("Server Debug Log:\n\n");
    log.Show();
    return 1;
}

int ZOT_SearchTool::DoServerClearDebugLog() {
    return RunServerCall([](ZOT_SearchInterface* server) { return server->ClearDebugLog(); },
                         "Cannot clear server debug log.\n", nullptr);
}

// ---- words over all commands ------------------------------------------------------------------------------

int ZOT_SearchTool::DoServerShowCommands() {
    auto connection = OpenServer();
    if (!connection) return 0;
    return WalkCommands(
        connection.get(), "No file search commands configured.\n\n",
        [](uint32_t count) {
            printf("%ld File Search Command%s:\n\n", static_cast<long>(count), count == 1 ? "" : "s");
        },
        [](uint32_t id, const char* name, uint32_t status) {
            char shortName[260] = {};
            ZOT_BuildShortName(ZOT_EscapePlain(name).c_str(), 36, shortName, sizeof(shortName));
            printf("%-3lu %s %-10s\n", static_cast<unsigned long>(id), ZOT_PadToWidth(shortName, 40).c_str(),
                   GetStatusDescription(status));
        });
}

int ZOT_SearchTool::DoServerStartAllCommands() {
    const uint32_t startMode = IsOptionPresent("active") ? 1 : 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_SearchInterface* server = connection.get();
    return WalkCommands(server, "No file search commands to start.\n\n", nullptr,
                        [&](uint32_t id, const char* name, uint32_t status) {
                            uint32_t taskId = kServerWordsNoId;
                            if (IsActiveStatus(status))
                                ShowCommandLine(name, "command already active.", 0);
                            else if (server->StartCommand(id, startMode, m_debugLevel, &taskId))
                                ShowCommandLine(name, "command started", 0);
                            else
                                ShowCommandLine(name, "cannot start command", 1);
                        });
}

int ZOT_SearchTool::DoServerStopAllCommands() {
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_SearchInterface* server = connection.get();
    // The commands as they are now, then one stop of everything on the server: stopped one by one, a
    // running command would free a slot that a waiting one takes before its turn to be stopped comes.
    std::vector<std::pair<std::string, bool>> commands;
    if (!WalkCommands(server, "No file search commands to stop.\n\n", nullptr,
                      [&](uint32_t, const char* name, uint32_t status) {
                          commands.emplace_back(name, IsActiveStatus(status) != 0);
                      }))
        return 0;
    const bool anyActive =
        std::any_of(commands.begin(), commands.end(), [](const auto& command) { return command.second; });
    const bool stopped = anyActive && server->StopAllTasks();
    for (const auto& [name, active] : commands) {
        if (!active)
            ShowCommandLine(name.c_str(), "command is not active.", 0);
        else if (stopped)
            ShowCommandLine(name.c_str(), "command stopped", 0);
        else
            ShowCommandLine(name.c_str(), "cannot stop command", 1);
    }
    return 1;
}

int ZOT_SearchTool::DoServerDeleteAllCommands() {
    auto connection = OpenServer();
    if (!connection) return 0;
    // The whole list first: deleting by index would skip the command after each one deleted.
    ZOT_List<uint32_t> list(0);
    if (!connection->GetCommandInfoList(&list)) return 0;
    if (list.Count() == 0) {
        printf("No file search commands to delete.\n\n");
        return 1;
    }
    for (auto* item = list.GetHead(); item; item = item->GetNext()) {
        const uint32_t id = item->GetData();
        const char* name = item->GetName() ? item->GetName() : "";
        uint32_t status = 0;
        uint32_t taskId = kServerWordsNoId;
        if (!connection->GetCommandStatus(id, &status, &taskId)) return 0;
        if (IsActiveStatus(status))
            ShowCommandLine(name, "cannot delete active command.", 1);
        else if (connection->DeleteCommand(id))
            ShowCommandLine(name, "command deleted", 0);
        else
            ShowCommandLine(name, "cannot delete command", 1);
    }
    return 1;
}

// ---- adding a command ------------------------------------------------------------------------------------

int ZOT_SearchTool::BuildAddCommandRule(ZOT_SearchCommand* command) {
    char rulesFile[4096] = {};
    if (m_options.GetField("rules", rulesFile, sizeof(rulesFile)) && rulesFile[0]) {
        ZOT_SearchRuleFactory factory(&m_userConfig, 1);
        ZOT_XmlParser parser(1, 1);
        ZOT_XmlFile file;
        uint32_t error = 0;
        ZOT_XmlElement* rules = nullptr;
        if (!parser.LoadXmlFile(rulesFile, &file, &error) ||
            !(rules = ZOT_SearchTool::FindRulesElement(&file))) {
            PrintError("Error loading XML Rules file - %s\n", rulesFile);
            return 0;
        }
        rules->SetName("rules");
        command->GetSearchRules()->ClearAll();
        std::string why;
        if (!ImportRules(rules, &factory, command->GetSearchRules(), &why)) {
            PrintError("Error loading XML Rules file - %s: %s\n", rulesFile, why.c_str());
            return 0;
        }
        return 1;
    }
    // The rule words, each with the rule it makes: a name rule with its operator or a hash of a kind.
    struct RuleWord {
        const char* word;
        uint32_t type;
        uint32_t op;
        uint32_t hashKind;
    };
    const RuleWord words[] = {
        {"pattern", ZOT_RULE_NAME, ZOT_OP_WILDCARD, 0}, {"name", ZOT_RULE_NAME, ZOT_OP_CS, 0},
        {"regex", ZOT_RULE_NAME, ZOT_OP_REGEX, 0},      {"regex_file", ZOT_RULE_NAME, ZOT_OP_REGEX_FILE, 0},
        {"md5", ZOT_RULE_HASH, ZOT_OP_EQ, 2},           {"sha1", ZOT_RULE_HASH, ZOT_OP_EQ, 1},
        {"sha256", ZOT_RULE_HASH, ZOT_OP_EQ, 0},
    };
    char value[4096] = {};
    const RuleWord* chosen = nullptr;
    for (const RuleWord& word : words) {
        if (!IsOptionPresent(word.word)) continue;
        if (chosen) {
            PrintError("Give one rule: -%s or -%s.\n", chosen->word, word.word);
            return 0;
        }
        chosen = &word;
        m_options.GetField(word.word, value, sizeof(value));
    }
    if (!chosen) return 2;
    ZOT_SearchRuleFactory factory(&m_userConfig, 1);
    ZOT_SearchRule* rule = nullptr;
    command->GetSearchRules()->ClearAll();
    if (!command->GetSearchRules()->AddRule(&factory, chosen->type, &rule, 0xFFFFFFFF, 0xFFFFFFFF) || !rule) {
        PrintError("Cannot build the rule of -%s.\n", chosen->word);
        return 0;
    }
    int ok = 0;
    if (chosen->type == ZOT_RULE_NAME) {
        auto* name = static_cast<ZOT_SearchRuleName*>(rule);
        // The operator first: name patterns other than expressions are kept upper-cased.
        name->SetRuleOperator(chosen->op);
        if (chosen->op != ZOT_OP_REGEX && chosen->op != ZOT_OP_REGEX_FILE) ZOT_StrToUpper(value);
        ok = name->SetPattern(value);
    } else {
        auto* hash = static_cast<ZOT_SearchRuleHash*>(rule);
        hash->SetHashKind(chosen->hashKind);
        hash->SetRuleOperator(ZOT_OP_EQ);
        ok = hash->SetHashValue(value);
    }
    if (!ok) PrintError("Invalid value of -%s - %s\n", chosen->word, value);
    return ok ? 1 : 0;
}

int ZOT_SearchTool::DoServerAddCommand() {
    char name[260] = {};
    m_options.GetField("server_add_command", name, sizeof(name));
    if (!name[0]) {
        PrintError("\nCommand name is missing.\n");
        return 0;
    }
    // Checked whole as the server checks it, before anything connects.
    std::string given;
    m_options.GetField("server_add_command", &given);
    if (const char* refusal = ZOT_SearchCommandList::NameRefusal(given)) {
        PrintError("%s\n", refusal);
        return 0;
    }
    // The name as a terminal may show it: one that is not UTF-8 reads M\xe9il.
    const std::string shown = ZOT_EscapePlain(name);
    if (m_inputs.Count() == 0) {
        PrintError("No input directories specified.\n");
        return 0;
    }
    // The rule is read before anything connects, so that a wrong one needs no server.
    ZOT_SearchCommand rules(&m_userConfig);
    const int ruleState = BuildAddCommandRule(&rules);
    if (ruleState == 0) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    // The add and the save of its folders and rules are one change: a login that may not make both is
    // refused before anything is stored.
    for (uint32_t bit = 1; bit; bit <<= 1)
        if ((ZOT_RIGHT_MAKE_SEARCH & bit) && !(m_permissions & bit)) {
            PrintError("Permission to '%s' has been denied.\n%s - the command was not added.\n",
                       QEL_GetUserPermissionName(bit), shown.c_str());
            return 0;
        }
    uint32_t exists = 0;
    uint32_t id = kServerWordsNoId;
    if (!connection->IsCommandExists(name, &exists, &id)) {
        PrintError("Cannot check command status.\n");
        return 0;
    }
    const ZOT_UnfinishedAdds unfinished(connection->GetNetTransport()->GetPeerFingerprint());
    // A command of that name that an earlier add here left without its directories and rules is completed
    // now; any other is someone's command.
    uint32_t leftAt = 0;
    const bool completing = exists == 1 && unfinished.Find(id, name, &leftAt);
    if (exists == 1 && !completing) {
        PrintError("%s - command already exists.\n", shown.c_str());
        return 0;
    }
    if (!completing && !connection->AddCommand(name, &id)) {
        PrintError("Cannot add command\n");
        return 0;
    }
    // Every follow-up goes by the id the add gave, checked against the name: an id that names another
    // command by then is never changed, and only the command this run made is taken back.
    uint32_t readAt = 1; // a new command's first revision
    auto takeBack = [&](const char* failed) {
        PrintError("%s\n", failed);
        if (ZOT_EditRevision::IsChangedMeanwhile(connection->GetLastReason())) {
            // Someone saved the command since it was read: it is theirs now and stays.
            unfinished.Forget(id);
            return 0;
        }
        uint32_t present = 0, existing = kServerWordsNoId;
        if (connection->IsCommandExists(name, &present, &existing) &&
            (present != 1 || existing != id || connection->DeleteCommand(id))) {
            unfinished.Forget(id);
            return 0;
        }
        if (unfinished.Remember(id, name, readAt))
            PrintError("%s - the command was stored without its directories and rules and could not be taken "
                       "back; the same -server_add_command run again here completes it (or delete it with "
                       "-server_delete_command).\n",
                       shown.c_str());
        else
            PrintError("%s - the command was stored without its directories and rules and could not be taken "
                       "back; delete it (-server_delete_command) before adding it again.\n",
                       shown.c_str());
        return 0;
    };
    ZOT_SearchCommand command(&m_userConfig);
    if (!connection->GetCommand(id, &command)) return takeBack("Cannot access command");
    if (strcmp(command.GetName(), name) != 0) {
        PrintError("%s - the command was replaced on the server (by an import, or deleted) before its "
                   "directories and rules were stored; nothing else was changed.\n",
                   name);
        return 0;
    }
    if (completing && (command.GetRevision() != leftAt || command.GetInputs()->Count() != 0 ||
                       command.GetSearchRules()->GetRuleCount() != 0)) {
        // Saved by someone since it was left: it is theirs now.
        unfinished.Forget(id);
        PrintError("%s - command already exists.\n", shown.c_str());
        return 0;
    }
    readAt = command.GetRevision();
    QEL_Command::CopyInputs(&m_inputs, command.GetInputs());
    // The rule words were checked above; they build the same rule into the server's command.
    if (ruleState == 1 && BuildAddCommandRule(&command) != 1) return takeBack("Cannot update command");
    // The copy carries the revision it was read at: a command changed by another client meanwhile is
    // refused, not overwritten.
    if (!connection->SetCommand(id, &command)) return takeBack("Cannot update command");
    unfinished.Forget(id);
    printf("%s - command added.\n", shown.c_str());
    // The engine refuses a command without rules: say so now rather than at its first start.
    if (ruleState == 2)
        printf("The command has no search rule yet and cannot run until it has one (add it with -pattern, "
               "-name, -regex, -regex_file, -md5, -sha1, -sha256 or -rules).\n");
    return 1;
}

// ---- network share ---------------------------------------------------------------------------------------

int ZOT_SearchTool::DoServerMapNetworkShare() {
    char share[260] = {};
    m_options.GetField("share_name", share, sizeof(share));
    if (!share[0]) {
        PrintError("\nPlease specify a network share to map.\n");
        return 0;
    }
    // The share forms this product names shares with: \\host\share, //host/share and smb://host/share.
    if (strncmp(share, "\\\\", 2) != 0 && strncmp(share, "//", 2) != 0 &&
        strncasecmp(share, "smb://", 6) != 0) {
        PrintError("\nThe specified network share is invalid.\n");
        return 0;
    }
    char letter[260] = {};
    char shareUser[260] = {};
    m_options.GetField("drive_letter", letter, sizeof(letter));
    m_options.GetField("share_user", shareUser, sizeof(shareUser));
    std::string password;
    int given = 0;
    if (!ReadSecret(SECRET_SHARE_PASSWORD, &password, &given)) return 0;
    auto connection = OpenServer();
    if (!connection) {
        ZOT_WipeSecret(password.data(), password.size());
        return 0;
    }
    uint32_t status = 0;
    uint32_t error = 0;
    const int called =
        connection->ConnectNetworkDrive(letter, share, shareUser, password.c_str(), &status, &error);
    ZOT_WipeSecret(password.data(), password.size());
    if (!called) {
        PrintError("\nCannot communicate with the Trovix server.\n");
        return 0;
    }
    if (status != 1) {
        char text[256] = {};
        ZOT_GetErrorDescr(error, text, sizeof(text));
        PrintError("\nCannot map the specified network share (%s).\n", text);
        // The share is not mapped: the run did not do what it was asked.
        return 0;
    }
    // Said as typed, its backslashes too; nothing in it drives the terminal.
    const std::string shown = ZOT_EscapeLogText(share);
    if (letter[0])
        printf("%s - mapped as - %s\n", shown.c_str(), ZOT_EscapeLogText(letter).c_str());
    else
        printf("%s - successfully connected\n", shown.c_str());
    return 1;
}

// ---- configuration ---------------------------------------------------------------------------------------

std::unique_ptr<ZOT_SearchInterface> ZOT_SearchTool::OpenServerConfig(const char* word, std::string* path,
                                                                      QEL_Config* config) {
    m_options.GetField(word, path);
    if (path->empty()) {
        PrintError("\nConfiguration file name is missing.\n");
        return nullptr;
    }
    auto connection = OpenServer();
    if (connection && !connection->GetProductConfig(config)) {
        PrintError("Cannot get product configuration.\n");
        return nullptr;
    }
    return connection;
}

int ZOT_SearchTool::DoServerExportConfig() {
    std::string path;
    QEL_Config config(kServerWordsProductId);
    ZOT_SearchConfigUser userConfig(&config, &m_options);
    {
        auto connection = OpenServerConfig("server_export_config", &path, &config);
        if (!connection) return 0;
        if (!connection->GetUserConfig(&config, &userConfig)) {
            PrintError("Cannot get server configuration.\n");
            return 0;
        }
    }
    ZOT_ConfigObj object("UserConfig");
    if (!userConfig.Serialize(&object)) {
        PrintError("Cannot serialize server configuration.\n");
        return 0;
    }
    // Written beside the target, mode 0600, and renamed over it once complete.
    uint32_t error = 0;
    if (!object.Save(path.c_str(), kConfigFileType, 9, &error)) {
        PrintError("Cannot save server configuration file - %s: %s\n", path.c_str(),
                   ZOT_ConfigFile::GetErrorText(error).c_str());
        return 0;
    }
    printf("Trovix configuration exported to - %s\n", path.c_str());
    return 1;
}

int ZOT_SearchTool::DoServerImportConfig() {
    std::string path;
    QEL_Config config(kServerWordsProductId);
    ZOT_SearchConfigUser userConfig(&config, &m_options);
    auto connection = OpenServerConfig("server_import_config", &path, &config);
    if (!connection) return 0;
    ZOT_ConfigObj object("UserConfig");
    uint32_t error = 0;
    uint32_t fileType = 0;
    if (!object.Load(path.c_str(), &error, &fileType)) {
        PrintError("Cannot load configuration file - %s: %s\n", path.c_str(),
                   ZOT_ConfigFile::GetErrorText(error).c_str());
        return 0;
    }
    // The checks come before anything on the server changes: a wrong file stops no search.
    std::string reason;
    if (!ZOT_ConfigImport::CheckBackup(object, fileType, config.GetProductType(), &reason)) {
        PrintError("The specified configuration file is invalid (%s) - %s\n", reason.c_str(), path.c_str());
        return 0;
    }
    // A file carries no secrets, and a new configuration holds the built-in ones: emptied here, they
    // travel empty, and the server keeps its own (the account password above all).
#define ZOT_IMPORT_SKIP(...)
#define ZOT_IMPORT_CLEAR_SECRET(name, def) userConfig.Set##name("");
    QEL_CONFIG_USER_OPTIONS(ZOT_IMPORT_SKIP, ZOT_IMPORT_SKIP, ZOT_IMPORT_SKIP, ZOT_IMPORT_SKIP,
                            ZOT_IMPORT_SKIP, ZOT_IMPORT_SKIP, ZOT_IMPORT_CLEAR_SECRET)
#undef ZOT_IMPORT_CLEAR_SECRET
#undef ZOT_IMPORT_SKIP
    {
        ZOT_FailureReason why;
        if (!userConfig.DeserializeIntact(&config, &object, 0xFFFFFFFF)) {
            PrintError("Cannot deserialize server configuration%s%s\n", why.GetText().empty() ? "." : ": ",
                       why.GetText().c_str());
            return 0;
        }
    }
    // An import replaces the settings whatever they are now: the file's edit count is not checked.
    userConfig.SetSettingsRevision(0);
    // Nothing stops for an upload that cannot be sent (its reason is on the console already).
    if (!connection->CanSendUserConfig(&userConfig, 0xFFFFFFFF)) {
        PrintError("Cannot import server configuration from - %s\n", path.c_str());
        return 0;
    }
    if (!connection->StopAllTasks()) {
        PrintError("Cannot stop active commands.\n");
        return 0;
    }
    if (!connection->SetUserConfig(&userConfig, 0xFFFFFFFF)) {
        // The server's reason (the file it could not save, and why) is on the console already.
        PrintError("Cannot import server configuration from - %s\n", path.c_str());
        return 0;
    }
    // What the import did to users, jobs and the server account, as the server tells it.
    const std::string notes = connection->GetLastNotes();
    connection.reset();
    // The server applies only the parts this login may change and keeps its own of the others.
    ZOT_ConfigObj sent("UserConfig");
    const std::string kept =
        userConfig.Serialize(&sent)
            ? ZOT_GetKeptUploadParts(sent, 0xFFFFFFFF,
                                     [this](uint32_t bits) { return (m_permissions & bits) == bits; })
            : std::string();
    if (!kept.empty()) {
        PrintError("The server kept its own %s: this user may not change them. The rest of the configuration "
                   "was imported from - %s\n%s",
                   kept.c_str(), path.c_str(), notes.c_str());
        return 0;
    }
    printf("Trovix configuration imported from - %s\n%s", path.c_str(), notes.c_str());
    return 1;
}

// ---- users -----------------------------------------------------------------------------------------------

int ZOT_SearchTool::DoServerShowUsers() {
    auto connection = OpenServer();
    if (!connection) return 0;
    ZOT_QelUserList users;
    if (!connection->GetUserList(&users)) return 0;
    if (users.Count() == 0) {
        printf("No users configured.\n");
        return 1;
    }
    for (auto* item = users.GetHead(); item; item = item->GetNext()) {
        const ZOT_QelUser* user = item->GetData();
        if (!user) continue;
        std::string names;
        const uint32_t bits = user->GetPermissions();
        for (uint32_t k = 0; k < 32; ++k)
            if ((bits & (1u << k)) && QEL_GetUserPermissionName(1u << k)[0])
                names += (names.empty() ? "" : ",") + PermissionWord(1u << k);
        // A name's control characters are shown escaped, never sent to the terminal.
        std::string name;
        ZOT_AppendPlain(name, user->GetUserName());
        printf("%-4lu %-32s %s\n", static_cast<unsigned long>(user->GetUserId()), name.c_str(),
               names.empty() ? "-" : names.c_str());
    }
    return 1;
}

int ZOT_SearchTool::ReadUserName(std::string* name) const {
    m_options.GetField("user_name", name);
    if (!name->empty()) return 1;
    PrintError("Please, specify a user name.\n");
    return 0;
}

int ZOT_SearchTool::DoServerAddUser() {
    std::string name;
    if (!ReadUserName(&name)) return 0;
    uint32_t permissions = kDefaultPermissions;
    char text[260] = {};
    if (IsOptionPresent("permissions") && m_options.GetField("permissions", text, sizeof(text)) &&
        !ParsePermissions(text, &permissions))
        return 0;
    std::string password;
    int given = 0;
    if (!ReadSecret(SECRET_USER_PASSWORD, &password, &given)) return 0;
    if (!given || password.empty()) {
        PrintError("Please, specify a user password.\n");
        return 0;
    }
    // The password is wiped on every way out.
    auto connection = OpenServer();
    uint32_t exists = 0;
    int result = connection && AskUserExists(connection.get(), name.c_str(), &exists);
    if (result && exists == 1) {
        PrintError("The specified user name is already in use.\n");
        result = 0;
    } else if (result) {
        uint32_t userId = 0;
        result = connection->AddUser(name.c_str(), password.c_str(), permissions, &userId);
        if (result)
            printf("User '%s' added.\n", name.c_str());
        else
            PrintError("Cannot add user - %s\n", name.c_str());
    }
    ZOT_WipeSecret(password.data(), password.size());
    return result ? 1 : 0;
}

int ZOT_SearchTool::DoServerDeleteUser() {
    std::string name;
    if (!ReadUserName(&name)) return 0;
    auto connection = OpenServer();
    if (!connection) return 0;
    uint32_t exists = 0;
    if (!AskUserExists(connection.get(), name.c_str(), &exists)) return 0;
    if (exists != 1) {
        PrintError("User '%s' does not exist.\n", name.c_str());
        return 0;
    }
    if (!connection->DeleteUser(name.c_str())) {
        PrintError("Cannot delete user - %s\n", name.c_str());
        return 0;
    }
    printf("User '%s' deleted.\n", name.c_str());
    return 1;
}

int ZOT_SearchTool::DoServerDeleteAllUsers() {
    return RunServerCall([](ZOT_SearchInterface* server) { return server->DeleteAllUsers(); },
                         "Cannot delete users.\n", "All users deleted.\n");
}
