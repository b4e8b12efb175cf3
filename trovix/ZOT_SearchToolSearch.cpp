#include "trovix/ZOT_SearchTool.h"
#include "trovix/ZOT_TrustedCommandFile.h"

#include "libkor/containers/ZOT_ListItem.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleHash.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleName.h"
#include "libqel/network/QEL_SharePath.h"
#include "libqel/report/QEL_PathHash.h"
#include "libqel/report/ZOT_FileFindResult.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libqel/xml/ZOT_XmlFile.h"
#include "libqel/xml/ZOT_XmlParser.h"
#include "libqelsmb/network/ZOT_NetEnum.h"
#include "libtrov/actions/ZOT_SearchActionResult.h"
#include "libtrov/actions/ZOT_SearchActionsCtrl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The pause between the searches of a batch.
constexpr uint32_t kBatchPauseMs = 1000;

const tagZOT_SORT_FIELD kSortFields[] = {
    {"FILE-NAME", ZOT_SORT_FILE_NAME},
    {"FULL-NAME", ZOT_SORT_FULL_NAME},
    {"FILE-SIZE", ZOT_SORT_FILE_SIZE},
    {"CREATION-DATE", ZOT_SORT_CREATION_DATE},
    {"MODIFICATION-DATE", ZOT_SORT_MODIFICATION_DATE},
    {"ACCESS-DATE", ZOT_SORT_ACCESS_DATE},
    {"USER-NAME", ZOT_SORT_USER_NAME},
};

