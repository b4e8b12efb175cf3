/*
 * Checks the product configuration: defaults by product type, copies, the round trip through a
 * tree, and the file on disk. FillAll and ExpectSameFields work as a pair, one setting the fields
 * and the other comparing them, so a new field belongs in both or the copy and round trip tests
 * will not notice its loss. The file tests call Init, which fixes the path, before LoadConfig.
 * LoadConfig writes defaults for a missing or damaged file but stops at one it may not read.
 * SetConfigDir changes state shared by the whole process, so the test that uses it sets it back.
 */
#include "libqel/admin/QEL_Config.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libqel/admin/QEL_Product.h"
#include "common/UnprivilegedRun.h"
#include "qel/AdminTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <vector>

using admin_test::TempDir;

namespace {

// Gives every field a value that differs from the defaults.
void FillAll(QEL_Config& c) {
    c.SetProductType(142);
    c.SetCommandMode(-3);
    // The top bit is set, so a save time that passes through a signed 64-bit number on its way
    // would show up as a difference.
    c.SetSaveTime(0xFEDCBA9876543210ull);
    c.GetSavedProductVersion("17.0.1");
    c.SetRootDir("/srv/trovix root");
    c.SetHttpdDir("/srv/httpd");
    c.SetPluginsDir("/srv/plugins");
    c.SetWebServerName("help.example");
    c.SetWebDirectory("/docs");
    c.SetWebPortNumber(8443);
    c.SetUpdateServerName("upd.example");
    c.SetUpdateResourceName("/v.xml");
    // The ports set here include both ends of the valid range, 65535 and 1, which a signed 16-bit
    // or a wrongly bounded check would lose.
    c.SetUpdatePortNumber(65535);
    // The ampersand and the quotes have to survive the escaping of the saved form.
    c.SetOnlineHelpUrl("https://help.example/?a=1&b='2'");
    c.SetReleaseNotesUrl("https://help.example/notes");
    c.SetProductPageUrl("https://product.example/");
    c.SetControlPort(1);
    c.SetWebAccessPort(65534);
    c.SetOemProductName("Zoeken \xC3\xA9\xC3\xA9n");
    c.SetOemProductUrl("https://oem.example/");
    c.SetOemVendorName("Vendor; \"quoted\"");
    c.SetOemVendorUrl("https://vendor.example/");
    // One plain field and one nested object, so that the comparison of signatures has to go below
    // the top level.
    c.GetSignatures()->AddField("sig1", "abc");
    c.GetSignatures()->AddConfigObj("nested")->AddField("k", uint32_t(7));
}

// withFileName is true for copies, which have to carry the path set by Init, and false after a
// round trip through a tree, where the path is not expected to travel.
void ExpectSameFields(const QEL_Config& a, const QEL_Config& b, bool withFileName) {
    EXPECT_EQ(a.GetProductType(), b.GetProductType());
    EXPECT_EQ(a.GetCommandMode(), b.GetCommandMode());
    EXPECT_EQ(a.GetSaveTime(), b.GetSaveTime());
    if (withFileName) {
        EXPECT_STREQ(a.GetConfigFileName(), b.GetConfigFileName());
    }
    EXPECT_STREQ(a.GetSavedProductVersion(), b.GetSavedProductVersion());
    EXPECT_STREQ(a.GetRootDir(), b.GetRootDir());
    EXPECT_STREQ(a.GetHttpdDir(), b.GetHttpdDir());
    EXPECT_STREQ(a.GetPluginsDir(), b.GetPluginsDir());
    EXPECT_STREQ(a.GetWebServerName(), b.GetWebServerName());
    EXPECT_STREQ(a.GetWebDirectory(), b.GetWebDirectory());
    EXPECT_EQ(a.GetWebPortNumber(), b.GetWebPortNumber());
    EXPECT_STREQ(a.GetUpdateServerName(), b.GetUpdateServerName());
    EXPECT_STREQ(a.GetUpdateResourceName(), b.GetUpdateResourceName());
    EXPECT_EQ(a.GetUpdatePortNumber(), b.GetUpdatePortNumber());
    EXPECT_STREQ(a.GetOnlineHelpUrl(), b.GetOnlineHelpUrl());
    EXPECT_STREQ(a.GetReleaseNotesUrl(), b.GetReleaseNotesUrl());
    EXPECT_STREQ(a.GetProductPageUrl(), b.GetProductPageUrl());
    EXPECT_EQ(a.GetControlPort(), b.GetControlPort());
    EXPECT_EQ(a.GetWebAccessPort(), b.GetWebAccessPort());
    EXPECT_STREQ(a.GetOemProductName(), b.GetOemProductName());
    EXPECT_STREQ(a.GetOemProductUrl(), b.GetOemProductUrl());
    EXPECT_STREQ(a.GetOemVendorName(), b.GetOemVendorName());
    EXPECT_STREQ(a.GetOemVendorUrl(), b.GetOemVendorUrl());
    EXPECT_TRUE(a.GetSignatures()->IsEqual(b.GetSignatures()));
    // The last two folders are derived from the root and httpd folders, so they agree only if
    // those were carried over.
    EXPECT_STREQ(a.GetReportsDir(), b.GetReportsDir());
    EXPECT_STREQ(a.GetWebResourcesDir(), b.GetWebResourcesDir());
}

} // namespace

