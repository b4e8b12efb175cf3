/*
 * Builds the client's main window from constant tables and turns menu, tool bar and keyboard input
 * into calls of its command methods. InitGui creates the menus, tool bar, side bar, command list,
 * log view and status bar; InitLayout then shapes those widgets for one of three layouts, so it
 * must run after InitGui. Menu entries, tool buttons and shortcuts share the same slots, so a
 * command behaves alike however it is reached. The context menu, text entry and message boxes
 * opened here each hold a ZOT_ClientUpdateLock until they are closed.
 */
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/dialogs/ZOT_ClientAboutDlg.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/command/ZOT_KeyCommand.h"
#include "trovsrc/reports/ZOT_ClnDbReports.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"
#include "trovsrc/window/ZOT_ClnSingleInstance.h"
#include "trovsrc/window/ZOT_CommandRowText.h"
#include "trovsrc/window/ZOT_SearchCmdView.h"
#include "trovsrc/sidebar/ZOT_SideBar.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cstring>

namespace {

// One entry of a menu table; a null text is a separator, a null icon none. Entries of the command menu
// marked inContext make the context menu of the command list too.
struct ClnMenuEntry {
    const char* text;
    const char* icon;
    // Null in separator rows, where it is never connected.
    void (ZOT_TrovixCln::*slot)();
    // A separator needs the mark too, or the groups of the context menu run together.
    bool inContext = false;
};

// The rows of a menu table appear in the order given here, and their icons are full resource
// paths, unlike the bare file names of the tool bar table.
constexpr ClnMenuEntry kFileMenu[] = {
    {"Connect To Trovix Server ...", ":/images/link_16px.png", &ZOT_TrovixCln::ConnectToServer},
    {nullptr, nullptr, nullptr},
    {"View SQL Database Reports ...", ":/images/database_16px.png", &ZOT_TrovixCln::ViewDatabaseReports},
    {nullptr, nullptr, nullptr},
    {"Backup Configuration ...", ":/images/save_16px.png", &ZOT_TrovixCln::BackupConfiguration},
    {"Restore Configuration ...", nullptr, &ZOT_TrovixCln::RestoreConfiguration},
    {nullptr, nullptr, nullptr},
    {"Exit", nullptr, &ZOT_TrovixCln::Exit},
};

// Serves both the Command menu and the context menu. The marks on the separators are chosen for
// the shorter list: "Search Files ..." is left out together with the line after it, so the context
// menu opens with "Add Search Command ..." and not with a separator. When a row is added or its
// mark changed, check both menus for leading or doubled lines.
constexpr ClnMenuEntry kCommandMenu[] = {
    {"Search Files ...", ":/images/trovsr_16px.png", &ZOT_TrovixCln::SearchFiles},
    {nullptr, nullptr, nullptr},
    {"Add Search Command ...", ":/images/add_blue_16px.png", &ZOT_TrovixCln::AddCommand, true},
    {nullptr, nullptr, nullptr, true},
    {"Start Command", ":/images/play_16px.png", &ZOT_TrovixCln::StartCommand, true},
    {"Start In Parallel", nullptr, &ZOT_TrovixCln::StartInParallel, true},
    {"Pause Command", ":/images/pause_16px.png", &ZOT_TrovixCln::PauseCommand, true},
    {"Stop Command", ":/images/stop_16px.png", &ZOT_TrovixCln::StopCommand, true},
    {"View Errors ...", nullptr, &ZOT_TrovixCln::ViewCommandErrors, true},
    {nullptr, nullptr, nullptr, true},
    {"View Server Local Disks ...", ":/images/server_16px.png", &ZOT_TrovixCln::ViewServer},
    {nullptr, nullptr, nullptr},
    {"Search Files in Network Servers ...", ":/images/network_drive_16px.png", &ZOT_TrovixCln::SearchNetwork},
    {"Manage Batch Search Commands ...", nullptr, &ZOT_TrovixCln::ManageBatchCommands},
    {nullptr, nullptr, nullptr},
    {"View Last Report ...", ":/images/trovsr_16px.png", &ZOT_TrovixCln::ViewCommandReport, true},
    {"View Search Reports ...", nullptr, &ZOT_TrovixCln::ViewSearchReports, true},
    {nullptr, nullptr, nullptr, true},
    {"Edit Command ...", ":/images/options_16px.png", &ZOT_TrovixCln::EditCommand, true},
    {"Copy Command ...", nullptr, &ZOT_TrovixCln::CopyCommand, true},
    {"Rename Command ...", nullptr, &ZOT_TrovixCln::RenameCommand, true},
    {nullptr, nullptr, nullptr, true},
    {"Export Command ...", ":/images/save_16px.png", &ZOT_TrovixCln::ExportCommand, true},
    {"Import Command ...", nullptr, &ZOT_TrovixCln::ImportCommand, true},
    {nullptr, nullptr, nullptr, true},
    {"Move Command Up ...", ":/images/move_up_16px.png", &ZOT_TrovixCln::MoveCommandUp, true},
    {"Move Command Down ...", ":/images/move_down_16px.png", &ZOT_TrovixCln::MoveCommandDown, true},
    {nullptr, nullptr, nullptr, true},
    {"Delete Command", ":/images/close_16px.png", &ZOT_TrovixCln::DeleteCommand, true},
};

constexpr ClnMenuEntry kToolsMenu[] = {
    {"Switch Layout", ":/images/layouts_16px.png", &ZOT_TrovixCln::SwitchLayout},
    {nullptr, nullptr, nullptr},
    {"Connect Network Drive ...", ":/images/network_drive_16px.png", &ZOT_TrovixCln::ConnectNetworkDrive},
    {"Manage Network Drives ...", nullptr, &ZOT_TrovixCln::ManageNetworkShares},
    {nullptr, nullptr, nullptr},
    {"Schedule Periodic Jobs ...", ":/images/time_16px.png", &ZOT_TrovixCln::SchedulePeriodicJobs},
    {"View Message Console ...", nullptr, &ZOT_TrovixCln::ViewMessageConsole},
    {nullptr, nullptr, nullptr},
    {"Advanced Options ...", ":/images/options_16px.png", &ZOT_TrovixCln::AdvancedOptions},
};

// "Check For Updates ..." leads to the same slot as the update button in the corner of the menu
// bar.
constexpr ClnMenuEntry kHelpMenu[] = {
    {"About Trovix Server", ":/images/trovsr_16px.png", &ZOT_TrovixCln::AboutServer},
    {nullptr, nullptr, nullptr},
    {"View Product Web Page ...", ":/images/web_16px.png", &ZOT_TrovixCln::ProductWebPage},
    {"View Release Notes ...", nullptr, &ZOT_TrovixCln::ReleaseNotes},
    {"View Online Help ...", nullptr, &ZOT_TrovixCln::OnlineHelp},
    {nullptr, nullptr, nullptr},
    {"Check For Updates ...", ":/images/ok_16px.png", &ZOT_TrovixCln::CheckServerUpdates},
};

// Tool bar buttons in order; a group starts after each separator flag.
struct ClnToolButton {
    const char* text;
    const char* tip;
    void (ZOT_TrovixCln::*slot)(); // null: the wizard pop-up
    // File names only; UpdateToolBarButtons puts ":/images/" in front and picks the large icon for
    // layout 0, the small one for layouts 1 and 2.
    const char* iconLarge;
    const char* iconSmall;
    // Applied in layout 0 only, to keep the buttons about equally wide under their large icons.
    int minWidth;
    bool separatorBefore;
};

// The order is more than looks: UpdateToolBarButtons pairs the bar's actions with these rows by
// position. An action put on the bar from elsewhere has to come after the last of them, or the
// icons shift by one.
constexpr ClnToolButton kToolButtons[] = {
    {"Search", "Search Files", &ZOT_TrovixCln::SearchFiles, "trovsr_32px.png", "trovsr_16px.png", 56, false},
    {"Server", "View Server", &ZOT_TrovixCln::ViewServer, "server_32px.png", "server_16px.png", 56, true},
    {"Network", "Search Files in Network Servers", &ZOT_TrovixCln::SearchNetwork, "network_drive_32px.png",
     "network_drive_16px.png", 56, false},
    {"Wizard", "File Search Wizard", nullptr, "zunatk_32px.png", "zunatk_16px.png", 56, true},
    {"Add", "Add Search Command", &ZOT_TrovixCln::AddCommand, "add_dir_32px.png", "add_dir_16px.png", 56,
     true},
    {"Delete", "Delete Command", &ZOT_TrovixCln::DeleteCommand, "del_dir_32px.png", "del_dir_16px.png", 58,
     false},
    {"Reports", "View Search Reports", &ZOT_TrovixCln::ViewSearchReports, "reports_32px.png",
     "reports_16px.png", 56, true},
    {"Jobs", "Schedule Periodic Jobs", &ZOT_TrovixCln::SchedulePeriodicJobs, "pjobs_32px.png",
     "time_16px.png", 56, false},
    {"Connect", "Connect to Trovix Server", &ZOT_TrovixCln::ConnectToServer, "connect_32px.png",
     "connect_16px.png", 58, true},
    {"Layouts", "Switch Layout", &ZOT_TrovixCln::SwitchLayout, "layouts_32px.png", "layouts_16px.png", 56,
     false},
    {"Options", "Advanced Options", &ZOT_TrovixCln::AdvancedOptions, "options_32px.png", "options_16px.png",
     56, true},
    {"Help", "Online Help", &ZOT_TrovixCln::OnlineHelp, "help_32px.png", "help_16px.png", 56, false},
};

struct ClnWizardType {
    const char* description;
    const char* icon;
};

// The position in this table is the wizard type, the number stored in each pop-up action and
// listed in kWizardOrder. A new type belongs at the end; put in between, it would renumber those
// behind it. The display order is set by kWizardOrder alone: it begins with 15, 0, 1, 2, which are
// files created today, this week, this month and this year.
constexpr ClnWizardType kWizardTypes[] = {
    {"Files Created During This Week", ":/images/date_16px.png"},
    {"Files Created During This Month", ":/images/date_16px.png"},
    {"Files Created During This Year", ":/images/date_16px.png"},
    {"Files Modified During This Week", ":/images/time_16px.png"},
    {"Files Modified During This Month", ":/images/time_16px.png"},
    {"Files Modified During This Year", ":/images/time_16px.png"},
    {"Files Accessed More Than 1 Year Ago", ":/images/year_16px.png"},
    {"Files Accessed More Than 3 Years Ago", ":/images/year_16px.png"},
    {"Files Accessed More Than 5 Years Ago", ":/images/year_16px.png"},
    {"Recently Created or Modified Documents", ":/images/plugin_16px.png"},
    {"Recently Created or Modified Images", ":/images/plugin_16px.png"},
    {"Recently Created or Modified Music", ":/images/plugin_16px.png"},
    {"Large Files Used Long Time Ago", ":/images/chart_16px.png"},
    {"Files With Long File Names", ":/images/top_files_16px.png"},
    {"System and Hidden Files", ":/images/select_16px.png"},
    {"Files Created Today", ":/images/date_16px.png"},
    {"Files Modified Today", ":/images/time_16px.png"},
    {"Files Accessed Today", ":/images/year_16px.png"},
    {"Files By User Name", ":/images/user_16px.png"},
    {"Files By User Group", ":/images/user_16px.png"},
    {"Large Files Created Today", ":/images/select_16px.png"},
    {"Large Files Created During This Week", ":/images/select_16px.png"},
    {"Large Files Created During This Month", ":/images/select_16px.png"},
    {"Large Files Created During This Year", ":/images/select_16px.png"},
};

// The wizard pop-up's order; 0xFFFFFFFF is a separator.
constexpr uint32_t kWizardOrder[] = {15, 0,  1,  2,  ~0u, 16, 3,  4,  5,   ~0u, 17, 6,  7,   8,  ~0u,
                                     20, 21, 22, 23, ~0u, 9,  10, 11, ~0u, 12,  13, 14, ~0u, 18, 19};

// The entries of a table; contextOnly: only those marked for the context menu.
template <size_t N>
void AddClnMenuEntries(QMenu* menu, ZOT_TrovixCln* window, const ClnMenuEntry (&entries)[N],
                       bool contextOnly = false) {
    for (const ClnMenuEntry& entry : entries) {
        // Tested before the separator check, so that unmarked separators drop out of the context
        // menu as well.
        if (contextOnly && !entry.inContext) continue;
        if (!entry.text) {
            menu->addSeparator();
            continue;
        }
        QAction* action =
            entry.icon ? menu->addAction(QIcon(entry.icon), entry.text) : menu->addAction(entry.text);
        // The resource path stays readable on the action, under the same property name that the
        // wizard and tool bar actions use.
        if (entry.icon) action->setProperty("iconName", entry.icon);
        QObject::connect(action, &QAction::triggered, window, entry.slot);
    }
}

} // namespace

