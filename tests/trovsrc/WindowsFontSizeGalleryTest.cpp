// The results window, the reports browser, the batch commands and space monitors dialogs and the server
// file system browser at the font sizes of ordinary desktops (9, 11 and 13 pt): pictures for the gallery,
// and no control, status figure, column header or cell whose text is cut.
#include "common/ClippedWidgets.h"
#include "common/ClosedPort.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/admin/QEL_OptionsDlg.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libqel/admin/ZOT_SpaceMon.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/ResultsWindowTestUtil.h"
#include "trovsrc/admin/ZOT_BatchCommandsDlg.h"
#include "trovsrc/admin/ZOT_SpaceMonitorsDlg.h"
#include "trovsrc/network/ZOT_SearchServerDlg.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"
#include "trovsrc/sidebar/ZOT_DiskSpaceLabel.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"
#include "trovsrc/sidebar/ZOT_MultiViewSpace.h"
#include "trovsrc/sidebar/ZOT_MultiViewStatus.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <string>

namespace windows_font_size_gallery_test {

using clipped_widgets::AppFont;

// What is cut in a shown window: its controls and the cells of its visible tree views.
std::vector<std::string> Cut(QWidget* window) {
    // The controls come first and the tree cells are appended, so one empty list means that
    // nothing is cut in either.
    std::vector<std::string> cut = clipped_widgets::ClippedControls(window);
    // QTreeWidget derives from QTreeView, so this search finds both kinds. A tree on a hidden tab
    // page is passed over: its columns have not been laid out for showing.
    for (QTreeView* view : window->findChildren<QTreeView*>())
        if (view->isVisibleTo(window))
            for (const std::string& cell : clipped_widgets::ClippedCells(view))
                cut.push_back(cell);
    return cut;
}

// The parameter is the font size in points. It goes both to AppFont and into the picture names, so
// the runs of one test never write the same picture. Each test makes its AppFont before any
// widget; as a local it also goes last, after the windows that use it.
class WindowsFontSizeGallery : public ::testing::TestWithParam<int> {
protected:
    // Shows dialog, takes its picture "name-Npt" and fails on what is cut.
    void ExpectWhole(QWidget* dialog, const std::string& name) {
        // show() does not block as exec() would, so the checks run while the dialog is up. The
        // dialog is left open, and a test may call this again after changing what it shows.
        dialog->show();
        // A fatal assertion in a helper returns from the helper only; the calling test goes on
        // unless it checks for that.
        ASSERT_TRUE(modal_driver::WaitUntil([&] { return dialog->isVisible(); }));
        // Posted layout and paint events are handled first, otherwise the picture and the
        // measuring would see sizes from before the layout settled.
        QApplication::processEvents();
        // For example "batch-commands" at 9 points becomes "batch-commands-9pt".
        const std::string shot = name + "-" + std::to_string(GetParam()) + "pt";
        EXPECT_FALSE(modal_driver::Shot(dialog, "fonts", shot.c_str()).empty());
        // Measured after the picture is taken, so a failing run still leaves a picture of what was
        // cut.
        const auto cut = Cut(dialog);
        EXPECT_TRUE(cut.empty()) << shot << ": " << ::testing::PrintToString(cut);
    }
    // Opens the main window as it starts (disconnected: the profile names a closed port) and takes its
    // picture "name-Npt".
    void StartMainWindow(cln_test::ClnTestWindow* window, const ClosedPort& closed, const std::string& name) {
        cln_test::ClnConnection connection;
        connection.port = closed.Port();
        // The profile has to be in place before Start, which is to find the closed port in it. The
        // caller keeps the ClosedPort alive for as long as its window.
        window->WriteProfile(connection);
        ASSERT_TRUE(window->Start());
        QApplication::processEvents();
        const std::string shot = name + "-" + std::to_string(GetParam()) + "pt";
        EXPECT_FALSE(modal_driver::Shot(window->Get(), "fonts", shot.c_str()).empty());
    }
};

TEST_P(WindowsFontSizeGallery, ResultsWindowShowsDatesSizesAndFigures) {
    AppFont font(GetParam());
    // 300 files make the folders d0 to d2 with 100 files each, and sizes from 0 to 299 bytes.
    // Search then runs with its defaults: names matching "f*", with owners recorded.
    results_test::GeneratedTree tree(300);
    auto report = tree.Search();
    ASSERT_NE(report, nullptr);
    // The window gets a plain pointer, so the report is declared before it and destroyed after it.
    // 255 replaces the helper's default column setting of 23.
    results_test::ResultsWindow window(report.get(), nullptr, 255);
    ASSERT_EQ(window.dialog->FillDialog(), 1);
    window.dialog->show();
    window.ShowAll();
    // ShowAll can fail inside and still return here. Without rows there would be no cells to
    // measure, and the check for cut text would pass on an empty table.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return window.Rows() > 0; }));
    QApplication::processEvents();
    const std::string pt = std::to_string(GetParam()) + "pt";
    EXPECT_FALSE(modal_driver::Shot(window.dialog.get(), "fonts", ("results-" + pt).c_str()).empty());
    const auto cut = Cut(window.dialog.get());
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    window.dialog->close();
}

TEST_P(WindowsFontSizeGallery, ReportsBrowserShowsDatesInputsAndResults) {
    AppFont font(GetParam());
    AdminTestServer s;
    ASSERT_TRUE(s.gui);
    // The reports differ by k in time (10:40:17, 10:41:17, 10:42:17), input signature, result
    // count and total space, so the browser has three distinct entries with long texts and
    // figures.
    for (int k = 0; k < 3; ++k) {
        ZOT_SearchReport report;
        report.SetDate("2026/12/16");
        report.SetTime(("10:4" + std::to_string(k) + ":17").c_str());
        report.SetLabel("Archive share audit");
        report.SetCommandName("Archive share audit");
        report.SetHostName("fileserver.example");
        report.SetReportTitle("Large files of the archive");
        report.SetInputDescription("//fileserver/archive; /srv/projects/2026");
        report.SetInputSignature(("audit " + std::to_string(k)).c_str());
        StatefulSearchModel::AddResults(&report, 100000 + k, 1);
        report.SetTotalSpace(362271923405ull + k);
        s.Model().AddStoredReport(&report);
    }
    // The profile is built on the address of this configuration, so it must be declared first and
    // outlive the profile and the dialog.
    QEL_Config product(0xFFFFFFFFu);
    ZOT_SearchConfigUser profile(&product, nullptr);
    ZOT_ConfigObj params("Params");
    ZOT_SearchReportsDlg dialog(nullptr, &s.config, &s.user, &profile, &params, "trovsr", s.gui.get(),
                                "files.example");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.show();
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return dialog.isVisible(); }));
    QApplication::processEvents();
    EXPECT_FALSE(
        modal_driver::Shot(&dialog, "fonts", ("reports-" + std::to_string(GetParam()) + "pt").c_str()).empty());
    // The steps are those of ExpectWhole, written out here, with the dialog closed at the end.
    const auto cut = Cut(&dialog);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    dialog.close();
}

