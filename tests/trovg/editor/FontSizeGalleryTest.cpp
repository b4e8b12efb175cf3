// The command editor and the command picker at the font sizes of ordinary desktops (9, 11 and 13 pt):
// pictures for the gallery, and no control or row whose text is cut.
#include "common/ClippedWidgets.h"
#include "common/ModalDriver.h"
#include "trovg/editor/GalleryRules.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libtrov/config/ZOT_SearchCommandList.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"
#include "libtrovg/picker/ZOT_CommandSelectDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidget>

#include <string>

using namespace modal_driver;

namespace font_size_gallery_test {

using clipped_widgets::AppFont;

using gallery_rules::AddRule;

// Shows the dialog, takes its picture and returns what is cut in it.
std::vector<std::string> ShootAndCheck(QDialog& dialog, const std::string& name) {
    std::vector<std::string> cut;
    std::string path;
    // The callback has to be set up before exec(), which does not return until the dialog closes.
    // It fills the two locals above by reference and ends exec() by closing the dialog.
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        // Lets pending layout and paint events run, so the picture and the measurements are taken
        // from the settled dialog.
        QApplication::processEvents();
        path = Shot(d, "fonts", name.c_str());
        cut = clipped_widgets::ClippedControls(d);
        for (QTreeView* view : d->findChildren<QTreeView*>())
            if (view->isVisibleTo(d))
                for (const std::string& cell : clipped_widgets::ClippedCells(view))
                    cut.push_back(cell);
        d->close();
    });
    dialog.exec();
    // An empty result means "nothing cut", which is also what a callback that never ran would
    // leave. The path check tells the two apart.
    EXPECT_FALSE(path.empty()) << name;
    return cut;
}

// The parameter is the font size in points. The fixture is built anew for each test, and config
// stands before user because user is given its address and must be destroyed first.
class FontSizeGallery : public ::testing::TestWithParam<int> {
protected:
    QEL_Config config;
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj options{"Params"};
};

TEST_P(FontSizeGallery, EditorLinesAndListShowEveryText) {
    // Declared ahead of the dialogs, so it is in place when they are built and outlives them.
    AppFont font(GetParam());
    const std::string pt = std::to_string(GetParam()) + "pt";
    ZOT_SearchCommand command(&user);
    command.SetName("Large logs");
    AddRule(&command, ZOT_RULE_NAME, ZOT_OP_WILDCARD, "*.log");
    AddRule(&command, ZOT_RULE_SIZE, ZOT_OP_GT, "MBytes(10)");
    AddRule(&command, ZOT_RULE_MTIME, ZOT_OP_MONTH, "");
    command.AddInputDir("/var/log");
    command.AddInputDir("//fileserver/archive");
    {
        // The last argument is 1 for the picture of the lines and 0 for that of the list. The
        // inner scope destroys this dialog before more rules are added to the command it was
        // given.
        ZOT_SearchDlg dialog(nullptr, &config, &user, &options, &command, 1);
        ASSERT_EQ(1, dialog.FillDialog());
        const auto cut = ShootAndCheck(dialog, "editor-lines-" + pt);
        EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    }
    // Alternates "zip" and "gz", three of each, which takes the command from three rules to nine.
    for (int i = 0; i < 6; ++i)
        AddRule(&command, ZOT_RULE_EXT, ZOT_OP_EQ, i % 2 ? "gz" : "zip");
    ZOT_SearchDlg dialog(nullptr, &config, &user, &options, &command, 0);
    ASSERT_EQ(1, dialog.FillDialog());
    const auto cut = ShootAndCheck(dialog, "editor-list-" + pt);
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
    // Past the lines the editor holds the nine rules in its list.
    QTreeWidget* rules = nullptr;
    // The rule list is found by its row count, so a change in the number of rules added above must
    // be made here too.
    for (QTreeWidget* tree : dialog.findChildren<QTreeWidget*>())
        if (tree->topLevelItemCount() == 9) rules = tree;
    ASSERT_NE(rules, nullptr);
}

TEST_P(FontSizeGallery, PickerShowsItsCommandsAndButtons) {
    AppFont font(GetParam());
    // The names differ in length, so the picker has a long text to fit as well as short ones.
    for (const char* name : {"Old logs", "Large files of the archive share", "Pictures"}) {
        uint32_t id = 0;
        ASSERT_EQ(user.GetCommandList()->AddCommand(name, &id), 1);
    }
    ZOT_CommandSelectDlg dialog(nullptr, &user);
    ASSERT_EQ(dialog.UpdateDialog(), 1);
    const auto cut = ShootAndCheck(dialog, "picker-" + std::to_string(GetParam()) + "pt");
    EXPECT_TRUE(cut.empty()) << ::testing::PrintToString(cut);
}

// The generator makes the size part of the test's name, for example "9pt", so a failure shows
// which font size it belongs to.
INSTANTIATE_TEST_SUITE_P(Points, FontSizeGallery, ::testing::Values(9, 11, 13),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "pt"; });

} // namespace font_size_gallery_test