// The base only stores the addresses of the configuration, profile and options, which are members
// built right after it.
ZOT_TrovixCln::ZOT_TrovixCln()
    : QEL_MainWindow(&m_config, &m_profile, &m_options), m_config(0xFFFFFFFFu),
      m_profile(&m_config, &m_options), m_serverUser(&m_serverConfig, &m_options) {
    setWindowIcon(QIcon(":/images/trovsr_16px.png"));
    // The size of layouts 0 and 1; InitLayout sets both the minimum and the current size anew.
    resize(880, 620);
    setMinimumSize(880, 620);
}

ZOT_TrovixCln::~ZOT_TrovixCln() {
    // The timer and the silent connect are ended before the connection is closed, so neither works
    // on an interface that is going away. The saves come last and only for a profile that was
    // loaded; otherwise a profile that was never read would be written out.
    if (m_timerId != -1) killTimer(m_timerId);
    m_timerId = -1;
    StopSilentConnect();
    if (m_interface) Disconnect();
    if (m_profileLoaded) {
        SaveConfig();
        uint32_t error = 0;
        m_profile.SaveConfig(&error);
    }
}

// Needs the profile loaded beforehand, because InitToolBar reads an option from it. The outer
// splitter sets the side bar beside the inner one, which stacks the command list over the log
// view. InitCommandView takes m_vSplitter as parent, so it cannot run before that splitter exists.
void ZOT_TrovixCln::InitGui() {
    InitMenus();
    InitToolBar();
    m_hSplitter = new QSplitter(Qt::Horizontal, this);
    m_hSplitter->setHandleWidth(4);
    setCentralWidget(m_hSplitter);
    m_sideBar = new ZOT_SideBar(m_hSplitter, this, &m_profile);
    m_hSplitter->addWidget(m_sideBar);
    m_sideBar->LoadConfig();
    m_vSplitter = new QSplitter(Qt::Vertical, m_hSplitter);
    m_vSplitter->setHandleWidth(4);
    m_hSplitter->addWidget(m_vSplitter);
    InitCommandView();
    m_logView = new ZOT_ClientLogView(m_vSplitter);
    m_logView->setObjectName("logView");
    m_vSplitter->addWidget(m_logView);
    connect(m_logView, &ZOT_ClientLogView::ClearLog, this, &ZOT_TrovixCln::ClearServerDebugLog);
    // Set once both splitters have their children, as sizes go to the widgets by index. Qt treats
    // them as weights when their sum differs from the real space.
    m_hSplitter->setSizes({40, 640});
    m_vSplitter->setSizes({400, 151});
    InitStatusBar();
}

