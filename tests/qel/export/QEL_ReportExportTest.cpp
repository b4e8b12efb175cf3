// Exports of a report with hostile names in every format and mode, read back by independent readers.
#include "libqel/export/QEL_ReportExport.h"

#include "common/MountNamespaceRun.h"
#include "common/TempDir.h"
#include "libkor/containers/ZOT_StringList.h"
#include "libkor/threads/ZOT_Event.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "qel/ExportTestUtil.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/mount.h>

using namespace export_test;

// The PDF writer loads fontconfig, which loses a few bytes while it parses its configuration, once per
// process; its frames carry no frame pointers, so the suppression names the library.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this hook by its plain C name, hence the C linkage. Each line of the
    // returned text is one pattern, matched against the frames of a leak.
    return "leak:libfontconfig.so\n";
}

namespace {

// Sets only the format and the mode; the other fields keep their defaults. Tests of the filter,
// the row limit or compression change the returned copy before they build an exporter from it.
QEL_ExportSettings Settings(uint32_t format, uint32_t mode) {
    QEL_ExportSettings settings;
    settings.format = format;
    settings.mode = mode;
    return settings;
}

// The date texts of the fixture in the default order at UTC.
constexpr const char* kModified = "2024-03-05 08:04:09";
// The three times differ from each other, so a writer that swaps two date columns is caught.
constexpr const char* kCreated = "2024-03-06 07:04:09";
constexpr const char* kAccessed = "2024-03-05 07:05:09";

// The text a CSV cell must hold: a spreadsheet would run one that begins with '=', '+', '-' or '@'
// as a formula, so an apostrophe goes in front. "=1+1" becomes "'=1+1"; null and the empty text
// both give an empty cell.
std::string Formula(const char* text) {
    if (!text) return "";
    const char c = text[0];
    return (c == '=' || c == '+' || c == '-' || c == '@') ? std::string("'") + text : std::string(text);
}

} // namespace

// Gives each test its own folder and its own freshly filled report, as GoogleTest builds a new
// fixture object per test. Tests may therefore mark or delete results without touching the others.
class ReportExport : public ::testing::Test {
protected:
    // The clock override is held by pointer because it has to begin here, after the report is
    // filled, and not when the fixture is constructed. It then stays until the test ends, so the
    // exports of one test see the same clock and zone.
    void SetUp() override {
        FillHostileReport(&m_report);
        m_clock = std::make_unique<ZOT_ScopedClockOverride>(FixedTime(), 0);
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. The path comes
    // back even when the export failed, and the caller then goes on to read that file. Two exports
    // under one name in a test write to the same path.
    std::string Export(uint32_t format, uint32_t mode, const char* name) {
        const std::string path = m_dir.Path() + "/" + name;
        QEL_ReportExport exporter(&m_report, Settings(format, mode));
        uint32_t error = 0;
        EXPECT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1)
            << "format " << format << " error " << error;
        return path;
    }

    TempDir m_dir;
    ZOT_SearchReport m_report;
    std::unique_ptr<ZOT_ScopedClockOverride> m_clock;
};