void Pause(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The absolute folder the kernel finds at a folder named relative to the working folder: a ".." in it
// is the kernel's (the parent of a link's target), elsewhere the name is joined to the working folder
// as given. The name itself when it cannot be told (the search then says why it cannot read it).
std::string AbsoluteFolder(const char* dir) {
    const std::string name = dir;
    const bool up = name == ".." || name.rfind("../", 0) == 0 || name.find("/../") != std::string::npos ||
                    (name.size() > 2 && name.compare(name.size() - 3, 3, "/..") == 0);
    if (up) {
        char real[PATH_MAX];
        return realpath(dir, real) ? std::string(real) : name;
    }
    char absolute[4096];
    return ZOT_NormalizePath(dir, absolute, sizeof(absolute), ZOT_NORMALIZE_ABSOLUTE) ? std::string(absolute)
                                                                                       : name;
}

// Folders named relative to the working folder become absolute, so that what the search reports and
// stores names the files it found from anywhere.
void MakeFoldersAbsolute(ZOT_List<uint32_t>* inputs) {
    std::vector<std::pair<std::string, std::string>> renamed;
    for (auto* item = inputs->GetHead(); item; item = item->GetNext()) {
        const char* dir = item->GetName();
        if (item->GetData() != QEL_INPUT_DIRECTORY || !dir || !*dir || dir[0] == '/' || QEL_IsSharePath(dir))
            continue;
        renamed.emplace_back(dir, AbsoluteFolder(dir));
    }
    for (const auto& [from, to] : renamed)
        inputs->RenameItem(from.c_str(), to.c_str());
}

int IsRegularSearchFile(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Why a name given to -execute is neither a saved command nor a command file: a name that looks like a
// file (a folder in it, or ".xml") is said to be one that is missing or unreadable.
std::string UnknownCommandText(const char* name) {
    const size_t length = strlen(name);
    const bool file = strchr(name, '/') || (length > 4 && strcasecmp(name + length - 4, ".xml") == 0);
    struct stat st {};
    if (stat(name, &st) != 0) {
        if (!file) return std::string("Invalid search command name - ") + name + "\n";
        const int error = errno;
        return std::string(error == ENOENT ? "The search command file does not exist - "
                                           : "Cannot read the search command file - ") +
               name + (error == ENOENT ? "" : std::string(": ") + strerror(error)) + "\n";
    }
    return std::string("The search command file is not a regular file - ") + name + "\n";
}

// Reads a number option: 1 and *value when present and in [1, 0xFFFFFFFE], 0 when absent, -1 (with a
// message) when present but not such a number. The command line was checked before (CheckCommandLine);
// this holds for callers that fill the options themselves.
int ReadNumberOption(const ZOT_ConfigObj* options, const char* name, uint32_t* value) {
    if (!options->IsFieldExists(name)) return 0;
    char text[260] = {};
    options->GetField(name, text, sizeof(text));
    uint64_t number = 0;
    if (ZOT_CmdTool::ParseNumber(text, 1, 0xFFFFFFFEull, &number)) {
        *value = static_cast<uint32_t>(number);
        return 1;
    }
    ZOT_CmdTool::PrintError("The value of -%s must be a number from 1 to 4294967294 - %s\n", name,
                            text[0] ? text : "(none)");
    return -1;
}

// A rules file holds XML: its first character after blanks (and a byte order mark) is '<'.
int IsXmlContent(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return 0;
    unsigned char head[512];
    const size_t length = fread(head, 1, sizeof(head), file);
    fclose(file);
    size_t i = length >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF ? 3 : 0;
    while (i < length && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n'))
        ++i;
    return i < length && head[i] == '<';
}

int EndsWithXml(const char* text) {
    const size_t length = strlen(text);
    return length >= 4 && strcasecmp(text + length - 4, ".xml") == 0;
}

// The reason an XML file was refused, in words.
std::string XmlErrorText(uint32_t error) {
    switch (error) {
    case ZOT_XML_ERR_SYNTAX:
        return "not well-formed XML";
    case ZOT_XML_ERR_TOO_LARGE:
        return "the file is too large";
    case ZOT_XML_ERR_TOO_DEEP:
        return "elements are nested too deep";
    case ZOT_XML_ERR_TOO_MANY:
        return "too many elements";
    case ZOT_XML_ERR_DUPLICATE:
        return "an element is repeated";
    case ZOT_XML_ERR_NO_ROOT:
        return "no document element";
    case ZOT_SEARCH_XML_ERR_CONTENT:
        return "not a search command (<search> element)";
    case 0:
        return "not a rules file";
    default: {
        char text[256];
        ZOT_GetErrorDescr(error, text, sizeof(text));
        return text;
    }
    }
}

// Why a command file was refused: its content's reason where the command knows it.
std::string ImportErrorText(uint32_t error, const ZOT_SearchCommand* command) {
    if (error == ZOT_SEARCH_XML_ERR_CONTENT && !command->GetImportError().empty())
        return command->GetImportError();
    return XmlErrorText(error);
}

uint32_t Clamp(uint32_t value, uint32_t zeroBecomes, uint32_t limit) {
    if (value == 0) return zeroBecomes;
    return value > limit ? limit : value;
}

} // namespace

// The rules element of a rules file: the root or a child of the root, named "rules" in any case.
ZOT_XmlElement* ZOT_SearchTool::FindRulesElement(ZOT_XmlFile* file) {
    ZOT_XmlElement* root = file->GetRoot();
    if (!root) return nullptr;
    if (root->GetName() && strcasecmp(root->GetName(), "rules") == 0) return root;
    for (auto* item = root->GetHead(); item; item = item->GetNext()) {
        ZOT_XmlElement* child = item->GetData();
        if (child && child->GetName() && strcasecmp(child->GetName(), "rules") == 0) return child;
    }
    return nullptr;
}

int ZOT_SearchTool::DoSearch() {
    ZOT_SearchCommand command(&m_userConfig);
    command.SetName("File Search");
    ZOT_SearchRuleFactory factory(&m_userConfig, 1);
    char search[4096] = {};
    if (!m_options.GetField("search", search, sizeof(search))) {
        PrintError("Invalid command line.\n");
        ShowUsage();
        return 0;
    }
    // A rules file is an existing file holding XML; anything else is a name pattern ("passwd" in /etc
    // searches for files of that name). A ".xml" value that names no file is a mistyped rules file.
    struct stat st {};
    if (search[0] && EndsWithXml(search) && stat(search, &st) != 0) {
        PrintError("Error loading XML Rules file - %s: %s\n", search, strerror(errno));
        return 0;
    }
    if (search[0] && IsRegularSearchFile(search) && IsXmlContent(search)) {
        ZOT_XmlParser parser(1, 1);
        ZOT_XmlFile file;
        uint32_t error = 0;
        if (!parser.LoadXmlFile(search, &file, &error)) {
            PrintError("Error loading XML Rules file - %s: %s\n", search, XmlErrorText(error).c_str());
            return 0;
        }
        ZOT_XmlElement* rules = FindRulesElement(&file);
        if (!rules) {
            PrintError("Error loading XML Rules file - %s\n", search);
            PrintError("Search rules are missing.\n");
            return 0;
        }
        rules->SetName("rules");
        std::string why;
        if (!ImportRules(rules, &factory, command.GetSearchRules(), &why)) {
            PrintError("Error loading XML Rules file - %s: %s\n", search, why.c_str());
            return 0;
        }
    } else {
        ZOT_SearchRuleFactory ruleFactory(&m_userConfig, 1);
        command.GetSearchRules()->ClearAll();
        char value[4096] = {};
        uint32_t ruleType = 0;
        uint32_t op = ZOT_OP_EQ;
        uint32_t hashKind = 0;
        auto option = [&](const char* name, uint32_t capacity) {
            value[0] = 0;
            return m_options.GetField(name, value, capacity) && value[0];
        };
        if (search[0]) {
            strcpy(value, search);
            ruleType = ZOT_RULE_NAME;
            op = ZOT_OP_WILDCARD;
        } else if (option("name", 4096)) {
            ruleType = ZOT_RULE_NAME;
            op = ZOT_OP_CS;
        } else if (option("regex", 4096)) {
            ruleType = ZOT_RULE_NAME;
            op = ZOT_OP_REGEX;
        } else if (option("regex_file", 4096)) {
            ruleType = ZOT_RULE_NAME;
            op = ZOT_OP_REGEX_FILE;
        } else if (option("md5", 260)) {
            ruleType = ZOT_RULE_HASH;
            hashKind = 2;
        } else if (option("sha1", 260)) {
            ruleType = ZOT_RULE_HASH;
            hashKind = 1;
        } else if (option("sha256", 260)) {
            ruleType = ZOT_RULE_HASH;
            hashKind = 0;
        } else {
            PrintError("Invalid file search command.\n");
            return 0;
        }
        ZOT_SearchRule* rule = nullptr;
        if (!command.GetSearchRules()->AddRule(&ruleFactory, ruleType, &rule, 0xFFFFFFFF, 0xFFFFFFFF) ||
            !rule)
            return 0;
        // The operator is set before the value: name patterns other than expressions are kept upper-cased.
        if (ruleType == ZOT_RULE_NAME) {
            auto* name = static_cast<ZOT_SearchRuleName*>(rule);
            name->SetRuleOperator(op);
            if (op != ZOT_OP_REGEX && op != ZOT_OP_REGEX_FILE) ZOT_StrToUpper(value);
            if (!name->SetPattern(value)) return 0;
        } else {
            auto* hash = static_cast<ZOT_SearchRuleHash*>(rule);
            hash->SetHashKind(hashKind);
            hash->SetRuleOperator(ZOT_OP_EQ);
            if (!hash->SetHashValue(value)) return 0;
        }
    }
    QEL_Command::CopyInputs(&m_inputs, command.GetInputs());
    if (IsOptionPresent("server") || IsOptionPresent("network")) {
        // The search options apply to share searches as to folder searches.
        return SetSearchOptions(&command) && SearchNetworkShares(&command) ? 1 : 0;
    }
    return SearchDirectories(&command) ? 1 : 0;
}

int ZOT_SearchTool::SetSearchOptions(ZOT_SearchCommand* command) {
    const uint32_t limit = QEL_GetMaxProcThreads(m_config.GetProductType());
    char text[260] = {};
    if (IsOptionPresent("perf") && m_options.GetField("perf", text, sizeof(text)) && text[0]) {
        ZOT_StrToUpper(text);
        uint32_t mode;
        if (strcmp(text, "FULL") == 0)
            mode = 0;
        else if (strcmp(text, "MEDIUM") == 0)
            mode = 1;
        else if (strcmp(text, "LOW") == 0)
            mode = 2;
        else {
            PrintError("The specified performance mode is invalid - %s: use FULL, MEDIUM or LOW.\n", text);
            return 0;
        }
        command->SetPerfMode(mode);
    }
    if (IsOptionPresent("scan_mode")) {
        text[0] = 0;
        m_options.GetField("scan_mode", text, sizeof(text));
        ZOT_StrToUpper(text);
        if (strcmp(text, "FT") == 0)
            command->SetDirScanMode(0);
        else if (strcmp(text, "HP") == 0)
            command->SetDirScanMode(1);
        else {
            PrintError("The specified dir scan mode is invalid.\n");
            return 0;
        }
    }
    uint32_t number = 0;
    int read = ReadNumberOption(&m_options, "scanners", &number);
    if (read < 0) return 0;
    if (read > 0) command->SetDirScanThreads(Clamp(number, 1, limit));
    read = ReadNumberOption(&m_options, "streams", &number);
    if (read < 0) return 0;
    if (read > 0) command->SetStreamCount(Clamp(number, 1, limit));
    read = ReadNumberOption(&m_options, "max_results", &number);
    if (read < 0) return 0;
    if (read > 0) command->SetMaxSearchResult(Clamp(number, 100, 10000000));
    if (IsOptionPresent("show_users")) command->AddSearchFlags(ZOT_SEARCH_SHOW_USER_NAMES);
    return 1;
}

int ZOT_SearchTool::SearchDirectories(ZOT_SearchCommand* command) {
    if (command->GetInputs()->Count() == 0) {
        PrintError("No input directories specified.\n");
        return 0;
    }
    if (!SetSearchOptions(command)) return 0;
    if (!IsOptionPresent("batch")) return StartSearch(command);
    ZOT_List<uint32_t> inputs(0);
    QEL_Command::CopyInputs(command->GetInputs(), &inputs);
    return RunBatch(command, &inputs);
}

int ZOT_SearchTool::RunBatch(ZOT_SearchCommand* command, ZOT_List<uint32_t>* inputs) {
    int ok = 1;
    m_batchIndex = 0;
    for (auto* item = inputs->GetHead(); item && ok; item = item->GetNext()) {
        command->GetInputs()->Clear();
        command->AddInput(item->GetData(), item->GetName());
        MakeFoldersAbsolute(command->GetInputs());
        const auto* input = command->GetInputs()->GetHead();
        printf("Searching Directory: %s\n\n",
               ZOT_EscapePlain(input && input->GetName() ? input->GetName() : "").c_str());
        ++m_batchIndex;
        ok = StartSearch(command);
        if (ok && item->GetNext()) Pause(kBatchPauseMs);
    }
    m_batchIndex = 0;
    return ok;
}

int ZOT_SearchTool::SearchNetworkShares(ZOT_SearchCommand* command) {
    char hosts[8192] = {};
    if (IsOptionPresent("network")) {
        ZOT_ConfigObj found("NetHosts");
        uint32_t error = 0;
        if (!ZOT_EnumHosts(&found, &error)) {
            char text[260];
            ZOT_GetErrorDescr(error, text, sizeof(text));
            PrintError("Unable (%s) to enumerate hosts on the network.\n", text);
            return 0;
        }
        if (found.GetFieldCount() == 0) {
            PrintError("No servers detected on the network.\n");
            return 0;
        }
        size_t used = 0;
        for (uint32_t i = 0; i < found.GetFieldCount(); ++i) {
            ZOT_Field* field = nullptr;
            if (!found.GetFieldByIndex(i, &field)) continue;
            char host[260];
            ZOT_StrCopyToLower(field->GetName(), host, sizeof(host));
            const size_t length = strlen(host);
            // A host that does not fit the list is left out, never cut.
            if (used + (used ? 1 : 0) + length >= sizeof(hosts)) {
                ZOT_REPORT(4, "ZOT_SearchTool::SearchNetworkShares: host list full, %s left out", host);
                continue;
            }
            if (used) hosts[used++] = ';';
            memcpy(hosts + used, host, length + 1);
            used += length;
        }
    } else if (!m_options.GetField("server", hosts, 260) || !hosts[0]) {
        PrintError("Please, specify the server host name or an IP address.\n");
        return 0;
    }

    printf("Detecting Available Network Shares ...\n\n");
    ZOT_ConfigObj shares("ShareList");
    for (const char* p = hosts; *p;) {
        const size_t skip = strspn(p, ";, \t");
        p += skip;
        const size_t length = strcspn(p, ";, \t");
        if (length == 0) break;
        if (length < 260) {
            std::string host(p, length);
            uint32_t error = 0;
            ZOT_EnumNetworkDrives(host.c_str(), 0, &shares, &error); // a host that fails adds nothing
        }
        p += length;
    }
    // Only the shares that open (as guest, or with the credentials of the user configuration) are
    // accessible: the others are named with the reason and not searched.
    std::vector<std::string> remote;
    for (uint32_t i = 0; i < shares.GetFieldCount(); ++i) {
        ZOT_Field* field = nullptr;
        char name[4096] = {};
        if (!shares.GetFieldByIndex(i, &field) || field->GetFieldCount() == 0 ||
            !static_cast<ZOT_ConfigObj*>(field)->GetField("RemoteName", name, sizeof(name)) || !name[0])
            continue;
        uint32_t error = 0;
        if (ZOT_CanOpenShare(name, &error))
            remote.emplace_back(name);
        else
            PrintError("Network share not accessible - %s: %s\n", ZOT_EscapePlain(name).c_str(),
                       ZOT_GetErrorText(error).c_str());
    }
    if (remote.empty()) {
        PrintError("No Accessible Network Shares Detected\n\n");
        return 0;
    }
    const long count = static_cast<long>(remote.size());
    printf("%ld - Accessible Network Share%s Detected:\n\n", count, count == 1 ? "" : "s");
    for (const std::string& name : remote)
        printf("%s\n", ZOT_EscapePlain(name).c_str());
    printf("\n");

    command->GetInputs()->Clear();
    if (IsOptionPresent("batch")) {
        m_batchIndex = 0;
        bool withErrors = false;
        for (size_t i = 0; i < remote.size(); ++i) {
            command->AddInputDir(remote[i].c_str());
            printf("Searching Network Share: %s\n\n", ZOT_EscapePlain(remote[i]).c_str());
            ++m_batchIndex;
            int ok = StartSearch(command);
            command->GetInputs()->Clear();
            if (!ok) {
                m_batchIndex = 0;
                return 0;
            }
            withErrors = withErrors || m_engine.GetProcessLog()->GetErrorCount() > 0;
            if (i + 1 < remote.size()) Pause(kBatchPauseMs);
        }
        m_batchIndex = 0;
        return withErrors ? 0 : 1;
    }
    for (const std::string& name : remote)
        command->AddInputDir(name.c_str());
    printf("Searching Network Shares:\n\n");
    for (const std::string& name : remote)
        printf("%s\n", ZOT_EscapePlain(name).c_str());
    printf("\n");
    // A share search that could not read everything fails, as the server's execution of a command
    // with errors does.
    return StartSearch(command) && m_engine.GetProcessLog()->GetErrorCount() == 0;
}

int ZOT_SearchTool::DoExecute() {
    int result = IsOptionPresent("server") || IsOptionPresent("network") ? ExecuteNetworkCommand()
                                                                         : ExecuteCommand(&m_inputs);
    return result ? 1 : 0;
}

ZOT_SearchCommand* ZOT_SearchTool::FindCommand(const char* missing,
                                               std::unique_ptr<ZOT_SearchCommand>* imported) {
    char name[260] = {};
    if (!m_options.GetField("execute", name, sizeof(name)) || !name[0]) {
        PrintError("%s", missing);
        return nullptr;
    }
    ZOT_SearchCommand* command = nullptr;
    for (auto* item = m_userConfig.GetCommandList()->GetHead(); item && !command; item = item->GetNext())
        if (item->GetData() && strcmp(item->GetData()->GetName(), name) == 0) command = item->GetData();
    if (!command) {
        if (!IsRegularSearchFile(name)) {
            PrintError("%s", UnknownCommandText(name).c_str());
            return nullptr;
        }
        if (const std::string fault = ZOT_TrustedCommandFile::Fault(name); !fault.empty()) {
            PrintError("Refused search command file - %s: it %s.\n", name, fault.c_str());
            return nullptr;
        }
        *imported = std::make_unique<ZOT_SearchCommand>(&m_userConfig);
        uint32_t error = 0;
        if (!(*imported)->ImportXml(&m_config, name, &error)) {
            PrintError("Invalid search command file - %s: %s\n", name,
                       ImportErrorText(error, imported->get()).c_str());
            return nullptr;
        }
        command = imported->get();
    }
    return command;
}

int ZOT_SearchTool::ExecuteCommand(ZOT_List<uint32_t>* inputs) {
    std::unique_ptr<ZOT_SearchCommand> imported;
    ZOT_SearchCommand* command = FindCommand("Search command name is missing.\n", &imported);
    if (!command || !SetSearchOptions(command)) return 0;
    if (IsOptionPresent("batch")) {
        if (inputs->Count() == 0) QEL_Command::CopyInputs(command->GetInputs(), inputs);
        return RunBatch(command, inputs);
    }
    if (inputs->Count() > 0) {
        command->GetInputs()->Clear();
        QEL_Command::CopyInputs(inputs, command->GetInputs());
    }
    return StartSearch(command) ? 1 : 0;
}

int ZOT_SearchTool::ExecuteNetworkCommand() {
    std::unique_ptr<ZOT_SearchCommand> imported;
    ZOT_SearchCommand* command = FindCommand("Profile name is missing.\n", &imported);
    if (!command || !SetSearchOptions(command)) return 0;
    return SearchNetworkShares(command);
}

int ZOT_SearchTool::DoBatchExecute() {
    char folder[4096] = {};
    if (!m_options.GetField("batch_execute", folder, sizeof(folder)) || !folder[0]) {
        PrintError("Please, specify a directory with one or more XML file search commands.\n");
        return 0;
    }
    if (!ZOT_IsPathExists(folder)) {
        PrintError("The specified directory does not exist. %s: %s\n", folder, strerror(ENOENT));
        return 0;
    }
    DIR* dir = opendir(folder);
    if (!dir) {
        const int error = errno;
        PrintError("Cannot parse (ERR:%lu) directory - %s: %s\n", static_cast<unsigned long>(error), folder,
                   strerror(error));
        return 0;
    }
    std::vector<std::string> files;
    while (dirent* entry = readdir(dir)) {
        if (fnmatch("*.xml", entry->d_name, FNM_CASEFOLD) != 0) continue;
        std::string path = std::string(folder) + "/" + entry->d_name;
        if (IsRegularSearchFile(path.c_str())) files.push_back(path);
    }
    closedir(dir);
    if (files.empty()) {
        PrintError("No XML command files detected in the specified directory.\n");
        return 0;
    }
    // Name order, so that a batch runs the same way on every file system.
    std::sort(files.begin(), files.end());
    // A file that fails does not stop the others, but the run says how many failed and fails.
    uint32_t failed = 0;
    for (const std::string& path : files) {
        if (!ExecuteXmlCommand(path.c_str(), &m_inputs)) ++failed;
        // Ctrl-C ends the whole run, not only the search it stopped.
        if (GetStopReason() == ZOT_CMD_STOP_INTERRUPT) return 0;
    }
    if (failed) {
        PrintError("%u of %u XML command file%s failed.\n", failed, static_cast<unsigned>(files.size()),
                   files.size() == 1 ? "" : "s");
        return 0;
    }
    return 1;
}

int ZOT_SearchTool::ExecuteXmlCommand(const char* path, ZOT_List<uint32_t>* inputs) {
    // Its actions write files and may run programs as this account: another account's file is not run.
    if (const std::string fault = ZOT_TrustedCommandFile::Fault(path); !fault.empty()) {
        PrintError("Refused XML command file - %s: it %s.\n", path, fault.c_str());
        return 0;
    }
    ZOT_SearchCommand command(&m_userConfig);
    uint32_t error = 0;
    if (!command.ImportXml(&m_config, path, &error)) {
        PrintError("Invalid XML command file - %s: %s\n", ZOT_EscapePlain(path).c_str(),
                   ZOT_EscapePlain(ImportErrorText(error, &command)).c_str());
        return 0;
    }
    if (!SetSearchOptions(&command)) return 0;
    if (inputs && inputs->Count() > 0) {
        command.GetInputs()->Clear();
        QEL_Command::CopyInputs(inputs, command.GetInputs());
    }
    printf("Executing Command: %s\n\n", ZOT_EscapePlain(path).c_str());
    return StartSearch(&command) ? 1 : 0;
}

int ZOT_SearchTool::ImportRules(ZOT_XmlElement* rules, ZOT_SearchRuleFactory* factory,
                                ZOT_SearchRuleList* list, std::string* why) {
    // The importer says what it could not read in its log: that line, without its source, is the reason.
    ZOT_CaptureLogSink capture;
    if (list->ImportXml(rules, factory)) return 1;
    *why = "a rule cannot be read";
    for (const ZOT_CaptureLogSink::Entry& entry : capture.GetEntries()) {
        if (entry.level < ZOT_LOG_ERROR) continue;
        const char* text = entry.text.c_str();
        const char* colon = ZOT_ToolLogSink::IsInternal(text) ? strstr(text, ": ") : nullptr;
        *why = colon ? colon + 2 : text;
        break;
    }
    return 0;
}

int ZOT_SearchTool::StartSearch(ZOT_SearchCommand* command) {
    // Every folder named must be one that can be searched: a mistyped one is named with the reason
    // before anything runs, not found to be empty. Each is named, so that one run shows them all.
    int usable = 1;
    for (auto* item = command->GetInputs()->GetHead(); item; item = item->GetNext()) {
        if (item->GetData() != QEL_INPUT_DIRECTORY) continue;
        const char* dir = item->GetName() ? item->GetName() : "";
        struct stat st {};
        if (!*dir) {
            PrintError("Cannot search the folder '' - an empty name names no folder.\n");
            usable = 0;
            continue;
        }
        if (QEL_IsSharePath(dir)) {
            // A share is looked at by the search itself: one it cannot read is an error of that input.
            char share[4096];
            if (!QEL_NormalizeSharePath(dir, share, sizeof(share))) {
                PrintError("Cannot search the folder %s: %s\n", dir, strerror(EINVAL));
                usable = 0;
            }
            continue;
        }
        const int error = stat(dir, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
        if (error) {
            PrintError("Cannot search the folder %s: %s\n", dir, strerror(error));
            usable = 0;
        }
    }
    if (!usable) return 0;
    MakeFoldersAbsolute(command->GetInputs());
    if (command->GetSearchRules()->GetRuleCount() == 0) {
        PrintError("The search command \"%s\" has no rules: there is nothing to search for.\n",
                   command->GetName());
        return 0;
    }
    // The engine says why it cannot start in its log; the user gets those lines, without their source.
    int started = 0;
    std::vector<ZOT_CaptureLogSink::Entry> logged;
    {
        ZOT_CaptureLogSink capture;
        started = m_engine.Init(command) && m_engine.StartProcess();
        if (!started) logged = capture.GetEntries();
    }
    if (started) return ProcessSearch(command);
    int told = 0;
    for (const ZOT_CaptureLogSink::Entry& entry : logged) {
        if (entry.level < ZOT_LOG_ERROR) continue;
        const char* text = entry.text.c_str();
        const char* colon = ZOT_ToolLogSink::IsInternal(text) ? strstr(text, ": ") : nullptr;
        PrintError("The search cannot start: %s\n", colon ? colon + 2 : text);
        told = 1;
    }
    if (!told) PrintError("The search cannot start.\n");
    return 0;
}

int ZOT_SearchTool::ProcessSearch(ZOT_SearchCommand* command) {
    m_saveFailures = 0;
    if (!DoProcess(&m_engine)) return 0;
    ZOT_SearchReport* report = m_engine.GetSearchReport();
    char sort[260] = {};
    if (IsOptionPresent("sort") && m_options.GetField("sort", sort, sizeof(sort)) && sort[0] &&
        report->GetResultCount() > 1) {
        uint32_t code = 0;
        int descending = 1;
        if (ParseSort(sort, &code, &descending)) {
            printf("Sorting Search Results ... ");
            report->Sort(code, descending);
            printf("Ok\n\n");
        }
    }
    NoteIncompleteSearch(report);
    ShowResults(m_engine.GetResults());
    int ok = 1;
    int actionsRun = 0;
    if (m_engine.GetSearchCommand()->GetTriggeredActions(report) > 0) {
        actionsRun = ExecuteSearchActions();
        if (actionsRun < 0) ok = 0;
    }
    int saved = 0;
    uint32_t asked = 0;
    for (const tagZOT_SAVE_OPTION* entry = GetSaveOptionTable(); entry->option[0]; ++entry)
        asked += IsOptionPresent(entry->option) ? 1 : 0;
    if (report->GetResultCount() > 0) {
        saved = SaveReports();
    } else if (asked) {
        PrintError("\nNo files were found: no report is saved.\n");
        ok = 0;
    }
    if (m_saveFailures) ok = 0;
    if (m_engine.GetProcessLog()->GetErrorCount() > 0) {
        // What could not be read is a failure text: on standard error, after what was found.
        ShowProcessErrors(m_engine.GetProcessLog(), 1);
        // A search that could not read everything fails the run, of folders and shares alike, as the
        // server's execution of a command with errors does (the -server and -network searches weigh
        // their errors themselves, share by share in a batch).
        if (!IsOptionPresent("server") && !IsOptionPresent("network")) ok = 0;
    }
    // Saved reports are shown too, unless one of them went to standard output, where a listing would
    // run into it.
    if (!actionsRun && !IsOptionPresent("no_results") && !(saved && SavesToStandardOutput()))
        ShowSearchResults(report);
    printf("\n");
    // A search that was stopped kept and saved what it found, but it did not finish.
    if (GetStopReason() != ZOT_CMD_STOP_NONE) ok = 0;
    return ok;
}

int ZOT_SearchTool::SavesToStandardOutput() {
    struct stat out {};
    if (fstat(STDOUT_FILENO, &out) != 0) return 0;
    for (const tagZOT_SAVE_OPTION* entry = GetSaveOptionTable(); entry->option[0]; ++entry) {
        char target[4096] = {};
        if (!IsOptionPresent(entry->option) || !m_options.GetField(entry->option, target, sizeof(target)))
            continue;
        struct stat st {};
        if (target[0] && stat(target, &st) == 0 && st.st_dev == out.st_dev && st.st_ino == out.st_ino)
            return 1;
    }
    return 0;
}

void ZOT_SearchTool::NoteIncompleteSearch(ZOT_SearchReport* report) {
    const char* status = nullptr;
    if (GetStopReason() == ZOT_CMD_STOP_ESC || GetStopReason() == ZOT_CMD_STOP_INTERRUPT) {
        status = "Stopped by the user: the results are incomplete";
    } else if (GetStopReason() == ZOT_CMD_STOP_TIMEOUT) {
        status = "Stopped at the time limit (-timeout): the results are incomplete";
    } else if (m_engine.GetFileLimitHit() > 0) {
        // The engine put it among the report's totals; the console also names the option.
        const uint32_t max = m_engine.GetSearchCommand()->GetMaxSearchResult();
        printf("\nResult limit reached: the first %" PRIu32 " files found are kept, %" PRId32
               " more were found (-max_results).\n",
               max, m_engine.GetFileLimitHit());
        return;
    }
    if (!status) return;
    printf("\n%s.\n", status);
    // The saved reports carry it among their totals.
    report->GetResults()->AddField("Search Status", status);
}

int ZOT_SearchTool::ExecuteSearchActions() {
    // The actions say why one failed in their log; the user gets those lines with the failure.
    ZOT_CaptureLogSink capture;
    ZOT_SearchActionsCtrl actions(&m_config, &m_userConfig, &m_options);
    // A command action runs a program of the command's choosing: only when asked for, as the server.
    std::string allow;
    actions.SetCommandActionsAllowed(m_options.GetField("actions_allow_commands", &allow) && allow == "1");
    std::vector<std::string> skipped;
    if (!actions.StartProcess() ||
        !actions.ExecuteActions(m_engine.GetSearchCommand(), m_engine.GetSearchReport(), 0xFFFFFFFF, nullptr,
                                &skipped)) {
        actions.StopAll();
        PrintError("\nThe post-search actions of the command cannot be started.\n");
        return -1;
    }
    for (const std::string& program : skipped)
        PrintError("\nCommand action not run: %s (trovix runs the programs of command actions only with "
                   "-actions_allow_commands 1).\n",
                   program.c_str());
    printf("\nExecuting Search Actions ... ");
    fflush(stdout);
    const int finished =
        WaitWhile([&] { return actions.GetCompletedActions() != actions.GetSubmittedActions(); }, 100,
                  "the post-search actions");
    const uint32_t failed =
        actions.GetActionList()->GetErrorActions() + static_cast<uint32_t>(skipped.size());
    if (finished && failed == 0) printf("Done.\n\n");
    if (failed) {
        printf("\n");
        ZOT_MutexLock lock(actions.GetActionList()->GetMutex());
        for (auto* item = actions.GetActionList()->GetHead(); item; item = item->GetNext()) {
            const ZOT_SearchActionResult* result = item->GetData();
            if (!result || result->GetProcessStatus() != ZOT_ACTION_STATUS_ERROR) continue;
            char what[4096] = {};
            result->BuildActionDescription(what, sizeof(what));
            PrintError("Search action failed: %s\n", what);
        }
        for (const ZOT_CaptureLogSink::Entry& entry : capture.GetEntries()) {
            if (entry.level < ZOT_LOG_ERROR) continue;
            const char* text = entry.text.c_str();
            const char* colon = ZOT_ToolLogSink::IsInternal(text) ? strstr(text, ": ") : nullptr;
            PrintError("  %s\n", colon ? colon + 2 : text);
        }
    }
    actions.StopAll();
    // -1: actions ran and some failed (or the wait ran out).
    return finished && failed == 0 ? 1 : -1;
}

int ZOT_SearchTool::ShowSearchResults(ZOT_SearchReport* report) {
    const uint32_t count = report->GetFilePool() ? report->GetFilePool()->GetResultCount() : 0;
    if (count == 0) return 1;
    printf("\nSearch Results:\n\n");
    for (uint32_t i = 0; i < count; ++i) {
        tagZOT_FILE_FIND_RESULT* result = nullptr;
        if (!report->GetResult(i, &result) || !result) {
            PrintError("Cannot access search result - %ld\n", static_cast<long>(i));
            return 0;
        }
        if (!ZOT_IsResultVisible(result)) continue;
        const char* dir = report->GetPathHash()->GetPath(result->pathId);
        // A result whose directory is unknown prints its name alone. Escaped as the text report writes
        // names: a control character of a hostile name can neither drive the terminal nor split a line.
        std::string path = dir ? dir : "";
        if (dir && !(dir[0] && dir[strlen(dir) - 1] == '/')) path += '/';
        path += result->fileName;
        std::string line;
        ZOT_AppendPlain(line, path);
        printf("%s\n", line.c_str());
    }
    return 1;
}

std::span<const tagZOT_SORT_FIELD> ZOT_SearchTool::GetSortFields() {
    return kSortFields;
}
