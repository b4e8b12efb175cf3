// Pictures of the command editor in both states, of one rule line per rule type and of the options
// dialog's tabs, taken while they run, so that a person can look at them without starting the program.
#include "common/ModalDriver.h"
#include "trovg/editor/GalleryRules.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqeg/rules/ZOT_SearchRuleControl.h"
#include "libqeg/rules/ZOT_SearchRuleControlEx.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/command/ZOT_SearchAction.h"
#include "libqel/command/ZOT_SearchActionList.h"
#include "libqel/model/ZOT_SearchRuleFactory.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleOp.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrovg/editor/ZOT_SearchCommandDlg.h"
#include "libtrovg/editor/ZOT_SearchDlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include <string>

using namespace modal_driver;

namespace editor_gallery_test {

constexpr const char* kSuite = "trovg";

// The picture exists and is not one flat colour.
void ExpectPicture(const std::string& path) {
    // ASSERT leaves only this helper, not the calling test. It also keeps pixel(0, 0) from being
    // read on an image that did not load.
    ASSERT_FALSE(path.empty()) << "no picture written";
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << path;
    // The top left pixel is the reference. Every second pixel of every second row is compared with
    // it, and both loops stop at the first difference.
    const QRgb first = image.pixel(0, 0);
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 2)
        for (int x = 0; x < image.width() && !varied; x += 2)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << path << " is blank";
}

using gallery_rules::AddRule;

// The callback is registered before exec() because exec() blocks until the dialog is closed, which
// the callback does itself. If it never takes a picture, the path stays empty and ExpectPicture
// reports that.
void Shoot(QDialog& dialog, const char* name) {
    std::string path;
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, kSuite, name);
        d->close();
    });
    dialog.exec();
    ExpectPicture(path);
}

// The order of the members matters: user holds on to config's address, so config is built first
// and destroyed last.
struct Objects {
    QEL_Config config;
    ZOT_SearchConfigUser user{&config, nullptr};
    ZOT_ConfigObj options{"Params"};
};

TEST(SearchEditorGallery, EditorInLinesAndInTheList) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    command.SetName("Large logs");
    AddRule(&command, ZOT_RULE_NAME, ZOT_OP_WILDCARD, "*.log");
    AddRule(&command, ZOT_RULE_SIZE, ZOT_OP_GT, "MBytes(10)");
    AddRule(&command, ZOT_RULE_MTIME, ZOT_OP_MONTH, "");
    command.AddInputDir("/var/log");
    command.AddInputDir("//fileserver/archive");
    {
        ZOT_SearchDlg dialog(nullptr, &o.config, &o.user, &o.options, &command, 1);
        ASSERT_EQ(1, dialog.FillDialog());
        Shoot(dialog, "ZOT_SearchDlg-lines");
    }
    // Four more rules bring the command to seven for the picture of the list.
    for (int i = 0; i < 4; ++i)
        AddRule(&command, ZOT_RULE_EXT, ZOT_OP_EQ, i % 2 ? "gz" : "zip");
    ZOT_SearchDlg dialog(nullptr, &o.config, &o.user, &o.options, &command, 0);
    ASSERT_EQ(1, dialog.FillDialog());
    Shoot(dialog, "ZOT_SearchDlg-list");
}

// One line per type, each with its default operator, in a small frame as wide as the editor's lines.
TEST(SearchEditorGallery, OneRuleLinePerType) {
    Objects o;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    // This control is never shown. It is built only to read from its combo box which rule types
    // are on offer, so the picture follows that list without a second one kept here.
    ZOT_SearchRuleControlEx probe(nullptr, &o.config, &o.user, &o.options, 1, 0, 0);
    auto* types = probe.GetRuleControl()->findChild<QComboBox*>("ruleType");
    for (int i = 0; i < types->count(); ++i) {
        // The dialog is the parent and deletes the rows. It is declared after the shared objects,
        // so the rows are gone before the objects whose addresses they were given.
        auto* row = new ZOT_SearchRuleControlEx(&dialog, &o.config, &o.user, &o.options, 1, 0, i);
        ASSERT_TRUE(row->GetRuleControl()->SetRuleType(types->itemData(i).toUInt()));
        layout->addWidget(row);
    }
    dialog.setFixedWidth(548 - 22);
    Shoot(dialog, "ZOT_SearchRuleControlEx-types");
}

TEST(SearchEditorGallery, OptionsDialogTabs) {
    Objects o;
    ZOT_SearchCommand command(&o.user);
    command.SetName("Large logs");
    // The title, the excluded folder and the action below give the tabs something to show.
    command.SetReportTitle("Large log files");
    command.AddExcludeDir("/var/log/journal");
    ZOT_SearchAction* action = nullptr;
    ASSERT_TRUE(command.GetActionList()->AddAction(&action));
    action->SetActionType(ZOT_ACTION_COMMAND);
    action->SetActionValue("/usr/local/bin/rotate-logs --now");
    action->SetEnable(1);
    // The editor's set of pages has five tabs. A new dialog is made for each, because Shoot runs
    // the dialog and closes it; the pictures end in -0 to -4.
    for (int tab = 0; tab < 5; ++tab) {
        ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command,
                                    ZOT_SearchCommandDlg::PAGES_EDITOR);
        dialog.FillDialog();
        dialog.findChild<QTabWidget*>("optionTabs")->setCurrentIndex(tab);
        Shoot(dialog, ("ZOT_SearchCommandDlg-" + std::to_string(tab)).c_str());
    }
    // The action editor of a program action, with its note.
    ZOT_SearchCommandDlg dialog(nullptr, &o.config, &o.user, &o.options, &command,
                                ZOT_SearchCommandDlg::PAGE_ACTIONS);
    dialog.FillDialog();
    std::string path;
    // Two modal dialogs are nested here. The inner callback must be registered before "editAction"
    // is pressed, because that press opens the action editor and returns only when the editor has
    // closed.
    WhenModal([&](QWidget* d) {
        auto* tree = d->findChild<QTreeWidget*>("actionsTree");
        // Selects the single action added above, so that the edit button has an action to open.
        tree->setCurrentItem(tree->topLevelItem(0));
        EXPECT_TRUE(d->findChild<QLabel*>("commandNote")->isVisible());
        WhenModal([&](QWidget* editor) {
            WaitUntil([&] { return editor->isVisible(); });
            EXPECT_TRUE(editor->findChild<QLabel*>("commandNote")->isVisible());
            path = Shot(editor, kSuite, "ZOT_SearchCommandDlg-action");
            // Closes the editor, which lets the press of "editAction" return and the outer
            // callback close the options dialog.
            Press(editor, "Cancel");
        });
        Press(d, "editAction");
        d->close();
    });
    dialog.exec();
    ExpectPicture(path);
}

} // namespace editor_gallery_test
