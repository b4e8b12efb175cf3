// ZOT_SearchAgent's configuration operations: the product and user configuration and the custom rules.
#include "trovsrs/agent/ZOT_SearchAgent.h"

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigImport.h"
#include "libtrov/config/ZOT_ConfigSavedRead.h"
#include "libtrov/config/ZOT_ConfigUploadParts.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"
#include "libtrov/protocol/ZOT_ReplyNotes.h"
#include "libtrov/protocol/ZOT_SearchPermissionTable.h"
#include "trovsrs/core/ZOT_FirstStartPassword.h"
#include "trovsrs/core/ZOT_SearchServices.h"
#include "trovsrs/core/ZOT_ServerFolders.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Children taken out of an uploaded tree for the time it is applied, and put back after: the tree stays
// the caller's.
class SetAside {
public:
    explicit SetAside(ZOT_ConfigObj* tree) : m_tree(tree) {}
    SetAside(const SetAside&) = delete;
    SetAside& operator=(const SetAside&) = delete;
    ~SetAside() {
        for (ZOT_Field* field : m_fields)
            if (!m_tree->AddField(field)) delete field;
    }
    void Take(const char* child) {
        while (ZOT_Field* field = m_tree->RemoveField(child))
            m_fields.push_back(field);
    }

private:
    ZOT_ConfigObj* m_tree;
    std::vector<ZOT_Field*> m_fields;
};

} // namespace

int ZOT_SearchAgent::HoldsPermission(uint32_t bit) {
    if (m_unrestricted) return 1;
    if (m_clientUserId == 0xFFFFFFFF) return 0;
    // Rights as saved, as CheckPermission reads them.
    const std::shared_ptr<const ZOT_SavedLogins> logins = m_userConfig->GetSavedLogins();
    const ZOT_SavedLogins::User* user = logins->FindUser(m_clientUserId);
    return user && (user->permissions & bit) == bit ? 1 : 0;
}

// The product configuration has no lock of its own: the user configuration's owner lock guards it here.
int ZOT_SearchAgent::GetProductConfig(ZOT_ConfigObj** outConfig) {
    if (!Gate(ZOT_SEARCH_OP_GetProductConfig)) return 0;
    if (!outConfig) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("ProductConfig"));
    int done = 0;
    if (out && out->IsValid()) {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        done = m_config->Serialize(out.get());
    }
    if (!done) {
        ZOT_REPORT(5, "Cannot create config object");
        return 0;
    }
    *outConfig = out.release();
    return 1;
}

int ZOT_SearchAgent::SetProductConfig(ZOT_ConfigObj* inConfig) {
    if (!Gate(ZOT_SEARCH_OP_SetProductConfig)) return 0;
    if (!inConfig) return 0;
    ZOT_MutexLock owner(*m_userConfig->GetMutex());
    // Read into a copy, which is taken over only once it is saved: a failed save changes nothing.
    QEL_Config applied(*m_config);
    if (!applied.Deserialize(inConfig)) {
        ZOT_REPORT(5, "Cannot deserialize configuration object");
        return 0;
    }
    // The web's files go to every administrator's browser and the plug-ins run in the server: where they
    // come from is the server account's to change, and only to a folder root or the server owns.
    const ZOT_ServerFolders folders(*m_config);
    const struct {
        const char* what;
        const char* now;
        const char* next;
    } code[] = {{"web files folder", m_config->GetHttpdDir(), applied.GetHttpdDir()},
                {"plug-ins folder", m_config->GetPluginsDir(), applied.GetPluginsDir()}};
    for (const auto& folder : code) {
        if (strcmp(folder.now, folder.next) == 0) continue;
        if (!m_unrestricted) {
            ZOT_REPORT(5, "The %s is changed only by the server account: %s keeps %s. Nothing was changed.",
                       folder.what, m_config->GetConfigFileName(), folder.now);
            return 0;
        }
        if (const std::string fault = folders.CodeFault(folder.next); !fault.empty()) {
            ZOT_REPORT(5, "%s Nothing was changed.",
                       ZOT_ServerFolders::CodeRefusal(folder.what, folder.next, fault).c_str());
            return 0;
        }
    }
    uint32_t error = 0;
    if (!applied.SaveConfig(&error)) {
        ZOT_REPORT(5, "Unable to save product configuration %s: %s", applied.GetConfigFileName(),
                   ZOT_ConfigFile::GetErrorText(error).c_str());
        return 0;
    }
    *m_config = applied;
    LogMessage("Product configuration file saved");
    return 1;
}

