/*
 * Imports an uploaded configuration in two steps. Read clones the target, reads the tree into that
 * clone, refuses it when names, ports, rules or size do not fit, settles what stays this server's
 * own and collects notes about it. Commit takes the clone, gives its commands and jobs ids the
 * target has not handed out, and puts it into the target within one ZOT_ConfigChange, so that a
 * failed save takes it back. Both go by the flags that Read stores, and a refused Read leaves no
 * clone, which makes Commit return 0.
 */
#include "libtrov/config/ZOT_ConfigImport.h"

#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/net/ZOT_NetTransport.h"
#include "libkor/base/ZOT_WipeSecret.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/admin/ZOT_PeriodicJob.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/command/ZOT_SearchCommand.h"
#include "libqel/model/ZOT_EditRevision.h"
#include "libtrov/config/ZOT_ConfigChange.h"
#include "libtrov/config/ZOT_ConfigUploadParts.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

bool HasObject(const ZOT_ConfigObj& tree, const char* name) {
    ZOT_Field* field = nullptr;
    return tree.GetFieldByName(name, &field) && field->IsConfigObj();
}

// A password that logs in: the built-in one is what a configuration holds that never had this server's.
bool IsUsablePassword(const char* password) {
    return password && password[0] && strcmp(password, QEL_DEFAULT_LOGIN_PASSWORD) != 0;
}

// A name as the notes show it: one line a note, so a control character in it is escaped.
std::string Shown(const char* name) {
    std::string shown;
    ZOT_AppendPlain(shown, name ? name : "");
    return shown;
}

// The names a note lists; the rest are counted, so that an import of thousands stays one short line.
constexpr size_t kNamesShown = 10;

// Twelve names give the first ten and "and 2 more"; exactly ten get no such ending, and an empty
// list gives an empty text.
std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
        text += (text.empty() ? "" : ", ") + names[i];
    if (names.size() > kNamesShown) text += " and " + std::to_string(names.size() - kNamesShown) + " more";
    return text;
}

} // namespace

// Who logs in and how, as the target had it before the read.
struct ZOT_ConfigImport::Account {
    explicit Account(const ZOT_SearchConfigUser& from)
        : name(from.GetServerUserName()), logonMode(from.GetServerLogonMode()),
          osLogon(from.GetEnableOsLogon()) {
        snprintf(password, sizeof(password), "%s", from.GetServerPassword());
    }
    // A copy of the object would be one more place that holds the password. It sits in an array of
    // the object itself, so the destructor can overwrite it where it lies.
    Account(const Account&) = delete;
    Account& operator=(const Account&) = delete;
    ~Account() { ZOT_WipeSecret(password, sizeof(password)); }
    void PutBack(ZOT_SearchConfigUser* to) const {
        to->SetServerUserName(name.c_str());
        to->SetServerPassword(password);
        to->SetServerLogonMode(logonMode);
        to->SetEnableOsLogon(osLogon);
    }

    std::string name;
    char password[260] = {};
    uint32_t logonMode;
    int osLogon;
};

// The mail server settings as the target had them before the read: what SetupSmtpServer sets.
struct ZOT_ConfigImport::Mail {
    explicit Mail(const ZOT_SearchConfigUser& from)
        : enabled(from.GetEnableEmail()), server(from.GetEmailServer()), account(from.GetEmailAccount()),
          address(from.GetEmailAddress()), port(from.GetEmailServerPort()), mode(from.GetEmailConnectMode()),
          secure(from.GetEmailSecureConnect()), login(from.GetEmailLogin()) {
        snprintf(password, sizeof(password), "%s", from.GetEmailPassword());
    }
    Mail(const Mail&) = delete;
    Mail& operator=(const Mail&) = delete;
    ~Mail() { ZOT_WipeSecret(password, sizeof(password)); }
    // Whether to holds the same settings, its password aside.
    [[nodiscard]] bool SameAs(const ZOT_SearchConfigUser& to) const {
        return enabled == to.GetEnableEmail() && server == to.GetEmailServer() &&
               account == to.GetEmailAccount() && address == to.GetEmailAddress() &&
               port == to.GetEmailServerPort() && mode == to.GetEmailConnectMode() &&
               secure == to.GetEmailSecureConnect() && login == to.GetEmailLogin();
    }
    void PutBack(ZOT_SearchConfigUser* to) const {
        to->SetEnableEmail(enabled);
        to->SetEmailServer(server.c_str());
        to->SetEmailAccount(account.c_str());
        to->SetEmailPassword(password);
        to->SetEmailAddress(address.c_str());
        to->SetEmailServerPort(port);
        to->SetEmailConnectMode(mode);
        to->SetEmailSecureConnect(secure);
        to->SetEmailLogin(login);
    }

