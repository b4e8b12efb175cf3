/*
 * Fills one checkable row from an enumerated share. The constructor copies the share's values into
 * the columns once, so later changes of the share show up only in a new row; a changed check box
 * is not written back to the share here.
 */
#include "libqeg/network/ZOT_NetEnumShareItem.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/network/ZOT_FreeSpaceBar.h"
#include "libqel/network/ZOT_NetEnumServer.h"

#include <QIcon>

// In the order of the Column values; the check column has an empty title.
QStringList ZOT_NetEnumShareItem::Headers() {
    return {"", "Share", "Server", "Comment", "Total", "Free", "Free (%)"};
}

ZOT_NetEnumShareItem::ZOT_NetEnumShareItem(QTreeWidget* list, ZOT_NetEnumServer* server,
                                           ZOT_NetEnumShare* share)
    : QTreeWidgetItem(list), m_server(server), m_share(share) {
    setFlags(flags() | Qt::ItemIsUserCheckable);
    SetChecked(share->IsSelected());
    // A share that is neither failed nor ready gets the folder icon but still shows NA for its
    // space below.
    setIcon(CHECK, QIcon(share->GetStatus() == ZOT_NETENUM_SHARE_FAILED ? ":/images/warning_16px.png"
                                                                        : ":/images/folder_16px.png"));
    setText(SHARE, QString::fromUtf8(share->GetSharePath()));
    setText(HOST, QString::fromUtf8(server->GetHostName()));
    setText(COMMENT, QString::fromUtf8(*share->GetComment() ? share->GetComment() : "NA"));
    char size[260];
    if (share->GetStatus() == ZOT_NETENUM_SHARE_READY) {
        ZOT_FormatSize(share->GetTotalDiskSpace(), size, sizeof(size));
        setText(TOTAL, QString::fromUtf8(size));
        // The buffer can be reused because QString::fromUtf8 has copied the total out of it.
        ZOT_FormatSize(share->GetFreeDiskSpace(), size, sizeof(size));
        setText(FREE, QString::fromUtf8(size));
        setData(FREE_BAR, Qt::DecorationRole,
                ZOT_FreeSpaceBar::Paint(share->GetFreeDiskSpace(), share->GetTotalDiskSpace(),
                                        share->GetFreeSpacePercent()));
    } else {
        setText(TOTAL, "NA");
        setText(FREE, "NA");
        setToolTip(SHARE, "The free space of this share could not be read");
    }
    setTextAlignment(TOTAL, Qt::AlignRight | Qt::AlignVCenter);
    setTextAlignment(FREE, Qt::AlignRight | Qt::AlignVCenter);
}