// Every format and mode writes a file that its own reader accepts.
TEST_F(ReportExport, EveryFormatAndModeReadsBack) {
    // The native format is not in the list: NativeFileLoadsBack reads it with the report's own
    // loader. SQL is a format the exporter refuses.
    struct Case {
        uint32_t format;
        const char* extension;
    };
    const Case cases[] = {{QEL_FORMAT_HTML, "html"}, {QEL_FORMAT_TEXT, "txt"},  {QEL_FORMAT_CSV, "csv"},
                          {QEL_FORMAT_XML, "xml"},   {QEL_FORMAT_JSON, "json"}, {QEL_FORMAT_PDF, "pdf"},
                          {QEL_FORMAT_EXCEL, "xlsx"}};
    for (const Case& c : cases) {
        for (const uint32_t mode : {QEL_REPORT_FULL, QEL_REPORT_COMPACT, QEL_REPORT_SUMMARY}) {
            SCOPED_TRACE(std::string(c.extension) + " mode " + std::to_string(mode));
            // The mode is part of the name, so the 21 exports (7 formats in 3 modes) do not
            // overwrite each other in the shared folder.
            const std::string name = "out-" + std::to_string(mode) + "." + c.extension;
            const std::string path = Export(c.format, mode, name.c_str());
            ASSERT_GT(std::filesystem::file_size(path), 0u);
            int status = -1;
            // HTML and plain text have no reader here and fall to the default, where only the size
            // checked above counts. TextFormatsMatchGoldenFiles compares contents of both.
            switch (c.format) {
            case QEL_FORMAT_XML:
                RunTool({"xmllint", "--noout", path}, &status);
                EXPECT_EQ(status, 0) << "xmllint (libxml2-utils) rejects " << path;
                break;
            case QEL_FORMAT_JSON:
                RunTool({"/usr/bin/python3", "-m", "json.tool", path}, &status);
                EXPECT_EQ(status, 0) << "json.tool rejects " << path;
                break;
            case QEL_FORMAT_PDF: {
                // The title holds markup characters and quotes. pdfinfo must show them as they
                // are, which fails if the writer escapes them as HTML or breaks the PDF string at
                // a special character.
                const std::string info = RunTool({"pdfinfo", path}, &status);
                EXPECT_EQ(status, 0) << "pdfinfo (poppler-utils) rejects " << path;
                EXPECT_NE(info.find("Report <&> \"q\""), std::string::npos) << info;
                break;
            }
            case QEL_FORMAT_EXCEL:
                // A zip container; its cells are read back by ExcelHasNumbersAndDates.
                EXPECT_EQ(test_files::ReadAll(path).substr(0, 4), std::string("PK\x03\x04", 4));
                break;
            case QEL_FORMAT_CSV:
                EXPECT_NE(PythonCheck("csv", path), "");
                break;
            default:
                break;
            }
        }
    }
}

TEST_F(ReportExport, CsvParsesBackToTheSameRows) {
    const std::string path = Export(QEL_FORMAT_CSV, QEL_REPORT_FULL, "report.csv");
    // The expected value is built as the very text the reader prints, a list of rows with ", "
    // between items. Cells stand in hex, so line breaks, quotes and bytes that are not UTF-8 need
    // no escaping on either side.
    std::string expected = "[[";
    const char* header[] = {"Name",     "Size",  "Type",       "Modified", "Created",
                            "Accessed", "Owner", "Attributes", "Rule",     "Rule Data"};
    for (size_t i = 0; i < 10; ++i)
        expected += (i ? ", \"" : "\"") + Hex(header[i]) + "\"";
    expected += "]";
    for (const HostileResult& r : HostileResults()) {
        // One cell for each header caption, in the same order. The name is expected with its bytes
        // unchanged; owner, rule and rule data may begin with a formula character and go through
        // the guard. The type decides two cells: nonzero gives "Directory" and "D", zero gives
        // "File" and "R".
        const std::vector<std::string> cells = {r.dir + "/" + r.name,
                                                std::to_string(r.size),
                                                r.type ? "Directory" : "File",
                                                kModified,
                                                kCreated,
                                                kAccessed,
                                                Formula(r.owner),
                                                r.type ? "D" : "R",
                                                Formula(r.rule),
                                                Formula(r.data)};
        expected += ", [";
        for (size_t i = 0; i < cells.size(); ++i)
            expected += (i ? ", \"" : "\"") + Hex(cells[i]) + "\"";
        expected += "]";
    }
    expected += "]";
    EXPECT_EQ(PythonCheck("csv", path), expected);
}

// JSON holds every character: a name is kept exactly, but one that is not UTF-8 (or holds a backslash) is
// written in the plain-text escape, so that it reads back as itself.
TEST_F(ReportExport, JsonKeepsEveryNameInOneReversibleSpelling) {
    const std::string path = Export(QEL_FORMAT_JSON, QEL_REPORT_COMPACT, "report.json");
    std::string names;
    std::string sizes;
    for (const HostileResult& r : HostileResults()) {
        std::string name = r.dir + "/" + r.name;
        // The literal's "\\xff" is four characters, a backslash and "xff": the escape is expected
        // as text and not as the byte.
        if (name.find("\xff\xfe") != std::string::npos) name = "/data/plain/bad\\xff\\xfe.bin";
        // The name replaced just above now holds backslashes too; the test for "bad" keeps it from
        // being replaced a second time.
        if (name.find('\\') != std::string::npos && name.find("bad") == std::string::npos)
            name = "/data/plain/back\\\\slash";
        names += (names.empty() ? "\"" : ", \"") + Hex(name) + "\"";
        sizes += (sizes.empty() ? "" : ", ") + std::to_string(r.size);
    }
    // The reader prints the title as a JSON string, so its double quotes come with a backslash,
    // while names come in hex. Sizes are plain numbers, and a size written as a string would not
    // match.
    EXPECT_EQ(PythonCheck("json", path), "{\"title\": \"Report <&> \\\"q\\\" 'a'\", \"names\": [" + names +
                                             "], \"sizes\": [" + sizes + "]}");
}

