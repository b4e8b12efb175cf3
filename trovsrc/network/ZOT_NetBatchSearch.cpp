/*
 * Gathers hosts and shares into one batch command in memory, stores that command through the
 * search interface, starts it and opens the process dialog on it. AddShare and AddHost fill
 * m_command and have to be called before Run, which adds the process mode, the commands the user
 * picks and a name. The interface comes from m_link and is fetched again after the picker closes.
 * Run returns 0 up to the point where the command is stored and 1 from then on, even if starting
 * it fails.
 */
#include "trovsrc/network/ZOT_NetBatchSearch.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Format.h"
#include "libqeg/network/ZOT_SelectCommandDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/admin/ZOT_BatchTaskList.h"
#include "libqel/network/QEL_SharePath.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/admin/ZOT_BatchProcessDlg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

ZOT_NetBatchSearch::ZOT_NetBatchSearch(QWidget* parent, QEL_Config* config, QEL_ConfigUser* user,
                                       ZOT_SearchInterface* searchInterface)
    : m_parent(parent), m_config(config), m_user(user), m_link(searchInterface) {}

// Looks the name up first, so that several shares of one server gather under a single host instead
// of creating a second one.
ZOT_BatchHost* ZOT_NetBatchSearch::AddHost(const char* hostName) {
    ZOT_BatchHost* host = nullptr;
    if (m_command.GetHost(hostName, &host) && host) return host;
    auto added = std::make_unique<ZOT_BatchHost>();
    added->SetHostName(hostName);
    host = added.get();
    // The unique_ptr holds the new host until the command has accepted it. A refused add therefore
    // frees it on return, while release() after a successful add leaves the host to the command.
    if (!m_command.AddHost(added.get())) return nullptr;
    added.release();
    return host;
}

int ZOT_NetBatchSearch::AddShare(const char* sharePath) {
    // The host is read from the share's one form: "//host/share" has no empty first part.
    char normal[4096] = {};
    tagQEL_SHARE_PARTS parts{};
    // The order counts: null is ruled out before the path is normalized, and only a normalized
    // path is split. A path that names a host but no share fails on the empty parts.share.
    if (!sharePath || !QEL_NormalizeSharePath(sharePath, normal, sizeof(normal)) ||
        !QEL_SplitSharePath(normal, &parts) || !parts.share[0]) {
        ZOT_REPORT(5, "ZOT_NetBatchSearch::AddShare: not a network share - %s", sharePath ? sharePath : "");
        return 0;
    }
    // The host is the first part of the path, its port included: two servers on one address are two
    // hosts, named as the enumeration names them.
    const char* hostStart = normal + 2;
    // The two leading slashes are skipped and the text up to the next slash is taken:
    // "//nas:4451/docs" gives "nas:4451", 8 characters.
    const std::string hostName(hostStart, strcspn(hostStart, "/"));
    ZOT_BatchHost* host = AddHost(hostName.c_str());
    if (!host) {
        ZOT_REPORT(5, "ZOT_NetBatchSearch::AddShare: cannot add host to the batch command - %s",
                   hostName.c_str());
        return 0;
    }
    // A share that is already listed counts as success. The lookup uses the normalized text, so
    // two spellings with the same normalized form make one entry.
    if (host->GetShareList()->GetListItem(normal)) return 1;
    return host->GetShareList()->AddItemToTail(0u, normal);
}

int ZOT_NetBatchSearch::Run(const QStringList& options, int fixedMode, const char* baseName,
                            const char* noCommands, const char* logName) {
    ZOT_SearchInterface* searchInterface = m_link.Get();
    ZOT_List<uint32_t> commands;
    if (!searchInterface || !searchInterface->GetCommandInfoList(&commands)) {
        ZOT_REPORT(5, "%s: cannot get command info list", logName);
        if (m_link.IsLost()) ZOT_AdminLink::ShowLost(m_parent);
        return 0;
    }
    if (commands.Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(m_parent, noCommands);
        return 0;
    }
    ZOT_SelectCommandDlg picker(m_parent, "Select One or More File Search Commands", ":/images/play_16px.png",
                                "Start", 1);
    for (const QString& option : options)
        picker.AddOption(option.toUtf8().constData());
    picker.FillDialog(&commands, ":/images/search_16px.png", nullptr);
    if (picker.exec() != QDialog::Accepted) return 0;
    ZOT_List<uint32_t> chosen;
    if (!picker.GetSelectedCommands(&chosen) || chosen.Count() == 0) return 0;
    // Zero is a valid fixed mode, so the test is >= 0 and only a negative value falls back to the
    // option chosen in the picker.
    m_command.SetProcessMode(fixedMode >= 0 ? static_cast<uint32_t>(fixedMode)
                                            : static_cast<uint32_t>(picker.GetOptionIndex()));
    for (auto* item = chosen.GetHead(); item; item = item->GetNext()) {
        if (!m_command.GetCommandList()->AddItemToTail(item->GetData(), item->GetName(), item->GetData())) {
            ZOT_REPORT(5, "%s: Cannot add search command to the batch command - %s", logName,
                       item->GetName());
            return 0;
        }
    }
    // The connection may have gone while the picker was up.
    searchInterface = m_link.Get();
    if (!searchInterface) {
        ZOT_AdminLink::ShowLost(m_parent);
        return 0;
    }
    char stamp[260] = {}, name[400] = {};
    ZOT_GetDateTimeStringEx(stamp, sizeof(stamp), "-", "");
    snprintf(name, sizeof(name), "%s (%s)", baseName, stamp);
    // Each retry is built from this copy, so the counters do not pile up: "X (stamp)" is followed
    // by "X (stamp) (2)" and then "X (stamp) (3)". It also keeps snprintf from reading the buffer
    // it is writing.
    const std::string first = name;
    // A name that is taken would make the store fail: count on until one is free. The question is asked
    // as one, so a free name logs nothing on either side (a refused call is left to the store below).
    for (uint32_t counter = 2; counter < 1000; ++counter) {
        uint32_t exists = 0;
        if (!searchInterface->IsBatchCommandExists(name, &exists) || exists != 1) break;
        snprintf(name, sizeof(name), "%s (%u)", first.c_str(), counter);
    }
    m_command.SetCommandName(name);
    if (!searchInterface->AddBatchCommand(name, &m_command)) {
        ZOT_REPORT(5, "%s: Cannot add batch search command", logName);
        if (m_link.IsLost())
            ZOT_AdminLink::ShowLost(m_parent);
        else
            ZOT_GuiPrompts::Get()->Critical(
                m_parent, QString("Cannot save the batch search command (%1).").arg(QString::fromUtf8(name)));
        return 0;
    }
    ZOT_BatchTaskList tasks;
    if (!searchInterface->StartBatchCommand(name, &tasks)) {
        ZOT_REPORT(5, "%s: Cannot start batch search command", logName);
        if (m_link.IsLost())
            ZOT_AdminLink::ShowLost(m_parent);
        else if (searchInterface->GetLastReason()[0])
            ZOT_GuiPrompts::Get()->Warning(m_parent, QString::fromUtf8(searchInterface->GetLastReason()));
        return 1;
    }
    ZOT_BatchProcessDlg process(m_parent, m_config, m_user, searchInterface, name);
    // The lambda holds this object's pointer. That works because the dialog is a local that ends
    // before Run returns.
    process.SetInterfaceSource([this]() { return m_link.Get(); });
    if (process.FillDialog()) process.exec();
    return 1;
}
