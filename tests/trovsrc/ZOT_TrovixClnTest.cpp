/*
 * Drives a real client window, started without a reachable server, and checks its menus, tool bar,
 * layouts, shortcuts, command list, console and update dialog against expected values. The fixture
 * writes a profile and starts the window before each of its tests; two plain tests start their own
 * window because they need another profile or other arguments. Modal dialogs block the code that
 * opens them, so a handler is registered with the modal driver before the triggering call, while
 * simple message boxes are recorded by a prompt script that must exist first. Much of what is
 * checked happens on the window's periodic tick, so those tests wait for a condition instead of
 * reading the state at once.
 */
#include "common/ClosedPort.h"
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_Update.h"
#include "libqel/admin/QEL_UpdateManager.h"
#include "libqel/command/ZOT_KeyCommand.h"
#include "trovsrc/ClnTestWindow.h"
#include "trovsrc/sidebar/ZOT_MultiView.h"
#include "trovsrc/sidebar/ZOT_MultiViewHeader.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "libqeg/window/ZOT_ClientLogView.h"

namespace trovix_cln_test {

using cln_test::ClnConnection;
using cln_test::ClnTestWindow;

// A started window whose stored connection goes to a port where nothing listens.
class TrovixClnWindow : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so layout changes or added rows don't carry
    // over. The profile must be written before Start, and a fatal failure here keeps the test body
    // from running on a window that did not start.
    void SetUp() override {
        ClnConnection connection;
        connection.port = m_closed.Port();
        // The option is set explicitly because a profile without it hides the tool bar, which the
        // tests using this fixture need visible.
        m_window.WriteProfile(connection, [](ZOT_SearchConfigUser* profile) {
            profile->SetAdvancedOption("Show Main Toolbar", 1);
        });
        ASSERT_TRUE(m_window.Start());
    }

    // Declared before the window, so it is constructed first and destroyed last: the port object
    // exists for as long as the window that was pointed at it.
    ClosedPort m_closed;
    ClnTestWindow m_window;
};

// One row of a menu as the user sees it: "---" for a separator; icon "" for none.
struct MenuRow {
    // Compared with the action's text, dots included; a "---" row is matched only against
    // isSeparator, and its other fields are not looked at in the menu bar test.
    const char* text;
    const char* icon;
    // What the entry does while disconnected: the text of the box it shows ("" none), or a tag.
    const char* effect;
};

// Expected text of the message box for rows tagged "not connected", and for the shortcut tests as
// well, so menu and keyboard are held to the same wording.
constexpr const char* kNotConnected =
    "Trovix Client is not connected.\nPress the 'Connect' button to connect to a server.";

// The order matters: the outer index is the position in the menu bar, and the context menu test
// takes entry 1, Command, by number. The table is a function-local static, built on the first
// call, so the references handed out stay valid.
const std::vector<std::pair<const char*, std::vector<MenuRow>>>& MenuTables() {
    static const std::vector<std::pair<const char*, std::vector<MenuRow>>> tables = {
        {"File",
         {{"Connect To Trovix Server ...", ":/images/link_16px.png", "connect dialog"},
          {"---", "", ""},
          {"View SQL Database Reports ...", ":/images/database_16px.png", "not connected"},
          {"---", "", ""},
          {"Backup Configuration ...", ":/images/save_16px.png", "not connected"},
          {"Restore Configuration ...", "", "not connected"},
          {"---", "", ""},
          {"Exit", "", "close"}}},
        {"Command",
         {{"Search Files ...", ":/images/trovsr_16px.png", "not connected"},
          {"---", "", ""},
          {"Add Search Command ...", ":/images/add_blue_16px.png", "not connected"},
          {"---", "", ""},
          {"Start Command", ":/images/play_16px.png", "not connected"},
          {"Start In Parallel", "", "not connected"},
          {"Pause Command", ":/images/pause_16px.png", "not connected"},
          {"Stop Command", ":/images/stop_16px.png", "not connected"},
          {"View Errors ...", "", "not connected"},
          {"---", "", ""},
          {"View Server Local Disks ...", ":/images/server_16px.png", "not connected"},
          {"---", "", ""},
          {"Search Files in Network Servers ...", ":/images/network_drive_16px.png", "not connected"},
          {"Manage Batch Search Commands ...", "", "not connected"},
          {"---", "", ""},
          {"View Last Report ...", ":/images/trovsr_16px.png", "not connected"},
          {"View Search Reports ...", "", "not connected"},
          {"---", "", ""},
          {"Edit Command ...", ":/images/options_16px.png", "not connected"},
          {"Copy Command ...", "", "not connected"},
          {"Rename Command ...", "", "not connected"},
          {"---", "", ""},
          {"Export Command ...", ":/images/save_16px.png", "not connected"},
          {"Import Command ...", "", "not connected"},
          {"---", "", ""},
          {"Move Command Up ...", ":/images/move_up_16px.png", "not connected"},
          {"Move Command Down ...", ":/images/move_down_16px.png", "not connected"},
          {"---", "", ""},
          {"Delete Command", ":/images/close_16px.png", "not connected"}}},
        {"Tools",
         {{"Switch Layout", ":/images/layouts_16px.png", "layout"},
          {"---", "", ""},
          {"Connect Network Drive ...", ":/images/network_drive_16px.png", "not connected"},
          {"Manage Network Drives ...", "", "not connected"},
          {"---", "", ""},
          {"Schedule Periodic Jobs ...", ":/images/time_16px.png", "not connected"},
          {"View Message Console ...", "", "console"},
          {"---", "", ""},
          {"Advanced Options ...", ":/images/options_16px.png", "not connected"}}},
        {"Help",
         {{"About Trovix Server", ":/images/trovsr_16px.png", "not connected"},
          {"---", "", ""},
          {"View Product Web Page ...", ":/images/web_16px.png", "web"},
          {"View Release Notes ...", "", "web"},
          {"View Online Help ...", "", "web"},
          {"---", "", ""},
          {"Check For Updates ...", ":/images/ok_16px.png", "not connected"}}},
    };
    return tables;
}

