// The stand-alone viewer of report files: a saved report opens with rows and is drawn; damaged files
// are named with their reason and exit 1; the desktop entry and the file type as a desktop reads them.
#include "trovsrc/results/ZOT_ReportFileViewer.h"
#include "common/GuiPromptScript.h"
#include "common/RunTool.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "common/TestPaths.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace report_file_viewer_test {

using results_test::GeneratedTree;
using test_tool::RunTool;

// Builds a tree with the given number of files, searches it and saves the result. The file name is
// fixed, so a second call with the same directory would write to the same path. If the save fails,
// the path is still returned and the test goes on with a failure recorded.
std::string SavedReport(const TempDir& dir, uint32_t files) {
    GeneratedTree tree(files);
    auto report = tree.Search();
    const std::string path = dir.Path() + "/fixture.qvr";
    uint32_t error = 0;
    EXPECT_EQ(1, report->Save(path.c_str(), nullptr, nullptr, &error)) << error;
    return path;
}

TEST(ZOT_ReportFileViewer, OpensAReportFileAndDrawsItsRows) {
    TempDir dir;
    const std::string path = SavedReport(dir, 250);
    const std::string shot = dir.Path() + "/shot.png";
    GuiPromptScript prompts;
    // The second argument names the picture to write. The call then returns without anyone closing
    // a window.
    ASSERT_EQ(0, ZOT_ViewReportFile(QString::fromStdString(path), QString::fromStdString(shot)));
    EXPECT_TRUE(prompts.GetAsked().empty());
    QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
    EXPECT_GE(image.height(), 520);
    // The picture is also kept outside the temporary directory. Overwriting has to be allowed,
    // since copy_file fails when an earlier run left its copy there.
    const std::string copy = std::string(TROV_GUI_SHOTS_DIR) + "/trovsrc/viewer.png";
    std::filesystem::create_directories(std::string(TROV_GUI_SHOTS_DIR) + "/trovsrc");
    std::filesystem::copy_file(shot, copy, std::filesystem::copy_options::overwrite_existing);
}

TEST(ZOT_ReportFileViewer, DamagedFilesExitOneNamingFileAndReason) {
    TempDir dir;
    const std::string path = SavedReport(dir, 50);
    const auto size = std::filesystem::file_size(path);
    const std::string truncated = dir.Path() + "/truncated.qvr";
    std::filesystem::copy_file(path, truncated);
    // Cutting the file to half its size leaves the beginning intact, so the damage has to be
    // noticed beyond the first bytes.
    std::filesystem::resize_file(truncated, size / 2);
    const std::string flipped = dir.Path() + "/flipped.qvr";
    std::filesystem::copy_file(path, flipped);
    {
        std::fstream f(flipped, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(size / 2));
        char c = 0;
        f.read(&c, 1);
        // Reading moved the position on by one, and a file stream needs a seek between reading and
        // writing anyway. Without it the changed byte would not land where it was read.
        f.seekp(static_cast<std::streamoff>(size / 2));
        // Flipping one bit always gives a different byte, for example 0x00 becomes 0x40, and the
        // length of the file stays the same. The enclosing block closes the stream, so the change
        // is on disk before the viewer opens the file.
        c = static_cast<char>(c ^ 0x40);
        f.write(&c, 1);
    }
    struct Case {
        std::string file;
        const char* reason;
    } cases[] = {
        {truncated, "damaged"},
        {flipped, "damaged"},
        {dir.Path() + "/missing.qvr", "No such file or directory"},
        {std::string(TROV_SOURCE_DIR) + "/dist/trovsrc-viewer.desktop", "not a report file"},
    };
    for (const Case& c : cases) {
        // A new script for each case keeps the count of one message per file exact.
        GuiPromptScript prompts;
        EXPECT_EQ(1, ZOT_ViewReportFile(QString::fromStdString(c.file))) << c.file;
        ASSERT_EQ(prompts.GetAsked().size(), 1u) << c.file;
        const QString text = prompts.GetAsked()[0].text;
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
        EXPECT_TRUE(text.contains(QString::fromStdString(c.file))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason)) << text.toStdString();
    }
}

TEST(ZOT_ReportFileViewer, DesktopEntryAndFileType) {
    int status = -1;
    const std::string out =
        RunTool({"desktop-file-validate", std::string(TROV_SOURCE_DIR) + "/dist/trovsrc-viewer.desktop"},
                &status, true);
    EXPECT_EQ(status, 0) << out;

    TempDir dir;
    // This is the layout of a user data directory: type descriptions go under mime/packages, and
    // update-mime-database builds the lookup files beside them.
    const std::string data = dir.Path() + "/data";
    std::filesystem::create_directories(data + "/mime/packages");
    std::filesystem::copy_file(std::string(TROV_SOURCE_DIR) + "/dist/trovix-report.xml",
                               data + "/mime/packages/trovix-report.xml");
    RunTool({"update-mime-database", data + "/mime"}, &status, true);
    ASSERT_EQ(status, 0);
    const std::string report = SavedReport(dir, 3);
    // The same bytes under a name without the extension: the file's magic decides.
    const std::string bare = dir.Path() + "/no-extension";
    std::filesystem::copy_file(report, bare);
    // Points the query at the database built above, so the result does not depend on the type
    // being installed for the user who runs the test.
    ScopedEnv home("XDG_DATA_HOME", data);
    // A desktop session reads the type database (the generic fallback asks file(1), which does not).
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", "GNOME");
    for (const std::string& file : {report, bare}) {
        const std::string type = RunTool({"xdg-mime", "query", "filetype", file}, &status, true);
        EXPECT_EQ(status, 0);
        // The expected text includes the line end because the tool's output is compared
        // unstripped.
        EXPECT_EQ(type, "application/x-trovix-report\n") << file;
    }
}

} // namespace report_file_viewer_test
