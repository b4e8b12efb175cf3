/*
 * Checks the command line against one table of start parameters and prints the help and version
 * texts. The usage text is built from the same table, so a parameter added there is both accepted
 * and listed. Only option names are checked here; values pass through unexamined.
 */
#include "trovsrs/program/ZOT_SearchStartWords.h"

#include "libqel/admin/QEL_Product.h"

#include <cstring>

namespace {

// One row of the table: the name is stored without its leading dash, and an empty value marks an
// option that takes none.
struct StartParameter {
    const char* name;
    const char* value;
    const char* meaning;
};

// Every start parameter that the server or its parts read; "console" is only meaningful first.
constexpr StartParameter kParameters[] = {
    {"console", "", "run in this terminal (first word only); Esc, Ctrl-C or SIGTERM stops it"},
    {"conf_name", "FILE", "product configuration: a path, or a name in /etc/trovix (trovsr)"},
    {"state_dir", "DIR", "state folder: configuration, reports, password file; one server each"},
    {"control_port", "PORT", "control port (default 9370; 0: a free one, kept across restarts)"},
    {"bind_address", "ADDR", "address of the control port (default: every interface)"},
    {"web_access_port", "PORT", "web interface port (default 9380; 0: a free one)"},
    {"web_bind_address", "ADDR", "address of the web interface (default 127.0.0.1)"},
    {"web_https", "1", "the web interface speaks HTTPS with the control port's certificate"},
    {"actions_output_root", "DIR", "folder of the files post-search actions write (STATE/exports)"},
    {"actions_allow_commands", "1", "allow post-search actions that run programs"},
    {"actions_command_timeout", "SECONDS", "longest run of such a program (default 3600)"},
    {"sql_table_prefix", "TEXT", "prefix of the database export's table names"},
    {"core_dumps", "1", "allow core dumps (they hold every password in clear; off by default)"},
};

int IsHelpWord(const char* word) {
    return strcmp(word, "-help") == 0 || strcmp(word, "--help") == 0 || strcmp(word, "-h") == 0;
}

} // namespace

// The match is exact and case-sensitive, and the name comes without its dash.
int ZOT_SearchStartWords::IsStartParameter(const char* name) {
    for (const StartParameter& parameter : kParameters)
        if (strcmp(parameter.name, name) == 0) return 1;
    return 0;
}

// Returns what the words ask for and sets *word, which may be null, only for UNKNOWN. Words start
// at index 1, after the program name, and a null word counts as empty.
ZOT_SearchStartWords::Action ZOT_SearchStartWords::Check(int count, char** words, std::string* word) {
    // A request for help or the version wins wherever it stands, so that no other word starts anything.
    for (int i = 1; i < count; ++i) {
        const char* text = words[i] ? words[i] : "";
        if (IsHelpWord(text)) return HELP;
        if (strcmp(text, "-version") == 0 || strcmp(text, "--version") == 0) return VERSION;
    }
    for (int i = 1; i < count; ++i) {
        const char* text = words[i] ? words[i] : "";
        // A word without a leading dash is taken as a value. In "-state_dir /srv -foo", "/srv" is
        // skipped and "-foo" is reported.
        if (text[0] != '-') continue;
        // Just one dash is removed, so "--console" is looked up as "-console" and is unknown; a
        // lone "-" gives an empty name, also unknown. A value that starts with a dash is checked
        // as an option too.
        if (!IsStartParameter(text + 1)) {
            if (word) *word = text;
            return UNKNOWN;
        }
    }
    return START;
}

void ZOT_SearchStartWords::PrintUsage(FILE* out) {
    fprintf(out, "Usage: trovsrs [-console] [-PARAMETER VALUE]...\n"
                 "Runs the Trovix search server: with -console first in this terminal, otherwise as a\n"
                 "foreground daemon for the service manager (SIGTERM stops, SIGHUP restarts with the user\n"
                 "configuration read again).\n\nStart parameters:\n");
    for (const StartParameter& parameter : kParameters) {
        // The blank is added only before a value, giving "-console" but "-state_dir DIR". The
        // column is 32 wide, which "-actions_command_timeout SECONDS" fills exactly; a longer
        // entry would push its meaning out of line.
        const std::string left =
            std::string("-") + parameter.name + (*parameter.value ? " " : "") + parameter.value;
        fprintf(out, "  %-32s %s\n", left.c_str(), parameter.meaning);
    }
    fprintf(out,
            "  %-32s %s\n  %-32s %s\n\n"
            "Exit status: 0 after a normal stop; 1 when the server cannot start or restart; 104 for a\n"
            "command line it cannot use; 105-108 for a configuration that cannot be loaded; 109 when\n"
            "another server holds the state folder; 110 for a state, reports, downloads or exports folder\n"
            "that another account owns or may write; 111 when the state folder cannot be made or locked.\n"
            "README.md (\"The server program\") explains more.\n",
            "-help, --help, -h", "this text", "-version", "the version");
}

void ZOT_SearchStartWords::PrintVersion(FILE* out) {
    fprintf(out, "trovsrs %s\n", QEL_PRODUCT_VERSION);
}
