#include "common/ScopedEnv.h"
#include "common/SmbServer.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "trovix/TrovixRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using trovix_test::AfterBanner;
using trovix_test::ResultLines;
using trovix_test::RunResult;
using trovix_test::TrovixHome;

// The user configuration of home: an entry with the password of the share "priv" (or a wrong one).
void WriteShareEntry(const TrovixHome& home, const std::string& share, const char* password) {
    const ScopedEnv xdg("XDG_CONFIG_HOME", home.XdgDir());
    {
        QEL_Config config(QEL_PRODUCT_TOOL);
        config.InitDefaults(QEL_PRODUCT_TOOL);
        ZOT_ConfigObj options("Options");
        ZOT_SearchConfigUser user(&config, &options);
        uint32_t error = 0;
        ASSERT_TRUE(user.LoadOrInitConfig(&config, nullptr, &error)) << error;
        auto* entry = new ZOT_NetShareInfo;
        entry->SetShareName(share.c_str());
        entry->SetUseCustomLogin(1);
        entry->SetUserName(test_smb::SmbServer::kUser);
        entry->SetPassword(password);
        ASSERT_TRUE(user.GetNetShares()->AddShare(entry));
        ASSERT_TRUE(user.SaveConfig(&error)) << error;
    }
}

// What find lists: the files below folder whose names match the wildcard, as share paths.
std::set<std::string> FindFiles(const std::string& folder, const std::string& share, const char* suffix,
                                const std::string& skip = "") {
    std::set<std::string> files;
    for (auto it = std::filesystem::recursive_directory_iterator(folder);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        if (!skip.empty() && path.rfind(folder + "/" + skip, 0) == 0) continue;
        if (!it->is_regular_file()) continue;
        const std::string name = it->path().filename().string();
        if (name.size() >= strlen(suffix) &&
            name.compare(name.size() - strlen(suffix), std::string::npos, suffix) == 0)
            files.insert(share + path.substr(folder.size()));
    }
    return files;
}

std::set<std::string> Lines(const std::string& out) {
    auto lines = ResultLines(out);
    return {lines.begin(), lines.end()};
}

