// ZOT_TrovixCln: the server's file system and its network drives.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"
#include "libqeg/network/ZOT_ConnectNetworkDriveDlg.h"
#include "libqeg/network/ZOT_NetEnumDlg.h"
#include "libqeg/network/ZOT_NetEnumModeDlg.h"
#include "libqeg/network/ZOT_NetShareListDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/network/ZOT_NetEnumManager.h"
#include "libqel/network/ZOT_NetShareInfo.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libqelsmb/network/ZOT_NetEnumSmbBackend.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/network/ZOT_SearchNetDlg.h"
#include "trovsrc/network/ZOT_SearchServerDlg.h"
#include "trovsrc/network/ZOT_SearchSharesDlg.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"

#include <cinttypes>
#include <cstdio>
#include <memory>

// Carries out one connect or disconnect for the dialog that ManageNetworkShares opens; context is
// the ZOT_SearchInterface given there. It returns 1 only when the call got through and the
// server's status is 1, and any failure is reported before 0 is returned.
int TrovixClnNetShareCtrl(ZOT_NetShareInfo* share, uint32_t code, void* context) {
    auto* searchInterface = static_cast<ZOT_SearchInterface*>(context);
    if (!searchInterface) {
        ZOT_REPORT(5, "TrovixClnNetShareCtrl: server control is not set");
        return 0;
    }
    if (!share || (code != ZOT_NETSHARE_CTRL_CONNECT && code != ZOT_NETSHARE_CTRL_DISCONNECT)) {
        ZOT_REPORT(5, "TrovixClnNetShareCtrl: invalid net share control code - %" PRIu32, code);
        return 0;
    }
    uint32_t status = 0, error = 0;
    int sent = 0;
    if (code == ZOT_NETSHARE_CTRL_CONNECT) {
        // The drive letter is passed only if the share asks for one. A share connected without a
        // letter has to be disconnected by its share name, which is why the other branch makes the
        // same choice.
        const char* localName = share->GetAssignDriveLetter() ? share->GetDriveLetter() : "";
        const bool ownLogin = share->GetUseCustomLogin() != 0;
        sent = searchInterface->ConnectNetworkDrive(localName, share->GetShareName(),
                                                    ownLogin ? share->GetUserName() : "",
                                                    ownLogin ? share->GetPassword() : "", &status, &error);
    } else {
        const char* resource =
            share->GetAssignDriveLetter() ? share->GetDriveLetter() : share->GetShareName();
        sent = searchInterface->DisconnectNetworkDrive(resource, 1, &status, &error);
    }
    // status and error mean something only after the call itself succeeded, so this test comes
    // before either is read.
    if (!sent) {
        ZOT_REPORT(5, "Cannot communicate with the Trovix server.");
        return 0;
    }
    if (status == 1) return 1;
    char reason[260] = {};
    ZOT_GetErrorDescr(error, reason, sizeof(reason));
    if (code == ZOT_NETSHARE_CTRL_CONNECT)
        ZOT_REPORT(5, "Cannot connect network share (%s).", reason);
    else
        ZOT_REPORT(5, "Cannot disconnect network share (%s).", reason);
    return 0;
}

// Returns 1 only when the server reports the drive connected; cancelling, a lost connection and a
// refused share all give 0. ViewServer hands this result to its dialog, while ConnectNetworkDrive
// drops it.
int ZOT_TrovixCln::DoConnectNetworkDrive() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return 0;
    ZOT_ConfigObj* lettersRaw = nullptr;
    if (!m_interface->GetAvailableDiskLetters(&lettersRaw)) {
        ZOT_REPORT(5, "Cannot get available disk letters");
        return 0;
    }
    // The call hands over an object the caller must delete; taking ownership at once frees it on
    // each later return.
    std::unique_ptr<ZOT_ConfigObj> letters(lettersRaw);
    ZOT_ConnectNetworkDriveDlg dialog(this, &m_config, &m_profile);
    dialog.UpdateAvailableDiskLetters(letters.get());
    // The list is freed before exec, so UpdateAvailableDiskLetters must already have taken what
    // the dialog needs.
    letters.reset();
    if (dialog.exec() != QDialog::Accepted) return 0;
    char localName[260] = {}, remoteName[4096] = {}, userName[260] = {}, password[260] = {};
    int customLogin = 0, reconnect = 0;
    dialog.GetData(localName, remoteName, userName, password, &customLogin, &reconnect);
    // The connection may have gone while the dialog was up.
    uint32_t status = 0, error = 0;
    // A null interface leaves sent at 0, so a connection lost behind the dialog ends in the same
    // message as a failed call.
    const int sent = m_interface && m_interface->ConnectNetworkDrive(localName, remoteName, userName,
                                                                     password, &status, &error);
    // Wiped as soon as the call is over and ahead of the returns below, so no outcome leaves the
    // password in this buffer.
    ZOT_WipeSecret(password, sizeof(password));
    if (!sent) {
        ZOT_GuiPrompts::Get()->Information(this, "Cannot communicate with the Trovix Server.");
        return 0;
    }
    if (status == 1) {
        ZOT_GuiPrompts::Get()->Information(this, "Network Drive Successfully Connected");
        return 1;
    }
    char reason[260] = {};
    ZOT_GetErrorDescr(error, reason, sizeof(reason));
    ZOT_GuiPrompts::Get()->Information(
        this, QString("Cannot connect to the specified network share (%1).").arg(QString::fromUtf8(reason)));
    return 0;
}