int ZOT_SearchAgent::GetUserConfig(ZOT_ConfigObj** outConfig) {
    if (!Gate(ZOT_SEARCH_OP_GetUserConfig)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outConfig) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("UserConfig"));
    int done = 0;
    if (out && out->IsValid()) {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        // A copy read before any saved edit still carries a count, so that its save is checked.
        if (!m_userConfig->GetSettingsRevision()) m_userConfig->SetSettingsRevision(1);
        done = m_userConfig->Serialize(out.get(), QEL_SECRETS_OMIT);
    }
    if (!done) {
        ZOT_REPORT(5, "Cannot create config object");
        return 0;
    }
    *outConfig = out.release();
    return 1;
}

int ZOT_SearchAgent::SetUserConfig(ZOT_ConfigObj* inConfig, uint32_t inFlags) {
    if (!Gate(ZOT_SEARCH_OP_SetUserConfig)) return 0;
    if (!inConfig) return 0;
    if (!ZOT_EditRevision::IsSentReadable(inConfig, "The server settings", "SettingsRevision")) return 0;
    uint32_t sentRevision = 0;
    inConfig->GetField("SettingsRevision", &sentRevision);
    // The user list, the server account and the logon settings decide who may log in: only a holder of
    // the users bit changes them.
    const int mayChangeUsers = HoldsPermission(ZOT_PERM_USERS);
    // Every other part that has operations of its own is applied only for a caller who may do what they do.
    uint32_t flags = mayChangeUsers ? inFlags : inFlags & ~static_cast<uint32_t>(QEL_CONFIG_PART_USERS);
    const bool whole = (inFlags & ZOT_CONFIG_WHOLE_UPLOAD) == ZOT_CONFIG_WHOLE_UPLOAD;
    SetAside aside(inConfig);
    // Batch commands have operations of their own, and the server runs them from its own list.
    aside.Take("BatchCommands");
    std::string refused;
    for (const ZOT_ConfigUploadPart& part : ZOT_GetConfigUploadParts()) {
        const bool selected = part.flag ? (inFlags & part.flag) != 0 : whole;
        // A part's objects need what they need on their own roads (a monitor's action that runs a command).
        const bool allowed = HoldsPermission(ZOT_GetUploadPartPermissions(part, *inConfig)) != 0;
        if (selected && allowed) continue;
        ZOT_Field* present = nullptr;
        if (selected && inConfig->GetFieldByName(part.child, &present))
            refused += refused.empty() ? part.what : std::string(", ") + part.what;
        flags &= ~part.flag;
        aside.Take(part.child);
    }
    std::string notes;
    {
        // Read into a copy, then put in place and stored as one step, with no other change in between: a
        // tree that does not read or a save that fails leaves what runs as it was.
        ZOT_MutexLock changing(*m_userConfig->GetChangeLock());
        {
            // The whole configuration is sent back: one read before another client's save would undo it.
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            if (ZOT_EditRevision::IsStale(sentRevision, m_userConfig->GetSettingsRevision())) {
                ZOT_REPORT(5,
                           "The server configuration %s: these changes were not saved. Open it again to "
                           "edit what is stored now.",
                           ZOT_EditRevision::CHANGED_MEANWHILE);
                return 0;
            }
        }
        ZOT_ConfigImport import(m_config, m_userConfig);
        if (!mayChangeUsers)
            import.KeepLogins();
        else if (!m_unrestricted)
            // Only the server account changes the server account: a delegate could lock it out for good.
            import.KeepServerAccount();
        // The mail server has an operation of its own, for the server's setup.
        if (!HoldsPermission(ZOT_PERM_SERVER_SETUP)) import.KeepMailSettings();
        // A lower report limit deletes reports at the next store.
        if (!HoldsPermission(ZOT_RIGHT_LOWER_REPORT_LIMITS)) import.KeepReportLimits();
        if (!import.Read(inConfig, flags, false)) {
            ZOT_REPORT(5, "Cannot deserialize configuration object");
            return 0;
        }
        ZOT_SearchConfigUser* copy = import.GetCopy();
        bool keepOwn = false;
        std::string refusal;
        {
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            // What the next start would refuse is refused now, not found out then.
            refusal = ZOT_ServerFolders(*m_config).ReportsChangeRefusal(m_userConfig->GetReportsDirectory(),
                                                                        copy->GetReportsDirectory());
            keepOwn = mayChangeUsers && ZOT_FirstStartPassword::IsUsable(m_userConfig->GetServerPassword()) &&
                      !ZOT_FirstStartPassword::IsUsable(copy->GetServerPassword());
            // The built-in password is what a configuration object holds that never had the server's
            // (secrets never travel to a client): it means "unchanged", and it would lock the account.
            if (keepOwn) copy->SetServerPassword(m_userConfig->GetServerPassword());
        }
        if (keepOwn)
            ZOT_REPORT(4, "ZOT_SearchAgent::SetUserConfig: the uploaded configuration carries the built-in "
                          "password for the server account; the account keeps its own");
        if (!refusal.empty()) {
            ZOT_REPORT(5, "%s Nothing was changed.", refusal.c_str());
            return 0;
        }
        if (!import.Commit()) return 0;
        notes = import.GetNotes();
        // Saved: the web's sessions, opened under the old account, end as after a restore on the web.
        if (import.ChangedAccount()) {
            m_controller->NoteServerAccountChanged();
            // The first start's file would keep a password that no longer logs in.
            ZOT_MutexLock owner(*m_userConfig->GetMutex());
            ZOT_FirstStartPassword::Ensure(m_userConfig, m_config->GetRootDir());
        }
    }
    if (!mayChangeUsers && (inFlags & QEL_CONFIG_PART_USERS))
        ZOT_REPORT(
            4,
            "ZOT_SearchAgent::SetUserConfig: %s may not change users; the user list, the server account "
            "and the logon settings were kept",
            m_userName);
    if (!refused.empty())
        ZOT_REPORT(4, "ZOT_SearchAgent::SetUserConfig: %s may not change the %s; they were kept", m_userName,
                   refused.c_str());
    LogMessage("User configuration file saved");
    if (!notes.empty()) {
        LogMessage("%s", notes.substr(0, notes.size() - 1).c_str());
        ZOT_ReplyNotes::Add(notes);
    }
    return 1;
}