void ZOT_TrovixCln::InitMenus() {
    QMenuBar* bar = menuBar();
    AddClnMenuEntries(bar->addMenu("File"), this, kFileMenu);
    AddClnMenuEntries(bar->addMenu("Command"), this, kCommandMenu);
    AddClnMenuEntries(bar->addMenu("Tools"), this, kToolsMenu);
    AddClnMenuEntries(bar->addMenu("Help"), this, kHelpMenu);
    // The corner holds the stack and not the button itself, so hiding the button leaves the menu
    // bar's corner widget in place.
    m_cornerStack = new QStackedWidget(bar);
    m_updateButton = new QToolButton(m_cornerStack);
    m_updateButton->setObjectName("updateButton");
    m_updateButton->setText(" - Update - ");
    m_updateButton->setStyleSheet(
        "QToolButton { color: #706050; font-weight: bold; border: 1px solid #B0A890; border-radius: 1px; "
        "background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0.0 #fff0d0, stop: 0.4 #f0e080, "
        "stop: "
        "0.6 #f0e080, stop: 1.0 #fff0d0); } QToolButton:hover { background-color: #f8f0d0; }");
    m_cornerStack->addWidget(m_updateButton);
    bar->setCornerWidget(m_cornerStack, Qt::TopRightCorner);
    connect(m_updateButton, &QToolButton::clicked, this, &ZOT_TrovixCln::CheckServerUpdates);
    // Hidden from the start; nothing in the building of the window shows it.
    m_updateButton->hide();
}

