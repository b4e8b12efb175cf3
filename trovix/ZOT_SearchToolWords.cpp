// The words trovix reads from its command line, by command, and the check that refuses any other.
#include "trovix/ZOT_SearchTool.h"

#include "libkor/base/ZOT_Field.h"
#include "libkor/text/ZOT_Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Command groups: which commands read a word.
enum : uint32_t {
    // The groups are bits, so one word can belong to several commands: rows of kWords join them
    // with |, and CheckCommandLine tests the group of the given command with &. kRuns covers only
    // the three search commands, so a word that the self-test, the SQL command or the server
    // commands read as well must name that group beside it, as dir does with kRuns | kServer.
    kSearch = ZOT_SearchTool::GROUP_SEARCH,
    kExecute = ZOT_SearchTool::GROUP_EXECUTE,
    kBatchExecute = ZOT_SearchTool::GROUP_BATCH_EXECUTE,
    kTest = ZOT_SearchTool::GROUP_TEST,
    kSql = ZOT_SearchTool::GROUP_SQL,
    kServer = ZOT_SearchTool::GROUP_SERVER,
    kRuns = kSearch | kExecute | kBatchExecute, // every command that runs searches and saves them
};

// The value is one command-line word: a pattern or a path, which the shell may have expanded.
constexpr uint32_t kOne = ZOT_CMD_WORD_ONE;

// This is 4294967294, one below the largest 32-bit value, so a number at the top of a range that
// ends here still differs from the reserved one.
constexpr uint64_t kMaxU32 = 0xFFFFFFFEull; // 0xFFFFFFFF means "no value" in the interfaces

