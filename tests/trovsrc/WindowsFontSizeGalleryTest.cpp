// The results window and the reports browser at the font sizes of ordinary desktops (9, 11 and 13 pt):
// pictures for the gallery, and no control, status figure or column whose text is cut.
#include "common/ClippedWidgets.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "trovsrc/AdminTestServer.h"
#include "trovsrc/ResultsWindowTestUtil.h"
#include "trovsrc/reports/ZOT_SearchReportsDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <string>

namespace windows_font_size_gallery_test {

class AppFont {
public:
    explicit AppFont(int points) : m_saved(QApplication::font()) {
        QFont font = m_saved;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    ~AppFont() { QApplication::setFont(m_saved); }

private:
    QFont m_saved;
};

// What is cut in a shown window: its controls and the cells of its visible tree views.
std::vector<std::string> Cut(QWidget* window) {
    std::vector<std::string> cut = clipped_widgets::ClippedControls(window);
    for (QTreeView* view : window->findChildren<QTreeView*>())
        if (view->isVisibleTo(window))
            for (const std::string& cell : clipped_widgets::ClippedCells(view))
                cut.push_back(cell);
    return cut;
}

class WindowsFontSizeGallery : public ::testing::TestWithParam<int> {};

TEST_P(WindowsFontSizeGallery, ResultsWindowShowsDatesSizesAndFigures) {
    AppFont font(GetParam());
    results_test::GeneratedTree tree(300);
    auto report = tree.Search();
    ASSERT_NE(report, nullptr);
    results_test::ResultsWindow window(report.get(), nullptr, 255);
    ASSERT_EQ(window.dialog->FillDialog(), 1);
    window.dialog->show();
    window.ShowAll();
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return window.Rows() > 0; }, 5000));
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
        report.SetResultCount(100000 + k);
        report.SetResultFiles(100000 + k);
        report.SetTotalSpace(362271923405ull + k);
        s.Model().AddStoredReport(&report);
    }
    QEL_Config product(0xFFFFFFFFu);
    ZOT_SearchConfigUser profile(&product, nullptr);
    ZOT_ConfigObj params("Params");
    ZOT_SearchReportsDlg dialog(nullptr, &s.config, &s.user, &profile, &params, "trovsr", s.gui.get(),
                                "files.example");
    ASSERT_EQ(dialog.FillDialog(), 1);
    dialog.show();
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return dialog.isVisible(); }, 2000));
    QApplication::processEvents();
    EXPECT_FALSE(
        modal_driver::Shot(&dialog, "fonts", ("reports-" + std::to_string(GetParam()) + "pt").c_str()).empty());
    const auto cut = Cut(&dialog);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    dialog.close();
}

INSTANTIATE_TEST_SUITE_P(Points, WindowsFontSizeGallery, ::testing::Values(9, 11, 13),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "pt"; });

} // namespace windows_font_size_gallery_test