    int enabled;
    std::string server, account, address;
    uint16_t port;
    uint32_t mode;
    int secure, login;
    char password[260] = {};
};

// The file type has to match twice, in the value the caller passes and in the tree's own field;
// neither one alone is enough. reason must not be null and is written only on refusal.
int ZOT_ConfigImport::CheckBackup(const ZOT_ConfigObj& tree, uint32_t fileType, uint32_t productType,
                                  std::string* reason) {
    uint32_t fieldType = 0, fieldProduct = 0;
    if (fileType != ZOT_CONFIG_FILE_CONFIGURATION || !tree.GetField("FileType", &fieldType) ||
        fieldType != ZOT_CONFIG_FILE_CONFIGURATION) {
        *reason = "file type mismatch";
        return 0;
    }
    if (!tree.GetField("ProductType", &fieldProduct) || fieldProduct != productType) {
        *reason = "product type mismatch";
        return 0;
    }
    // The product configuration shares the container, the file type and the product type: what only a
    // server configuration holds is its user list and its command list, written by every version.
    if (!HasObject(tree, "Users") || !HasObject(tree, "CommandList")) {
        *reason = "not a server configuration backup: it has no user list and no command list";
        return 0;
    }
    return 1;
}

ZOT_ConfigImport::ZOT_ConfigImport(QEL_Config* product, ZOT_SearchConfigUser* target)
    : m_product(product), m_target(target) {}

ZOT_ConfigImport::~ZOT_ConfigImport() = default;

// A part with a flag of its own goes by that bit; one without needs the full
// ZOT_CONFIG_WHOLE_UPLOAD mask, where some of its bits are not enough. A name the table lacks
// counts as selected. The answer comes from m_flags, so Read has to store the flags before it
// asks.
bool ZOT_ConfigImport::Selects(const char* child) const {
    for (const ZOT_ConfigUploadPart& part : ZOT_GetConfigUploadParts())
        if (strcmp(part.child, child) == 0)
            return part.flag ? (m_flags & part.flag) != 0
                             : (m_flags & ZOT_CONFIG_WHOLE_UPLOAD) == ZOT_CONFIG_WHOLE_UPLOAD;
    return true;
}

// Read passes false for withJobs: the jobs of the copy must still be there to be matched with the
// arriving commands. Commit passes true, because by then the copy's list holds the jobs that are
// to be put in place.
void ZOT_ConfigImport::ClearLists(ZOT_SearchConfigUser* config, bool withJobs) const {
    if (Selects("CommandList")) config->GetCommandList()->ClearAll();
    if (withJobs && Selects("PeriodicJobs")) config->GetPeriodicJobs()->ClearAll();
    if (Selects("NetShares")) config->GetNetShares()->ClearAll();
    if (Selects("CustomRules")) config->GetCustomRules()->ClearAll();
    if (Selects("SpaceMonitors")) config->GetSpaceMonitors()->ClearAll();
    if (Selects("SoundList")) config->GetSoundList()->ClearAll();
}

void ZOT_ConfigImport::LeaveUnselected(ZOT_ConfigObj* tree) const {
    // DeleteField is repeated until it finds nothing, so a tree that holds the same name twice
    // loses both.
    for (const ZOT_ConfigUploadPart& part : ZOT_GetConfigUploadParts())
        if (!Selects(part.child))
            while (tree->DeleteField(part.child)) {
            }
}

namespace {

// The largest reply a client reads in one message: a frame, less what the reply's own fields take.
constexpr uint64_t kReplyLimit = ZOT_NET_MAX_FRAME - 4096;
std::atomic<uint64_t> g_replyLimit{kReplyLimit};

} // namespace

void ZOT_ConfigImport::SetReplyLimit(uint64_t bytes) {
    g_replyLimit.store(bytes ? bytes : kReplyLimit);
}

bool ZOT_ConfigImport::FitsOneReply(ZOT_SearchConfigUser* config, std::string* limit) {
    // As the server gives the configuration back (its secrets left out).
    ZOT_ConfigObj reply("UserConfig");
    {
        ZOT_MutexLock owner(*config->GetMutex());
        if (!config->Serialize(&reply, QEL_SECRETS_OMIT)) return false;
    }
    ZOT_CodecLimits limits;
    limits.maxBytes = g_replyLimit.load();
    // A size of 0 is how the codec says that the limits are passed.
    if (ZOT_ConfigCodec::GetEncodedSize(reply, limits) != 0) return true;
    // The shift rounds down to whole MB: a limit of 16773120 bytes, 4096 short of 16 MB, is shown
    // as 15 MB.
    if (limit)
        *limit = std::to_string(limits.maxBytes >> 20) + " MB at most, or " + std::to_string(limits.maxNodes) +
                 " entries";
    return false;
}