// Triggers the action and checks that it reached the slot the table names.
void CheckEffect(ClnTestWindow& window, QAction* action, const MenuRow& row) {
    const std::string effect = row.effect;
    if (effect.empty() || effect == "web" || effect == "close") return; // the desktop or the end: not here
    // Created before the trigger, so that a box shown by the slot is recorded instead of waiting
    // for a user. Each row gets its own script, and so its own count.
    GuiPromptScript prompts;
    if (effect == "connect dialog") {
        QString title;
        // Must be registered before the trigger: the dialog is modal and trigger() does not return
        // until it closes. The handler runs during that call, copies the title while the dialog
        // exists, and cancels it.
        modal_driver::WhenModal([&](QWidget* dialog) {
            title = dialog->windowTitle();
            modal_driver::Press(dialog, "cancel");
        });
        action->trigger();
        EXPECT_EQ(title, "Connect to Trovix Server") << row.text;
        return;
    }
    if (effect == "layout") {
        // Layout ids run through 0, 1 and 2, so the expected value wraps: from 0 to 1, but from 2
        // to (2 + 1) % 3 = 0. The switch stays in effect for the rows checked after it.
        const uint32_t before = window->GetLayoutId();
        action->trigger();
        EXPECT_EQ(window->GetLayoutId(), (before + 1) % 3) << row.text;
        return;
    }
    if (effect == "console") {
        action->trigger();
        EXPECT_TRUE(window->IsConsoleVisible()) << row.text;
        return;
    }
    action->trigger();
    // Exactly one box is expected. The check is fatal because the text of entry 0 is read next,
    // which needs a non-empty list.
    ASSERT_EQ(prompts.GetAsked().size(), 1u) << row.text;
    const QString expected = effect == "not connected" ? QString(kNotConnected)
                                                       : QString("%1: not available yet.").arg(row.effect);
    EXPECT_EQ(prompts.GetAsked()[0].text, expected) << row.text;
}

TEST_F(TrovixClnWindow, MenusFollowTheTablesAndReachTheirSlots) {
    QList<QAction*> menus = m_window->menuBar()->actions();
    // Fatal, since the loop below indexes both the menus and the table up to 3.
    ASSERT_EQ(menus.size(), 4);
    for (int m = 0; m < 4; ++m) {
        const auto& [title, rows] = MenuTables()[m];
        EXPECT_EQ(menus[m]->text(), title);
        QMenu* menu = menus[m]->menu();
        ASSERT_NE(menu, nullptr);
        QList<QAction*> actions = menu->actions();
        // Separators count as actions too, so both sizes include them. A mismatch ends the test
        // before the loop could index past the shorter list.
        ASSERT_EQ(actions.size(), static_cast<int>(rows.size())) << title;
        for (size_t i = 0; i < rows.size(); ++i) {
            QAction* action = actions[static_cast<int>(i)];
            if (std::string(rows[i].text) == "---") {
                EXPECT_TRUE(action->isSeparator()) << title << " " << i;
                continue;
            }
            EXPECT_EQ(action->text().toStdString(), rows[i].text);
            // A QIcon does not tell which resource it came from, so the path is compared through
            // the action's "iconName" property. The line after it ties the two together: the icon
            // is null exactly when the table names none.
            EXPECT_EQ(action->property("iconName").toString().toStdString(), rows[i].icon) << rows[i].text;
            EXPECT_EQ(action->icon().isNull(), std::string(rows[i].icon).empty()) << rows[i].text;
            // Entries stay enabled without a connection; it is the slot that tells the user to
            // connect, which CheckEffect verifies.
            EXPECT_TRUE(action->isEnabled()) << rows[i].text;
            // Keys are matched by ProcessShortcut against the profile's list. A shortcut on the
            // action as well would give the same key a second way in.
            EXPECT_TRUE(action->shortcut().isEmpty()) << rows[i].text;
            CheckEffect(m_window, action, rows[i]);
        }
    }
}

