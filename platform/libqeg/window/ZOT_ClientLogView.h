// ZOT_ClientLogView: the message list of the main window and of the message console: date, time,
// type and text of each message, newest last.
#pragma once

#include "libkor/log/ZOT_ErrorDescr.h"

#include <QTreeWidget>

#include <cstdint>

class ZOT_DebugLog;

// GUI thread only.
class ZOT_ClientLogView : public QTreeWidget {
    Q_OBJECT
public:
    // maxRows: the oldest rows make room beyond it.
    explicit ZOT_ClientLogView(QWidget* parent = nullptr, uint32_t maxRows = 100000);

    // Appends one message (text shown as it is, never as markup).
    void AddMessage(const tagZOT_ERROR_DESCR* record);
    // Appends the messages of log with ids above *lastMessageId (0xFFFFFFFF: none seen yet) and advances
    // it to the last id read. A log of another session than the one seen before starts the view anew.
    // 0 for a null log or id pointer.
    int Update(ZOT_DebugLog* log, uint32_t sessionId, uint32_t* lastMessageId);
    void ClearDebugLog();

    [[nodiscard]] static const char* GetLevelName(uint32_t level);

signals:
    // The user asked to clear the log (context menu): the owner clears the server's log.
    void ClearLog();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    uint32_t m_maxRows;
    uint32_t m_sessionId = 0xFFFFFFFF;
};
