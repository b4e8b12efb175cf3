// ZOT_ConfigImport: one import of a configuration tree (a backup restored, a whole configuration uploaded)
// into a server's running configuration — read into a copy, then put in place and stored as one step or
// not at all — and what it did to users, periodic jobs and the server account.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QEL_Config;
class ZOT_ConfigObj;
class ZOT_SearchConfigUser;

// The rules, the same for every road in (the control port's upload, the web's restore):
//  - a user keeps the password of the user of the same name here; a user new here has none, cannot log in
//    until one is set, and is listed;
//  - a password the tree does not bring in a form that opens here (sealed under another server's key)
//    stays only where its server, port, account or data source stays; otherwise it is emptied, and the
//    SMTP, ODBC and share passwords left empty are listed to be typed again;
//  - the default report database of another server (the file in its state folder) gives way to this
//    server's own, said in the notes;
//  - a periodic job keeps the commands it named: jobs the tree does not carry move to the imported
//    commands of the same names; a job that names a command the import leaves without one loses it, is
//    disabled and listed;
//  - no user may have the server account's name (the tree's or the one kept): such a tree is refused;
//  - an upload of the whole configuration changes the server account only together with a password of
//    its own that opens here, and only for the server account itself (KeepServerAccount for anyone
//    else); otherwise the account stays as it is, and a different name or password in the tree is
//    mentioned.
//
// Thread-safety: Read takes the target's owner lock only while it copies the target (the tree is read into
// the copy without it), Commit its change lock (ZOT_ConfigChange.h) and then its owner lock; neither is
// called with the owner lock held. A caller that must keep other changes out between the two holds the
// change lock around both; one that waits in between (to stop the running searches) has the import put in
// place what Read made.
class ZOT_ConfigImport {
public:
    // 1 when tree, read from a file of fileType, is a server configuration of productType: a user
    // configuration (a user list and a command list), not the product configuration or another file of
    // the same container. Otherwise 0 and *reason says why, for a message.
    static int CheckBackup(const ZOT_ConfigObj& tree, uint32_t fileType, uint32_t productType,
                           std::string* reason);

    // Neither is owned.
    ZOT_ConfigImport(QEL_Config* product, ZOT_SearchConfigUser* target);
    ~ZOT_ConfigImport();
    ZOT_ConfigImport(const ZOT_ConfigImport&) = delete;
    ZOT_ConfigImport& operator=(const ZOT_ConfigImport&) = delete;

    // Before Read: the server account and the logon settings stay as the target has them, whatever the
    // tree holds (a caller who may not change who logs in).
    void KeepLogins() { m_keepLogins = true; }
    // Before Read: the server account's name and password stay, whatever the tree holds (a caller that is
    // not the server account); the notes say when the tree named another account or password.
    void KeepServerAccount() { m_keepServerAccount = true; }
    // Before Read: the mail server settings (server, port, account, password, sender, connection, login)
    // stay as the target has them, whatever the tree holds (a caller who may not set up the mail server);
    // the notes say so when the tree held others.
    void KeepMailSettings() { m_keepMail = true; }
    // The report limits (Keep Last Report Files, Keep Last Database Reports) are not lowered: a lower one
    // deletes reports, for callers without the right to delete them. A note says so.
    void KeepReportLimits() { m_keepReportLimits = true; }
    // Reads into a copy of the target the parts of tree that flags select (QEL_CONFIG_PART_*; the parts
    // without a flag of their own only with ZOT_CONFIG_WHOLE_UPLOAD). With replace, the lists the tree
    // does not carry (commands, shares, custom rules, monitors, sounds) are emptied, as a restore does;
    // periodic jobs never are. 0 (logged) when the tree or a part of it does not read, or the configuration
    // it makes is larger than the server can give back to a client in one message: nothing changed.
    int Read(ZOT_ConfigObj* tree, uint32_t flags, bool replace);
    // Why the last Read refused a configuration too large to give back in one message; empty otherwise.
    [[nodiscard]] const std::string& GetSizeRefusal() const { return m_refusal; }
    // The copy Read made, to adjust before Commit; null before.
    [[nodiscard]] ZOT_SearchConfigUser* GetCopy() const { return m_copy.get(); }
    // Puts the copy's selected parts in place of the target's and saves the target. When that fails the
    // target is put back as it was, the cause is logged for the user (the file and the system's words)
    // and 0 returned.
    int Commit();
    // Whether the last Commit put in place another server account name or password: the sessions
    // opened with the old one are to end.
    [[nodiscard]] bool ChangedAccount() const { return m_accountChanged; }