TEST_F(ReportExport, ExcelHasNumbersAndDates) {
    // The compact mode has three columns, so a whole row can be matched as one short text. In the
    // reader's output "s" marks a text cell, "n" a number and "d" a date.
    const std::string path = Export(QEL_FORMAT_EXCEL, QEL_REPORT_COMPACT, "report.xlsx");
    const std::string out = PythonCheck("xlsx", path);
    EXPECT_NE(out.find("\"sheets\": [\"Summary\", \"Results\"]"), std::string::npos) << out;
    EXPECT_NE(out.find("[{\"s\": \"Name\"}, {\"s\": \"Size\"}, {\"s\": \"Modified\"}]"), std::string::npos)
        << out;
    // The big size stays a whole number, the time a date cell; names that are not UTF-8 or hold controls in
    // the plain-text escape.
    EXPECT_NE(out.find("[{\"s\": \"/data/plain/bad\\\\xff\\\\xfe.bin\"}, {\"n\": 123456789012}, {\"d\": "
                       "\"2024-03-05T08:04:09\"}]"),
              std::string::npos)
        << out;
    // Backslashes double twice on the way here. The cell holds \x01ctl with one backslash, the
    // reader's JSON prints two, and the C++ literal needs four.
    EXPECT_NE(out.find("{\"s\": \"/data/plain/\\\\x01ctl\\\\ttab\"}"), std::string::npos) << out;
    EXPECT_NE(out.find("{\"s\": \"/data/plain/line\\\\nbreak\\\\r\\\\nend\"}"), std::string::npos) << out;
}

// The small text formats byte for byte (clock override); TROV_UPDATE_GOLDEN=1 rewrites the files.
TEST_F(ReportExport, TextFormatsMatchGoldenFiles) {
    struct Case {
        uint32_t format;
        uint32_t mode;
        const char* golden;
    };
    const Case cases[] = {
        {QEL_FORMAT_TEXT, QEL_REPORT_FULL, "report.txt"},
        {QEL_FORMAT_TEXT, QEL_REPORT_SUMMARY, "summary.txt"},
        {QEL_FORMAT_CSV, QEL_REPORT_FULL, "report.csv"},
        {QEL_FORMAT_CSV, QEL_REPORT_SUMMARY, "summary.csv"},
        {QEL_FORMAT_XML, QEL_REPORT_FULL, "report.xml"},
        {QEL_FORMAT_XML, QEL_REPORT_COMPACT, "compact.xml"},
        {QEL_FORMAT_JSON, QEL_REPORT_FULL, "report.json"},
        {QEL_FORMAT_JSON, QEL_REPORT_SUMMARY, "summary.json"},
        {QEL_FORMAT_HTML, QEL_REPORT_COMPACT, "compact.html"},
    };
    // Read once for all cases; only the exact value "1" rewrites, so the variable set to anything
    // else leaves the golden files alone.
    const char* update = getenv("TROV_UPDATE_GOLDEN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const std::string out = test_files::ReadAll(Export(c.format, c.mode, c.golden));
        const std::string golden = std::string(TROV_TEST_DATA_DIR) + "/export/" + c.golden;
        // The rewrite comes before the comparison, so an updating run compares the new file with
        // the text just written. A changed golden file therefore has to be read through before it
        // is kept.
        if (update && strcmp(update, "1") == 0) test_files::WriteAll(golden, out);
        EXPECT_EQ(out, test_files::ReadAll(golden));
    }
}