// Creates one action per table row, with text and tip only. Icons, sizes and button style depend
// on the layout and are filled in by InitLayout and UpdateToolBarButtons.
void ZOT_TrovixCln::InitToolBar() {
    m_toolBar = addToolBar("ToolBar");
    m_toolBar->setObjectName("toolBar");
    m_toolBar->setFloatable(false);
    m_toolBar->setMovable(false);
    for (const ClnToolButton& button : kToolButtons) {
        if (button.separatorBefore) m_toolBar->addSeparator();
        QAction* action = m_toolBar->addAction(button.text);
        action->setToolTip(button.tip);
        // The row with a null slot is the wizard; it alone goes on to build a menu.
        if (button.slot) {
            connect(action, &QAction::triggered, this, button.slot);
            continue;
        }
        auto* tool = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(action));
        auto* menu = new QMenu(this);
        menu->setObjectName("wizardMenu");
        for (uint32_t type : kWizardOrder) {
            if (type == ~0u)
                menu->addSeparator();
            else
                AddWizardAction(menu, type);
        }
        action->setMenu(menu);
        // The wizard action has no slot of its own, so a plain click has to open the menu
        // directly.
        if (tool) tool->setPopupMode(QToolButton::InstantPopup);
        // One connection serves the whole pop-up: the menu passes on the chosen action, whose data
        // holds the wizard type.
        connect(menu, &QMenu::triggered, this, &ZOT_TrovixCln::WizardActionTriggered);
    }
    // InitLayout asks whether the bar is hidden when it works out the window's width, so this has
    // to be settled before.
    m_toolBar->setVisible(m_profile.GetAdvancedOption("Show Main Toolbar") != 0);
}

