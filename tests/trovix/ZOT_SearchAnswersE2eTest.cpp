// Searches answer what their rules say, the same through trovix over local folders and through a command
// the built trovsrs runs on loopback (both in private folders, one rule engine): local calendar days,
// long regular expression matches, files whose size reads 0, letter case and UTF-16 in the text rule,
// attribute words.
#include "common/ScopedTimeZone.h"
#include "trovix/TrovixRun.h"
#include "trovsrs/ServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using server_process::ServerProcess;
using trovix_test::ResultLines;
using trovix_test::RunResult;
using trovix_test::TrovixHome;
using trovix_test::WriteAll;

namespace {

// A zone of whole hours east of UTC in which the current local time is 22:xx (20:xx when that zone would
// be UTC itself), so that the local day began long before now and not at UTC midnight.
struct EveningZone {
    int hoursEast = 0;
    std::string tz; // POSIX form: "<+13>-13" is UTC+13, "<-05>5" UTC-5
    EveningZone() {
        const time_t now = time(nullptr);
        struct tm utc {};
        gmtime_r(&now, &utc);
        hoursEast = ((22 - utc.tm_hour) % 24 + 24) % 24;
        if (hoursEast > 12) hoursEast -= 24;
        if (hoursEast == 0) hoursEast = -2;
        // The quoted name has at least three characters ("+09"), or the C library takes the zone for UTC.
        char name[8];
        snprintf(name, sizeof(name), "%c%02d", hoursEast >= 0 ? '+' : '-', std::abs(hoursEast));
        tz = std::string("<") + name + ">" + std::to_string(-hoursEast);
    }
    // The Unix time of today's local hour:minute (minus days).
    time_t At(int hour, int minute, int daysBack = 0) const {
        const time_t now = time(nullptr);
        const time_t local = now + hoursEast * 3600;
        const time_t midnight = local - local % 86400 - hoursEast * 3600;
        return midnight - daysBack * 86400 + hour * 3600 + minute * 60;
    }
};

bool Touch(const std::string& path, time_t when) {
    if (!WriteAll(path, "x")) return false;
    const struct timespec times[2] = {{when, 0}, {when, 0}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

class SearchAnswersE2e : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Start()) << m_server.Output(); }

    struct Answer {
        RunResult run;
        std::vector<std::string> found;
    };
    // The rules searched in folder by trovix itself.
    Answer Local(const std::string& rules, const std::string& folder) {
        const std::string file = RulesFile(rules);
        Answer answer;
        answer.run = m_home.Run({"-search", file, "-dir", folder}, {"TZ=" + m_zone.tz});
        answer.found = Sorted(ResultLines(answer.run.out));
        return answer;
    }
    // The same rules as a command the server keeps and runs.
    Answer Server(const std::string& rules, const std::string& folder) {
        const std::string file = RulesFile(rules);
        const std::string name = "C" + std::to_string(++m_commands);
        Answer answer;
        RunResult added = Trovix({"-server_add_command", name, "-dir", folder, "-rules", file});
        EXPECT_EQ(added.exitCode, 0) << added.out << added.err;
        answer.run = Trovix({"-server_execute_command", name});
        answer.found = Sorted(ResultLines(answer.run.out));
        return answer;
    }
    // Both roads find exactly what is expected.
    void ExpectBoth(const std::string& rules, const std::string& folder, std::vector<std::string> expected) {
        expected = Sorted(expected);
        const Answer local = Local(rules, folder);
        EXPECT_EQ(local.found, expected) << "trovix -search\n" << local.run.out << local.run.err;
        const Answer server = Server(rules, folder);
        EXPECT_EQ(server.found, expected) << "server command\n" << server.run.out << server.run.err;
    }
    RunResult Trovix(std::vector<std::string> args) {
        args.insert(args.end(), {"-host", "127.0.0.1", "-port", std::to_string(m_server.GetPort())});
        return m_home.Run(args, {"TROVIX_PASSWORD=" + m_server.FirstStartPassword(), "TZ=" + m_zone.tz}, 300);
    }
    std::string RulesFile(const std::string& rules) {
        const std::string file = m_home.Root() + "/rules-" + std::to_string(++m_files) + ".xml";
        EXPECT_TRUE(WriteAll(file, "<rules>" + rules + "</rules>"));
        return file;
    }
    std::string Folder(const std::string& name) {
        const std::string path = m_home.Root() + "/" + name;
        std::filesystem::create_directories(path);
        return path;
    }

    EveningZone m_zone;
    ScopedTimeZone m_tz{m_zone.tz.c_str()}; // the server started here runs in it
    TrovixHome m_home{128, 0755};
    ServerProcess m_server{TROVSRS_PROGRAM};
    uint32_t m_commands = 0;
    uint32_t m_files = 0;
};

} // namespace

// Five files of one local day and one of the evening before: "today" is the local day, wherever the UTC
// day begins; the windows and day counts count local days.
TEST_F(SearchAnswersE2e, TodayIsTheLocalDay) {
    const std::string tree = Folder("days");
    std::vector<std::string> today;
    const int times[][2] = {{0, 30}, {6, 0}, {10, 0}, {12, 30}, {20, 0}};
    for (const auto& t : times) {
        const std::string path = tree + "/at-" + std::to_string(t[0]) + "-" + std::to_string(t[1]);
        ASSERT_TRUE(Touch(path, m_zone.At(t[0], t[1])));
        today.push_back(path);
    }
    const std::string yesterday = tree + "/yesterday-23-30";
    ASSERT_TRUE(Touch(yesterday, m_zone.At(23, 30, 1)));
    const std::string weekAgo = tree + "/week-ago-0-10";
    ASSERT_TRUE(Touch(weekAgo, m_zone.At(0, 10, 7)));
    const std::string eightDays = tree + "/eight-days-23-50";
    ASSERT_TRUE(Touch(eightDays, m_zone.At(23, 50, 8)));
    SCOPED_TRACE("TZ=" + m_zone.tz);

    ExpectBoth("<mtime>TODAY</mtime>", tree, today);
    ExpectBoth("<mtime op='EQ'>Days(1)</mtime>", tree, {yesterday});
    std::vector<std::string> week = today;
    week.insert(week.end(), {yesterday, weekAgo});
    ExpectBoth("<mtime>WEEK</mtime>", tree, week);
    ExpectBoth("<mtime op='GT'>Weeks(1)</mtime>", tree, {eightDays});
}