// The text report lines its columns up by the characters shown: owners and rules with non-ASCII
// letters take as many columns as ASCII ones of the same length, and the title's underline is as long
// as the title reads.
TEST_F(ReportExport, TextColumnsLineUpWithNonAsciiOwnersAndRules) {
    ZOT_SearchReport report;
    // The last letter before the "n" is spelled \x65 because a hex escape takes all hex digits
    // that follow: "\x9fe" would be one escape and not two characters.
    report.SetReportTitle("Gr\xc3\xb6\xc3\x9f\x65n \xe6\x9d\x8e");
    const uint32_t dir = report.GetPathHash()->GetPathId("/data");
    struct Row {
        const char* name;
        const char* owner;
        const char* rule;
    };
    // Shown length and byte length differ on purpose: "j\xc3\xbcrgen" is 6 characters in 7 bytes,
    // the two-character owner takes 6 bytes and the euro sign 3. Padding counted in bytes would
    // move the columns after them.
    const Row rows[] = {
        {"ascii.txt", "alice", "big"},
        {"umlaut.txt", "j\xc3\xbcrgen", "Gr\xc3\xb6\xc3\x9f\x65"},
        {"wide.txt", "\xe6\x9d\x8e\xe6\x98\x8e", "\xe2\x82\xac"},
    };
    for (const Row& r : rows) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = r.name;
        record.pathId = dir;
        record.ruleName = r.rule;
        ASSERT_EQ(report.AddResultRecord(record, r.owner, nullptr), 1);
    }
    const std::string path = m_dir.Path() + "/columns.txt";
    QEL_ReportExport exporter(&report, Settings(QEL_FORMAT_TEXT, QEL_REPORT_FULL));
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
    const std::string text = test_files::ReadAll(path);

    // Characters up to a byte offset: every byte but UTF-8 continuation bytes starts one.
    const auto shown = [](const std::string& line, size_t bytes) {
        // Masking with 0xC0 keeps the top two bits, which are 10 in a continuation byte. For c3
        // bc, the u with dots, c3 counts and bc does not, so n grows by one.
        size_t n = 0;
        for (size_t i = 0; i < bytes; ++i)
            n += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
        return n;
    };
    std::vector<std::string> lines;
    // Text after the last newline is not collected, so a last row without its line end would be
    // missing from the count checked below.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    ASSERT_GE(lines.size(), 2u) << text;
    // The title reads as 8 characters in 12 bytes; an underline measured in bytes would be four
    // too long.
    EXPECT_EQ(lines[1], std::string(shown(lines[0], lines[0].size()), '=')) << text;

    // Starts at a value that means not found. The last line with "Owner" wins, so the word may
    // also occur in the lines above the table.
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("Owner") != std::string::npos) header = i;
    // The rows must be the last lines of the report, with one line between them and the header.
    // With no header found the sum exceeds the line count and the test stops here, before the
    // index is used.
    ASSERT_EQ(header + 2 + std::size(rows), lines.size()) << text;
    const auto columnOf = [&](const std::string& line, const std::string& cell) {
        const size_t at = line.find(cell);
        EXPECT_NE(at, std::string::npos) << cell << " in " << line;
        // A cell that is missing has already failed the check above; returning 0 keeps the count
        // from running past the end of the line.
        return at == std::string::npos ? 0 : shown(line, at);
    };
    const size_t ruleColumn = columnOf(lines[header], "Rule ");
    const size_t nameColumn = columnOf(lines[header], "Name");
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string& line = lines[header + 2 + i];
        SCOPED_TRACE(line);
        // The first occurrence in the line is taken, so a rule text must not also occur in a cell
        // further left. Mind this when you add rows.
        EXPECT_EQ(columnOf(line, rows[i].rule), ruleColumn);
        EXPECT_EQ(columnOf(line, std::string("/data/") + rows[i].name), nameColumn);
    }
}