// Type 15 gives "Search Files Created Today ..." and carries 15 as its data. A type outside the
// table still gets an entry, through the fallbacks of the two lookups.
void ZOT_TrovixCln::AddWizardAction(QMenu* menu, uint32_t wizardType) {
    QString text = QString("Search %1 ...").arg(QString::fromUtf8(GetWizardFilesDescription(wizardType)));
    QAction* action = menu->addAction(QIcon(GetWizardIconName(wizardType)), text);
    action->setData(static_cast<int>(wizardType));
    action->setProperty("iconName", GetWizardIconName(wizardType));
}

const char* ZOT_TrovixCln::GetWizardFilesDescription(uint32_t wizardType) {
    // The table has 24 rows, so 23 is the last type with a text of its own and 24 already gets the
    // general one.
    return wizardType < std::size(kWizardTypes) ? kWizardTypes[wizardType].description : "All Types of Files";
}

const char* ZOT_TrovixCln::GetWizardIconName(uint32_t wizardType) {
    return wizardType < std::size(kWizardTypes) ? kWizardTypes[wizardType].icon : ":/images/plugin_16px.png";
}

const char* ZOT_TrovixCln::GetCommandStatusString(uint32_t status) {
    // The texts live in ZOT_CommandRowText; this is the window's way to them.
    return ZOT_CommandRowText::GetStatusString(status);
}

