// ZOT_NetBatchSearch: one batch search over network shares — the user picks search commands, the batch
// command (hosts in the order given, each with its chosen shares) is stored on the server under a free
// name, started, and followed in the batch process dialog.
#pragma once

#include "libqel/admin/ZOT_BatchCommand.h"
#include "trovsrc/admin/ZOT_AdminLink.h"

#include <QStringList>

#include <cstdint>

class QEL_Config;
class QEL_ConfigUser;
class QWidget;
class ZOT_SearchInterface;

class ZOT_NetBatchSearch {
public:
    ZOT_NetBatchSearch(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                       ZOT_SearchInterface* searchInterface);
    void SetInterfaceSource(ZOT_AdminLink::Source source) { m_link.SetSource(std::move(source)); }

    // Adds a share ("//host[:port]/share" in any of its spellings) to the batch host of its host, port
    // included as the enumeration names it, which is added on first use. 0 (logged) for a text that
    // names no share.
    int AddShare(const char* sharePath);
    // Adds a host without shares yet; the existing one when the name is there. Null when memory runs out.
    ZOT_BatchHost* AddHost(const char* hostName);

    // Runs the steps. options: the picker's option entries; fixedMode: the process mode, or -1 to take
    // the chosen option's index. baseName: "Batch Search Command" gives "Batch Search Command (date time)",
    // with " (2)", " (3)" ... while that name is taken. noCommands: the message when the server has no
    // search command. 1 when the batch command was stored.
    int Run(const QStringList& options, int fixedMode, const char* baseName, const char* noCommands,
            const char* logName);

    [[nodiscard]] const ZOT_BatchCommand* GetCommand() const { return &m_command; }

private:
    QWidget* m_parent;
    QEL_Config* m_config;
    QEL_ConfigUser* m_user;
    ZOT_AdminLink m_link;
    ZOT_BatchCommand m_command;
};