// Each row holds the word without its dash, the kind of value with its flags, the lowest and
// highest number, and the groups that read it. The two limits matter for ZOT_CMD_WORD_NUMBER rows
// and stay 0 elsewhere; port, for example, runs from 0 to 65535. A group mask of 0 marks a word
// that belongs to every command, so a new row left at 0 is not tied to any group.
const tagZOT_CMD_WORD kWords[] = {
    // Every command.
    {"debug", ZOT_CMD_WORD_NUMBER, 0, 5, 0},
    {"config_dir", ZOT_CMD_WORD_VALUE | kOne, 0, 0, 0},
    {"timeout", ZOT_CMD_WORD_NUMBER, 1, kMaxU32, 0},
    // Searches.
    {"dir", ZOT_CMD_WORD_TEXT, 0, 0, kRuns | kServer},
    {"name", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"regex", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"regex_file", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"md5", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"sha1", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"sha256", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kSearch | kServer},
    {"server", ZOT_CMD_WORD_TEXT, 0, 0, kRuns | kServer},
    {"network", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"batch", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"perf", ZOT_CMD_WORD_TEXT, 0, 0, kRuns},
    {"scan_mode", ZOT_CMD_WORD_TEXT, 0, 0, kRuns},
    {"scanners", ZOT_CMD_WORD_NUMBER, 1, kMaxU32, kRuns},
    {"streams", ZOT_CMD_WORD_NUMBER, 1, kMaxU32, kRuns},
    {"max_results", ZOT_CMD_WORD_NUMBER, 1, kMaxU32, kRuns},
    {"show_users", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"sort", ZOT_CMD_WORD_VALUE, 0, 0, kRuns},
    {"no_results", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"actions_output_root", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kRuns | kTest},
    {"actions_command_timeout", ZOT_CMD_WORD_NUMBER, 1, kMaxU32, kRuns | kTest},
    {"actions_allow_commands", ZOT_CMD_WORD_NUMBER, 0, 1, kRuns | kTest},
    // Saving.
    {"save_html_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_html_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_text_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_text_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_csv_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_csv_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_xml_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_xml_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_pdf_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_pdf_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_excel_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_excel_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_json_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_json_summary", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_report", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kRuns},
    {"save_to_database", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"save_to_database_table", ZOT_CMD_WORD_VALUE, 0, 0, kRuns},
    {"sql_table_prefix", ZOT_CMD_WORD_TEXT, 0, 0, kRuns | kSql | kTest},
    {"compress", ZOT_CMD_WORD_FLAG, 0, 0, kRuns},
    {"title", ZOT_CMD_WORD_TEXT, 0, 0, kRuns},
    {"label", ZOT_CMD_WORD_TEXT, 0, 0, kRuns},
    {"host", ZOT_CMD_WORD_TEXT, 0, 0, kRuns | kServer},
    // The self-test.
    {"single_test", ZOT_CMD_WORD_VALUE, 0, 0, kTest},
    {"start_test", ZOT_CMD_WORD_VALUE, 0, 0, kTest},
    {"stop_test", ZOT_CMD_WORD_VALUE, 0, 0, kTest},
    {"i", ZOT_CMD_WORD_NUMBER, 0, 1000000, kTest | kServer},
    {"test_database", ZOT_CMD_WORD_FLAG, 0, 0, kTest},
    {"keep_test_files", ZOT_CMD_WORD_FLAG, 0, 0, kTest},
    // The words of the server commands' usage lines.
    {"active", ZOT_CMD_WORD_FLAG, 0, 0, kServer},
    {"reports_dir", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"id", ZOT_CMD_WORD_NUMBER, 0, kMaxU32, kServer},
    {"command", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"drive_letter", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"share_name", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"share_user", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"share_password", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"share_password_file", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kServer},
    // The connection and login of the server commands; secrets come from files, variables or a prompt.
    {"port", ZOT_CMD_WORD_NUMBER, 0, 65535, kServer},
    {"user", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"password", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"password_file", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kServer},
    // Users, reports and the rule of an added command.
    {"user_name", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"user_password", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"user_password_file", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kServer},
    {"permissions", ZOT_CMD_WORD_VALUE, 0, 0, kServer},
    {"mode", ZOT_CMD_WORD_TEXT, 0, 0, kServer},
    {"pattern", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kServer},
    {"rules", ZOT_CMD_WORD_VALUE | kOne, 0, 0, kServer},
    // Where a batch search saves the reports of its tasks.
    {"save_html_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"save_pdf_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"save_text_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"save_csv_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"save_xml_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
    {"save_json_reports", ZOT_CMD_WORD_TEXT | kOne, 0, 0, kServer},
};

} // namespace

// The span points at the constant table itself, which lives as long as the program, so callers may
// keep it. It holds the option words only; CheckCommandLine adds the command words to a copy of
// its own.
std::span<const tagZOT_CMD_WORD> ZOT_SearchTool::GetWords() {
    return kWords;
}

// Splits the value into a field and an optional order, ignoring case, and returns 1 when both are
// known. On failure it prints the reason, returns 0 and leaves the outputs untouched. Either
// output may be null, which lets CheckCommandLine use it purely as a check. For example,
// "file-size ascending" gives the code of FILE-SIZE and a descending value of 0.
int ZOT_SearchTool::ParseSort(const char* value, uint32_t* field, int* descending) {
    char text[260] = {};
    // A null value becomes an empty text, which ends in the "(none)" message below.
    ZOT_StrnCpy(text, value ? value : "", sizeof(text));
    // The comparisons below are exact, so the words of GetSortFields and the two order names have
    // to be in upper case to match.
    ZOT_StrToUpper(text);
    char word[260] = {};
    char order[260] = {};
    char extra[260] = {};
    uint32_t position = 0;
    // The shared position carries each call on from where the last one stopped. The third token is
    // read only to detect surplus text after the order.
    ZOT_GetToken1(text, &position, word, sizeof(word));
    ZOT_GetToken1(text, &position, order, sizeof(order));
    ZOT_GetToken1(text, &position, extra, sizeof(extra));
    // Zero stands for "not found", so no entry of the sort table may use it as its code.
    uint32_t code = 0;
    for (const tagZOT_SORT_FIELD& entry : GetSortFields())
        if (word[0] && strcmp(word, entry.word) == 0) code = entry.code;
    if (code == 0) {
        PrintError("Invalid sort field name - %s\n", word[0] ? word : "(none)");
        PrintError("The fields of -sort: FILE-NAME, FULL-NAME, FILE-SIZE, USER-NAME, CREATION-DATE, "
                   "MODIFICATION-DATE, ACCESS-DATE.\n");
        return 0;
    }
    // An empty order is accepted here, while any third token is refused even after a valid order.
    // The message then names the surplus token: "FILE-SIZE ASCENDING X" reports X.
    if ((order[0] && strcmp(order, "ASCENDING") != 0 && strcmp(order, "DESCENDING") != 0) || extra[0]) {
        PrintError("Invalid sort order - %s (ASCENDING or DESCENDING)\n", extra[0] ? extra : order);
        return 0;
    }
    if (field) *field = code;
    // Everything but ASCENDING gives 1, so a field without an order, such as "FILE-SIZE", sorts
    // descending.
    if (descending) *descending = strcmp(order, "ASCENDING") == 0 ? 0 : 1;
    return 1;
}

// Returns 1 if the line may run and 0 at the first check that fails. The words are checked first,
// so the later steps work on a line whose words have already passed.
int ZOT_SearchTool::CheckCommandLine(const char* command) {
    const uint32_t group = GetCommandGroup(command);
    // Every word of the command table is known: a later one on the line is passed over, as the table says.
    std::vector<tagZOT_CMD_WORD> words(std::begin(kWords), std::end(kWords));
    // The 0 in the last place makes a command word known to every group. Entries without a handler
    // are left out, so the table alone does not make them known.
    for (const tagZOT_SEARCH_TOOL_CMD& entry : GetCommandTable())
        if (entry.handler) words.push_back({entry.command, entry.kind, 0, 0, 0});
    if (!CheckWords(words.data(), static_cast<uint32_t>(words.size()), group)) return 0;
    if ((group & GROUP_SERVER) && !CheckSecretOptions()) return 0;
    if ((group & kRuns) && !CheckSaveFolders()) return 0;
    // The sort value is optional; without it there is nothing left to check.
    if (!IsOptionPresent("sort")) return 1;
    char value[260] = {};
    m_options.GetField("sort", value, sizeof(value));
    // Only the verdict and the messages of ParseSort are wanted here, so no outputs are passed and
    // the parsed order is not kept.
    return ParseSort(value, nullptr, nullptr);
}

// Candidates are offered in dispatch order. An empty result means there is no suggestion, and
// ShowUnknownCommand relies on that to choose its message.
std::string ZOT_SearchTool::FindClosestCommand(const char* word) {
    std::vector<std::string> commands;
    for (const tagZOT_SEARCH_TOOL_CMD* entry : GetDispatchOrder())
        commands.emplace_back(entry->command);
    return FindClosestWord(word, commands);
}

// Judges the line by its first word alone. A known option there means that the command word was
// left out, as when the line starts with -dir; otherwise the word is taken for a mistyped command.
void ZOT_SearchTool::ShowUnknownCommand() const {
    const ZOT_Field* first = m_options.GetHead();
    // An empty line or a nameless first field gives an empty name, which keeps strcmp and the
    // messages away from a null pointer.
    const char* name = first && first->GetName() ? first->GetName() : "";
    int option = 0;
    // Searches kWords without the command words, so a match means an option. Once set, the flag
    // stays set and the remaining comparisons are skipped.
    for (const tagZOT_CMD_WORD& word : kWords)
        option = option || strcmp(word.word, name) == 0;
    if (option) {
        fprintf(stderr,
                "Invalid Command Line: -%s is an option, and no command word (like -search) is given.\n",
                name);
    } else {
        const std::string closest = FindClosestCommand(name);
        if (closest.empty())
            fprintf(stderr, "Unknown command -%s.\n", name);
        else
            fprintf(stderr, "Unknown command -%s. Did you mean -%s?\n", name, closest.c_str());
    }
    fprintf(stderr, "%s -help lists the commands and their options.\n", GetToolName());
}
