/*
 * Lets the user walk the server's file system through remote calls, shown in one tree with two
 * column sets. m_viewMode tells which set is up, 0 for the disk list and 1 for a directory, and
 * m_currentPath names that directory or is empty. FillDialog has to be called after construction
 * to load the first disk list; double clicks, the location line and Up then lead to OpenDirectory
 * or GoHome. Column 1 and the kind under Qt::UserRole are read back from the rows, so they are
 * data as well as display.
 */
#include "trovsrc/network/ZOT_SearchServerDlg.h"

#include "libkor/files/ZOT_Directory.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/system/ZOT_System.h"
#include "libkor/text/ZOT_Format.h"
#include "libkor/text/ZOT_Text.h"
#include "libqeg/labels/ZOT_DialogButton.h"
#include "libqeg/labels/ZOT_DialogLine.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/window/ZOT_ColumnFit.h"
#include "libqeg/window/ZOT_FontScale.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_DiskVolume.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_AdminList.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Types without a case of their own, ZOT_VOLUME_NO_MEDIA among them, get the hard disk picture.
const char* ServerDlgVolumeIcon(uint32_t type) {
    switch (type) {
    case ZOT_VOLUME_OPTICAL: return ":/images/cdrom_disk_16px.png";
    case ZOT_VOLUME_REMOTE: return ":/images/network_drive_16px.png";
    case ZOT_VOLUME_REMOVABLE: return ":/images/save_16px.png";
    default: return ":/images/hard_disk_16px.png";
    }
}

// Runs from y = 0 to y = 12, the height of the bar's frame. With background set, b fills a flat
// band from 0.3 to 0.7; otherwise b is reached at the single point 0.6.
QLinearGradient ServerDlgGradient(const char* a, const char* b, const char* c, bool background) {
    QLinearGradient gradient(0, 0, 0, 12);
    gradient.setColorAt(0, QColor(a));
    if (background) {
        gradient.setColorAt(0.3, QColor(b));
        gradient.setColorAt(0.7, QColor(b));
    } else {
        gradient.setColorAt(0.6, QColor(b));
    }
    gradient.setColorAt(1, QColor(c));
    return gradient;
}

// Centres the text on x = 50, the middle of the 100 pixel pixmap: a text 40 pixels wide starts at
// 50 - 20 = 30. The y passed to drawText is the baseline, so a font height of 14 puts it at 7 + 4
// = 11.
void ServerDlgBarText(QPainter* painter, const QString& text, const char* colour) {
    const QFontMetrics metrics = painter->fontMetrics();
    painter->setPen(QColor(colour));
    painter->drawText(50 - metrics.horizontalAdvance(text) / 2, metrics.height() / 2 + 4, text);
}

// Used share of a volume in percent; more free than total space counts as empty, never negative.
double ServerDlgUsage(const ZOT_DiskVolume& volume) {
    const uint64_t total = volume.GetTotalDiskSpace();
    const uint64_t free = volume.GetFreeDiskSpace();
    // Keeps the division below from dividing by zero; GetUsageText and DrawUsageBar deal with a
    // zero total before they ask for a share.
    if (total == 0) return 0.0;
    // Compares before subtracting, because both values are unsigned and a larger free value would
    // wrap round to a huge number. A total of 200 with 50 free gives 150 used, which is 75.0
    // percent.
    const uint64_t used = free < total ? total - free : 0;
    return static_cast<double>(used) / static_cast<double>(total) * 100.0;
}

} // namespace