void ZOT_TrovixCln::ConnectNetworkDrive() {
    DoConnectNetworkDrive();
}

// Edits a local copy of the server's share list and stores it whole if the dialog is accepted.
// Connects and disconnects made through TrovixClnNetShareCtrl go to the server as they are called,
// so cancelling drops the list edits but undoes no drive here.
void ZOT_TrovixCln::ManageNetworkShares() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1)) return;
    ZOT_NetShareList shares;
    if (!m_interface->GetNetShareList(&shares)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::ManageNetworkShares: cannot get network shares");
        return;
    }
    ZOT_ConfigObj* lettersRaw = nullptr;
    if (!m_interface->GetAvailableDiskLetters(&lettersRaw)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::ManageNetworkShares: Cannot get available disk letters");
        return;
    }
    // The dialog gets raw pointers to shares and letters, so both are declared before it and
    // outlive it. The letters must not be freed early here as they are in DoConnectNetworkDrive.
    std::unique_ptr<ZOT_ConfigObj> letters(lettersRaw);
    // Kept apart from m_interface so that the pointer the callback used can be compared with the
    // window's current one after exec.
    ZOT_SearchInterface* context = m_interface;
    ZOT_NetShareListDlg dialog(this, &m_config, &m_profile, &shares, letters.get(), &TrovixClnNetShareCtrl,
                               context);
    dialog.FillDialog();
    const int accepted = dialog.exec() == QDialog::Accepted;
    // The interface the callback was given must still be the window's: a reconnect replaced it.
    if (!accepted || !m_interface || m_interface != context) return;
    if (m_interface->SetNetShareList(&shares)) return;
    // Another client stored the list since it was read: the server's words say so.
    if (ZOT_EditRevision::IsChangedMeanwhile(m_interface->GetLastReason()))
        ZOT_GuiPrompts::Get()->Warning(this, QString::fromUtf8(m_interface->GetLastReason()));
    else
        ZOT_REPORT(5, "ZOT_TrovixCln::ManageNetworkShares: cannot update network shares");
}

void ZOT_TrovixCln::ViewServer() {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return;
    ZOT_SearchServerDlg dialog(this, this, &m_serverConfig, &m_serverUser, m_interface);
    // The lambda reads the member at each call, so the dialog can follow a reconnect instead of
    // staying with the pointer given to its constructor.
    dialog.SetInterfaceSource([this]() { return m_interface; });
    // DoConnectNetworkDrive takes a ZOT_ClientUpdateLock of its own while this method still holds
    // one, so the lock has to bear nesting on the same window.
    dialog.SetConnectHandler([this]() { return DoConnectNetworkDrive(); });
    dialog.SetSearchHandler([this](ZOT_List<uint32_t>* inputs) { return DoNetworkSearch(inputs); });
    dialog.FillDialog();
    dialog.exec();
    if (m_interface) RefreshCommandView();
}