bool ZOT_ConfigImport::FitsOneReply() {
    std::string limit;
    if (FitsOneReply(m_copy.get(), &limit)) return true;
    m_refusal = "The configuration cannot be imported: it is larger than the server can give back in one "
                "message (" + limit + "), so no client could read or back it up again. Nothing was changed; "
                "remove commands or other entries from it and import it again.";
    ZOT_REPORT(5, "%s", m_refusal.c_str());
    return false;
}

// Returns 1 with the finished copy in m_copy, or 0 with none; the target itself is not changed
// here. The order inside counts: what has to be remembered of the target is taken from the copy
// before the tree is read over it, the account is settled before the user names are checked
// against it, and the size is measured after the adjustments. The notes are emptied first, so a
// second Read does not show those of the first.
int ZOT_ConfigImport::Read(ZOT_ConfigObj* tree, uint32_t flags, bool replace) {
    m_flags = flags;
    m_refusal.clear();
    m_usersWithoutPassword.clear();
    m_disabledJobs.clear();
    m_retype.clear();
    m_accountNote.clear();
    m_databaseNote.clear();
    m_mailNote.clear();
    m_limitsNote.clear();
    // The target is locked only while its copy is taken (its serialisation takes the owner lock): the
    // tree, which may hold a list of any length, is read into the copy while logins and the status go on.
    m_copy.reset(tree ? m_target->Clone(m_product) : nullptr);
    if (!m_copy) return 0;
    const bool whole = (flags & ZOT_CONFIG_WHOLE_UPLOAD) == ZOT_CONFIG_WHOLE_UPLOAD;
    const bool commandsArrive = Selects("CommandList") && HasObject(*tree, "CommandList");
    const bool jobsArrive = Selects("PeriodicJobs") && HasObject(*tree, "PeriodicJobs");
    m_commandsArrive = commandsArrive;
    m_jobsArrive = jobsArrive;
    // The names of the commands as the target had them, for the jobs that stay.
    std::unordered_map<uint32_t, std::string> commandNames;
    // Taken now, because ClearLists and the read below replace the list these names come from.
    for (auto* item = m_copy->GetCommandList()->GetHead(); item; item = item->GetNext())
        if (item->GetName()) commandNames.emplace(item->GetId(), item->GetName());
    // Batch commands run from the server's own list, which an import does not reach: the stored ones stay.
    ZOT_ConfigObj storedBatch("BatchCommands");
    storedBatch.SetContent(m_copy->GetStoredBatchCommands());
    const auto learnt = LearntMountPoints();
    if (replace) ClearLists(m_copy.get(), false);
    // Taken before the server password is emptied further down; KeepAccount would have nothing to
    // fall back on otherwise.
    const Account before(*m_copy);
    const Mail mailBefore(*m_copy);
    const uint16_t controlPortBefore = m_copy->GetServerControlPort(),
                   webPortBefore = m_copy->GetWebAccessPort();
    const uint32_t filesBefore = m_copy->GetMaxReportFiles(), reportsBefore = m_copy->GetMaxReportsInDatabase();
    // Emptied, so that what the tree brings shows: a secret that does not arrive keeps the stored value.
    if (whole) m_copy->SetServerPassword("");
    if (!m_copy->DeserializeIntact(m_product, tree, flags)) {
        ZOT_REPORT(5, "ZOT_ConfigImport::Read: the configuration does not read");
        m_copy.reset();
        return 0;
    }
    // Cleared before the saved content goes back, so that batch commands brought by the tree do
    // not remain among the server's own.
    m_copy->GetStoredBatchCommands()->Clear();
    m_copy->GetStoredBatchCommands()->SetContent(&storedBatch);
    if (Selects("SpaceMonitors") && HasObject(*tree, "SpaceMonitors")) KeepLearntMountPoints(learnt);
    // Strongest rule first: m_keepLogins puts back the account with its logon mode and system
    // logon, m_keepServerAccount only its name and password, and a whole upload may bring a new
    // account. On a whole upload one of the three runs, so the password emptied above is settled
    // in any case.
    if (m_keepLogins)
        before.PutBack(m_copy.get());
    else if (m_keepServerAccount)
        KeepAccountOfOwner(before);
    else if (whole)
        KeepAccount(before);
    if (m_keepMail) KeepMail(mailBefore);
    if (m_keepReportLimits) KeepLimits(filesBefore, reportsBefore);
    // The user names are compared with the account settled just above, so this cannot move up. The
    // first refusal ends the tests, and the copy goes with it.
    if ((!m_keepLogins && !CheckUserNames()) || !CheckPorts(controlPortBefore, webPortBefore) ||
        (commandsArrive && !CheckCommandRules())) {
        m_copy.reset();
        return 0;
    }
    // Jobs that stay are moved first. The ids they then hold come from the new command list, so
    // DisableJobsWithoutCommands finds nothing missing in them and a job is not noted twice.
    if (commandsArrive && !jobsArrive) MoveJobsToImportedCommands(commandNames);
    if (commandsArrive || jobsArrive) DisableJobsWithoutCommands();
    if ((flags & QEL_CONFIG_PART_USERS) && HasObject(*tree, "Users")) ListUsersWithoutPassword();
    KeepOwnReportDatabase();
    ListPasswordsToTypeAgain(*tree);
    if (!FitsOneReply()) {
        m_copy.reset();
        return 0;
    }
    return 1;
}