// Builds the widgets without calling the server, so the tree has columns but no rows until
// FillDialog runs.
ZOT_SearchServerDlg::ZOT_SearchServerDlg(QWidget* parent, QWidget* ownerWindow, QEL_Config* config,
                                         QEL_ConfigUser* user, ZOT_SearchInterface* searchInterface)
    : QDialog(parent, Qt::Dialog | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_owner(ownerWindow), m_config(config), m_user(user), m_link(searchInterface) {
    setSizeGripEnabled(true);
    setWindowTitle("Server File System");
    auto* layout = new QVBoxLayout(this);

    m_status = new ZOT_StatusLabel(this);
    m_status->setObjectName("status");
    m_status->setFixedHeight(48);
    m_status->SetStatusString(3, "Server File System");
    layout->addWidget(m_status);

    // Creates m_view, so it has to run before the view is added to the layout.
    InitDirView();
    layout->addWidget(m_view);

    m_location = new QLineEdit(this);
    m_location->setObjectName("location");
    m_location->setMinimumHeight(24);
    m_location->setMaxLength(2048);
    connect(m_location, &QLineEdit::returnPressed, this, &ZOT_SearchServerDlg::SetLocation);
    layout->addWidget(m_location);

    QFrame* line = ZOT_MakeDialogLine(this);
    layout->addWidget(line);

    auto* buttons = new QHBoxLayout();
    QToolButton* search = ZOT_MakeDialogButton(this, "search", "Search ...", 60, ":/images/trovsr_16px.png");
    connect(search, &QToolButton::clicked, this, &ZOT_SearchServerDlg::SearchFiles);
    QToolButton* refresh = ZOT_MakeDialogButton(this, "refresh", "Refresh", 74, ":/images/sync_16px.png");
    connect(refresh, &QToolButton::clicked, this, &ZOT_SearchServerDlg::Refresh);
    m_home = ZOT_MakeDialogButton(this, "home", "Home", 60, ":/images/home_16px.png");
    connect(m_home, &QToolButton::clicked, this, &ZOT_SearchServerDlg::GoHome);
    // Home and Up start disabled because the dialog opens on the disk list, which has no level
    // above it. OpenDirectory enables both and GoHome disables them again.
    m_home->setEnabled(false);
    m_up = ZOT_MakeDialogButton(this, "up", "Up", 52, ":/images/gau_16px.png");
    connect(m_up, &QToolButton::clicked, this, &ZOT_SearchServerDlg::GoUp);
    m_up->setEnabled(false);
    QToolButton* connectButton =
        ZOT_MakeDialogButton(this, "connect", "Connect", 76, ":/images/network_drive_16px.png");
    connect(connectButton, &QToolButton::clicked, this, &ZOT_SearchServerDlg::ConnectNetworkShare);
    QToolButton* disconnect = ZOT_MakeDialogButton(this, "disconnect", "Disconnect", 74, nullptr);
    connect(disconnect, &QToolButton::clicked, this, &ZOT_SearchServerDlg::DisconnectNetworkShare);
    QToolButton* close = ZOT_MakeDialogButton(this, "close", "Close", 60, nullptr);
    connect(close, &QToolButton::clicked, this, &ZOT_SearchServerDlg::accept);
    buttons->addWidget(search);
    buttons->addWidget(refresh);
    buttons->addWidget(m_home);
    buttons->addWidget(m_up);
    buttons->addStretch();
    buttons->addWidget(connectButton);
    buttons->addWidget(disconnect);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    close->setFocus();
    setMinimumSize(ZOT_FontScaled(this, QSize(640, 344)));
    // Reads back the font-scaled minimum, so it has to follow setMinimumSize.
    resize(minimumSize());
}

ZOT_SearchServerDlg::~ZOT_SearchServerDlg() = default;

// The tree is created once; later changes between disks and directories only swap its columns
// through InitHeader.
int ZOT_SearchServerDlg::InitDirView() {
    m_view = new ZOT_AdminList(this, "view", [this](QContextMenuEvent* event) { ShowContextMenu(event); });
    m_view->UseRowGradient();
    // Its columns may be dragged into another order.
    m_view->header()->setSectionsMovable(true);
    connect(m_view, &QTreeWidget::itemDoubleClicked, this, &ZOT_SearchServerDlg::ItemClicked);
    return InitHeader(0);
}

// Clears the rows before the columns change, because the same column means different things in the
// two views: column 3 is the type of a disk but the size of a file. A mode above 1 is reported and
// leaves the view and m_viewMode as they were.
int ZOT_SearchServerDlg::InitHeader(uint32_t viewMode) {
    if (viewMode > 1) {
        ZOT_REPORT(5, "ZOT_SearchServerDlg::InitHeader: invalid view mode - %" PRIu32, viewMode);
        return 0;
    }
    m_view->clear();
    if (viewMode == 0)
        m_view->SetColumns({{"", 22},
                            {"Disk", 80},
                            {"Label", 80},
                            {"Type", 100},
                            {"Total Space", 100},
                            {"Free Space", 100},
                            {"Disk Usage", 50}});
    else
        m_view->SetColumns({{"", 22}, {"Name", 200}, {"Type", 120}, {"Size", 100}, {"Last Modified", 60}});
    FitColumns();
    // The usage bars are 100 pixels wide.
    if (viewMode == 0) m_view->setIconSize(QSize(16, 16));
    m_viewMode = viewMode;
    return 1;
}

// Called after the columns are set and again after the rows are filled, since the widths follow
// the rows shown.
void ZOT_SearchServerDlg::FitColumns() {
    ZOT_ColumnFit::Fit(m_view, m_view->GivenWidths(), ZOT_FontScaled(this, 360));
}

int ZOT_SearchServerDlg::FillDialog() {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    uint32_t productType = 0;
    char version[260] = {}, host[260] = {};
    // The null test comes first, so the short circuit keeps the call off a missing connection. On
    // failure the title and the rows stay as they are.
    if (!searchInterface || !searchInterface->GetServerInfo(&productType, version, host)) {
        ZOT_REPORT(5, "ZOT_SearchServerDlg::FillDialog: cannot get server info");
        return 0;
    }
    snprintf(m_hostName, sizeof(m_hostName), "%s", host);
    ZOT_StrToUpper(m_hostName);
    setWindowTitle(QString("%1 - Server File System").arg(QString::fromUtf8(m_hostName)));
    // The result is not passed on: the 1 returned below says that the server info was read, while
    // a failed disk list has already been shown to the user by UpdateRootView.
    UpdateRootView();
    return 1;
}

// Belongs right after the failed call, because the state of the link decides the message. The
// given text appears only while the connection still stands.
void ZOT_SearchServerDlg::ShowFailure(const QString& text) {
    if (m_link.IsLost())
        ZOT_AdminLink::ShowLost(this);
    else
        ZOT_GuiPrompts::Get()->Warning(this, text);
}

QString ZOT_SearchServerDlg::GetUsageText(const ZOT_DiskVolume& volume) {
    // A zero total is tested before the read-only flag, so an empty optical drive says "No Media"
    // and not "Read Only".
    const uint64_t total = volume.GetTotalDiskSpace();
    if (total == 0) {
        const uint32_t type = volume.GetType();
        if (type == ZOT_VOLUME_OPTICAL || type == ZOT_VOLUME_NO_MEDIA || type == ZOT_VOLUME_REMOVABLE)
            return "No Media";
        return type == ZOT_VOLUME_REMOTE ? "Disconnected" : "Offline";
    }
    if (volume.IsReadOnly()) return "Read Only";
    char text[32];
    // One decimal is kept: a total of 200 with 8 free gives 192 / 200, shown as "96.0 %".
    snprintf(text, sizeof(text), "%.1f %c", ServerDlgUsage(volume), '%');
    return text;
}

void ZOT_SearchServerDlg::DrawUsageBar(const ZOT_DiskVolume& volume, QPixmap* pixmap) {
    *pixmap = QPixmap(100, 14);
    // A new QPixmap has undefined content, so it is made transparent first, and this has to happen
    // before a painter is opened on it. The pixels outside the frame stay transparent.
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    const QString text = GetUsageText(volume);
    const uint64_t total = volume.GetTotalDiskSpace();
    // These volumes have no usage worth a level, so they get a grey frame with the text from
    // GetUsageText and no fill.
    if (total == 0 || volume.IsReadOnly()) {
        painter.setBrush(QColor("#f0f0f0"));
        painter.setPen(QColor("#a0a0a0"));
        // With a one pixel pen the outline reaches one pixel past the given size, so this frame
        // ends at x = 98 and y = 12, inside the 100 x 14 pixmap.
        painter.drawRect(0, 0, 98, 12);
        ServerDlgBarText(&painter, text, "#404040");
        return;
    }
    const double usage = ServerDlgUsage(volume);
    struct Level {
        const char* stops[3];
        const char* text;
        const char* border;
    };
    static const Level kRed = {{"#FFF0F0", "#FFC8C8", "#FFE0E0"}, "#D02010", "#F04030"};
    static const Level kYellow = {{"#FFF0C0", "#F0D830", "#F8E8B8"}, "#804020", "#B08020"};
    static const Level kBlue = {{"#E0F0FF", "#B0D0F0", "#E0F0FF"}, "#204060", "#80A0C0"};
    // The limits are exclusive: 95.0 is still blue, 96.0 is yellow, 99.0 is still yellow and 99.5
    // is red.
    const Level& level = usage > 99 ? kRed : usage > 95 ? kYellow : kBlue;
    painter.setBrush(ServerDlgGradient("#F0F8FF", "#FDFEFF", "#F0F8FF", true));
    painter.setPen(QColor(level.border));
    painter.drawRect(0, 0, 98, 12);
    // The bar and the percent text come from the same figure.
    const int width = static_cast<int>(usage / 100.0 * 98.0);
    // The two corner points both belong to the QRect, so a width of 49 fills x = 1 to x = 49.
    // Below about 1.02 percent nothing is filled, though the text still shows the figure.
    if (width >= 1)
        painter.fillRect(QRect(QPoint(1, 1), QPoint(width, 12)),
                         ServerDlgGradient(level.stops[0], level.stops[1], level.stops[2], false));
    // Drawn last, so that neither the background nor the fill covers it.
    ServerDlgBarText(&painter, text, level.text);
}

// Expects the disk columns to be in place, which the constructor or GoHome has seen to. The rows
// are cleared before the call, so a failure leaves an empty list and not one that may be out of
// date. m_volumes is kept afterwards, because IsAtDiskRoot and DisconnectNetworkShare look volumes
// up in it.
int ZOT_SearchServerDlg::UpdateRootView() {
    m_view->clear();
    ZOT_SearchInterface* searchInterface = m_link.Get();
    if (!searchInterface || !searchInterface->GetDiskVolumeList(&m_volumes)) {
        ShowFailure("Cannot get the disks of the Trovix Server.");
        return 0;
    }
    for (auto* item = m_volumes.GetHead(); item; item = item->GetNext()) {
        const ZOT_DiskVolume* volume = item->GetData();
        if (!volume) continue;
        auto* row = new QTreeWidgetItem(m_view);
        row->setIcon(0, QIcon(ServerDlgVolumeIcon(volume->GetType())));
        // Holds the volume type here, not the directory or file kind; DisconnectNetworkShare
        // compares it with ZOT_VOLUME_REMOTE.
        row->setData(0, Qt::UserRole, volume->GetType());
        // This text is read back as the path when the disk is opened, searched or disconnected, so
        // it must stay the plain path.
        row->setText(1, QString::fromUtf8(volume->GetPath()));
        row->setText(2, QString::fromUtf8(volume->GetLabel()));
        row->setText(3, QString::fromUtf8(volume->GetDescription()));
        char size[260];
        ZOT_FormatSize(volume->GetTotalDiskSpace(), size, sizeof(size));
        row->setText(4, size);
        ZOT_FormatSize(volume->GetFreeDiskSpace(), size, sizeof(size));
        row->setText(5, size);
        QPixmap bar;
        DrawUsageBar(*volume, &bar);
        row->setData(6, Qt::DecorationRole, bar);
    }
    FitColumns();
    UpdateStatusLine(&m_volumes);
    return 1;
}

// Lists all directories before the files, each group in the order of its list. The rows take
// copies of the texts, so the directory may go away after the call.
int ZOT_SearchServerDlg::UpdateDirView(const ZOT_Directory* directory) {
    m_view->clear();
    auto addRows = [this](const tagZOT_DIR_LIST* list, bool files) {
        for (const tagZOT_DIR_ITEM* entry = list->head; entry; entry = entry->next) {
            auto* row = new QTreeWidgetItem(m_view);
            row->setIcon(0, QIcon(files ? ":/images/attr_16px.png" : ":/images/folder_16px.png"));
            // ItemClicked opens only rows of kind 0, and SearchFiles passes this value on with the
            // path.
            row->setData(0, Qt::UserRole, files ? 1u : 0u);
            // The name is taken by its stored length, not up to a terminator. It must stay the
            // bare name, because it is joined to m_currentPath later.
            row->setText(1, QString::fromUtf8(entry->name, static_cast<qsizetype>(entry->nameLength)));
            row->setText(2, files ? "File" : "Directory");
            // Directories keep the dashes, as only file sizes are formatted.
            char size[260] = "--";
            if (files) ZOT_FormatSize(entry->size, size, sizeof(size));
            row->setText(3, size);
            tagZOT_DATE date{};
            tagZOT_TIME time{};
            char dateText[64] = {}, timeText[64] = {};
            // When the time cannot be converted, both texts stay empty and the cell shows just the
            // blank between them.
            if (ZOT_ConvertAbsTime(entry->date.lastWriteTime, &date, &time)) {
                ZOT_FormatDateString(&date, 0, "-", dateText, sizeof(dateText));
                ZOT_FormatTimeString(&time, timeText, sizeof(timeText));
            }
            row->setText(4, QString("%1 %2").arg(dateText, timeText));
        }
    };
    addRows(directory->GetDirList(), false);
    addRows(directory->GetFileList(), true);
    FitColumns();
    return 1;
}

// One directory and two files give "1 Directory, 2 Files, " and the size; zero of both gives "No
// Directories, No Files" without a size.
void ZOT_SearchServerDlg::BuildDirStatus(uint32_t dirs, uint32_t files, uint64_t totalSize, char* out,
                                         uint32_t capacity) {
    char dirText[64], fileText[64];
    if (dirs == 0)
        snprintf(dirText, sizeof(dirText), "No Directories");
    else
        snprintf(dirText, sizeof(dirText), "%" PRIu32 " Director%s", dirs, dirs == 1 ? "y" : "ies");
    if (files == 0)
        snprintf(fileText, sizeof(fileText), "No Files");
    else
        snprintf(fileText, sizeof(fileText), "%" PRIu32 " File%s", files, files == 1 ? "" : "s");
    int length = snprintf(out, capacity, "%s, %s", dirText, fileText);
    // snprintf returns the length the whole text needs, so a value at or above capacity means it
    // was cut, and the size is then left out instead of written past the end. "1 Directory, 2
    // Files" is 20 characters, so with a capacity of 260 the size starts at offset 20 with 240
    // bytes left.
    if (files != 0 && length > 0 && static_cast<uint32_t>(length) < capacity) {
        char size[260];
        ZOT_FormatSize(totalSize, size, sizeof(size));
        snprintf(out + length, capacity - static_cast<uint32_t>(length), ", %s", size);
    }
}

int ZOT_SearchServerDlg::UpdateStatusLine(const ZOT_DiskVolumeList* volumes) {
    char text[260] = {};
    volumes->BuildStatusString(text, sizeof(text));
    m_status->SetStatusString(3, text);
    return 1;
}

int ZOT_SearchServerDlg::UpdateStatusLine(const ZOT_Directory* directory) {
    char text[260] = {};
    BuildDirStatus(directory->GetDirCount(), directory->GetFileCount(), directory->GetTotalSize(), text,
                   sizeof(text));
    m_status->SetStatusString(3, text);
    return 1;
}

// Shared end of ItemClicked, GoUp, Refresh and SetLocation. The view, the path and the buttons are
// touched only after the listing has arrived, so a refused call leaves the previous listing
// usable.
int ZOT_SearchServerDlg::OpenDirectory(const char* path) {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_Directory directory;
    uint32_t statusCode = 0;
    if (!searchInterface ||
        !searchInterface->GetDirectory(path, "*", ZOT_DIR_PARSE_OWNERS, 0, 1, &statusCode, &directory)) {
        // Tested first, because a lost connection says nothing about the directory itself and gets
        // its own message.
        if (m_link.IsLost()) {
            ZOT_AdminLink::ShowLost(this);
            return 0;
        }
        char reason[260] = {}, shortPath[260] = {};
        // No status read means the server refused the call itself.
        if (statusCode == 0)
            snprintf(reason, sizeof(reason), "the Trovix Server refused the request");
        else
            ZOT_GetErrorDescr(statusCode, reason, sizeof(reason));
        ZOT_BuildShortName(path, 80, shortPath, sizeof(shortPath));
        ZOT_GuiPrompts::Get()->Warning(this, QString("Cannot open directory (%1) - %2")
                                                 .arg(QString::fromUtf8(reason), QString::fromUtf8(shortPath)));
        return 0;
    }
    // Only the step from the disk list needs new columns; between two directories UpdateDirView
    // just replaces the rows.
    if (m_viewMode == 0) InitHeader(1);
    if (!UpdateDirView(&directory)) return 0;
    UpdateStatusLine(&directory);
    // The path argument must not point into m_currentPath, as snprintf has no defined result when
    // source and target overlap.
    snprintf(m_currentPath, sizeof(m_currentPath), "%s", path);
    // setText does not emit returnPressed, so this does not start SetLocation again.
    m_location->setText(QString::fromUtf8(m_currentPath));
    m_home->setEnabled(true);
    m_up->setEnabled(true);
    return 1;
}

// In Qt the current row need not be selected, for instance after a Ctrl click has taken it out of
// the selection, so both are tested.
QTreeWidgetItem* ZOT_SearchServerDlg::SelectedCurrent() const {
    QTreeWidgetItem* row = m_view->currentItem();
    return row && row->isSelected() ? row : nullptr;
}

// Ignores the arguments of the signal and works on the current row. A path that cannot be joined
// or normalised ends the call without a message.
void ZOT_SearchServerDlg::ItemClicked(QTreeWidgetItem*, int) {
    QTreeWidgetItem* row = SelectedCurrent();
    if (!row) return;
    char path[4096] = {}, normal[4096] = {};
    if (m_viewMode == 1) {
        if (row->data(0, Qt::UserRole).toUInt() != 0) return;
        if (!ZOT_JoinPath(m_currentPath, row->text(1).toUtf8().constData(), path, sizeof(path))) return;
    } else {
        // A disk row already holds a full path in column 1, so there is nothing to join.
        snprintf(path, sizeof(path), "%s", row->text(1).toUtf8().constData());
    }
    if (!ZOT_NormalizePath(path, normal, sizeof(normal), 0)) return;
    OpenDirectory(normal);
}

// Also serves to reload the disk list after a refresh or a changed network drive. InitHeader has
// to come before UpdateRootView, which fills the seven disk columns. The path is cleared even if
// the disks then cannot be read.
void ZOT_SearchServerDlg::GoHome() {
    m_currentPath[0] = '\0';
    m_location->clear();
    InitHeader(0);
    UpdateRootView();
    m_home->setEnabled(false);
    m_up->setEnabled(false);
}

int ZOT_SearchServerDlg::IsAtDiskRoot() const {
    if (ZOT_IsDiskRoot(m_currentPath)) return 1;
    // Every mounted volume is a disk of its own here.
    ZOT_DiskVolume* volume = nullptr;
    // Uses the list last read by UpdateRootView. With a volume mounted at /mnt/data, Up from there
    // leads to the disk list and not to /mnt. The volume pointer is needed only for the lookup.
    return m_volumes.GetDiskVolume(m_currentPath, &volume);
}

void ZOT_SearchServerDlg::GoUp() {
    if (m_viewMode == 0) return;
    if (IsAtDiskRoot()) {
        GoHome();
        return;
    }
    // A separate buffer, since OpenDirectory overwrites m_currentPath with the path it is given.
    char parent[4096] = {};
    if (ZOT_GetDirName(m_currentPath, parent, sizeof(parent))) OpenDirectory(parent);
}

void ZOT_SearchServerDlg::Refresh() {
    if (m_viewMode == 1) {
        // Copied for the same reason: passing m_currentPath itself would make OpenDirectory print
        // the buffer into itself.
        char path[4096];
        snprintf(path, sizeof(path), "%s", m_currentPath);
        OpenDirectory(path);
    } else {
        GoHome();
    }
}

void ZOT_SearchServerDlg::SetLocation() {
    // Kept in a variable so that the pointer from constData stays valid through the calls below.
    const QByteArray text = m_location->text().toUtf8();
    if (text.isEmpty()) {
        GoHome();
        return;
    }
    char normal[4096] = {};
    // Text that cannot be normalised is ignored and stays in the line for the user to correct.
    if (!ZOT_NormalizePath(text.constData(), normal, sizeof(normal), 0)) return;
    OpenDirectory(normal);
}

void ZOT_SearchServerDlg::SearchFiles() {
    if (!SelectedCurrent()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more disks or directories.");
        return;
    }
    ZOT_List<uint32_t> locations;
    for (int i = 0; i < m_view->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = m_view->topLevelItem(i);
        if (!row->isSelected()) continue;
        char path[4096] = {}, normal[4096] = {};
        uint32_t kind = 0;
        // A row whose path cannot be built is skipped, and the other selected rows are still
        // handed over.
        if (m_viewMode == 1) {
            if (!ZOT_JoinPath(m_currentPath, row->text(1).toUtf8().constData(), path, sizeof(path)) ||
                !ZOT_NormalizePath(path, normal, sizeof(normal), 0))
                continue;
            kind = row->data(0, Qt::UserRole).toUInt();
        } else {
            // Disks keep kind 0 and so count as directories; the value under Qt::UserRole is a
            // volume type here and must not be passed on.
            snprintf(normal, sizeof(normal), "%s", row->text(1).toUtf8().constData());
        }
        locations.AddItemToTail(kind, normal);
    }
    // The list is local, so the handler has to copy what it needs after it returns.
    if (m_search) m_search(&locations);
}

void ZOT_SearchServerDlg::ConnectNetworkShare() {
    // Going home reloads the disks, so a new drive shows up even when a directory was open.
    if (m_connect && m_connect() == 1) GoHome();
}

void ZOT_SearchServerDlg::DisconnectNetworkShare() {
    QTreeWidgetItem* row = SelectedCurrent();
    // The view mode has to be checked too, because in a directory the same role holds 0 or 1,
    // which is no volume type.
    if (m_viewMode != 0 || !row || row->data(0, Qt::UserRole).toUInt() != ZOT_VOLUME_REMOTE) {
        ZOT_GuiPrompts::Get()->Information(this, "Select a network drive to disconnect and try again.");
        return;
    }
    ZOT_DiskVolume* volume = nullptr;
    if (!m_volumes.GetDiskVolume(row->text(1).toUtf8().constData(), &volume) || !volume) {
        ZOT_GuiPrompts::Get()->Information(this, "Cannot access disk volume information.");
        return;
    }
    // Copies: the list is replaced when the view is refreshed.
    const QByteArray path = volume->GetPath();
    const QByteArray remote = volume->GetRemoteName();
    ZOT_SearchInterface* searchInterface = m_link.Get();
    uint32_t status = 0, error = 0;
    // A false result means the call itself failed; a refusal by the server comes back through
    // status and error and is handled further down.
    if (!searchInterface || !searchInterface->DisconnectNetworkDrive(path.constData(), 0, &status, &error)) {
        if (m_link.IsLost())
            ZOT_AdminLink::ShowLost(this);
        else
            ZOT_GuiPrompts::Get()->Information(this, "Cannot communicate with the Trovix Server.");
        return;
    }
    if (status == 1) {
        GoHome();
        return;
    }
    char reason[260] = {};
    ZOT_GetErrorDescr(error, reason, sizeof(reason));
    // Names the share behind the drive and not the path it is connected at.
    ZOT_GuiPrompts::Get()->Warning(this, QString("Cannot disconnect network drive (%1) - %2")
                                             .arg(QString::fromUtf8(reason), QString::fromUtf8(remote)));
}

void ZOT_SearchServerDlg::ShowContextMenu(QContextMenuEvent* event) {
    // The menu can live on the stack because exec returns only after it has closed. Its actions
    // run the same slots as the buttons.
    QMenu menu(this);
    menu.addAction(QIcon(":/images/trovsr_16px.png"), "Search Files ...", this, &ZOT_SearchServerDlg::SearchFiles);
    menu.addSeparator();
    menu.addAction(QIcon(":/images/network_drive_16px.png"), "Connect Network Drive ...", this,
                   &ZOT_SearchServerDlg::ConnectNetworkShare);
    menu.addAction(QIcon(":/images/close_16px.png"), "Disconnect Network Drive", this,
                   &ZOT_SearchServerDlg::DisconnectNetworkShare);
    menu.exec(event->globalPos());
}