// The report's facts (title, command, host, user, label, folders searched) may hold any byte. The formats
// that hold UTF-8 only write them in the one spelling of names, as the plain text report does, so that
// look-alike folders stay apart and nothing reads U+FFFD; the CSV keeps the bytes. Every folder is
// listed, however long the list.
TEST_F(ReportExport, FactsComeInTheOneSpellingOfNamesWhole) {
    ZOT_SearchReport report;
    report.SetReportTitle("caf\xe9 \\ report");
    report.SetCommandName("M\xe9il");
    report.SetLabel("lab\x1b[2J");
    report.SetHostName("h\xe8st");
    report.SetUserName("us\xc3\xa9r");
    // The first two names end in a single byte that is not UTF-8, the third in a real U+FFFD. A
    // writer that replaced bad bytes with U+FFFD would make all three read alike.
    std::vector<std::string> folders = {"/t/dir\xe9", "/t/dir\xe8", "/t/dir\xef\xbf\xbd"};
    std::string shownInputs = "/t/dir\\xe9; /t/dir\\xe8; /t/dir\xef\xbf\xbd";
    std::string rawInputs = "/t/dir\xe9; /t/dir\xe8; /t/dir\xef\xbf\xbd";
    // Eleven long names push the joined list past what the 260-byte description below can hold,
    // 259 characters and the terminator.
    for (int k = 1; k <= 11; ++k) {
        const std::string folder = "/t/folder-" + std::to_string(k) + "-of-eleven-long-name";
        folders.push_back(folder);
        shownInputs += "; " + folder;
        rawInputs += "; " + folder;
    }
    for (const std::string& folder : folders)
        ASSERT_EQ(QEL_Command::AddInputPath(report.GetInputs(), folder.c_str(), 0), 1);
    // Holds the premise of the test: if shorter folder names let the list fit, a writer that
    // printed only the description would pass as well.
    ASSERT_GT(rawInputs.size(), 259u);
    char description[260];
    // The description has no room for the whole list, yet the whole list is expected below, so the
    // exporters have to take the folders from the report's inputs.
    QEL_Command::BuildInputDescription(report.GetInputs(), 0, description, sizeof(description));
    report.SetInputDescription(description); // as a search sets it

    struct Case {
        uint32_t format;
        const char* extension;
        const char* label; // JSON holds control characters exactly: only the bytes that are not UTF-8 escape
    };
    const Case cases[] = {{QEL_FORMAT_HTML, "html", "lab\\x1b[2J"}, {QEL_FORMAT_XML, "xml", "lab\\x1b[2J"},
                          {QEL_FORMAT_JSON, "json", "lab\x1b[2J"},  {QEL_FORMAT_EXCEL, "xlsx", "lab\\x1b[2J"},
                          {QEL_FORMAT_PDF, "pdf", "lab\\x1b[2J"},   {QEL_FORMAT_TEXT, "txt", "lab\\x1b[2J"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const std::string path = m_dir.Path() + "/facts." + c.extension;
        QEL_ReportExport exporter(&report, Settings(c.format, QEL_REPORT_SUMMARY));
        uint32_t error = 0;
        ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
        // The title's own backslash is expected doubled, so a typed backslash cannot be taken for
        // the start of an escaped byte. The user name is valid UTF-8 and stays as it is.
        const std::vector<std::string> shown = {"caf\\xe9 \\\\ report", "M\\xe9il", c.label, "h\\xe8st",
                                                "us\xc3\xa9r",          shownInputs};
        if (c.format == QEL_FORMAT_PDF || c.format == QEL_FORMAT_TEXT) {
            // Text lines: the PDF wraps a long cell, so blanks and line breaks are left out of the match.
            int status = -1;
            std::string text = c.format == QEL_FORMAT_PDF
                                   ? RunTool({"pdftotext", "-enc", "UTF-8", path, "-"}, &status)
                                   : test_files::ReadAll(path);
            // Only the PDF runs a tool; for plain text the status keeps its starting value of -1.
            if (c.format == QEL_FORMAT_PDF) ASSERT_EQ(status, 0) << "pdftotext (poppler-utils)";
            const auto squeezed = [](std::string t) {
                std::erase_if(t, [](char ch) { return ch == ' ' || ch == '\n' || ch == '\f'; });
                return t;
            };
            // The fact loses its blanks just as the text does, otherwise "report" after the
            // escaped backslash would not be found in the squeezed text.
            for (const std::string& fact : shown)
                EXPECT_NE(squeezed(text).find(squeezed(fact)), std::string::npos) << fact << " in\n" << text;
            // First and last position are equal when the character occurs once or not at all; the
            // folder list found above shows that it is there.
            EXPECT_EQ(text.find("\xef\xbf\xbd"), text.rfind("\xef\xbf\xbd"))
                << "one U+FFFD, the folder's own";
            continue;
        }
        // The reader prints one text per line in hex. The newline put in front lets the first line
        // match like the others, and matching from newline to newline demands the whole text of a
        // cell and not a part of it.
        const std::string lines = "\n" + PythonCheck("texts", path);
        for (const std::string& fact : shown)
            EXPECT_NE(lines.find("\n" + Hex(fact) + "\n"), std::string::npos) << fact << " in " << lines;
    }

    // The CSV keeps the bytes.
    const std::string path = m_dir.Path() + "/facts.csv";
    QEL_ReportExport exporter(&report, Settings(QEL_FORMAT_CSV, QEL_REPORT_SUMMARY));
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
    const std::string cells = PythonCheck("csv", path);
    // The closing quotes in the pattern make it the whole cell, so a folder list cut short does
    // not match.
    for (const std::string& raw : {std::string("M\xe9il"), std::string("h\xe8st"), rawInputs})
        EXPECT_NE(cells.find("\"" + Hex(raw) + "\""), std::string::npos) << Hex(raw) << " in " << cells;
}

TEST_F(ReportExport, RefusesWhatItCannotWrite) {
    struct Case {
        uint32_t format;
        uint32_t mode;
        std::string path;
        uint32_t error;
    };
    // The first three cases name a folder that exists, so the refusal comes from the format or the
    // mode. In the last three the folder is missing, and the error is the system's errno: one
    // output value carries both the exporter's own codes and system errors.
    const Case cases[] = {
        {7, QEL_REPORT_FULL, m_dir.Path() + "/x", QEL_EXPORT_ERR_FORMAT},
        {QEL_FORMAT_SQL, QEL_REPORT_FULL, m_dir.Path() + "/x", QEL_EXPORT_ERR_FORMAT},
        {QEL_FORMAT_CSV, 2, m_dir.Path() + "/x", QEL_EXPORT_ERR_FORMAT},
        {QEL_FORMAT_CSV, QEL_REPORT_FULL, m_dir.Path() + "/missing/x.csv", ENOENT},
        {QEL_FORMAT_EXCEL, QEL_REPORT_FULL, m_dir.Path() + "/missing/x.xlsx", ENOENT},
        {QEL_FORMAT_PDF, QEL_REPORT_FULL, m_dir.Path() + "/missing/x.pdf", ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " format " + std::to_string(c.format));
        QEL_ReportExport exporter(&m_report, Settings(c.format, c.mode));
        uint32_t error = 0;
        EXPECT_EQ(exporter.Run(c.path.c_str(), nullptr, nullptr, &error), 0);
        EXPECT_EQ(error, c.error);
        // A refusal must also leave no empty file at the target path.
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
    // The text formats only go to a string list.
    ZOT_StringList lines;
    QEL_ReportExport exporter(&m_report, Settings(QEL_FORMAT_PDF, QEL_REPORT_FULL));
    uint32_t error = 0;
    EXPECT_EQ(exporter.Run(&lines, nullptr, nullptr, &error), 0);
    // A PDF is not lines of text, so the target is refused with its own code although the format
    // itself can be written.
    EXPECT_EQ(error, QEL_EXPORT_ERR_TARGET);
}

// A stopped export leaves the older file whole and no temporary file beside it, whether the stop is
// seen among the rows of a large report or after the last row of a small one.
TEST_F(ReportExport, StopKeepsTheOlderFile) {
    ZOT_SearchReport big;
    const uint32_t dir = big.GetPathHash()->GetPathId("/big");
    for (uint32_t i = 0; i < 10000; ++i) {
        const std::string name = "f" + std::to_string(i);
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.pathId = dir;
        ASSERT_EQ(big.AddResultRecord(record, nullptr, nullptr), 1);
    }
    const std::string path = m_dir.Path() + "/old.csv";
    for (ZOT_SearchReport* report : {&big, &m_report}) {
        SCOPED_TRACE(report->GetResultCount());
        // Written anew in each round, so the second report also starts from the older file.
        test_files::WriteAll(path, "older export");
        // The event is set from the start and nothing resets it here, so the stop is already
        // waiting when the export begins.
        ZOT_Event stop(1, 1);
        QEL_ReportExport exporter(report, Settings(QEL_FORMAT_CSV, QEL_REPORT_FULL));
        uint32_t error = 0;
        EXPECT_EQ(exporter.Run(path.c_str(), nullptr, &stop, &error), 0);
        EXPECT_EQ(error, QEL_EXPORT_ERR_CANCELED);
        EXPECT_EQ(test_files::ReadAll(path), "older export");
        // Nothing else was written to this folder, so the one entry is old.csv itself; a temporary
        // file left behind would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.Path()), {}), 1);
    }
}

TEST_F(ReportExport, FilterAndLimitChooseTheRows) {
    // Marked: every second result; deleted results never show.
    for (uint32_t i = 0; i < 12; ++i)
        m_report.GetFilePool()->GetRecord(i)->filterMark = i % 2;
    // Results 1, 3, 5, 7, 9 and 11 are marked. Deleting number 1 leaves 11 rows in all and 5
    // marked ones, the counts used below.
    ASSERT_EQ(m_report.DeleteResult(1), 1);
    struct Case {
        int filter;
        uint32_t max;
        uint32_t rows;
    };
    // A limit of 0 means no limit. With filter and limit together the limit counts the rows that
    // pass the filter, and a limit above their number changes nothing.
    for (const Case c : {Case{0, 0, 11}, Case{1, 0, 5}, Case{0, 3, 3}, Case{1, 2, 2}, Case{1, 100, 5}}) {
        QEL_ExportSettings settings = Settings(QEL_FORMAT_JSON, QEL_REPORT_COMPACT);
        settings.filterActive = c.filter;
        settings.maxResults = c.max;
        QEL_ReportExport exporter(&m_report, settings);
        const std::string path = m_dir.Path() + "/f.json";
        ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, nullptr), 1);
        EXPECT_EQ(exporter.GetRowsWritten(), c.rows) << c.filter << " " << c.max;
        const std::string out = test_files::ReadAll(path);
        size_t objects = 0;
        // Quotes inside a JSON string are escaped, so this pattern cannot come from within a name;
        // it counts one hit per row written.
        for (size_t at = out.find("{\"name\": \"/"); at != std::string::npos;
             at = out.find("{\"name\": \"/", at + 1))
            ++objects;
        EXPECT_EQ(objects, c.rows) << out;
    }
}