// The numbers of the two families interleave: 107 to 110 lie between 102 and 112, and 137 stands
// next to 138. A new type therefore needs its own entry and cannot be covered by widening a range.
// Types such as 129 and 142 belong to neither family.
TEST(QEL_Config, ProductFamiliesByType) {
    struct Case {
        uint32_t type;
        bool lisvane;
        bool ombrel;
    } const cases[] = {{101, true, false},  {102, true, false},        {112, true, false},
                       {138, true, false},  {107, false, true},        {108, false, true},
                       {109, false, true},  {110, false, true},        {137, false, true},
                       {129, false, false}, {142, false, false},       {103, false, false},
                       {0, false, false},   {0xFFFFFFFF, false, false}};
    for (const Case& c : cases) {
        QEL_Config config(c.type);
        EXPECT_EQ(config.IsLisvane(), c.lisvane) << c.type;
        EXPECT_EQ(config.IsOmbrel(), c.ombrel) << c.type;
    }
}

TEST(QEL_Config, DefaultsFollowTheProduct) {
    QEL_Config server(QEL_PRODUCT_SERVER);
    EXPECT_EQ(server.GetControlPort(), QEL_GetControlPort(QEL_PRODUCT_SERVER));
    EXPECT_EQ(server.GetWebAccessPort(), QEL_GetWebAccessPort(QEL_PRODUCT_SERVER));
    EXPECT_NE(server.GetControlPort(), server.GetWebAccessPort());
    EXPECT_STREQ(server.GetProductName(), "Trovix Server");
    EXPECT_STREQ(server.GetReportsDir(), "/var/lib/trovix/reports");
    // The derived folders follow a later change of their parents: root /tmp/x gives
    // /tmp/x/reports, in place of the default under /var/lib/trovix.
    server.SetRootDir("/tmp/x");
    server.SetHttpdDir("/tmp/h");
    EXPECT_STREQ(server.GetReportsDir(), "/tmp/x/reports");
    EXPECT_STREQ(server.GetWebResourcesDir(), "/tmp/h/resources");
}

TEST(QEL_Config, CopiesAreDeepAndComplete) {
    QEL_Config source(QEL_PRODUCT_SERVER);
    FillAll(source);
    // Init comes before the copies are made, so that there is a file name for them to carry.
    ASSERT_TRUE(source.Init("/tmp/some/where.cfg", nullptr));
    QEL_Config copy(source);
    ExpectSameFields(source, copy, true);
    // The target starts as another product, so a field that the assignment skipped can show its
    // old value.
    QEL_Config assigned(QEL_PRODUCT_TOOL);
    assigned = source;
    ExpectSameFields(source, assigned, true);
    // The signatures are the copy's own.
    copy.GetSignatures()->AddField("only-in-copy", "1");
    // If both objects shared one signature tree, the field added to the copy would be found here
    // as well.
    EXPECT_FALSE(source.GetSignatures()->IsFieldExists("only-in-copy"));
}

// Text that is too long is cut without a refusal: of 400 characters the first 259 stay.
TEST(QEL_Config, TextSettersKeepAtMost259Characters) {
    QEL_Config config;
    std::string longText(400, 'x');
    config.SetOemVendorName(longText.c_str());
    EXPECT_EQ(strlen(config.GetOemVendorName()), 259u);
}