TEST_F(TrovixClnWindow, ContextMenuIsTheCommandTableFromAdd) {
    std::vector<std::pair<std::string, std::string>> seen;
    // The menu runs its own event loop inside the sendEvent below, so code after that call can't
    // see it open. The zero timer is queued beforehand and fires in that inner loop, where the
    // menu is the active popup.
    QTimer::singleShot(0, [&]() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            ADD_FAILURE() << "no context menu";
            return;
        }
        // Texts are copied into strings because the menu and its actions need not outlive the
        // close. A separator has no "iconName", which reads as an empty string and so equals the
        // "" in its table row.
        for (QAction* action : menu->actions())
            seen.emplace_back(action->isSeparator() ? "---" : action->text().toStdString(),
                              action->property("iconName").toString().toStdString());
        // Ends the menu's inner loop, which lets sendEvent return and the comparison run.
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), QPoint(10, 10));
    // Sent to the viewport because a Qt scroll area gets its mouse and context menu events there
    // and not on the outer widget.
    QApplication::sendEvent(m_window->GetCommandView()->viewport(), &event);
    const auto& command = MenuTables()[1].second;
    std::vector<std::pair<std::string, std::string>> expected;
    // Starts at row 2, "Add Search Command ...", and leaves out rows 10 to 14, from "View Server
    // Local Disks ..." to the separator after the batch entry. Separator 9 is then followed
    // directly by row 15, "View Last Report ...", with no doubled separator. Inserting a row in
    // the Command table shifts these numbers.
    for (size_t i = 2; i < command.size(); ++i)
        if (i < 10 || i > 14) expected.emplace_back(command[i].text, command[i].icon);
    EXPECT_EQ(seen, expected);
}