bool ZOT_ConfigImport::CheckPorts(uint16_t controlBefore, uint16_t webBefore) const {
    const uint16_t control = m_copy->GetServerControlPort(), web = m_copy->GetWebAccessPort();
    // Ports the import leaves as they were are accepted even when both are equal, since the import
    // did not cause that.
    if (control == controlBefore && web == webBefore) return true;
    // One port for both would start the next run without its web interface; 0 is the product's port.
    const uint16_t controlUsed = control ? control : m_product->GetControlPort();
    // With control port 0 in the import and 9100 as the product's control port, a web port of 9100
    // is refused: both would come to 9100 in use.
    const uint16_t webUsed = web ? web : m_product->GetWebAccessPort();
    if (controlUsed != webUsed) return true;
    ZOT_REPORT(5,
               "The configuration cannot be imported: the control port and the web access port must differ "
               "(both are %u).",
               static_cast<unsigned>(controlUsed));
    return false;
}

bool ZOT_ConfigImport::CheckUserNames() const {
    // A login of the server account's name is the account's: a user of that name would be one nobody
    // logs in to, or take the account's place where a login looked at the list first.
    for (auto* item = m_copy->GetUserList()->GetHead(); item; item = item->GetNext()) {
        const char* name = item->GetData() ? item->GetData()->GetUserName() : "";
        // Read as unsigned bytes, so the bytes of a UTF-8 letter, 0x80 and above, pass; as signed
        // values they would be below 0x20 and refused.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
            if (*p < 0x20 || *p == 0x7F) {
                ZOT_REPORT(5,
                           "The configuration cannot be imported: its user \"%s\" has control characters in "
                           "its name (a line break, an escape), which no login types. Rename that user in it "
                           "and import it again.",
                           Shown(name).c_str());
                return false;
            }
    }
    for (auto* item = m_copy->GetUserList()->GetHead(); item; item = item->GetNext())
        if (item->GetData() && m_copy->IsServerAccountName(item->GetData()->GetUserName())) {
            ZOT_REPORT(5,
                       "The configuration cannot be imported: its user \"%s\" has the name of the server "
                       "account. Rename or delete that user in it and import it again.",
                       Shown(item->GetData()->GetUserName()).c_str());
            return false;
        }
    return true;
}

bool ZOT_ConfigImport::CheckCommandRules() const {
    for (auto* item = m_copy->GetCommandList()->GetHead(); item; item = item->GetNext()) {
        ZOT_SearchCommand* command = item->GetData();
        const std::string why = command ? command->GetSearchRules()->FindStoreRefusal() : std::string();
        if (why.empty()) continue;
        ZOT_REPORT(5,
                   "The configuration cannot be imported: its command %s: %s. Change that rule in it and "
                   "import it again. Nothing was changed.",
                   Shown(command->GetName()).c_str(), why.c_str());
        return false;
    }
    return true;
}

// The two limits are settled one by one: with 50 files and 200 reports before, an import of 100
// and 20 ends at 100 and 200. The note is written as soon as one of them would have dropped.
void ZOT_ConfigImport::KeepLimits(uint32_t files, uint32_t reports) {
    if (m_copy->GetMaxReportFiles() >= files && m_copy->GetMaxReportsInDatabase() >= reports) return;
    m_copy->SetMaxReportFiles(std::max(files, m_copy->GetMaxReportFiles()));
    m_copy->SetMaxReportsInDatabase(std::max(reports, m_copy->GetMaxReportsInDatabase()));
    m_limitsNote = "Keep Last Report Files and Keep Last Database Reports were not lowered: a lower limit deletes "
                   "reports, which needs the right to delete reports.";
}