TEST_F(ReportExport, CompressedExportIsAZipOfTheDocument) {
    QEL_ExportSettings settings = Settings(QEL_FORMAT_CSV, QEL_REPORT_FULL);
    // Exported without compression first, to learn the length the packed document must have.
    const std::string plain = Export(QEL_FORMAT_CSV, QEL_REPORT_FULL, "plain.csv");
    settings.compress = 1;
    QEL_ReportExport exporter(&m_report, settings);
    const std::string path = m_dir.Path() + "/report.csv.zip";
    uint32_t error = 0;
    ASSERT_EQ(exporter.Run(path.c_str(), nullptr, nullptr, &error), 1) << error;
    // The list has exactly one entry, named like the zip file without its ".zip", and its unpacked
    // size equals that of the plain export.
    EXPECT_EQ(PythonCheck("zip", path),
              "[[\"report.csv\", " + std::to_string(std::filesystem::file_size(plain)) + "]]");
}

TEST_F(ReportExport, NativeFileLoadsBack) {
    const std::string path = Export(QEL_FORMAT_NATIVE, QEL_REPORT_FULL, "report.qvr");
    ZOT_SearchReport loaded;
    uint32_t error = 0;
    ASSERT_EQ(loaded.Load(path.c_str(), nullptr, &error), 1) << error;
    ASSERT_EQ(loaded.GetFilePool()->GetResultCount(), 12u);
    char name[8192];
    // Record 4 is the name that is not UTF-8. The native file must give back its raw bytes, not
    // the escaped spelling the readable formats use, and this relies on the fixture's order of
    // results.
    ASSERT_EQ(loaded.GetFullName(loaded.GetFilePool()->GetRecord(4), name, sizeof(name)), 1);
    EXPECT_STREQ(name, "/data/plain/bad\xff\xfe.bin");
}