TEST_F(TrovixClnWindow, ToolBarButtonsAndWizardMenu) {
    // A text of "|" marks a separator. The icon names lack the ":/images/" prefix, which is added
    // at the comparison, and the width is the one required in layout 0 only.
    struct Button {
        const char* text;
        const char* tip;
        const char* large;
        const char* small;
        int width;
    };
    const Button buttons[] = {
        {"Search", "Search Files", "trovsr_32px.png", "trovsr_16px.png", 56},
        {"|", "", "", "", 0},
        {"Server", "View Server", "server_32px.png", "server_16px.png", 56},
        {"Network", "Search Files in Network Servers", "network_drive_32px.png", "network_drive_16px.png",
         56},
        {"|", "", "", "", 0},
        {"Wizard", "File Search Wizard", "zunatk_32px.png", "zunatk_16px.png", 56},
        {"|", "", "", "", 0},
        {"Add", "Add Search Command", "add_dir_32px.png", "add_dir_16px.png", 56},
        {"Delete", "Delete Command", "del_dir_32px.png", "del_dir_16px.png", 58},
        {"|", "", "", "", 0},
        {"Reports", "View Search Reports", "reports_32px.png", "reports_16px.png", 56},
        {"Jobs", "Schedule Periodic Jobs", "pjobs_32px.png", "time_16px.png", 56},
        {"|", "", "", "", 0},
        {"Connect", "Connect to Trovix Server", "connect_32px.png", "connect_16px.png", 58},
        {"Layouts", "Switch Layout", "layouts_32px.png", "layouts_16px.png", 56},
        {"|", "", "", "", 0},
        {"Options", "Advanced Options", "options_32px.png", "options_16px.png", 56},
        {"Help", "Online Help", "help_32px.png", "help_16px.png", 56},
    };
    QToolBar* bar = m_window->GetToolBar();
    EXPECT_EQ(bar->windowTitle(), "ToolBar");
    EXPECT_FALSE(bar->isFloatable());
    EXPECT_FALSE(bar->isMovable());
    EXPECT_TRUE(bar->isVisible());
    // The same actions must survive all three layouts; only the icon size and the width change.
    // Layout 0 uses the 32 px names, layouts 1 and 2 the 16 px ones.
    for (uint32_t layout : {0u, 1u, 2u}) {
        ASSERT_TRUE(m_window->InitLayout(layout));
        QList<QAction*> actions = bar->actions();
        ASSERT_EQ(actions.size(), static_cast<int>(std::size(buttons)));
        for (size_t i = 0; i < std::size(buttons); ++i) {
            QAction* action = actions[static_cast<int>(i)];
            const Button& b = buttons[i];
            if (std::string(b.text) == "|") {
                EXPECT_TRUE(action->isSeparator()) << i;
                continue;
            }
            EXPECT_EQ(action->text(), b.text);
            EXPECT_EQ(action->toolTip(), b.tip);
            EXPECT_EQ(action->property("iconName").toString(),
                      QString(":/images/") + (layout == 0 ? b.large : b.small))
                << b.text << " layout " << layout;
            // In layout 0 "Delete" must be at least 58 wide, for example; in the other two layouts
            // the minimum must be back at 0, so a width left over from layout 0 would fail here.
            EXPECT_EQ(bar->widgetForAction(action)->minimumWidth(), layout == 0 ? b.width : 0) << b.text;
        }
    }
    // Action 5 is "Wizard": Search, separator, Server, Network and separator take 0 to 4.
    // InstantPopup makes a click anywhere on the button open the menu.
    auto* wizardButton = qobject_cast<QToolButton*>(bar->widgetForAction(bar->actions()[5]));
    ASSERT_NE(wizardButton, nullptr);
    EXPECT_EQ(wizardButton->popupMode(), QToolButton::InstantPopup);
    QMenu* wizard = bar->actions()[5]->menu();
    ASSERT_NE(wizard, nullptr);
    // File type ids in menu order, -1 for a separator. The 30 entries are 24 ids, 0 to 23 once
    // each, and 6 separators; the ids don't follow the menu position, so each action carries its
    // own in data().
    const int order[] = {15, 0,  1,  2,  -1, 16, 3,  4,  5,  -1, 17, 6,  7,  8,  -1,
                         20, 21, 22, 23, -1, 9,  10, 11, -1, 12, 13, 14, -1, 18, 19};
    QList<QAction*> entries = wizard->actions();
    ASSERT_EQ(entries.size(), static_cast<int>(std::size(order)));
    int count = 0;
    for (size_t i = 0; i < std::size(order); ++i) {
        QAction* entry = entries[static_cast<int>(i)];
        if (order[i] < 0) {
            EXPECT_TRUE(entry->isSeparator());
            continue;
        }
        ++count;
        EXPECT_EQ(entry->data().toInt(), order[i]);
        // The entry text is built from the description of its id: the first entry has id 15, whose
        // description "Files Created Today" gives "Search Files Created Today ...".
        EXPECT_EQ(entry->text(), QString("Search %1 ...").arg(m_window->GetWizardFilesDescription(order[i])));
    }
    EXPECT_EQ(count, 24);
    EXPECT_EQ(entries[0]->text(), "Search Files Created Today ...");
    EXPECT_EQ(entries[0]->property("iconName").toString(), ":/images/date_16px.png");
    // 99 lies outside the ids used above. Both lookups must answer with a general fallback rather
    // than a null pointer.
    EXPECT_STREQ(m_window->GetWizardFilesDescription(99), "All Types of Files");
    EXPECT_STREQ(m_window->GetWizardIconName(99), ":/images/plugin_16px.png");
}

// Uses its own window, since the fixture's SetUp would switch the option on.
TEST(TrovixClnToolBar, HiddenWithoutTheShowOption) {
    ClosedPort closed;
    ClnTestWindow window;
    ClnConnection connection;
    connection.port = closed.Port();
    window.WriteProfile(connection, [](ZOT_SearchConfigUser* profile) {
        // The field is removed, not set to 0, so this covers a profile that has no such entry at
        // all: a missing value counts as off.
        profile->GetAdvancedOptions()->DeleteField("Show Main Toolbar");
    });
    ASSERT_TRUE(window.Start());
    EXPECT_FALSE(window->GetToolBar()->isVisible());
}

TEST(TrovixClnStart, UpdateOptionDeletesItsFileAndAMissingOneIsNoError) {
    ClosedPort closed;
    ClnTestWindow window;
    ClnConnection connection;
    connection.port = closed.Port();
    window.WriteProfile(connection);
    // Placed in the window's own directory. The stream in the next line lives in its own block, so
    // the file is closed before Start is asked to delete it.
    const std::string marker = window.Dir() + "/update-marker";
    { std::ofstream(marker) << "x"; }
    ASSERT_TRUE(window.Start({"-update", marker}));
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The same window object is started a second time, so the first run has to be closed before
    // it.
    window.Close();
    // A path that does not exist must not make the start fail.
    ASSERT_TRUE(window.Start({"-update", window.Dir() + "/never-there"}));
}