std::unordered_map<std::string, std::string> ZOT_ConfigImport::LearntMountPoints() const {
    std::unordered_map<std::string, std::string> learnt;
    const ZOT_SpaceMonList* monitors = m_copy->GetSpaceMonitors();
    for (auto* item = monitors->GetHead(); item; item = item->GetNext()) {
        const ZOT_SpaceMon* monitor = item->GetData();
        // A mount point counts only when it was found for the path the monitor has now; one left
        // from an earlier path would tie the new path to the wrong file system.
        if (monitor->GetMountPoint()[0] && strcmp(monitor->GetMountPointPath(), monitor->GetPath()) == 0)
            learnt.emplace(monitor->GetPath(), monitor->GetMountPoint());
    }
    return learnt;
}

// Goes by the path: a monitor whose path this server knew gets its mount point back, and another
// one forgets the file system that the imported configuration recorded.
void ZOT_ConfigImport::KeepLearntMountPoints(const std::unordered_map<std::string, std::string>& learnt) {
    ZOT_SpaceMonList* monitors = m_copy->GetSpaceMonitors();
    for (auto* item = monitors->GetHead(); item; item = item->GetNext()) {
        ZOT_SpaceMon* monitor = item->GetData();
        const auto own = learnt.find(monitor->GetPath());
        if (own != learnt.end())
            monitor->SetMountPoint(monitor->GetPath(), own->second.c_str());
        else
            monitor->ForgetFileSystem();
    }
}

void ZOT_ConfigImport::KeepOwnReportDatabase() {
    // The form the server gives its default database (ZOT_SearchCtrl::SetDefaultReportDatabase).
    static const std::string head = "Driver=SQLite3;Database=", tail = "/reports.db";
    const std::string arrived = m_copy->GetOdbcDataSource();
    const std::string own = head + m_product->GetRootDir() + tail;
    // The size test keeps head and tail from overlapping and asks for at least one character of
    // directory between them.
    const bool aDefault = arrived.size() > head.size() + tail.size() && arrived.rfind(head, 0) == 0 &&
                          arrived.compare(arrived.size() - tail.size(), tail.size(), tail) == 0;
    // With /srv/b as the root directory, "Driver=SQLite3;Database=/srv/a/reports.db" becomes the
    // same text with /srv/b. A data source of another form stays as imported, and so does the
    // arrived one when there is no root directory or the server's own text would reach 260
    // characters.
    if (!aDefault || arrived == own || !m_product->GetRootDir()[0] || own.size() >= 260) return;
    m_copy->SetOdbcDataSource(own.c_str());
    m_databaseNote = "The report database stays this server's own (" + own +
                     "): the imported configuration named the default database of another server (" +
                     arrived + ").";
}

// SMTP is left out when m_keepMail is set, because KeepMail has put the mail password back. Shares
// are looked at only when the import brought them, and of those the ones with a custom login and
// an empty password are listed.
void ZOT_ConfigImport::ListPasswordsToTypeAgain(const ZOT_ConfigObj& tree) {
    // The server account has a note of its own (KeepAccount); a server keeps no connect password to use.
    for (const std::string& what : m_copy->GetDroppedSecrets())
        if ((what == "SMTP" && !m_keepMail) || what == "ODBC") m_retype.push_back(what);
    if (!Selects("NetShares") || !HasObject(tree, "NetShares")) return;
    for (auto* item = m_copy->GetNetShares()->GetHead(); item; item = item->GetNext())
        if (const ZOT_NetShareInfo* share = item->GetData();
            share && share->GetUseCustomLogin() && !share->GetPassword()[0])
            m_retype.push_back("share " + Shown(share->GetShareName()));
}

