// ZOT_TrovixCln: batch searches over network shares — one criteria dialog, then one queued command per
// share, started without any dialog.
#include "trovsrc/window/ZOT_TrovixCln.h"

#include "libkor/log/ZOT_Report.h"
#include "libqeg/find/ZOT_FindDialog.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libtrov/protocol/ZOT_SearchInterface.h"
#include "trovsrc/window/ZOT_ClientUpdateLock.h"

#include <QDialog>

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace trovix_cln_batch {

// Statuses of a command that must not be touched: running, paused, pending.
bool IsBusy(uint32_t status) {
    return status == 11 || status == 12 || status == 14;
}

// Names tried before giving up: the guessed name, then " (2)" ... " (kMaxNames)".
constexpr uint32_t kMaxNames = 100;

// The n-th candidate name (n from 1) in a 260-byte buffer; the guessed part gives way to the number.
void CandidateName(const char* guessed, uint32_t n, char* name, size_t capacity) {
    if (n == 1) {
        snprintf(name, capacity, "%s", guessed);
        return;
    }
    char suffix[32];
    snprintf(suffix, sizeof(suffix), " (%" PRIu32 ")", n);
    const int room = static_cast<int>(capacity) - 1 - static_cast<int>(strlen(suffix));
    snprintf(name, capacity, "%.*s%s", room, guessed, suffix);
}

} // namespace trovix_cln_batch

int ZOT_TrovixCln::BatchSearchShares(const ZOT_List<uint32_t>* shares) {
    ZOT_ClientUpdateLock lock(this);
    if (!IsConnected(1) || !LoadServerConfig()) return 0;
    ZOT_SearchCommand criteria(&m_serverUser);
    {
        ZOT_FindDialog dialog(this);
        if (!dialog.FillDialog(&m_serverConfig, &m_serverUser, &m_options, &criteria, "Batch Search"))
            return 0;
        if (dialog.exec() != QDialog::Accepted) return 0;
        if (!dialog.GetSearchData(&criteria)) return 0;
    }
    // The connection may have gone while the dialog was up.
    if (!IsConnected(1)) return 0;
    if (shares)
        for (auto* item = shares->GetHead(); item && m_interface; item = item->GetNext())
            if (item->GetName()) DoBatchSearch(&criteria, item->GetName());
    return 1;
}

int ZOT_TrovixCln::DoBatchSearch(ZOT_SearchCommand* criteria, const char* sharePath) {
    using trovix_cln_batch::CandidateName;
    using trovix_cln_batch::IsBusy;
    using trovix_cln_batch::kMaxNames;
    if (!criteria || !sharePath || !*sharePath || !m_interface) return 0;
    criteria->GetInputs()->Clear();
    if (!criteria->AddInput(0, sharePath)) return 0;
    criteria->AddSearchFlags(BATCH_SEARCH_MARK);
    char guessed[260] = {};
    criteria->GuessCommandName(guessed, sizeof(guessed));

    char name[260] = {};
    uint32_t id = 0xFFFFFFFFu;
    for (uint32_t n = 1; n <= kMaxNames && id == 0xFFFFFFFFu; ++n) {
        CandidateName(guessed, n, name, sizeof(name));
        uint32_t exists = 0, existingId = 0xFFFFFFFFu;
        if (!m_interface->IsCommandExists(name, &exists, &existingId)) {
            ZOT_REPORT(5, "Cannot communicate with Trovix server");
            return 0;
        }
        if (exists != 1) {
            if (!m_interface->AddCommand(name, &id)) {
                ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot add command - %s", name);
                return 0;
            }
            break;
        }
        // Only a command an earlier batch search made is taken over; a user's command keeps its name.
        ZOT_SearchCommand existing(&m_serverUser);
        if (!m_interface->GetCommand(existingId, &existing)) {
            ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot get command - %s", name);
            return 0;
        }
        if (!(existing.GetSearchFlags() & BATCH_SEARCH_MARK)) continue;
        uint32_t status = 0, lastTask = 0, lastReport = 0, results = 0, errors = 0;
        if (!m_interface->GetCommandStatusEx(existingId, &status, &lastTask, &lastReport, &results,
                                             &errors)) {
            ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot get command status for - %s", name);
            return 0;
        }
        if (IsBusy(status)) return 1;
        id = existingId;
    }
    if (id == 0xFFFFFFFFu) {
        ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot add command - %s", guessed);
        return 0;
    }
    criteria->SetName(name);
    if (!m_interface->SetCommand(id, criteria)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot update command - %s", name);
        return 0;
    }
    uint32_t taskId = 0;
    if (!m_interface->StartCommand(id, 0, 0, &taskId)) {
        ZOT_REPORT(5, "ZOT_TrovixCln::DoBatchSearch: Cannot start command - %s", name);
        return 0;
    }
    return 1;
}