TEST_P(WindowsFontSizeGallery, BatchCommandsShowTheirHeadersNamesAndStates) {
    AppFont font(GetParam());
    AdminTestServer s;
    ASSERT_TRUE(s.gui && s.other);
    const uint32_t logs = s.AddCommand("Logs");
    // A long and a short name, both batch commands tied to the one search command through its id.
    for (const char* name : {"Nightly audit of the archive shares", "Weekly"})
        s.StoreBatchCommand(name, logs, "Logs");
    ZOT_BatchCommandsDlg dialog(nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    ExpectWhole(&dialog, "batch-commands");
}

TEST_P(WindowsFontSizeGallery, SpaceMonitorsShowPathsAndStatesAlsoAfterARefresh) {
    AppFont font(GetParam());
    AdminTestServer s;
    ASSERT_TRUE(s.gui && s.other);
    // The monitors are added through the connection "other", while the dialog reads them through
    // "gui". One path is long and one short.
    for (const char* path : {"/srv/projects/2026/archive", "/srv/idle"}) {
        ZOT_SpaceMon monitor;
        monitor.SetPath(path);
        monitor.SetEnabled(1);
        ASSERT_EQ(s.other->AddSpaceMonitor(&monitor), 1);
    }
    ZOT_SpaceMonList list;
    ASSERT_EQ(s.other->GetSpaceMonitorList(&list, 0), 1);
    // The count is asserted before the list is walked: with two entries, both GetHead() and its
    // GetNext() exist. The ids below rely on the list keeping the order of adding, the archive
    // first.
    ASSERT_EQ(list.Count(), 2u);
    const uint32_t archive = list.GetHead()->GetData()->GetMonitorId();
    const uint32_t idle = list.GetHead()->GetNext()->GetData()->GetMonitorId();
    // The shift needs the 64-bit literal: 1000ull << 30 is 1,073,741,824,000, far beyond 32 bits.
    // The idle monitor gets zeros instead, so both large figures and none at all are displayed.
    ASSERT_EQ(s.Model().SetMonitorRunTime(archive, 1, 1, "OK", 1000ull << 30, 250ull << 30), 1);
    ASSERT_EQ(s.Model().SetMonitorRunTime(idle, 10, 10, "Not checked yet", 0, 0), 1);
    ZOT_SpaceMonitorsDlg dialog(nullptr, &s.config, &s.user, nullptr, "trovsr", s.gui.get(), "loopback");
    ASSERT_EQ(dialog.FillMonitorList(), 1);
    ExpectWhole(&dialog, "space-monitors");
    // A state that comes with a refresh, longer than any shown before.
    ASSERT_EQ(s.Model().SetMonitorRunTime(archive, 1, 5, "Cannot read the disk: permission denied",
                                          1000ull << 30, 1ull << 30),
              1);
    // The new state has 39 characters against 15 for "Not checked yet". Cut runs right after this
    // call with no events handled between, so the columns must already fit when UpdateMonitorList
    // returns.
    ASSERT_EQ(dialog.UpdateMonitorList(), 1);
    const auto cut = Cut(&dialog);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

TEST_P(WindowsFontSizeGallery, ServerFileSystemShowsWholePathsAndNames) {
    AppFont font(GetParam());
    TempDir dir;
    namespace fs = std::filesystem;
    // Symbolic links in the temporary path are resolved once, and the same string then serves as
    // the directory root and as the volume's path.
    const std::string root = fs::canonical(dir.Path()).string();
    fs::create_directories(root + "/Quarterly reports of the finance department");
    // The stream is a temporary, so the file is closed with its 10 bytes at the end of this
    // statement, before the dialog can list it.
    std::ofstream(root + "/inventory-2026-12-16.txt") << "0123456789";
    AdminTestServer s;
    ASSERT_TRUE(s.gui);
    s.Model().SetDirectoryRoot(root);
    ZOT_DiskVolume volume;
    volume.SetPath(root.c_str());
    volume.SetType(ZOT_VOLUME_FIXED);
    volume.SetTotalDiskSpace(1000ull << 30);
    volume.SetFreeDiskSpace(40ull << 30);
    s.Model().AddVolume(volume);
    ZOT_SearchServerDlg dialog(nullptr, nullptr, &s.config, &s.user, s.gui.get());
    ASSERT_EQ(dialog.FillDialog(), 1);
    ExpectWhole(&dialog, "server-disks");
    QTreeWidget* view = dialog.findChild<QTreeWidget*>("view");
    ASSERT_NE(view, nullptr);
    // One item for the one volume added above, which also makes topLevelItem(0) valid below.
    ASSERT_EQ(view->topLevelItemCount(), 1);
    // A real double click makes the row current too, so that is done before the signal is emitted
    // by hand. Directly connected slots run inside the emit, and the view mode can be checked on
    // the next line.
    view->setCurrentItem(view->topLevelItem(0));
    emit view->itemDoubleClicked(view->topLevelItem(0), 1);
    // Asserted before the second picture, which would otherwise show and measure the disk list
    // again.
    ASSERT_EQ(dialog.GetViewMode(), 1u);
    ExpectWhole(&dialog, "server-folder");
}

// The Options dialog, each page in turn.
TEST_P(WindowsFontSizeGallery, OptionsDialogShowsEveryPageWhole) {
    AppFont font(GetParam());
    QEL_Config product(QEL_PRODUCT_SERVER);
    ZOT_SearchConfigUser user(&product, nullptr);
    ASSERT_TRUE(user.InitDefConfig(&product));
    QEL_OptionsDlg dialog(nullptr, &product, &user, nullptr, 1791, 0);
    ASSERT_EQ(dialog.FillDialog(), 1);
    auto* pages = dialog.findChild<QTabWidget*>("pages");
    ASSERT_NE(pages, nullptr);
    // A tab widget shows only its current page, so each one has to be brought to the front and
    // measured by itself. The dialog stays open from the first round on.
    for (int i = 0; i < pages->count(); ++i) {
        pages->setCurrentIndex(i);
        // A tab reading "Two Words" would give "options-two-words", to which ExpectWhole adds the
        // size.
        std::string name = "options-" + pages->tabText(i).toLower().replace(' ', '-').toStdString();
        ExpectWhole(&dialog, name);
    }
}

// The main window as it opens (disconnected, the default side bar): the Process Status panel shows
// all its rows, the last one whole.
TEST_P(WindowsFontSizeGallery, MainWindowSideBarShowsEveryProcessStatusRow) {
    AppFont font(GetParam());
    ClosedPort closed;
    cln_test::ClnTestWindow window;
    // Stops the test when the helper failed; a plain call would go on with a window that did not
    // start.
    ASSERT_NO_FATAL_FAILURE(StartMainWindow(&window, closed, "main-window"));
    const std::string pt = std::to_string(GetParam()) + "pt";
    ZOT_SideBar* sideBar = window->GetSideBar();
    ASSERT_NE(sideBar, nullptr);
    ASSERT_FALSE(sideBar->GetPanels().empty());
    // The cast gives null when the first panel holds another kind of view, so a changed default
    // order fails here and not further down.
    auto* process = dynamic_cast<ZOT_MultiViewStatus*>(sideBar->GetPanels()[0]->GetView());
    ASSERT_NE(process, nullptr);
    QTreeView* list = process->GetList();
    const int rows = list->model()->rowCount();
    // Fixes the number of rows, so that index 8 below is truly the last one.
    ASSERT_EQ(rows, 9);
    // Both rectangles are in viewport coordinates. In a viewport 170 high (0 to 169), a last row
    // at 160 to 179 is only partly inside and fails; a hidden row has an empty rectangle and fails
    // as well.
    const QRect last = list->visualRect(list->model()->index(rows - 1, 0));
    EXPECT_TRUE(list->viewport()->rect().contains(last)) << pt << ": the last row " << last.top() << ".."
                                                        << last.bottom() << " in a viewport of "
                                                        << list->viewport()->height();
}

// The main window at its default size: the command list's captions and every panel title of the side bar
// whole, whatever kind a panel is switched to (the side bar widens to the longest).
TEST_P(WindowsFontSizeGallery, MainWindowShowsCommandCaptionsAndPanelTitlesWhole) {
    AppFont font(GetParam());
    ClosedPort closed;
    cln_test::ClnTestWindow window;
    ASSERT_NO_FATAL_FAILURE(StartMainWindow(&window, closed, "main-window-titles"));
    const std::string pt = std::to_string(GetParam()) + "pt";
    // The captions must fit at the smallest size the window allows, so a larger window would make
    // the checks below easier than meant.
    EXPECT_EQ(window.Get()->size(), window.Get()->minimumSize()) << pt << ": not the default size";
    EXPECT_TRUE(clipped_widgets::ClippedCells(window->GetCommandView()).empty())
        << pt << ": " << ::testing::PrintToString(clipped_widgets::ClippedCells(window->GetCommandView()));
    ZOT_SideBar* sideBar = window->GetSideBar();
    ASSERT_NE(sideBar, nullptr);
    ASSERT_EQ(sideBar->GetPanels().size(), 3u);
    // Measures anew on every call, so it can serve as a wait condition and again for the message.
    // Each entry starts with the panel's title, to tell which panel is cut.
    auto titlesCut = [&] {
        std::vector<std::string> cut;
        for (ZOT_MultiView* panel : sideBar->GetPanels())
            for (const std::string& control : clipped_widgets::ClippedControls(panel->GetHeader()))
                cut.push_back(panel->GetHeader()->GetTitleLabel()->text().toStdString() + ": " + control);
        return cut;
    };
    EXPECT_TRUE(titlesCut().empty()) << pt << ": " << ::testing::PrintToString(titlesCut());
    // The last panel switched to every kind the menu offers.
    ZOT_MultiView* last = sideBar->GetPanels().back();
    // The kinds are set one after another on the same panel, so each is laid out in the window as
    // the one before left it.
    for (uint32_t kind : {0u, 1u, 3u, 4u, 5u, 6u, 7u}) {
        last->SetViewType(kind, nullptr);
        // The new title's need reaches the window through posted layout requests.
        modal_driver::WaitUntil([&] { return titlesCut().empty(); });
        // The result of the wait is not used: after a timeout this check measures again and
        // reports what is still cut.
        EXPECT_TRUE(titlesCut().empty())
            << pt << " kind " << kind << ": " << ::testing::PrintToString(titlesCut());
    }
}

// While disconnected the disk space panel says so: its caption, figure and line whole at every size.
TEST_P(WindowsFontSizeGallery, DiskSpacePanelSaysDisconnectedWhole) {
    AppFont font(GetParam());
    ClosedPort closed;
    cln_test::ClnTestWindow window;
    // The start is written out instead of calling StartMainWindow, because that helper handles
    // events before it returns, and the texts below must be right before any event is handled.
    cln_test::ClnConnection connection;
    connection.port = closed.Port();
    window.WriteProfile(connection);
    ASSERT_TRUE(window.Start());
    const std::string pt = std::to_string(GetParam()) + "pt";
    ZOT_SideBar* sideBar = window->GetSideBar();
    ASSERT_NE(sideBar, nullptr);
    ASSERT_GE(sideBar->GetPanels().size(), 2u);
    auto* space = dynamic_cast<ZOT_MultiViewSpace*>(sideBar->GetPanels()[1]->GetView());
    ASSERT_NE(space, nullptr);
    // From the start, before any connect attempt has ended (and in the picture mode, which makes none).
    EXPECT_EQ(space->GetLabel()->GetStatsText().toStdString(), "Disconnected") << pt;
    EXPECT_EQ(space->GetLabel()->GetValueText().toStdString(), "---") << pt;
    // Only now may events run: the texts are checked, and the picture and the heights need a
    // finished layout.
    QApplication::processEvents();
    EXPECT_FALSE(
        modal_driver::Shot(window.Get(), "fonts", ("main-window-disconnected-" + pt).c_str()).empty());
    ZOT_DiskSpaceLabel* label = space->GetLabel();
    for (const char* part : {"caption", "value"}) {
        QWidget* w = label->findChild<QWidget*>(part);
        ASSERT_NE(w, nullptr) << part;
        EXPECT_TRUE(w->isVisible()) << pt << ": " << part;
        // One pixel of tolerance: with a minimum hint of 20, a height of 19 passes and 18 fails.
        EXPECT_GE(w->height(), w->minimumSizeHint().height() - 1) << pt << ": " << part << " cut";
    }
    const auto cut = clipped_widgets::ClippedControls(label);
    EXPECT_TRUE(cut.empty()) << pt << ": " << ::testing::PrintToString(cut);
    // The line under the figure lies inside the panel's frame, where it can be seen.
    const QRect inside = label->contentsRect();
    for (QWidget* w : label->findChildren<QWidget*>())
        if (w->isVisible())
            EXPECT_TRUE(inside.contains(w->geometry())) << pt << ": " << w->objectName().toStdString() << " "
                                                        << w->geometry().bottom() << " > " << inside.bottom();
}

// The suffix turns 9 into "9pt" in the test's name. Such names must be unique and hold only
// letters, digits and underscores, which also applies to any size added here.
INSTANTIATE_TEST_SUITE_P(Points, WindowsFontSizeGallery, ::testing::Values(9, 11, 13),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "pt"; });

} // namespace windows_font_size_gallery_test