TEST_F(ReportExport, ReportExportUsesTheSameWriters) {
    const std::string path = m_dir.Path() + "/direct.xml";
    uint32_t error = 0;
    ASSERT_EQ(m_report.Export(path.c_str(), QEL_FORMAT_XML, QEL_REPORT_FULL, &error), 1) << error;
    // Two separate exports can only agree byte for byte because the fixture's clock override gives
    // both the same time of writing.
    EXPECT_EQ(test_files::ReadAll(path),
              test_files::ReadAll(Export(QEL_FORMAT_XML, QEL_REPORT_FULL, "via.xml")));
    EXPECT_EQ(m_report.Export(path.c_str(), QEL_FORMAT_SQL, QEL_REPORT_FULL, &error), 0);
    EXPECT_EQ(error, QEL_EXPORT_ERR_FORMAT);
}

TEST_F(ReportExport, ProgressEndsAtHundred) {
    ZOT_ProgressObjEx progress;
    // Starts at neither 0 nor 100, so the final 100 must have been set by the run.
    progress.SetProgress(55);
    QEL_ReportExport exporter(&m_report, Settings(QEL_FORMAT_TEXT, QEL_REPORT_FULL));
    const std::string path = m_dir.Path() + "/p.txt";
    ASSERT_EQ(exporter.Run(path.c_str(), &progress, nullptr, nullptr), 1);
    EXPECT_EQ(progress.GetProgress(), 100u);
}