TEST_F(TrovixClnWindow, LayoutsByTheTable) {
    // The expected look of one layout: button style, square icon edge in pixels, which side panes
    // show, and the minimum window size.
    struct Row {
        uint32_t id;
        Qt::ToolButtonStyle style;
        int icon;
        bool sideBar, logView;
        QSize minimum;
    };
    const Row rows[] = {
        {2, Qt::ToolButtonIconOnly, 16, false, false, {640, 400}},
        {1, Qt::ToolButtonTextBesideIcon, 16, false, true, {880, 620}},
        {0, Qt::ToolButtonTextUnderIcon, 32, true, true, {880, 620}},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(m_window->InitLayout(row.id));
        EXPECT_EQ(m_window->GetToolBar()->toolButtonStyle(), row.style) << row.id;
        EXPECT_EQ(m_window->GetToolBar()->iconSize(), QSize(row.icon, row.icon)) << row.id;
        EXPECT_EQ(m_window->GetSideBar()->isVisible(), row.sideBar) << row.id;
        EXPECT_EQ(m_window->GetLogView()->isVisible(), row.logView) << row.id;
        // The given size is the least; at it every tool bar button is in view, none behind the overflow.
        EXPECT_GE(m_window->minimumWidth(), row.minimum.width()) << row.id;
        EXPECT_EQ(m_window->minimumHeight(), row.minimum.height()) << row.id;
        // Shrinks the window to its limit, the tightest case for the tool bar. Events must be
        // processed before visibility is read, because Qt moves buttons into the overflow menu
        // only when the bar is laid out again.
        m_window->resize(m_window->minimumSize());
        QApplication::processEvents();
        for (QAction* action : m_window->GetToolBar()->actions())
            if (!action->isSeparator())
                EXPECT_TRUE(m_window->GetToolBar()->widgetForAction(action)->isVisible())
                    << action->text().toStdString() << " layout " << row.id;
        modal_driver::Shot(m_window.Get(), "trovsrc",
                           ("layout" + std::to_string(row.id) + "-minimum").c_str());
    }
    // An invalid id is stored but changes nothing else; the next switch goes to layout 0.
    m_window->InitLayout(2);
    // The layout before this is 2, whose 640 x 400 minimum and hidden side bar differ from layout
    // 0, so a fallback to layout 0 would be noticed below.
    EXPECT_EQ(m_window->InitLayout(3), 0);
    EXPECT_EQ(m_window->GetLayoutId(), 3u);
    EXPECT_EQ(m_window->minimumSize(), QSize(640, 400));
    EXPECT_FALSE(m_window->GetSideBar()->isVisible());
    // Plain (id + 1) % 3 arithmetic would go from 3 to 1; an id out of range has to restart at 0
    // instead. The loop then walks one full round: 1, 2 and back to 0.
    m_window->SwitchLayout();
    EXPECT_EQ(m_window->GetLayoutId(), 0u);
    for (uint32_t expected : {1u, 2u, 0u}) {
        m_window->SwitchLayout();
        EXPECT_EQ(m_window->GetLayoutId(), expected);
    }
}

// Sends a key press to the widget; answers whether the prompt script saw a box.
void PressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}