TEST(ZOT_SearchToolSmb, ServerSearchFindsWhatFindListsInTheShares) {
    TEST_SMB_SERVER();
    TrovixHome home;
    // The backslash form, with the port the login is stored for.
    WriteShareEntry(home, "\\\\" + smb.Host() + "\\priv", test_smb::SmbServer::kPassword);
    std::set<std::string> expected;
    for (const char* share : {"big", "docs", "priv", "pub"}) {
        auto files = FindFiles(smb.Folder(share), smb.Share(share), ".txt", "locked");
        expected.insert(files.begin(), files.end());
    }
    ASSERT_GT(expected.size(), 8u);
    // Hosts split at ';', ',' and blanks: the same host twice lists its shares twice (and the search
    // goes through each once).
    RunResult run = home.Run({"-search", "*.txt", "-server", smb.Host() + " ;," + smb.Host()});
    const std::string out = AfterBanner(run.out);
    // The shares in the server's order, then the same list as the inputs of one search.
    const std::string header =
        "Detecting Available Network Shares ...\n\n8 - Accessible Network Shares Detected:\n\n";
    ASSERT_EQ(out.find(header), 0u) << out;
    const size_t listEnd = out.find("\n\n", header.size());
    ASSERT_NE(listEnd, std::string::npos);
    const std::string listed = out.substr(header.size(), listEnd + 1 - header.size());
    std::set<std::string> names;
    for (size_t pos = 0, next; (next = listed.find('\n', pos)) != std::string::npos; pos = next + 1)
        names.insert(listed.substr(pos, next - pos));
    EXPECT_EQ(names, (std::set<std::string>{smb.Share("big"), smb.Share("docs"), smb.Share("priv"),
                                            smb.Share("pub")}));
    EXPECT_EQ(out.find("\n\nSearching Network Shares:\n\n" + listed + "\n"), listEnd) << out;
    EXPECT_EQ(Lines(run.out), expected) << out;
    // The folder the guest cannot list is the one error of the run, which fails it, as it fails
    // -server_execute_command.
    EXPECT_NE(run.err.find("Process Errors (1):"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(smb.Share("docs") + "/locked - "), std::string::npos) << run.err;
    EXPECT_EQ(1, run.exitCode);
}

// Without the password of "priv", the guest cannot open it: it is named, not counted and not searched.
TEST(ZOT_SearchToolSmb, AShareTheGuestCannotOpenIsNotCounted) {
    TEST_SMB_SERVER();
    TrovixHome home;
    RunResult run = home.Run({"-search", "notes.txt", "-server", smb.Host()});
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(
        out.find("Detecting Available Network Shares ...\n\n3 - Accessible Network Shares Detected:\n\n"), 0u)
        << out;
    EXPECT_EQ(out.find(smb.Share("priv")), std::string::npos) << out;
    EXPECT_NE(run.err.find("Network share not accessible - " + smb.Share("priv") + ": "), std::string::npos)
        << run.err;
    EXPECT_EQ(Lines(run.out), std::set<std::string>{smb.Share("docs") + "/notes.txt"}) << out;
}

TEST(ZOT_SearchToolSmb, BatchSearchesShareByShare) {
    TEST_SMB_SERVER();
    TrovixHome home;
    // A share whose search fails ends a batch: every share here can be read.
    WriteShareEntry(home, smb.Share("priv"), test_smb::SmbServer::kPassword);
    RunResult run = home.Run({"-search", "notes.txt", "-server", smb.Host(), "-batch"});
    const std::string out = AfterBanner(run.out);
    EXPECT_NE(out.find("4 - Accessible Network Shares Detected:"), std::string::npos) << out;
    // One search per share, in order, each with its own results.
    const std::string marker = "Searching Network Share: ";
    std::vector<size_t> at;
    for (size_t pos = out.find(marker); pos != std::string::npos; pos = out.find(marker, pos + 1))
        at.push_back(pos);
    ASSERT_EQ(at.size(), 4u) << out;
    at.push_back(out.size());
    // The one search of the share "docs" has the one result.
    uint32_t docsSearches = 0;
    for (size_t i = 0; i + 1 < at.size(); ++i) {
        const std::string part = out.substr(at[i], at[i + 1] - at[i]);
        const bool docs = part.rfind(marker + smb.Share("docs") + "\n\n", 0) == 0;
        docsSearches += docs ? 1 : 0;
        EXPECT_EQ(Lines(part),
                  docs ? std::set<std::string>{smb.Share("docs") + "/notes.txt"} : std::set<std::string>{})
            << part;
    }
    EXPECT_EQ(docsSearches, 1u);
}

TEST(ZOT_SearchToolSmb, DigestFindsAFileByItsBytes) {
    TEST_SMB_SERVER();
    TrovixHome home;
    for (const char* option : {"-md5", "-sha256"}) {
        SCOPED_TRACE(option);
        const std::string digest = std::string(option) == "-md5"
                                       ? "5b6a183b10f90f09bf4482181fc5301e"
                                       : "64cc5a4e2b3b71e07d2280ca79071554d34b9ce21e19c8aa7c2a894f1b353dc2";
        RunResult run = home.Run({"-search", "", option, digest, "-server", smb.Host()});
        EXPECT_EQ(Lines(run.out), std::set<std::string>{smb.Share("pub") + "/data/unique.bin"}) << run.out;
    }
}

TEST(ZOT_SearchToolSmb, WrongPasswordIsAnErrorOfThatShare) {
    TEST_SMB_SERVER();
    TrovixHome home;
    WriteShareEntry(home, smb.Share("priv"), "not the password");
    RunResult run = home.Run({"-search", "*.txt", "-dir", smb.Share("priv"), smb.Share("docs")});
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_EQ(Lines(run.out), (std::set<std::string>{smb.Share("docs") + "/notes.txt",
                                                     smb.Share("docs") + "/letters/one.txt"}))
        << out;
    EXPECT_NE(run.err.find(smb.Share("priv") + " - "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(smb.Share("docs") + "/locked - "), std::string::npos) << run.err;
}

// A login is bound to the name it was stored for: a server now behind that name whose share lets guests
// in refuses the login, and the search names the share as failed instead of searching it as a guest.
TEST(ZOT_SearchToolSmb, AShareWhoseLoginIsRefusedIsAFailureNotAGuestSearch) {
    test_smb::SmbServer other({"team"});
    ASSERT_TRUE(other.Start()) << other.Failure();
    test_smb::WriteFile(other.Folder("team") + "/plan.txt", "another machine's file\n");
    TrovixHome home;
    WriteShareEntry(home, other.Share("team"), test_smb::SmbServer::kPassword);
    RunResult run = home.Run({"-search", "*.txt", "-dir", other.Share("team")});
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_TRUE(Lines(run.out).empty()) << out;
    EXPECT_NE(run.err.find("The search failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(other.Share("team") + " - Permission denied"), std::string::npos) << run.err;
}

// A host that sends a name the share client will not take (a backslash in it, as a server that keeps
// names as they are on disk sends it): the folder holding it is named for that, the rest of the share is
// searched, and nothing of the share library lands among the results on standard output.
TEST(ZOT_SearchToolSmb, AFolderWithANameTheClientRefusesIsNamedAndTheRestSearched) {
    test_smb::SmbServer raw({"raw"}, "  mangled names = no\n");
    ASSERT_TRUE(raw.Start()) << raw.Failure();
    std::filesystem::create_directories(raw.Folder("raw") + "/odd");
    std::filesystem::create_directories(raw.Folder("raw") + "/fine");
    test_smb::WriteFile(raw.Folder("raw") + "/odd/back\\slash.txt", "x");
    test_smb::WriteFile(raw.Folder("raw") + "/odd/hidden.txt", "x");
    test_smb::WriteFile(raw.Folder("raw") + "/fine/kept.txt", "x");
    test_smb::WriteFile(raw.Folder("raw") + "/top.txt", "x");
    TrovixHome home;
    RunResult run = home.Run({"-search", "*.txt", "-dir", raw.Share("raw")});
    const std::string out = AfterBanner(run.out);
    EXPECT_EQ(run.exitCode, 1) << out << run.err;
    EXPECT_EQ(Lines(run.out),
              (std::set<std::string>{raw.Share("raw") + "/top.txt", raw.Share("raw") + "/fine/kept.txt"}))
        << out;
    EXPECT_NE(run.err.find(raw.Share("raw") + "/odd - Not listed: the host sent a name in this folder that "
                                              "cannot be read here"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(out.find("finfo"), std::string::npos) << out;
}

// A share named as a folder, in any of its forms, that could not be read whole (the folder of "docs" the
// guest cannot list) fails the run after its results, as -server does.
TEST(ZOT_SearchToolSmb, AShareGivenAsAFolderFailsAfterErrors) {
    TEST_SMB_SERVER();
    TrovixHome home;
    const std::string file = home.WorkDir() + "/docs.xml";
    trovix_test::WriteAll(file,
                          "<search name='docs'><directories><directory>" + smb.Share("docs") +
                              "</directory></directories><rules><name op='WILDCARD'>*.txt</name></rules>"
                              "</search>");
    const std::vector<std::vector<std::string>> lines = {
        {"-search", "*.txt", "-dir", smb.Share("docs")},
        {"-search", "*.txt", "-dir", "smb://" + smb.Host() + "/docs"},
        {"-execute", file},
    };
    for (const auto& words : lines) {
        SCOPED_TRACE(words.back());
        RunResult run = home.Run(words);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(smb.Share("docs") + "/locked - "), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(smb.Share("docs") + "/letters/one.txt"), std::string::npos) << run.out;
    }
}

// A command file run over the shares of a host: its own folders give way to the shares.
TEST(ZOT_SearchToolSmb, ExecuteRunsACommandFileOverTheShares) {
    TEST_SMB_SERVER();
    TrovixHome home;
    const std::string file = home.WorkDir() + "/letters.xml";
    trovix_test::WriteAll(file,
                          "<search name='letters'><directories><directory>" + home.Root() +
                              "</directory></directories><rules><name op='WILDCARD'>one.*</name></rules>"
                              "</search>");
    // The options of a search apply to share searches too.
    RunResult run =
        home.Run({"-execute", file, "-server", smb.Host(), "-perf", "FULL", "-max_results", "100"});
    // The folder of "docs" that the guest cannot list is an error of the search: exit 1.
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_NE(run.err.find(smb.Share("docs") + "/locked - "), std::string::npos) << run.err;
    EXPECT_EQ(Lines(run.out), std::set<std::string>{smb.Share("docs") + "/letters/one.txt"}) << run.out;
}

// Browsing needs NetBIOS, which is off here: no host, said so.
TEST(ZOT_SearchToolSmb, NetworkWithoutBrowsingFindsNoServer) {
    TrovixHome home;
    RunResult run = home.Run({"-search", "*.txt", "-network"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "No servers detected on the network.\n");
}

} // namespace