// A file system that fills up halfway through the document: every format, and the zip of one, says
// the system's reason and leaves nothing behind.
TEST_F(ReportExport, AFullDiskSaysNoSpaceInEveryFormat) {
    // More text than the sink buffers (the disk fills while rows are written, not only at the end), and
    // names that do not compress, so that the zip outgrows the file system too.
    ZOT_SearchReport big;
    const uint32_t dir = big.GetPathHash()->GetPathId("/big");
    // A fixed seed, so that the amount of data does not change from run to run.
    std::mt19937_64 random(7);
    // A name has 48 random hex digits and ".log", 52 characters, so the names alone are about 1
    // MB. Packed, the 24 random bytes in each still need about 480 KB, far above the 64 KB the
    // file system offers.
    for (uint32_t i = 0; i < 20000; ++i) {
        char name[80];
        snprintf(name, sizeof(name), "%016llx%016llx%016llx.log", static_cast<unsigned long long>(random()),
                 static_cast<unsigned long long>(random()), static_cast<unsigned long long>(random()));
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name;
        record.pathId = dir;
        record.size = i * 1000;
        ASSERT_EQ(big.AddResultRecord(record, nullptr, nullptr), 1);
    }
    struct Case {
        uint32_t format;
        int compress;
        const char* name;
    };
    const Case cases[] = {
        {QEL_FORMAT_HTML, 0, "r.html"}, {QEL_FORMAT_TEXT, 0, "r.txt"},  {QEL_FORMAT_CSV, 0, "r.csv"},
        {QEL_FORMAT_XML, 0, "r.xml"},   {QEL_FORMAT_JSON, 0, "r.json"}, {QEL_FORMAT_PDF, 0, "r.pdf"},
        {QEL_FORMAT_EXCEL, 0, "r.xlsx"}, {QEL_FORMAT_NATIVE, 0, "r.qvr"}, {QEL_FORMAT_HTML, 1, "r.html.zip"},
        {QEL_FORMAT_PDF, 1, "r.pdf.zip"},
    };
    const std::string full = m_dir.Path() + "/full";
    // The mount point has to exist before the file system is mounted on it.
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    // Failures are gathered as one text and checked after the run; an empty text means that all
    // cases behaved.
    const mount_test::Outcome outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        std::string failures;
        for (const Case& c : cases) {
            QEL_ExportSettings settings = Settings(c.format, QEL_REPORT_FULL);
            settings.compress = c.compress;
            QEL_ReportExport exporter(&big, settings);
            const std::string path = full + "/" + c.name;
            uint32_t error = 0;
            if (exporter.Run(path.c_str(), nullptr, nullptr, &error) != 0)
                failures += std::string(c.name) + " was written; ";
            else if (error != ENOSPC)
                failures += std::string(c.name) + " failed with " + std::to_string(error) + "; ";
            // An empty folder after each case also gives the next one the full 64 KB; leftovers
            // would make it fail sooner and for another reason.
            if (std::distance(std::filesystem::directory_iterator(full), {}) != 0)
                failures += std::string(c.name) + " left a file behind; ";
        }
        return failures;
    });
    // When the run in its own mount namespace did not take place, the test is skipped with the
    // reason and not failed.
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}