TEST_F(TrovixClnWindow, ShortcutsOfTheProfileRunTheirCommands) {
    auto* shortcuts = m_window->GetClientProfile()->GetKeyboardShortcuts();
    // Added after the start, so the window must look at the live list when a key arrives. The
    // second argument need not match the command id: "Ctrl+7" is command 2 but is stored with 200.
    shortcuts->AddItemToTail(new ZOT_KeyCommand(14, "Ctrl+Shift+K"), 14u);
    shortcuts->AddItemToTail(new ZOT_KeyCommand(2, "Ctrl+7"), 200u);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString prompt; // "" none
    };
    // The first six keys are not added above, so they come from the profile's existing shortcuts.
    // The last two use the added ones: id 14 is matched without showing a box, and Ctrl+7 from the
    // keypad must match "Ctrl+7" although Qt adds KeypadModifier to the event.
    const Case cases[] = {
        {"F9 starts", Qt::Key_F9, Qt::NoModifier, kNotConnected},
        {"F11 (id 3) starts too", Qt::Key_F11, Qt::NoModifier, kNotConnected},
        {"F12 stops", Qt::Key_F12, Qt::NoModifier, kNotConnected},
        {"Ctrl+E edits", Qt::Key_E, Qt::ControlModifier, kNotConnected},
        {"Del deletes", Qt::Key_Delete, Qt::NoModifier, kNotConnected},
        {"Ctrl+J jobs", Qt::Key_J, Qt::ControlModifier, kNotConnected},
        {"id 14 swallows", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, ""},
        {"keypad modifier stripped", Qt::Key_7, Qt::ControlModifier | Qt::KeypadModifier, kNotConnected},
    };
    for (const Case& c : cases) {
        // Inside the loop, so that the expected count of one box holds for each case separately.
        GuiPromptScript prompts;
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        // The result tells whether the key matched a shortcut, not whether something ran: id 14
        // also gives 1, which marks the key as used up.
        EXPECT_EQ(m_window->ProcessShortcut(&event), 1) << c.name;
        if (c.prompt.isEmpty()) {
            EXPECT_TRUE(prompts.GetAsked().empty()) << c.name;
        } else {
            ASSERT_EQ(prompts.GetAsked().size(), 1u) << c.name;
            EXPECT_EQ(prompts.GetAsked()[0].text, c.prompt) << c.name;
        }
    }
    // A key without a shortcut must give 0, which leaves it to the focused widget; the command
    // list depends on this for its arrow keys.
    QKeyEvent unmatched(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_EQ(m_window->ProcessShortcut(&unmatched), 0);
    // Ctrl+L through the window switches the layout; Ctrl+Q closes it.
    const uint32_t before = m_window->GetLayoutId();
    // Goes through the window's normal event handling instead of calling ProcessShortcut directly,
    // so the link between the two is covered as well.
    PressKey(m_window.Get(), Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(m_window->GetLayoutId(), (before + 1) % 3);
}

TEST_F(TrovixClnWindow, CommandViewKeepsItsOwnKeys) {
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    // Passing the view as parent appends the row and gives it to the view, which deletes it.
    // Column 0 is the empty icon column and the name goes into column 1.
    for (int i = 0; i < 3; ++i)
        new QTreeWidgetItem(view, QStringList{"", QString("c%1").arg(i)});
    view->setCurrentItem(view->topLevelItem(0));
    view->setFocus();
    PressKey(view, Qt::Key_Down);
    EXPECT_EQ(view->currentItem(), view->topLevelItem(1));
    // Selects a row explicitly, so that Escape has something to clear whatever the Down key did to
    // the selection.
    view->topLevelItem(1)->setSelected(true);
    PressKey(view, Qt::Key_Escape);
    EXPECT_TRUE(view->selectedItems().isEmpty());
    GuiPromptScript prompts;
    // A key the list does not use itself still has to reach the shortcuts; the box shows that F10
    // got through while the list had the key press first.
    PressKey(view, Qt::Key_F10);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, kNotConnected);
}

TEST_F(TrovixClnWindow, CommandViewAndStatusBarAtStart) {
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    ASSERT_EQ(view->columnCount(), 5);
    // Column 0 has no title and holds the 48 px icon. The other tests address name, last search,
    // results and status by the indexes 1 to 4.
    const char* headers[] = {"", "File Search Command", "Last Search", "Results", "Status"};
    const int widths[] = {56, 178, 120, 120, 100};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(view->headerItem()->text(i), headers[i]);
        // The last section takes what is left of the view's width.
        if (i < 4) {
            EXPECT_EQ(view->columnWidth(i), widths[i]);
        }
    }
    EXPECT_EQ(view->iconSize(), QSize(48, 48));
    EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(m_window->windowTitle(), "Trovix Client");
    EXPECT_EQ(m_window->GetConnectionIconName(), ":/images/idle_16px.png");
    EXPECT_EQ(m_window->GetConnectionTextLabel()->text(),
              "Press the 'Connect' button to connect to Trovix Server");
    // With no session the user id has all its bits set, so 0 is not what stands for "no user".
    EXPECT_EQ(m_window->GetClientUserId(), 0xFFFFFFFFu);
    EXPECT_FALSE(m_window->GetUpdateButton()->isVisible());
    EXPECT_NE(m_window->GetStatusTimerId(), -1);
}

// Two generated names that differ only at their end still look different when the column is narrow,
// and each row names its command whole on hover.
TEST_F(TrovixClnWindow, CommandNamesThatDifferAtTheirEndStayApart) {
    const QString names[] = {"Search - //fileserver/projects/2026/quarterly reports (part 1)",
                             "Search - //fileserver/projects/2026/quarterly reports (part 2)"};
    ZOT_ConfigObj commands("CommandsStatus");
    for (uint32_t i = 0; i < 2; ++i) {
        ZOT_ConfigObj* command = commands.AddConfigObj(std::to_string(i + 1).c_str());
        command->AddField("Id", i + 1);
        command->AddField("Name", names[i].toUtf8().constData());
        command->AddField("Status", 1u);
    }
    m_window->FillCommandView(&commands);
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    ASSERT_EQ(view->topLevelItemCount(), 2);
    // Half the width of the full name, so both texts must be shortened. Cutting at the right would
    // leave the same beginning twice and hide "(part 1)" and "(part 2)"; the shortened text has to
    // keep the end.
    const int narrow = view->fontMetrics().horizontalAdvance(names[0]) / 2;
    QString shown[2];
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(view->topLevelItem(i)->toolTip(1), names[i]);
        // Applies the view's own elide mode to the cell's text, which reproduces what is painted
        // without depending on the real column width or a screenshot.
        shown[i] = view->fontMetrics().elidedText(view->topLevelItem(i)->text(1), view->textElideMode(), narrow);
    }
    EXPECT_NE(shown[0], shown[1]) << shown[0].toStdString();
}