int ZOT_SearchAgent::GetCustomRulesObj(ZOT_ConfigObj** outRuleSetObj) {
    if (!Gate(ZOT_SEARCH_OP_GetCustomRulesObj)) return 0;
    const ZOT_ConfigSavedRead saved(m_userConfig);
    if (!outRuleSetObj) return 0;
    std::unique_ptr<ZOT_ConfigObj> out(new (std::nothrow) ZOT_ConfigObj("RuleSetObj"));
    int done = 0;
    if (out && out->IsValid()) {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchRuleSet* rules = m_userConfig->GetCustomRules();
        // A copy read before any saved edit still carries a revision, so that its store is checked.
        if (!rules->GetRevision()) rules->SetRevision(1);
        done = rules->Serialize(out.get());
    }
    if (!done) {
        ZOT_REPORT(5, "ZOT_SearchAgent::GetCustomRulesObj: Cannot create config object");
        return 0;
    }
    *outRuleSetObj = out.release();
    return 1;
}

int ZOT_SearchAgent::SetCustomRulesObj(ZOT_ConfigObj* inRuleSetObj) {
    if (!Gate(ZOT_SEARCH_OP_SetCustomRulesObj)) return 0;
    if (!inRuleSetObj) return 0;
    if (!ZOT_EditRevision::IsSentReadable(inRuleSetObj, "The custom rule set")) return 0;
    uint32_t sent = 0;
    inRuleSetObj->GetField("Revision", &sent);
    ZOT_ConfigChange change(m_userConfig, ZOT_CHANGE_RULES | ZOT_CHANGE_NOTHING_ELSE);
    int done = 0;
    {
        ZOT_MutexLock owner(*m_userConfig->GetMutex());
        ZOT_SearchRuleSet* rules = m_userConfig->GetCustomRules();
        const uint32_t stored = rules->GetRevision();
        // The whole set is replaced: a set read before another client's store would undo that store.
        if (ZOT_EditRevision::IsStale(sent, stored)) {
            ZOT_REPORT(5,
                       "The custom rules %s: these changes were not saved. Open them again to edit what "
                       "is stored now.",
                       ZOT_EditRevision::CHANGED_MEANWHILE);
            return 0;
        }
        done = rules->Deserialize(inRuleSetObj);
        rules->SetRevision(ZOT_EditRevision::Next(stored));
    }
    if (!done) {
        // A set that reads only in part leaves the rules as they were.
        change.Undo();
        ZOT_REPORT(5, "ZOT_SearchAgent::SetCustomRulesObj: Cannot deserialize custom rules");
        return 0;
    }
    return SaveChange(&change);
}