void ZOT_TrovixCln::InitCommandView() {
    m_commandView = new ZOT_SearchCmdView(m_vSplitter, this);
    m_commandView->setObjectName("commandView");
    m_vSplitter->addWidget(m_commandView);
    m_commandView->setStyleSheet(
        "QTreeWidget { selection-color: black; selection-background-color: qlineargradient(x1: 0, y1: 0, x2: "
        "0, "
        "y2: 1, stop: 0.0 #b0c8d8, stop: 0.05 #dae8f4, stop: 0.92 #dae8f4, stop: 1.0 #b0c8d8); }");
    m_commandView->setRootIsDecorated(false);
    // Qt then measures one row and takes its height for all, so every row has to be equally high.
    m_commandView->setUniformRowHeights(true);
    // The rows keep the order in which they are put in; a sorted view would hide what "Move
    // Command Up" and "Move Command Down" do.
    m_commandView->setSortingEnabled(false);
    m_commandView->setItemsExpandable(false);
    m_commandView->setAllColumnsShowFocus(true);
    m_commandView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Matches the 48-pixel status icons; the first column's 56 pixels leave 8 around them.
    m_commandView->setIconSize(QSize(48, 48));
    m_commandView->header()->setSectionsMovable(false);
    m_commandView->setColumnCount(5);
    m_commandView->setHeaderLabels({"", "File Search Command", "Last Search", "Results", "Status"});
    // A larger font widens a column to its caption, so "File Search Command" is never cut.
    const int widths[] = {56, 178, 120, 120, 100};
    // A caption that needs 190 pixels widens the 178 column to 190, while one that needs 90 leaves
    // a 120 column as it is.
    for (int i = 0; i < 5; ++i)
        m_commandView->setColumnWidth(i, std::max(widths[i], m_commandView->header()->sectionSizeHint(i)));
    connect(m_commandView, &QTreeWidget::itemDoubleClicked, this, &ZOT_TrovixCln::CommandClicked);
}

void ZOT_TrovixCln::InitStatusBar() {
    m_connectionIcon = new QLabel(this);
    m_connectionIcon->setObjectName("connectionIcon");
    m_connectionIcon->setFixedSize(18, 18);
    m_connectionIcon->setAlignment(Qt::AlignCenter);
    m_connectionText = new QLabel(this);
    m_connectionText->setObjectName("connectionText");
    // By default a label guesses whether its text is rich text; plain text shows any '<' in a
    // message as it stands.
    m_connectionText->setTextFormat(Qt::PlainText);
    m_connectionText->setFixedHeight(18);
    m_connectionText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_connectionText->setIndent(8);
    statusBar()->addWidget(m_connectionIcon, 0);
    // The stretch of 1 gives the text all the width that the icon, with 0, does not use.
    statusBar()->addWidget(m_connectionText, 1);
    SetConnectionState(":/images/idle_16px.png", "Press the 'Connect' button to connect to Trovix Server");
}

// Sets icon and text together, so the two never tell different states. Both labels must exist,
// which is why InitStatusBar calls it last.
void ZOT_TrovixCln::SetConnectionState(const char* icon, const QString& text) {
    m_connectionIconName = icon;
    m_connectionIcon->setPixmap(QIcon(icon).pixmap(16, 16));
    m_connectionText->setText(text);
}

// Gives every table button the icon and width of the current layout, which it reads from
// m_layoutId. The id is tested here too, since the method does not depend on InitLayout having
// checked it.
int ZOT_TrovixCln::UpdateToolBarButtons() {
    if (m_layoutId > 2) {
        ZOT_REPORT(5, "ZOT_TrovixCln::UpdateToolBarButtons: Invalid GUI layout ID - %ld",
                   static_cast<long>(m_layoutId));
        return 0;
    }
    size_t n = 0;
    for (QAction* action : m_toolBar->actions()) {
        // Separators are actions of the bar as well but have no count of their own: in "Search,
        // separator, Server" the third action belongs to row 1.
        if (action->isSeparator()) continue;
        if (n >= std::size(kToolButtons)) break;
        const ClnToolButton& button = kToolButtons[n++];
        QString icon = QString(":/images/") + (m_layoutId == 0 ? button.iconLarge : button.iconSmall);
        action->setIcon(QIcon(icon));
        action->setProperty("iconName", icon);
        // A minimum of 0 lifts the limit that layout 0 had set, so the buttons can shrink to the
        // small icons.
        if (QWidget* widget = m_toolBar->widgetForAction(action))
            widget->setMinimumWidth(m_layoutId == 0 ? button.minWidth : 0);
    }
    return 1;
}