// Called for a whole upload, where Read emptied the password first: what is found here came with
// the tree. A usable password takes over the account under the arrived name; without one, name and
// password go back together, and a note is written if the name differed.
void ZOT_ConfigImport::KeepAccount(const Account& before) {
    const std::string arrived = m_copy->GetServerUserName();
    if (!IsUsablePassword(m_copy->GetServerPassword())) {
        // A name without its password would be an account nobody can log in to (or one that takes this
        // server's password under another name): the account stays as it was.
        m_copy->SetServerUserName(before.name.c_str());
        m_copy->SetServerPassword(before.password);
        if (arrived != before.name)
            m_accountNote = "The server account stays '" + Shown(before.name.c_str()) +
                            "' with its password: the account '" + Shown(arrived.c_str()) +
                            "' of the imported configuration comes without a password usable here.";
        return;
    }
    if (arrived != before.name)
        m_accountNote = "The server account is now '" + Shown(arrived.c_str()) + "' (was '" +
                        Shown(before.name.c_str()) + "'), with the password of the imported configuration.";
    else if (strcmp(before.password, m_copy->GetServerPassword()) != 0)
        m_accountNote = "The server account '" + Shown(arrived.c_str()) +
                        "' now has the password of the imported configuration.";
}

// The arrived name and password only choose the note; both are replaced in any case. The logon
// mode and the system logon stay as the import left them, unlike with Account::PutBack.
void ZOT_ConfigImport::KeepAccountOfOwner(const Account& before) {
    const std::string arrived = m_copy->GetServerUserName();
    // Worked out before the password is put back below, since afterwards the two would be equal.
    // An empty or built-in password is not mentioned as another one.
    const bool otherPassword = IsUsablePassword(m_copy->GetServerPassword()) &&
                               strcmp(before.password, m_copy->GetServerPassword()) != 0;
    m_copy->SetServerUserName(before.name.c_str());
    m_copy->SetServerPassword(before.password);
    if (arrived != before.name)
        m_accountNote = "The server account stays '" + Shown(before.name.c_str()) +
                        "' with its password: only the server account changes it, and the imported "
                        "configuration names the account '" +
                        Shown(arrived.c_str()) + "'.";
    else if (otherPassword)
        m_accountNote = "The server account '" + Shown(before.name.c_str()) +
                        "' keeps its password: only the server account changes it, and the imported "
                        "configuration has another one.";
}

void ZOT_ConfigImport::KeepMail(const Mail& before) {
    const bool other = !before.SameAs(*m_copy) || strcmp(before.password, m_copy->GetEmailPassword()) != 0;
    // Kept whole: the password stays with the server it was typed for (not one to type again).
    before.PutBack(m_copy.get());
    if (other)
        m_mailNote = "The mail server settings stay as they were: only a user who may set up the server "
                     "changes them.";
}

// An id may name another command in the imported list, so a job follows its commands by name. If
// it ran id 5, "Nightly", and the imported list has "Nightly" as 2, it gets 2; left alone, it
// would run whatever the import holds as 5. A command not found by name is dropped, and the job
// keeps the others but is disabled.
void ZOT_ConfigImport::MoveJobsToImportedCommands(const std::unordered_map<uint32_t, std::string>& before) {
    ZOT_SearchCommandList* after = m_copy->GetCommandList();
    for (auto* item = m_copy->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
        ZOT_PeriodicJob* job = item->GetData();
        std::vector<uint32_t> moved;
        std::vector<std::string> gone;
        for (auto* scheduled = job->GetScheduledCommands()->GetHead(); scheduled;
             scheduled = scheduled->GetNext()) {
            auto named = before.find(scheduled->GetId());
            const char* name = named != before.end() ? named->second.c_str() : nullptr;
            auto* now = name ? after->GetListItem(name) : nullptr;
            if (now)
                moved.push_back(now->GetId());
            else
                gone.push_back(name ? "'" + Shown(name) + "'" : "no. " + std::to_string(scheduled->GetId()));
        }
        job->DeleteAllCommands();
        for (uint32_t id : moved)
            job->AddCommand(id);
        if (gone.empty()) continue;
        job->SetEnabled(0);
        m_disabledJobs.push_back(Shown(job->GetJobName()) + " (command " + JoinNames(gone) +
                                 " is not in the imported configuration)");
    }
}

// Goes by id, not by name, against the copy's final command list. The missing ids are gathered
// first, because DeleteCommand changes the list being walked. A job that loses one is switched off
// and keeps the rest.
void ZOT_ConfigImport::DisableJobsWithoutCommands() {
    ZOT_SearchCommandList* commands = m_copy->GetCommandList();
    for (auto* item = m_copy->GetPeriodicJobs()->GetHead(); item; item = item->GetNext()) {
        ZOT_PeriodicJob* job = item->GetData();
        std::vector<uint32_t> missing;
        for (auto* scheduled = job->GetScheduledCommands()->GetHead(); scheduled;
             scheduled = scheduled->GetNext())
            if (!commands->GetListItem(scheduled->GetId())) missing.push_back(scheduled->GetId());
        if (missing.empty()) continue;
        for (uint32_t id : missing)
            job->DeleteCommand(id);
        job->SetEnabled(0);
        m_disabledJobs.push_back(Shown(job->GetJobName()) + " (it names a command the configuration lacks)");
    }
}