    // What the import did that its user must know, one sentence a line; empty when nothing.
    [[nodiscard]] std::string GetNotes() const;

    // Test seam: the size of the largest configuration given back in one message (0: the frame's).
    // Process-wide.
    static void SetReplyLimit(uint64_t bytes);
    // 1 when config, as the server gives it back to a client (its secrets left out), fits one message;
    // otherwise 0 with *limit naming what one message takes ("63 MB at most, or 4000000 entries"). A
    // configuration that reaches the server on any road (an import, a restore, a file read again) is held
    // to it: one that does not fit no client could read or back up.
    static bool FitsOneReply(ZOT_SearchConfigUser* config, std::string* limit);

private:
    // 1 when the copy given back to a client fits one message; otherwise 0, logged for the user and kept
    // (GetSizeRefusal).
    bool FitsOneReply();
    struct Account;
    // Whether the read selects the tree's child of that name (ZOT_ConfigUploadParts).
    [[nodiscard]] bool Selects(const char* child) const;
    // Empties the lists of config that the read selects; jobs only with withJobs.
    void ClearLists(ZOT_SearchConfigUser* config, bool withJobs) const;
    // Drops from tree the parts the read does not select, so that putting it in place leaves them.
    void LeaveUnselected(ZOT_ConfigObj* tree) const;
    // The parts of the target a commit may change (ZOT_CHANGE_*), to be put back should its save fail.
    [[nodiscard]] uint32_t ChangedParts() const;
    void KeepAccount(const Account& before);
    // Gives the copy's imported commands and jobs ids from nextCommand and nextJob on, the target's next
    // ids read under its change lock, so that a copy of an object read before the import never reaches
    // an imported one by id.
    void GiveFreshIds(uint32_t nextCommand, uint32_t nextJob);
    void KeepAccountOfOwner(const Account& before);
    struct Mail;
    void KeepMail(const Mail& before);
    // before: the target's command names by id, as they were when the copy was taken.
    void MoveJobsToImportedCommands(const std::unordered_map<uint32_t, std::string>& before);
    void DisableJobsWithoutCommands();
    void ListUsersWithoutPassword();
    // false (logged for the user) when a user of the copy has the copy's server account name or control
    // characters in its name.
    [[nodiscard]] bool CheckUserNames() const;
    // false (logged for the user) when the tree changed a port so that the control port and the web
    // access port are one.
    [[nodiscard]] bool CheckPorts(uint16_t controlBefore, uint16_t webBefore) const;
    // The arriving commands' rules: one no file can answer (an attribute Linux keeps no mark of) refuses
    // the import by the command's name, as a command's save is refused.
    [[nodiscard]] bool CheckCommandRules() const;
    void ListPasswordsToTypeAgain(const ZOT_ConfigObj& tree);
    void KeepOwnReportDatabase();
    // The mount points this server learnt for its monitors' paths (path -> mount point), taken before the
    // tree is read; the copy's monitors keep only those, never the tree's, which another server (or this
    // one before some change) learnt.
    [[nodiscard]] std::unordered_map<std::string, std::string> LearntMountPoints() const;
    void KeepLearntMountPoints(const std::unordered_map<std::string, std::string>& learnt);
    // Puts back the report limits of before where the copy's are lower.
    void KeepLimits(uint32_t files, uint32_t reports);

    QEL_Config* m_product;
    ZOT_SearchConfigUser* m_target;
    std::unique_ptr<ZOT_SearchConfigUser> m_copy;
    uint32_t m_flags = 0;
    std::string m_refusal;
    bool m_keepLogins = false;
    bool m_commandsArrive = false; // the copy's commands are the tree's
    bool m_jobsArrive = false;     // the copy's jobs are the tree's
    bool m_accountChanged = false;
    bool m_keepServerAccount = false;
    bool m_keepMail = false;
    bool m_keepReportLimits = false;
    std::string m_limitsNote;
    std::vector<std::string> m_usersWithoutPassword;
    std::vector<std::string> m_disabledJobs; // "name (its command 'x' is gone)"
    std::vector<std::string> m_retype;       // "SMTP", "ODBC", "share //h/s": emptied, to type again
    std::string m_accountNote;
    std::string m_databaseNote;
    std::string m_mailNote;
};
