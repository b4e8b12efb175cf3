/*
 * Drives the command picker dialog through real widgets, from filling its rows to reading back the
 * choice. A Commands object builds the configuration, and UpdateDialog turns its list into rows
 * that SelectCommand can preselect. Because exec blocks, each test first hands WhenModal a
 * callback that presses, clicks or types once the dialog is up. GetData is then read after exec
 * returns, and it yields an id and name only when the dialog ended with 1.
 */
#include "libtrovg/picker/ZOT_CommandSelectDlg.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libqel/admin/QEL_Config.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstring>

using namespace modal_driver;

namespace command_select_dlg_test {

// A user configuration with the named commands, in order; ids come from the list.
struct Commands {
    // Declared before user, which is constructed with its address; members are built in this order
    // and destroyed in reverse.
    QEL_Config config{129};
    ZOT_SearchConfigUser user{&config, nullptr};
    std::vector<uint32_t> ids;

    explicit Commands(const std::vector<const char*>& names) {
        for (const char* name : names) {
            uint32_t id = 0;
            EXPECT_EQ(user.GetCommandList()->AddCommand(name, &id), 1) << name;
            // Pushed even when the add failed, so ids[i] keeps matching names[i] and the tests can
            // index by position.
            ids.push_back(id);
        }
    }
};

QTreeWidget* TreeOf(QWidget* dialog) {
    // Looks the tree up by its Qt object name, so renaming that object makes this return null.
    return dialog->findChild<QTreeWidget*>("commands");
}

// Index of the selected current row, -1 when there is none.
int SelectedRow(ZOT_CommandSelectDlg& dialog) {
    QTreeWidget* tree = TreeOf(&dialog);
    QTreeWidgetItem* item = tree->currentItem();
    // Qt keeps the current item and the selection apart, so a row can be current without being
    // highlighted; both must hold to count.
    return item && item->isSelected() ? tree->indexOfTopLevelItem(item) : -1;
}

TEST(ZOT_CommandSelectDlg, RowsFollowTheListWithIdsAndNames) {
    Commands c({"Old logs", "Big files", "Pictures"});
    ZOT_CommandSelectDlg dialog(nullptr, &c.user);
    EXPECT_EQ(dialog.windowTitle(), "File Search Commands");
    EXPECT_EQ(dialog.size(), QSize(360, 180));
    QTreeWidget* tree = TreeOf(&dialog);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 0); // empty until filled
    ASSERT_EQ(dialog.UpdateDialog(), 1);
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    const char* names[] = {"Old logs", "Big files", "Pictures"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tree->topLevelItem(i)->text(1), names[i]);
        // The id travels in the user data of column 0, while the visible name sits in column 1.
        EXPECT_EQ(tree->topLevelItem(i)->data(0, Qt::UserRole).toULongLong(), c.ids[i]);
        EXPECT_FALSE(tree->topLevelItem(i)->icon(0).isNull());
    }
    // Filling again does not add rows twice.
    c.user.GetCommandList()->DeleteCommand("Big files");
    dialog.UpdateDialog();
    // Three rows less the deleted one give 2; appending to the old rows would give 5.
    EXPECT_EQ(tree->topLevelItemCount(), 2);
}

TEST(ZOT_CommandSelectDlg, SelectCommandPreselectsOnlyTheFirstOfTwoSameNamedCommands) {
    Commands c({"Reports", "Copy", "Other"});
    // The list refuses duplicate names, but a command renamed behind its list shows the same name.
    ZOT_SearchCommand* copy = nullptr;
    ASSERT_EQ(c.user.GetCommandList()->GetCommand(c.ids[1], &copy), 1);
    ASSERT_EQ(copy->SetName("Reports"), 1);
    struct Case {
        uint32_t id;
        int row; // -1: nothing selected
    } cases[] = {
        {c.ids[0], 0},
        {c.ids[1], -1}, // its row shows "Reports", which leads to the first command
        {c.ids[2], 2},
        {0xFFFFFFF0u, -1}, // no command has it
    };
    for (const Case& k : cases) {
        // A fresh dialog for each case, so a row selected by an earlier one cannot show up where
        // -1 is expected.
        ZOT_CommandSelectDlg dialog(nullptr, &c.user);
        dialog.UpdateDialog();
        // The result is 1 even when nothing gets selected, so only the row tells the cases apart.
        EXPECT_EQ(dialog.SelectCommand(k.id), 1);
        EXPECT_EQ(SelectedRow(dialog), k.row) << k.id;
    }
}

TEST(ZOT_CommandSelectDlg, SelectTakesThePreselectedCommand) {
    Commands c({"Alpha", "Beta"});
    ZOT_CommandSelectDlg dialog(nullptr, &c.user);
    dialog.UpdateDialog();
    dialog.SelectCommand(c.ids[1]);
    // Must be set up before exec, which does not return until something closes the dialog.
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "select")); });
    ASSERT_EQ(dialog.exec(), 1);
    uint32_t id = 0;
    char name[260] = {};
    ASSERT_EQ(dialog.GetData(&id, name, sizeof(name)), 1);
    EXPECT_EQ(id, c.ids[1]);
    EXPECT_STREQ(name, "Beta");
}