void ZOT_ConfigImport::ListUsersWithoutPassword() {
    for (auto* item = m_copy->GetUserList()->GetHead(); item; item = item->GetNext())
        if (item->GetData() && !item->GetData()->GetPassword()[0])
            m_usersWithoutPassword.push_back(Shown(item->GetData()->GetUserName()));
}

// Starts at the first ids the target has not handed out. With nextCommand 40, imported commands 1,
// 2 and 3 become 40, 41 and 42, and a job that names 2 is changed to 41. With the old ids kept, a
// number the target has given out before could stand for another command.
void ZOT_ConfigImport::GiveFreshIds(uint32_t nextCommand, uint32_t nextJob) {
    ZOT_SearchCommandList* commands = m_copy->GetCommandList();
    ZOT_PeriodicJobs* jobs = m_copy->GetPeriodicJobs();
    if (m_commandsArrive) {
        ZOT_MutexLock list(*commands->GetMutex());
        std::unordered_map<uint32_t, uint32_t> renumbered;
        for (auto* item = commands->GetHead(); item && ZOT_IsValidId(nextCommand); item = item->GetNext()) {
            renumbered[item->GetId()] = nextCommand;
            item->GetData()->SetId(nextCommand++);
        }
        // The list takes its ids from the commands as it reads them back.
        ZOT_ConfigObj stored("CommandList");
        if (!commands->Serialize(&stored) || !commands->Deserialize(&stored))
            ZOT_REPORT(5, "ZOT_ConfigImport::GiveFreshIds: the imported commands cannot be renumbered");
        // The copy's jobs name the copy's commands (the tree's, or the target's moved to them by name).
        for (auto* item = jobs->GetHead(); item; item = item->GetNext()) {
            ZOT_PeriodicJob* job = item->GetData();
            std::vector<uint32_t> named;
            for (auto* scheduled = job->GetScheduledCommands()->GetHead(); scheduled;
                 scheduled = scheduled->GetNext())
                named.push_back(renumbered.count(scheduled->GetId()) ? renumbered[scheduled->GetId()]
                                                                     : scheduled->GetId());
            job->DeleteAllCommands();
            for (uint32_t id : named)
                job->AddCommand(id);
        }
    }
    // After the commands, so that the jobs written out and read back here already name the new
    // command ids.
    if (m_jobsArrive) {
        for (auto* item = jobs->GetHead(); item && ZOT_IsValidId(nextJob); item = item->GetNext())
            item->GetData()->SetJobId(nextJob++);
        ZOT_ConfigObj stored("PeriodicJobs");
        if (!jobs->Serialize(&stored) || !jobs->Deserialize(&stored))
            ZOT_REPORT(5, "ZOT_ConfigImport::GiveFreshIds: the imported periodic jobs cannot be renumbered");
    }
    // A list the import emptied or filled keeps counting where the target's was.
    {
        ZOT_MutexLock list(*commands->GetMutex());
        // Raised and not lowered: after three commands from 40 on, the counter has to be at least
        // 43, or the next new command would get an id in use.
        if (commands->GetNextItemId() < nextCommand) commands->SetNextItemId(nextCommand);
    }
    if (jobs->GetNextItemId() < nextJob) jobs->SetNextItemId(nextJob);
}

// This mask tells ZOT_ConfigChange what to keep for an undo and what to write. A part that Commit
// puts into the target but that is missing here could not be taken back after a failed save.
uint32_t ZOT_ConfigImport::ChangedParts() const {
    // A part the tree brings is read anew into the target, which has its save write it anew too.
    uint32_t parts = ZOT_CHANGE_OPTIONS | ZOT_CHANGE_NOTHING_ELSE;
    if (Selects("CommandList")) parts |= ZOT_CHANGE_COMMANDS | ZOT_CHANGE_JOBS; // jobs follow their commands
    if (Selects("PeriodicJobs")) parts |= ZOT_CHANGE_JOBS;
    if (Selects("SpaceMonitors")) parts |= ZOT_CHANGE_MONITORS;
    if (Selects("NetShares")) parts |= ZOT_CHANGE_SHARES;
    if (Selects("CustomRules")) parts |= ZOT_CHANGE_RULES;
    if (Selects("SoundList")) parts |= ZOT_CHANGE_SOUNDS;
    if (m_flags & QEL_CONFIG_PART_CUSTOM) parts |= ZOT_CHANGE_CUSTOM;
    return parts;
}