// Applies one row of kLayouts: layout 0 has large icons over their texts and the side bar, 1 has
// small icons beside the texts and no side bar, 2 has icons alone without side bar and log view.
// The bar's style, icon size and button widths are set before its width is measured, because the
// size hint follows from them.
int ZOT_TrovixCln::InitLayout(uint32_t layoutId) {
    m_layoutId = layoutId;
    struct LayoutRow {
        Qt::ToolButtonStyle style;
        int icon;
        bool sideBar;
        bool logView;
        int width;
        int height;
    };
    static constexpr LayoutRow kLayouts[] = {
        {Qt::ToolButtonTextUnderIcon, 32, true, true, 880, 620},
        {Qt::ToolButtonTextBesideIcon, 16, false, true, 880, 620},
        {Qt::ToolButtonIconOnly, 16, false, false, 640, 400},
    };
    if (layoutId > 2) {
        ZOT_REPORT(5, "ZOT_TrovixCln::InitLayout: Invalid GUI layout ID - %ld", static_cast<long>(layoutId));
        return 0;
    }
    const LayoutRow& row = kLayouts[layoutId];
    m_toolBar->setToolButtonStyle(row.style);
    m_toolBar->setIconSize(QSize(row.icon, row.icon));
    UpdateToolBarButtons();
    m_sideBar->setVisible(row.sideBar);
    m_logView->setVisible(row.logView);
    // Buttons beside their texts need more than the given width: the window grows to keep every button
    // of a shown tool bar in view instead of hiding the last ones behind its overflow.
    const int barWidth = m_toolBar->isHidden() ? 0 : m_toolBar->sizeHint().width();
    // With a bar 960 wide, layout 1 gets a minimum of 960 instead of 880; with one 420 wide,
    // layout 2 keeps its 640.
    setMinimumSize(std::max(row.width, barWidth), row.height);
    // The window goes to exactly the minimum, so a layout change also drops a larger size chosen
    // by the user.
    resize(minimumSize());
    return 1;
}

// Cycles 0, 1, 2 and back to 0; any stored id above 2 also leads to 0, so the next layout is a
// valid one.
void ZOT_TrovixCln::SwitchLayout() {
    uint32_t next = m_layoutId + 1;
    if (next > 2) next = 0;
    InitLayout(next);
}

// Looks the key up in the profile's shortcuts and runs the command bound to it. 1 means that the
// key is used up and the caller must not handle it further; 0 lets ZOT_SearchCmdView go on to
// Escape and the moves in the list. A shortcut bound to Escape therefore wins over clearing the
// selection.
int ZOT_TrovixCln::ProcessShortcut(QKeyEvent* event) {
    if (!event) return 0;
    // The keypad flag is dropped, so a digit on the keypad gives the same text as one in the top
    // row.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // The pressed keys become text such as "Ctrl+F5" and are compared with the stored text byte
    // for byte, so a shortcut must be stored in this same native form, with equal case and order
    // of modifiers.
    const QString text = QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(event->key())))
                             .toString(QKeySequence::NativeText);
    // A key without a text form can match no shortcut and is reported as used up.
    if (text.isEmpty()) return 1;
    const QByteArray key = text.toUtf8();
    uint32_t command = 0;
    bool found = false;
    for (auto* item = m_profile.GetKeyboardShortcuts()->GetHead(); item; item = item->GetNext()) {
        ZOT_KeyCommand* shortcut = item->GetData();
        // The first match ends the search; a second shortcut with the same key has no effect.
        if (shortcut && strcmp(shortcut->GetKey(), key.constData()) == 0) {
            command = shortcut->GetCmdId();
            found = true;
            break;
        }
    }
    if (!found) return 0;
    switch (command) {
    case 1:
    case 3:
        StartCommand();
        break;
    case 2:
        PauseCommand();
        break;
    case 4:
        StopCommand();
        break;
    case 10:
        ViewDatabaseReports();
        break;
    case 11:
        SearchNetwork();
        break;
    case 12:
        EditCommand();
        break;
    case 13:
        CopyCommand();
        break;
    case 15:
        RenameCommand();
        break;
    case 16:
        DeleteCommand();
        break;
    case 17:
        AdvancedOptions();
        break;
    case 18:
        ViewMessageConsole();
        break;
    case 20:
        SwitchLayout();
        break;
    case 21:
        OnlineHelp();
        break;
    case 22:
        close();
        break;
    case 23:
        SchedulePeriodicJobs();
        break;
    // A bound command without a case here does nothing, but its key still counts as used up.
    default:
        break;
    }
    return 1;
}