TEST(ZOT_CommandSelectDlg, DoubleClickChoosesAndCloses) {
    Commands c({"First", "Second", "Third"});
    ZOT_CommandSelectDlg dialog(nullptr, &c.user);
    dialog.UpdateDialog();
    std::string shot;
    WhenModal([&](QWidget* d) {
        // The row's rectangle is taken only after the dialog is visible, when the tree has been
        // laid out.
        WaitUntil([&] { return d->isVisible(); });
        QTreeWidget* tree = TreeOf(d);
        const QRect rect = tree->visualItemRect(tree->topLevelItem(2));
        // Taken before the clicks, since the double click closes the dialog.
        shot = Shot(d, "trovg", "ZOT_CommandSelectDlg");
        // A real double click: the first press makes the row current, the second comes as the double click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to
        // the tree itself.
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
        // If the double click failed, exec would wait forever; closing here turns a hang into a
        // reported failure.
        if (d->isVisible()) {
            ADD_FAILURE() << "a double click on " << rect.x() << "," << rect.y() << " " << rect.width() << "x"
                          << rect.height() << " left the picker open";
            d->close();
        }
    });
    ASSERT_EQ(dialog.exec(), 1);
    uint32_t id = 0;
    char name[260] = {};
    ASSERT_EQ(dialog.GetData(&id, name, sizeof(name)), 1);
    EXPECT_EQ(id, c.ids[2]);
    EXPECT_STREQ(name, "Third");
    ASSERT_FALSE(shot.empty());
    EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull());
}

TEST(ZOT_CommandSelectDlg, CancelAndEscapeLeaveNothingChosen) {
    Commands c({"Only"});
    for (bool escape : {false, true}) {
        ZOT_CommandSelectDlg dialog(nullptr, &c.user);
        dialog.UpdateDialog();
        dialog.SelectCommand(c.ids[0]); // a selected row is not a choice
        WhenModal([&](QWidget* d) {
            if (escape)
                QTest::keyClick(d, Qt::Key_Escape);
            else
                EXPECT_TRUE(Press(d, "cancel"));
        });
        EXPECT_EQ(dialog.exec(), 0);
        // The id 77 and the text "keep" are markers: they must survive, showing that a refused
        // GetData writes to neither output.
        uint32_t id = 77;
        char name[16] = "keep";
        EXPECT_EQ(dialog.GetData(&id, name, sizeof(name)), 0);
        EXPECT_EQ(id, 77u);
        EXPECT_STREQ(name, "keep");
    }
}

TEST(ZOT_CommandSelectDlg, SelectWithoutARowAsksAndStaysOpen) {
    // Covers both ways of having no selection: a list without rows, and a row that nobody
    // selected.
    for (bool empty : {true, false}) {
        Commands c(empty ? std::vector<const char*>() : std::vector<const char*>{"Unselected"});
        ZOT_CommandSelectDlg dialog(nullptr, &c.user);
        dialog.UpdateDialog();
        // Lives for one pass of the loop, so the count of one prompt below is for this pass alone.
        GuiPromptScript prompts;
        bool stillOpen = false;
        WhenModal([&](QWidget* d) {
            EXPECT_TRUE(Press(d, "select"));
            // Read between the two presses: "select" must leave the dialog up, and "cancel" then
            // lets exec return 0.
            stillOpen = d->isVisible();
            EXPECT_TRUE(Press(d, "cancel"));
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_TRUE(stillOpen);
        // An assertion that stops the test, because the lines below index the first prompt.
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_INFORMATION);
        EXPECT_EQ(prompts.GetAsked()[0].title, "Message");
        EXPECT_EQ(prompts.GetAsked()[0].text, "Select a command");
    }
}

// The name is copied into the caller's buffer within its capacity, never splitting a character.
TEST(ZOT_CommandSelectDlg, GetDataCutsTheNameBetweenCharacters) {
    const char* full = "abcd\xc3\xa9\xe2\x82\xacxyz"; // "abcd", e-acute (2 bytes), euro (3 bytes), "xyz"
    Commands c({full});
    ZOT_CommandSelectDlg dialog(nullptr, &c.user);
    dialog.UpdateDialog();
    dialog.SelectCommand(c.ids[0]);
    WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "select")); });
    ASSERT_EQ(dialog.exec(), 1);
    // The capacity includes the terminating null. Capacity 6 leaves 5 bytes: "abcd" takes 4 and
    // the 2-byte character would need 6, so it is dropped whole. Capacity 7 fits it exactly.
    // Capacity 8 leaves 7 bytes, too few for the euro, which ends at byte 9 and so first fits at
    // 10.
    struct Case {
        uint32_t capacity;
        int result;
        const char* expected; // null: the buffer is untouched
    } cases[] = {
        {0, 0, nullptr},        {1, 1, ""},
        {6, 1, "abcd"},         {7, 1, "abcd\xc3\xa9"},
        {8, 1, "abcd\xc3\xa9"}, {10, 1, "abcd\xc3\xa9\xe2\x82\xac"},
        {260, 1, full},
    };
    for (const Case& k : cases) {
        char buffer[300];
        // The filler makes any stray write visible, including one into a buffer that should stay
        // untouched.
        memset(buffer, 'Q', sizeof(buffer));
        uint32_t id = 0xAAAA;
        EXPECT_EQ(dialog.GetData(&id, buffer, k.capacity), k.result) << k.capacity;
        if (!k.expected) {
            EXPECT_EQ(buffer[0], 'Q');
            EXPECT_EQ(id, 0xAAAAu);
            continue;
        }
        EXPECT_STREQ(buffer, k.expected) << k.capacity;
        // The first byte past the stated capacity. The largest case, 260, still indexes inside the
        // 300-byte buffer.
        EXPECT_EQ(buffer[k.capacity], 'Q') << "wrote past the capacity " << k.capacity;
        EXPECT_EQ(id, c.ids[0]);
    }
}

} // namespace command_select_dlg_test