// A match that runs over 400,000 bytes is found; one that could run past what is followed names its file
// as not wholly searched. A file whose size reads 0 (/proc) is read to its end.
TEST_F(SearchAnswersE2e, ContentIsReadToItsEnd) {
    const std::string tree = Folder("long");
    ASSERT_TRUE(WriteAll(tree + "/long-match", std::string(400000, 'a') + "NEEDLE"));
    ASSERT_TRUE(WriteAll(tree + "/no-match", std::string(400000, 'a') + "NEEDLX"));
    ExpectBoth("<text op='REGEX'>^a*NEEDLE</text>", tree, {tree + "/long-match"});

    const std::string endless = Folder("endless") + "/endless";
    ASSERT_TRUE(WriteAll(endless, std::string(17 * 1024 * 1024, 'a')));
    for (const Answer& answer : {Local("<text op='REGEX'>^a*NEEDLE</text>", Folder("endless")),
                                 Server("<text op='REGEX'>^a*NEEDLE</text>", Folder("endless"))}) {
        EXPECT_TRUE(answer.found.empty()) << answer.run.out;
        EXPECT_NE((answer.run.out + answer.run.err).find(endless + " - Not wholly searched"),
                  std::string::npos)
            << answer.run.out << answer.run.err;
    }

    const struct stat probe = [] {
        struct stat st {};
        stat("/proc/sys/kernel/ostype", &st);
        return st;
    }();
    ASSERT_EQ(probe.st_size, 0);
    for (const Answer& answer : {Local("<text op='CS'>Linux</text>", "/proc/sys/kernel"),
                                 Server("<text op='CS'>Linux</text>", "/proc/sys/kernel")}) {
        EXPECT_NE(std::find(answer.found.begin(), answer.found.end(), "/proc/sys/kernel/ostype"),
                  answer.found.end())
            << answer.run.out;
    }
}

// The text rule folds letters of every script as names fold, and reads a file that starts with a UTF-16
// mark as its text.
TEST_F(SearchAnswersE2e, TextFoldsEveryScriptAndReadsUtf16) {
    const std::string tree = Folder("texts");
    ASSERT_TRUE(WriteAll(tree + "/utf8.txt", "Die Gr\xC3\xB6\xC3\x9F"
                                             "e"));
    // "Die Größe" in UTF-16 little-endian with its mark.
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string("Die Gr\xF6\xDF"
                                    "e"))
        utf16.append({c, '\0'});
    ASSERT_TRUE(WriteAll(tree + "/utf16.txt", utf16));
    ASSERT_TRUE(WriteAll(tree + "/other.txt", "Die Gr\xC3\xB6sse"));
    ExpectBoth("<text op='CS'>GR\xC3\x96\xC3\x9F"
               "E</text>",
               tree, {tree + "/utf8.txt", tree + "/utf16.txt"});
}

// Attribute words mean what Linux has: a file with a hole of 4 GiB is a sparse file. A word no file here
// can have is refused by name before anything runs.
TEST_F(SearchAnswersE2e, AttributeWordsMeanWhatLinuxHas) {
    const std::string tree = Folder("attributes");
    ASSERT_TRUE(WriteAll(tree + "/plain", "x"));
    const int fd = open((tree + "/disk.img").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4ll << 30), 0);
    close(fd);
    ExpectBoth("<attributes op='CS'>Sparse-File</attributes>", tree, {tree + "/disk.img"});
    ExpectBoth("<attributes op='NC'>Sparse-File</attributes>", tree, {tree + "/plain"});

    const std::string rules = RulesFile("<attributes op='NC'>Archive</attributes>");
    const std::string name = "<attributes>: No file found here has the attribute Archive: searches list files";
    const RunResult local = m_home.Run({"-search", rules, "-dir", tree});
    EXPECT_EQ(local.exitCode, 1);
    EXPECT_NE(local.err.find(name), std::string::npos) << local.out << local.err;
    const RunResult added = Trovix({"-server_add_command", "Archive", "-dir", tree, "-rules", rules});
    EXPECT_EQ(added.exitCode, 1);
    EXPECT_NE(added.err.find(name), std::string::npos)
        << added.out << added.err;
}

// A FIFO and a socket have no text to read: the text rule takes them neither for holding the text nor
// for lacking it, so NOR over it leaves them out as NC does, where it listed them.
TEST_F(SearchAnswersE2e, NothingIsSaidToLackATextItHasNoBytesFor) {
    const std::string tree = Folder("special");
    ASSERT_TRUE(WriteAll(tree + "/with.txt", "a needle here"));
    ASSERT_TRUE(WriteAll(tree + "/without.txt", "hay only"));
    ASSERT_EQ(mkfifo((tree + "/fifo").c_str(), 0644), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(sock, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = tree + "/socket";
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    close(sock);
    ExpectBoth("<rules logic='NOR'><text op='CS'>needle</text></rules>", tree, {tree + "/without.txt"});
    ExpectBoth("<text op='NC'>needle</text>", tree, {tree + "/without.txt"});
}