TEST(QEL_Config, SerializeRoundTripCarriesEveryField) {
    QEL_Config source;
    FillAll(source);
    ZOT_ConfigObj tree("ProductConfig");
    ASSERT_TRUE(source.Serialize(&tree));
    EXPECT_EQ(admin_test::ValueAt(&tree, "FileType"), "1011");
    EXPECT_EQ(admin_test::ValueAt(&tree, "ProductType"), "142");
    // The target starts with the server type, so the 142 compared below has to come out of the
    // tree.
    QEL_Config target(QEL_PRODUCT_SERVER);
    ASSERT_TRUE(target.Deserialize(&tree));
    ExpectSameFields(source, target, false);
}

// One bad number refuses the whole tree instead of leaving that field at its default. 65536 is one
// above the largest port, -1 would wrap to 65535 if cut to 16 bits, "12x" has text after its
// digits, and an empty value is no number.
TEST(QEL_Config, DeserializeRefusesMalformedNumbers) {
    struct Case {
        const char* field;
        const char* value;
    } const cases[] = {{"ControlPort", "65536"},
                       {"ControlPort", "-1"},
                       {"ProductType", "12x"},
                       {"SaveTime", "abc"},
                       {"CommandMode", ""}};
    for (const Case& c : cases) {
        ZOT_CaptureLogSink log;
        ZOT_ConfigObj tree("ProductConfig");
        tree.AddField(c.field, c.value);
        QEL_Config config(QEL_PRODUCT_SERVER);
        EXPECT_FALSE(config.Deserialize(&tree)) << c.field << "=" << c.value;
        EXPECT_TRUE(log.Contains("invalid product configuration", 5));
    }
}

TEST(QEL_Config, LoadWritesDefaultsForAMissingFileAndReadsSavedValues) {
    TempDir dir;
    // A bare name given to Init is looked up in this folder and gets the .cfg ending: "trovsr"
    // becomes trovsr.cfg here.
    QEL_Config::SetConfigDir(dir.Path().c_str());
    QEL_Config first(QEL_PRODUCT_SERVER);
    ASSERT_TRUE(first.Init("trovsr", nullptr));
    EXPECT_EQ(std::string(first.GetConfigFileName()), dir.File("trovsr.cfg"));
    // There is no file yet, so this load succeeds by writing the defaults.
    ASSERT_TRUE(first.LoadConfig(nullptr));
    ASSERT_TRUE(std::filesystem::exists(dir.File("trovsr.cfg")));
    struct stat st {};
    ASSERT_EQ(stat(dir.File("trovsr.cfg").c_str(), &st), 0);
    // The mask keeps the nine permission bits. Nobody but the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    FillAll(first);
    ASSERT_TRUE(first.SaveConfig(nullptr));
    // Made with the server type again, so the 142 read below can come only from the saved file.
    QEL_Config second(QEL_PRODUCT_SERVER);
    ASSERT_TRUE(second.Init("trovsr", nullptr));
    ASSERT_TRUE(second.LoadConfig(nullptr));
    EXPECT_EQ(second.GetProductType(), 142u);
    EXPECT_STREQ(second.GetOemProductName(), first.GetOemProductName());
    EXPECT_TRUE(second.GetSignatures()->IsEqual(first.GetSignatures()));
    // The folder is shared by the process, so without this reset later tests would look in this
    // test's temporary folder.
    QEL_Config::SetConfigDir(nullptr);
}

TEST(QEL_Config, DamagedFileIsKeptAsideAndReplacedByDefaults) {
    TempDir dir;
    std::string path = dir.File("product.cfg");
    { std::ofstream(path) << "not a configuration file"; }
    ZOT_CaptureLogSink log;
    QEL_Config config(QEL_PRODUCT_SERVER);
    // A name that is a full path is used as it stands, without the configuration folder.
    ASSERT_TRUE(config.Init(path.c_str(), nullptr));
    uint32_t error = 0;
    ASSERT_TRUE(config.LoadConfig(&error));
    // The load returns success and still sets the error: the program can go on with defaults,
    // while the caller learns that the file was damaged.
    EXPECT_NE(error, 0u);
    EXPECT_EQ(config.GetProductType(), uint32_t(QEL_PRODUCT_SERVER));
    EXPECT_TRUE(log.Contains("does not load", 4));
    // The damaged file is renamed with an ending that varies, so it is counted by the start of its
    // name; rfind with position 0 matches only there.
    int kept = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        if (entry.path().filename().string().rfind("product.cfg.bad-", 0) == 0) ++kept;
    EXPECT_EQ(kept, 1);
    // The defaults were written in place of the damaged file and load again.
    QEL_Config again(QEL_PRODUCT_TOOL);
    ASSERT_TRUE(again.Init(path.c_str(), nullptr));
    ASSERT_TRUE(again.LoadConfig(nullptr));
    EXPECT_EQ(again.GetProductType(), uint32_t(QEL_PRODUCT_SERVER));
}