TEST_F(TrovixClnWindow, CommandRowsFromTheStatusObjects) {
    ZOT_ConfigObj commands("CommandsStatus");
    ZOT_ConfigObj* running = commands.AddConfigObj("1");
    running->AddField("Id", 1u);
    // The escapes are the UTF-8 bytes of an accented e. Reading the cell back as the same text
    // shows that names are decoded as UTF-8.
    running->AddField("Name", "Fotos \xc3\xa9t\xc3\xa9");
    running->AddField("Status", 11u);
    running->AddField("LastStartDate", "2026/12/15");
    running->AddField("LastStartTime", "10:20:30");
    running->AddField("ResultCount", 1u);
    running->AddField("ResultSpace", uint64_t(2048));
    // Has no start date, time or result fields, and its status 13 has no valid meaning: the row
    // must still appear, with "NA" in the empty columns.
    ZOT_ConfigObj* odd = commands.AddConfigObj("2");
    odd->AddField("Id", 2u);
    odd->AddField("Name", "Odd");
    odd->AddField("Status", 13u);
    m_window->FillCommandView(&commands);
    ZOT_SearchCmdView* view = m_window->GetCommandView();
    ASSERT_EQ(view->topLevelItemCount(), 2);
    QTreeWidgetItem* first = view->topLevelItem(0);
    EXPECT_EQ(first->text(1), QString::fromUtf8("Fotos \xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(first->text(2), "2026/12/15\n10:20:30");
    // A count of 1 takes the singular, followed by a second line whose wording is left open here.
    // With a count of 0 the cell is just "No Results", as the update below shows.
    EXPECT_TRUE(first->text(3).startsWith("1 Result\n"));
    EXPECT_EQ(first->text(4), "Running");
    // The icon's resource path is kept in column 0 under UserRole + 1, since it can't be read back
    // from the icon itself.
    EXPECT_EQ(first->data(0, Qt::UserRole + 1).toString(), ":/images/search_task_48px.png");
    QTreeWidgetItem* second = view->topLevelItem(1);
    EXPECT_EQ(second->text(2), "NA");
    EXPECT_EQ(second->text(3), "NA");
    EXPECT_EQ(second->text(4), "Invalid Command Status");
    EXPECT_EQ(second->data(0, Qt::UserRole + 1).toString(), ":/images/search_command_48px.png");

    // An update moves the row from 11 to 1 (new icon); a child without a row is not added.
    ZOT_ConfigObj update("CommandsStatus");
    // Carries no "Id", so the child's name "1" is what ties it to its row. Position can't be it:
    // child "3" comes second, yet the second row keeps its status at the end.
    ZOT_ConfigObj* done = update.AddConfigObj("1");
    done->AddField("Status", 1u);
    done->AddField("ResultCount", 0u);
    done->AddField("ResultSpace", uint64_t(0));
    update.AddConfigObj("3")->AddField("Status", 1u);
    m_window->UpdateCommandView(&update);
    ASSERT_EQ(view->topLevelItemCount(), 2);
    // The same item object must be updated in place; rebuilding the row would leave the pointers
    // held here dangling and would lose the user's selection.
    EXPECT_EQ(view->topLevelItem(0), first);
    EXPECT_EQ(first->text(4), "Completed");
    EXPECT_EQ(first->text(3), "No Results");
    EXPECT_EQ(first->data(0, Qt::UserRole + 1).toString(), ":/images/search_ready_48px.png");
    EXPECT_EQ(second->text(4), "Invalid Command Status");
}

TEST_F(TrovixClnWindow, ErrorOpensTheModelessConsoleOnce) {
    ZOT_REPORT(5, "TrovixClnWindow: an error for the console");
    // The console is not opened by the report itself, so the test waits while events run.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return m_window->IsConsoleVisible(); }));
    // The console must not block the main window, so no modal widget may be active. The shown
    // count equal to the error count means that no error is still pending.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(m_window->GetErrorShown(), m_window->GetErrorCount());
    // Closed by the user, it stays closed over the next ticks.
    QWidget* console = m_window->GetConsoleView()->window();
    console->close();
    // Waits for at least three more ticks, so the check below covers several chances to reopen. It
    // is the error already shown that must not bring the console back; no new one is reported.
    const uint32_t tick = m_window->GetTickCount();
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return m_window->GetTickCount() >= tick + 3; }));
    EXPECT_FALSE(m_window->IsConsoleVisible());
}