void ZOT_TrovixCln::keyPressEvent(QKeyEvent* event) {
    // The answer is not needed: the base class is not called, and a key that matches no shortcut
    // ends here.
    ProcessShortcut(event);
}

void ZOT_TrovixCln::changeEvent(QEvent* event) {
    QEL_MainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        m_previousState = static_cast<QWindowStateChangeEvent*>(event)->oldState();
}

int ZOT_TrovixCln::RestoreWindow() {
    if (m_previousState & Qt::WindowMaximized)
        showMaximized();
    else
        showNormal();
    // Showing a window does not by itself bring it in front of others or give it the keyboard,
    // hence the two further calls.
    raise();
    activateWindow();
    return 1;
}

void ZOT_TrovixCln::ShowCommandMenu(QContextMenuEvent* event) {
    // Declared before the menu, so it is released only after the menu has closed and been
    // destroyed.
    ZOT_ClientUpdateLock lock(this);
    QMenu menu(this);
    menu.setObjectName("commandMenu");
    AddClnMenuEntries(&menu, this, kCommandMenu, true);
    // Without an event there is no click position, and the menu opens at the mouse pointer.
    menu.exec(event ? event->globalPos() : QCursor::pos());
}

void ZOT_TrovixCln::ClearSelection() {
    m_commandView->clearSelection();
    m_commandView->clearFocus();
}

// Asks for one line of text. out must have room for maxLength bytes and is emptied first, so a
// cancelled dialog leaves an empty string and not old content. The result is 1 only for an
// accepted text that is not empty; accepting an empty field looks the same to the caller as a
// cancel.
int ZOT_TrovixCln::GetTextEntry(const char* title, const char* label, const char* defaultText, char* out,
                                uint32_t maxLength) {
    if (!out || !maxLength) return 0;
    out[0] = '\0';
    ZOT_ClientUpdateLock lock(this);
    ZOT_EntryDlg dialog(this, title);
    int index = dialog.AddEntry(label, defaultText, maxLength);
    // A negative index means that the entry could not be added, and then the dialog is not run at
    // all.
    if (index < 0 || dialog.exec() != QDialog::Accepted) return 0;
    return dialog.GetData(static_cast<uint32_t>(index), out, maxLength) && out[0] != '\0';
}

// Only shows the warning; whether the server really runs under such an account is for the caller
// to find out first.
int ZOT_TrovixCln::WarnSystemAccount() {
    ZOT_ClientUpdateLock lock(this);
    ZOT_GuiPrompts::Get()->Warning(this, "Trovix Server is currently running under a local system account,\n"
                                         "which does not have permissions to access network shares.\n\n"
                                         "In order to enable Trovix Server to access network shares,\n"
                                         "open the system services control panel and setup the Trovix\n"
                                         "service to run under a user account with required permissions.\n");
    return 1;
}

// Callers add 1 and later take it back. The count stops at 0, so a release too many (1 and then
// -2) does not go below it and swallow the next suspend.
void ZOT_TrovixCln::AddSuspend(int delta) {
    m_suspend += delta;
    if (m_suspend < 0) m_suspend = 0;
}

void ZOT_TrovixCln::NotAvailable(const char* what) {
    ZOT_ClientUpdateLock lock(this);
    // "Import" as what gives "Import: not available yet."
    ZOT_GuiPrompts::Get()->Information(this, QString("%1: not available yet.").arg(what));
}

void ZOT_TrovixCln::Exit() {
    // Goes through the window's normal close handling, the same way as shortcut command 22.
    close();
}

void ZOT_TrovixCln::AboutServer() {
    ZOT_ClientUpdateLock lock(this);
    // Product and version come from members about the server, so without a connection the dialog
    // is not opened. The lock is taken first and covers this check too.
    if (!IsConnected(1)) return;
    ZOT_ClientAboutDlg dialog(this, ":/images/trovsr_64px.png", m_serverProductType, m_serverProductName,
                              m_serverVersion);
    dialog.exec();
}

// The reports database browser (see trovsrc/reports/ZOT_ClnDbReports.cpp).
void ZOT_TrovixCln::ViewDatabaseReports() {
    // The browser is a temporary object; it lasts until Run has returned and is then gone.
    ZOT_ClnDbReports(this).Run();
}