// The lines of a start that met a damaged file or could not write the defaults say why in words, never
// as an error number.
TEST(QEL_Config, StartLinesSayWhyInWords) {
    // Two ways to end up with defaults: the first path holds a file that cannot be parsed, the
    // second lies in a folder that does not exist, so that writing the defaults fails with ENOENT.
    TempDir dir;
    const std::string damaged = dir.File("damaged.cfg");
    { std::ofstream(damaged) << "not a configuration file"; }
    const std::string unwritable = dir.File("missing-folder/product.cfg");
    const struct {
        std::string path;
        std::string line;
    } cases[] = {
        {damaged, "damaged.cfg does not load (not a configuration file); kept as "},
        {unwritable, "cannot write default configuration " + unwritable + " (No such file or directory)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ZOT_CaptureLogSink log;
        QEL_Config config(QEL_PRODUCT_SERVER);
        ASSERT_TRUE(config.Init(c.path.c_str(), nullptr));
        // The result is not checked, since this test is about the log line and not about whether
        // the load goes on.
        config.LoadConfig(nullptr);
        EXPECT_TRUE(log.Contains(c.line, 4)) << c.line;
        EXPECT_FALSE(log.Contains("(error ")) << c.line;
    }
}

// A configuration that may not be read (its folder or the file itself) is named with the read that
// failed; nothing is set aside and no defaults are written in its place.
TEST(QEL_Config, AConfigurationThatMayNotBeReadIsNamedAndLeftAlone) {
    TempDir dir;
    // The other user must be able to pass through the temporary folder, or the refusal would come
    // from there and not from the folder or file under test.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    const std::string folder = dir.File("etc");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/trovsr.cfg";
    {
        // Written with the rights of the test itself, so that a valid file is there before access
        // is taken away.
        QEL_Config written(QEL_PRODUCT_SERVER);
        ASSERT_TRUE(written.Init(path.c_str(), nullptr));
        ASSERT_TRUE(written.LoadConfig(nullptr));
    }
    // In the first case the file is readable but its folder may not be entered; in the second the
    // folder is open and the file itself refuses.
    struct {
        const char* what;
        mode_t folderMode, fileMode;
    } const cases[] = {{"folder", 0700, 0644}, {"file", 0755, 0600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        // Root is not held back by mode bits, so the load has to run without privileges. The
        // function reports by its text, where an empty one means that all went as expected.
        unprivileged_test::Outcome outcome = unprivileged_test::RunUnprivileged([&]() -> std::string {
            ZOT_CaptureLogSink log;
            QEL_Config config(QEL_PRODUCT_SERVER);
            if (!config.Init(path.c_str(), nullptr)) return "init failed";
            uint32_t error = 0;
            // Success here would mean that defaults had stood in for a configuration that exists
            // but cannot be read.
            if (config.LoadConfig(&error)) return "the load went on";
            if (error != EACCES) return "error " + std::to_string(error);
            if (!log.Contains("Cannot read the product configuration " + path + ": Permission denied", 5))
                return "the read was not named";
            return "";
        });
        // Where the run without privileges was not possible there is nothing to judge, so the test
        // is skipped with the reason.
        if (!outcome.ran) GTEST_SKIP() << outcome.failure;
        EXPECT_EQ(outcome.failure, "");
        // Opened again before the folder is listed.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        // Exactly the original name: no copy set aside as damaged and no second file.
        EXPECT_EQ(names, std::vector<std::string>{"trovsr.cfg"});
    }
}

TEST(QEL_Config, InitRefusesEmptyAndOverlongNames) {
    QEL_Config config;
    uint32_t error = 0;
    EXPECT_FALSE(config.Init(nullptr, &error));
    EXPECT_FALSE(config.Init("", &error));
    // The path has 301 characters. It has to be refused with 22 (EINVAL), since a shortened path
    // would name another file.
    std::string longPath = "/" + std::string(300, 'a');
    EXPECT_FALSE(config.Init(longPath.c_str(), &error));
    EXPECT_EQ(error, 22u);
    // All calls to Init failed, so the object has no file name and the load has nothing to open.
    EXPECT_FALSE(config.LoadConfig(&error)); // never named
}