// Works in stages: ask for hosts and options, enumerate behind a progress dialog, then show the
// result in one of two dialogs. This method takes the update lock only for the last stage, not
// during the enumeration.
void ZOT_TrovixCln::SearchNetwork() {
    if (!IsConnected(1) || !LoadServerConfig()) return;
    // Kept for the process's life: a worker left waiting on a host that stopped answering still uses it
    // after this window's run was cancelled.
    static ZOT_NetEnumSmbBackend smbBackend;
    ZOT_NetEnumManager manager(m_netEnumBackend ? m_netEnumBackend : &smbBackend);
    uint32_t view = 1, options = 0;
    {
        // The inner scope destroys the mode dialog, and the login typed into it, before the
        // enumeration starts.
        ZOT_NetEnumModeDlg mode(this);
        mode.SetDiscoveryAvailable(manager.GetBackend()->CanDiscover());
        ZOT_NetShareList stored;
        // A failed read does not end the search: the dialog is simply told of zero stored shares.
        const int haveStored = m_interface && m_interface->GetNetShareList(&stored);
        mode.SetStoredShareCount(haveStored ? stored.Count() : 0);
        mode.FillDialog(1, 0);
        if (mode.exec() != QDialog::Accepted) return;
        mode.GetData(&view, &options);
        manager.AddHostList(mode.GetHostText().constData());
        // The stored list is read again: the connection may have changed while the dialog was up.
        if ((options & ZOT_NETENUM_STORED_SHARES) && m_interface) {
            ZOT_NetShareList current;
            if (m_interface->GetNetShareList(&current)) manager.AddShareListHosts(&current);
        }
        char user[260] = {}, password[260] = {};
        mode.GetLogin(user, sizeof(user), password, sizeof(password));
        // A typed login holds for the typed hosts, in memory only.
        if (user[0])
            for (uint32_t i = 0; i < manager.GetHostCount(); ++i)
                ZOT_NetEnumSmbBackend::SetLogin(manager.GetHostName(i).c_str(), user, password);
        ZOT_WipeSecret(password, sizeof(password));
    }
    if (!manager.EnumNetwork()) {
        ZOT_REPORT(5, "ZOT_TrovixCln::SearchNetwork: cannot enumerate network servers.");
        return;
    }
    const uint32_t workers = ZOT_NetEnumManager::GetWorkerCount(ZOT_GetCpuCount());
    // Once this has succeeded, each way out has to call StopAll first, as the failed and the
    // cancelled progress dialog do below.
    if (!manager.StartProcess(options, workers, "Searching Servers and NAS Storage Devices ...")) {
        ZOT_REPORT(5, "ZOT_TrovixCln::SearchNetwork: cannot init net enum manager.");
        return;
    }
    {
        ZOT_NetEnumDlg progress(this, &manager, 0, 1);
        if (!progress.StartProcess()) {
            ZOT_REPORT(5, "ZOT_TrovixCln::SearchNetwork: cannot init progress dialog.");
            manager.StopAll();
            return;
        }
        if (progress.exec() != 1) {
            manager.StopAll();
            return;
        }
    }
    manager.StopAll();
    // Selection is set after the workers are stopped and before either dialog gets the manager, so
    // both views start with everything selected.
    manager.SelectAllServers(1);
    manager.SelectAllShares(1);
    {
        ZOT_ClientUpdateLock lock(this);
        if (!m_interface) {
            // The connection was lost during the enumeration. IsConnected(1) is called for its
            // effect alone; the result is not needed, as the method returns either way.
            IsConnected(1);
            return;
        }
        // View 0 lists shares and also offers batch searches and adding commands; any other value
        // opens the network dialog, which gets the search handler only.
        if (view != 0) {
            ZOT_SearchNetDlg dialog(this, this, &m_serverConfig, &m_serverUser, m_interface, &manager);
            dialog.SetInterfaceSource([this]() { return m_interface; });
            dialog.SetSearchHandler([this](ZOT_List<uint32_t>* inputs) { return DoNetworkSearch(inputs); });
            dialog.FillDialog();
            dialog.exec();
        } else {
            ZOT_SearchSharesDlg dialog(this, this, &m_serverConfig, &m_serverUser, m_interface, &manager);
            dialog.SetInterfaceSource([this]() { return m_interface; });
            dialog.SetSearchHandler([this](ZOT_List<uint32_t>* inputs) { return DoNetworkSearch(inputs); });
            dialog.SetBatchHandler([this](ZOT_List<uint32_t>* shares) { return BatchSearchShares(shares); });
            dialog.SetAddCommandHandler(
                [this](ZOT_List<uint32_t>* presets) { return DoAddCommand(presets); });
            dialog.FillDialog();
            dialog.exec();
        }
    }
    // Runs after the scope above has released the update lock, and only if the connection outlived
    // the dialog.
    if (m_interface) RefreshCommandView();
}