int ZOT_ConfigImport::Commit() {
    m_accountChanged = false;
    if (!m_copy) return 0;
    // Kept apart from m_accountChanged until the save has worked, so a failed import does not tell
    // of a changed account.
    bool accountChanged = false;
    // Under the change lock no other change hands out an id or counts an edit until the import is put in
    // place: what the target has handed out so far is read once, and the copy's commands and jobs take
    // ids above it.
    ZOT_ConfigChange change(m_target, ChangedParts());
    uint32_t nextCommand = 0, nextJob = 0, sharesRevision = 0, rulesRevision = 0;
    {
        ZOT_MutexLock owner(*m_target->GetMutex());
        {
            ZOT_MutexLock list(*m_target->GetCommandList()->GetMutex());
            nextCommand = m_target->GetCommandList()->GetNextItemId();
        }
        nextJob = m_target->GetPeriodicJobs()->GetNextItemId();
        sharesRevision = m_target->GetNetShares()->GetRevision();
        rulesRevision = m_target->GetCustomRules()->GetRevision();
    }
    GiveFreshIds(nextCommand, nextJob);
    // The copy is this import's own: it is written out before the target is locked.
    ZOT_ConfigObj next("UserConfig");
    if (!m_copy->Serialize(&next, QEL_SECRETS_PLAIN)) {
        // No Undo here, because the target has not been touched; leaving the function ends the
        // change and frees its lock.
        ZOT_REPORT(5, "ZOT_ConfigImport::Commit: cannot copy the configuration");
        return 0;
    }
    // Without this the clone's copy of a part that was not selected would be handed to the target
    // as well.
    LeaveUnselected(&next);
    {
        ZOT_MutexLock owner(*m_target->GetMutex());
        const Account before(*m_target);
        ClearLists(m_target, true);
        if (!m_target->DeserializeIntact(m_product, &next, m_flags)) {
            ZOT_REPORT(5, "ZOT_ConfigImport::Commit: the configuration cannot be put in place");
            // The destructor does not take a change back, so it is done here; the selected lists
            // have been cleared by now. Undo locks the owner mutex again while it is held here,
            // which relies on a mutex that the same thread may lock twice.
            change.Undo();
            return 0;
        }
        accountChanged = before.name != m_target->GetServerUserName() ||
                         strcmp(before.password, m_target->GetServerPassword()) != 0;
        // Every copy read before the import is stale, whatever count the imported lists carried.
        if (Selects("NetShares"))
            m_target->GetNetShares()->SetRevision(ZOT_EditRevision::Next(sharesRevision));
        if (Selects("CustomRules"))
            m_target->GetCustomRules()->SetRevision(ZOT_EditRevision::Next(rulesRevision));
    }
    // Outside the owner lock taken above, so that its readers need not wait for the whole save;
    // the change lock still keeps other changes out.
    if (change.Save()) {
        m_accountChanged = accountChanged;
        return 1;
    }
    // Save has already put the target back when it returns 0, so only the report is left. The two
    // endings differ because after an unknown outcome the file may hold the new configuration, and
    // "Nothing was changed" could be false.
    ZOT_REPORT(
        5, "Cannot save the server configuration file - %s.%s", change.GetFailure().c_str(),
        change.IsOutcomeUnknown()
            ? " The server keeps the configuration it had and writes it again at its next save or stop."
            : " Nothing was changed.");
    return 0;
}

// Puts the notes Read collected into one text, one line for each kind that has something to tell,
// in a fixed order. An empty result means that there is nothing to tell. m_refusal is not among
// them.
std::string ZOT_ConfigImport::GetNotes() const {
    std::string notes;
    if (!m_usersWithoutPassword.empty())
        notes += "These users have no password on this server and cannot log in until one is set: " +
                 JoinNames(m_usersWithoutPassword) + "\n";
    if (!m_disabledJobs.empty())
        notes += "These periodic jobs were disabled: " + JoinNames(m_disabledJobs) + "\n";
    if (!m_retype.empty())
        notes += "These passwords did not come in a form this server can open, or were typed for another "
                 "server, port, account or share, and were emptied; type them "
                 "again: " +
                 JoinNames(m_retype) + "\n";
    if (!m_databaseNote.empty()) notes += m_databaseNote + "\n";
    if (!m_mailNote.empty()) notes += m_mailNote + "\n";
    if (!m_limitsNote.empty()) notes += m_limitsNote + "\n";
    if (!m_accountNote.empty()) notes += m_accountNote + "\n";
    return notes;
}