TEST_F(TrovixClnWindow, DebugRecordsStayOutOfTheConsole) {
    // Level 2 must be left out and level 3 shown, so the console's limit lies between the two.
    ZOT_REPORT(2, "ZOT_Field::IsEqual: Different field value");
    ZOT_REPORT(3, "TrovixClnWindow: information for the console");
    ZOT_ClientLogView* view = m_window->GetConsoleView();
    // Column 3 of the console holds the message text. A part of it is enough, which leaves room
    // for anything added around the message.
    auto has = [&](const QString& text) {
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            if (view->topLevelItem(i)->text(3).contains(text)) return true;
        return false;
    };
    // Records arrive in order: once the later one is there, the earlier one would be too.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return has("information for the console"); }));
    EXPECT_FALSE(has("Different field value"));
}

TEST_F(TrovixClnWindow, WarnSystemAccountAndTextEntry) {
    // Stays alive to the end of the test, but the text entry below is a real dialog and is handled
    // by the modal driver.
    GuiPromptScript prompts;
    EXPECT_EQ(m_window->WarnSystemAccount(), 1);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].title, "Warning");
    EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith(
        "Trovix Server is currently running under a local system account,\nwhich does not have"));
    // Filled beforehand so that a call which leaves the buffer alone would be noticed.
    char out[260] = "stale";
    // Registered first, because GetTextEntry returns only after the dialog has been closed.
    modal_driver::WhenModal([](QWidget* dialog) {
        modal_driver::Fill(dialog, "entry0", "report name");
        modal_driver::Press(dialog, "ok");
    });
    EXPECT_EQ(m_window->GetTextEntry("Name", "Name:", "", out, sizeof(out)), 1);
    EXPECT_STREQ(out, "report name");
    modal_driver::WhenModal([](QWidget* dialog) { modal_driver::Press(dialog, "cancel"); });
    // Cancel gives 0 and empties the buffer: neither the earlier "report name" nor the suggested
    // "x" may remain in it.
    EXPECT_EQ(m_window->GetTextEntry("Name", "Name:", "x", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "");
}

// A finished update check goes through the product update step at the next tick: an offered update
// shows its dialog and the update button, "no update" shows nothing; the manager is gone either way.
TEST_F(TrovixClnWindow, AFinishedUpdateCheckShowsADialogOnlyForAnOfferedUpdate) {
    // Code 0 runs first, so the check for a hidden update button is made before any offer has
    // shown it.
    for (const uint32_t code : {0u, 4u}) {
        auto manager = std::make_unique<QEL_UpdateManager>(nullptr, nullptr, nullptr);
        // Comes before the setters, which then put the wanted result into the window's update
        // object, and before the manager is handed over, since the next tick may use both.
        ASSERT_EQ(manager->GetUpdateEx(m_window->GetUpdate()), 1);
        m_window->GetUpdate()->SetOpCode(code);
        m_window->GetUpdate()->SetVersion("99.0.0");
        m_window->GetUpdate()->SetAbsVersion(code ? 0xFFFFFFF0u : 0);
        // Moves ownership to the window. That the window later holds no manager is the sign,
        // waited for below, that the tick has finished the step.
        m_window->SetUpdateManager(std::move(manager));
        QString shown;
        std::string shot;
        // A dialog where none is due would hold the tick: close it whenever it shows, and fail below.
        QTimer stray;
        stray.setInterval(20);
        QObject::connect(&stray, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = modal->objectName();
                modal->close();
            }
        });
        // Only one of the two handlers is active in a pass: with the stray timer running, an
        // offered dialog could be closed before the driver had read and confirmed it.
        if (code)
            modal_driver::WhenModal([&](QWidget* dialog) {
                shown = dialog->objectName() + ": " + modal_driver::TextOf(dialog, "status");
                shot = modal_driver::Shot(dialog, "trovsrc", "update-offered");
                modal_driver::Press(dialog, "ok");
            });
        else
            stray.start();
        ASSERT_TRUE(modal_driver::WaitUntil([&] { return m_window->GetUpdateManager() == nullptr; })) << code;
        // Lets pending events finish, so that the visibility of the button and a late dialog are
        // seen by the checks.
        QApplication::processEvents();
        if (code) {
            EXPECT_TRUE(shown.startsWith("updateDialog: ")) << shown.toStdString();
            // The version set above must reach the dialog's status text.
            EXPECT_TRUE(shown.contains("99.0.0")) << shown.toStdString();
            EXPECT_TRUE(m_window->GetUpdateButton()->isVisible());
            EXPECT_FALSE(shot.empty());
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
            EXPECT_FALSE(m_window->GetUpdateButton()->isVisible());
        }
    }
}

} // namespace trovix_cln_test
