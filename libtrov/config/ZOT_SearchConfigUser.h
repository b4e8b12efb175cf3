// ZOT_SearchConfigUser: the product's user configuration — the platform's user options plus the saved
// search commands, custom rule sets, periodic jobs, disk space monitors, network shares, custom values,
// sounds and the reports directory; loaded, saved, reset to defaults and copied as one "SearchConf" tree.
#pragma once

#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libqel/admin/QEL_ConfigUser.h"
#include "libqel/admin/QEL_Product.h"
#include "libqel/admin/QEL_SealMemo.h"
#include "libqel/admin/ZOT_PeriodicJobs.h"
#include "libqel/admin/ZOT_SoundList.h"
#include "libqel/admin/ZOT_SpaceMonList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "libqel/network/ZOT_NetShareList.h"
#include "libtrov/config/ZOT_SavedLogins.h"
#include "libtrov/config/ZOT_SearchCommandList.h"

#include "libkor/threads/ZOT_Mutex.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Error code of SaveConfig when the configuration cannot be serialized.
inline constexpr uint32_t ZOT_SEARCHCONF_ERR_SERIALIZE = 100221;

// The tree that Serialize writes: the platform options first, then "CommandList" (always, one child per
// command), then, each only when not empty, "SoundList", "CustomConfigs", "PeriodicJobs", "NetShares",
// "CustomRules", "SpaceMonitors" (without run-time data) and "BatchCommands" (definitions without run
// state; files of earlier versions have none). The file is that tree named "SearchConf",
// saved with file type 1011 under GetConfigFileName(), each part compressed on its own (zlib level 1)
// into the one stream of the file; secrets in it are sealed.
//
// Deserialize flags (QEL_CONFIG_PART_*, 0xFFFFFFFF for all) select the platform's parts, the command
// list (0x4), the custom values (0x40) and the space monitors (0x2000); sounds, jobs, shares, custom
// rules and batch commands are read whenever their child is present. A part that is not selected, or whose
// child is absent, keeps its content. A damaged part (any but the platform options) is logged, emptied and
// skipped: it never fails the whole configuration.
//
// Ownership: the configuration owns every member and their items. Copies are made only with SetConfig
// or Clone, which go through the tree, so a copy never shares a list item.
//
// Thread-safety: the owner guards the configuration with GetMutex(), the owner lock; the configuration
// itself takes it only around the reports directory and while it serialises. The command list has its
// own lock, which Serialize and Deserialize take around the list. Lock order, everywhere: this owner
// lock, then the command list's (GetCommandList()->GetMutex()), then the save lock, then the report
// store's, then the lock of the parts' written forms; a thread that holds a later one never waits for an
// earlier one.
class ZOT_SearchConfigUser : public QEL_ConfigUser {
public:
    // The version this configuration is written with, compared with the stored one after a load.
    static constexpr const char* CONFIG_VERSION = QEL_PRODUCT_VERSION;

    // Builds the platform part on the same arguments (neither owned), then the members. Server
    // products start with search columns 31, the others 23; the connection port is the product's
    // default. No file name until Init.
    ZOT_SearchConfigUser(QEL_Config* config, ZOT_ConfigObj* params);
    ~ZOT_SearchConfigUser() override;
    ZOT_SearchConfigUser(const ZOT_SearchConfigUser&) = delete;
    ZOT_SearchConfigUser& operator=(const ZOT_SearchConfigUser&) = delete;

    // Whether name is the server account's: a login of that name is the account's, so no listed user
    // may have it. Owner lock held.
    [[nodiscard]] bool IsServerAccountName(const char* name) const {
        return name && GetServerUserName()[0] && strcmp(name, GetServerUserName()) == 0;
    }

    // ---- Trees ----------------------------------------------------------------------------------------
    // Appends the tree described above to target. secretForm as in QEL_Secrets.h: the default leaves
    // every secret out (toward a client). 0 (logged) at the first part that fails.
    int Serialize(ZOT_ConfigObj* target, uint32_t secretForm = QEL_SECRETS_OMIT);
    // The same tree, but only the parts keep selects (by child name; "" is the platform part, which holds
    // the users), each written under a hold of the owner lock of its own, so that readers get in between
    // the parts. For a caller that holds the change lock, so that no other change comes between them.
    int SerializeInSteps(ZOT_ConfigObj* target, uint32_t secretForm,
                         const std::function<bool(const char*)>& keep);
    // Reads the parts of source that flags select (see above). When the stored version is not
    // CONFIG_VERSION, or default sounds were added, the configuration is saved (SaveConfig) and its
    // result returned. 0 when the platform options do not read.
    int Deserialize(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags);
    // As Deserialize, but a damaged part fails it with 0 instead of being emptied: for a tree that is to
    // replace what runs (an import), where a part read as empty would wipe it.
    int DeserializeIntact(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags);

    // ---- Files ----------------------------------------------------------------------------------------
    // Loads the file named by GetConfigFileName() (all parts), starts the crash log when the advanced
    // option "Enable Crash Log File" is on, and sets the reports directory. A file that loads but had a
    // damaged part is kept as "<name>.bad-<time>" and saved again without that part. 0 when the file
    // cannot be read, the options do not read or the reports directory cannot be had; *error (optional)
    // then receives the file error code (errno or ZOT_CFGFILE_ERR_*), ZOT_ERROR_BAD_OBJECT_DATA, or 0.
    int LoadConfig(QEL_Config* config, uint32_t* error = nullptr);
    // Writes the configuration (secrets sealed) over its file, atomically: under the save lock the new
    // content goes to a temporary file that is synced and renamed over it, and then the version it
    // replaced becomes "<file>.bak" (held by a link meanwhile, so neither file ever goes missing). A process
    // killed at any point leaves a complete file of a saved version. Of two saves at once, the one that
    // serialised later is the one on disk. 1 without writing while the file name is empty. On failure *error
    // receives ZOT_SEARCHCONF_ERR_SERIALIZE or the file error, and the file and its backup are left as they
    // were.
    int SaveConfig(uint32_t* error) override;
    // The same for a caller that holds the change lock (ZOT_ConfigChange): the configuration is written
    // out in steps (SerializeInSteps), so that the readers who need the owner lock wait for one part at a
    // time, never for the whole configuration.
    int SaveConfigInSteps(uint32_t* error);
    // The same, but only the parts fresh selects (by child name, as SerializeInSteps) are written anew;
    // the others go to the file as the last save that wrote them had them. For a change that touched no
    // other part. A part that a load, a copy or an undo replaced since is written anew all the same.
    int SaveConfigInSteps(uint32_t* error, const std::function<bool(const char*)>& fresh);
    // The server's own save of the run-time state it keeps in one part (child: "PeriodicJobs",
    // "SpaceMonitors"), for a caller that holds the change lock: that part and the command list (whose
    // run figures move with every search) are written anew, the others as last saved, in steps.
    int SaveServerState(const char* child, uint32_t* error);
    // After a Deserialize of source, a tree that other (a configuration loaded from this one's file) wrote
    // of itself in clear: the parts source brought take other's written forms, being what other read.
    // Owner lock held, as for the Deserialize.
    void TakeWrittenParts(ZOT_SearchConfigUser* other, const ZOT_ConfigObj* source);
    // The parts whose last written form is forgotten (written anew by the next save): every part.
    // For whoever changes a part without a save of its own to follow (an undo).
    void ForgetWrittenParts();
    // The start of a program: Init with the profile (null: the product's default), then LoadConfig.
    // When the file does not load it is kept as "<name>.bad-<time>" (named in a warning) and the previous
    // version, "<name>.bak", is loaded and saved as the file. Only when there is no file and no backup,
    // or neither loads, are the defaults applied (InitDefConfig) and saved; *madeNew (optional) then
    // tells so. A file that cannot be kept aside is never overwritten: 0. 0 also when Init fails or the
    // reports directory cannot be had; *error (optional) receives the cause. Defaults that replaced a
    // file that did not load never become "<name>.bak": the saves of this configuration keep no backup.
    int LoadOrInitConfig(QEL_Config* config, const char* profile, uint32_t* error = nullptr,
                         bool* madeNew = nullptr);
    // Why LoadOrInitConfig failed, for a message box: "Unable to load user configuration file." with the file
    // and the system's reason of error (its *error), or else why Init failed.
    [[nodiscard]] std::string DescribeLoadFailure(uint32_t error) const;
    // What the last LoadOrInitConfig told the user about a file that did not load: where it was kept and
    // what was loaded instead. Empty when the file loaded or there was none.
    [[nodiscard]] const std::string& GetLoadNotice() const { return m_loadNotice; }
    // The name of the previous version that SaveConfig keeps: "<file>.bak".
    [[nodiscard]] std::string GetBackupFileName() const;
    // For a file that several programs of one user load and save (a client's profile): with on, from the
    // next load or save SaveConfig writes only the top-level options and parts that this configuration
    // changed since then, over what the file holds at that moment; the rest stays as another program
    // saved it. A save with nothing changed writes nothing. The read, merge and replace run under an
    // exclusive lock of "<file>.lock". Off (the default): each save writes the whole configuration.
    void SetMergeOnSave(bool on);
    // The next save that succeeds removes "<file>.bak" instead of keeping the version it replaces: a change
    // that took a password away leaves no backup holding it.
    void DropBackupOnNextSave() { m_dropBackup.store(true); }

    // Every secret of the platform part empty, so that a tree read next sets each, empty ones included
    // (a tree from the server carries them empty: a configuration read from it then holds none, and sends
    // none back, which the server reads as "unchanged").
    void ClearSecrets();

    // ---- Copies ---------------------------------------------------------------------------------------
    // Makes this configuration equal to the parts of source that flags select (secrets included).
    int SetConfig(QEL_Config* config, ZOT_SearchConfigUser* source, uint32_t flags);
    // A new independent copy of every part, owned by the caller, that opens the secrets this one opens
    // but has no file; null (logged) when it cannot be made or filled.
    [[nodiscard]] ZOT_SearchConfigUser* Clone(QEL_Config* config);

    // ---- Defaults -------------------------------------------------------------------------------------
    // Resets to the defaults of a new installation: layout and geometry, keyboard shortcuts, advanced
    // options, a "Default Profile" command on the home directory (not on servers), report limits,
    // plug-ins, no shares or monitors, the product's ports and the default logins; then the reports
    // directory is set as a load sets it. Commands, jobs, custom rules, sounds and custom values stay.
    int InitDefConfig(QEL_Config* config) override;
    // Makes sure every shortcut of the product's table exists (reset non-zero: with its default key).
    int ValidateShortcuts(uint32_t productId, int reset) override;
    // Copies up to capacity rows of the product's default advanced options; *count gets the number.
    int GetDefaultAdvancedOptions(uint32_t productId, tagQEL_ADVANCED_OPTION* options, uint32_t capacity,
                                  uint32_t* count) override;
    // The description of a shortcut id; "" for ids without one.
    const char* GetKeyDescription(uint32_t shortcutId) override;

    // ---- Commands -------------------------------------------------------------------------------------
    int GetCommandByKey(const char* key, QEL_Command** command) override;
    uint32_t GetCommandCount() override { return m_commands.Count(); }
    [[nodiscard]] int IsCommandExists(const char* name) const { return m_commands.IsCommandExists(name); }
    int GetCommand(const char* name, ZOT_SearchCommand** command) const {
        return m_commands.GetCommand(name, command);
    }
    int GetCommand(uint32_t id, ZOT_SearchCommand** command) const {
        return m_commands.GetCommand(id, command);
    }

    // ---- Members --------------------------------------------------------------------------------------
    ZOT_SearchCommandList* GetCommandList() { return &m_commands; }
    ZOT_SearchRuleSet* GetCustomRules() { return &m_customRules; }
    ZOT_PeriodicJobs* GetPeriodicJobs() { return &m_jobs; }
    ZOT_SpaceMonList* GetSpaceMonitors() { return &m_monitors; }
    ZOT_NetShareList* GetNetShares() { return &m_shares; }
    // Free-form values kept for other components (the client's side bar, for one).
    ZOT_ConfigObj* GetCustomConfigs() { return &m_customConfigs; }
    ZOT_SoundList* GetSoundList() { return &m_sounds; }
    // The folder of stored reports: "<root directory>/reports" on a server, else
    // "<user data directory>/trovix/<product name>/reports". Set by LoadConfig and InitDefConfig. A copy,
    // taken under the owner lock, so that another thread may set it meanwhile.
    [[nodiscard]] std::string GetReportsDirectory() const;
    // The reports folder when none was chosen: "<state folder>/reports" on a server, the user's data
    // folder otherwise; empty when it cannot be told.
    [[nodiscard]] std::string DefaultReportsDirectory(QEL_Config* config) const;
    // The stored reports folder of the user's choosing (absent: the default).
    static constexpr const char* REPORTS_DIRECTORY_FIELD = "ReportsDirectory";
    // Copies a text of at most 4095 bytes under the owner lock; 0 (unchanged) for a longer one.
    int SetReportsDirectory(const char* directory);
    // The owner lock (see the lock order above).
    ZOT_Mutex* GetMutex() const { return &m_ownerLock; }
    // The change lock: one change of stored state with its save at a time (ZOT_ConfigChange.h). Taken
    // before every other lock, never while holding one.
    ZOT_Mutex* GetChangeLock() const { return &m_changeLock; }
    // The parts (ZOT_CHANGE_*) that a change under way may have changed in memory and not yet saved: set
    // by ZOT_ConfigChange before it changes anything, put back once it is saved or taken back. Readers
    // that must not wait for a save (the status) show what was last saved of these parts instead.
    [[nodiscard]] uint32_t GetUnsavedParts() const { return m_unsavedParts.load(); }
    void SetUnsavedParts(uint32_t parts) { m_unsavedParts.store(parts); }
    // A change that starts while no other is under way: numbers it (GetChangeSerial) and calls the
    // listener with that number and its parts, on the changing thread with the change lock held and no
    // other, before anything is changed, so that a reader can copy what is saved. The listener ranks
    // after the change lock, before the owner lock. Empty: none.
    void BeginChange(uint32_t parts);
    [[nodiscard]] uint64_t GetChangeSerial() const { return m_changeSerial.load(); }
    void SetChangeListener(std::function<void(uint64_t serial, uint32_t parts)> listener);
    // The batch commands as stored (one child per command, definitions only). The server runs its own
    // list and writes it here with each change (owner lock); it reads it back at start.
    ZOT_ConfigObj* GetStoredBatchCommands() { return &m_storedBatch; }
    // The login data as the file holds it: put in place by a load, a take-over (TakeWrittenParts) and
    // each save that writes the platform part, never by a save that fails. Takes no lock a change holds.
    [[nodiscard]] std::shared_ptr<const ZOT_SavedLogins> GetSavedLogins() const;

protected:
    int ValidateShortcutsDesktop(int reset);
    int ValidateShortcutsServer(int reset);
    int GetDesktopAdvancedOptions(tagQEL_ADVANCED_OPTION* options, uint32_t capacity, uint32_t* count);
    int GetServerAdvancedOptions(tagQEL_ADVANCED_OPTION* options, uint32_t capacity, uint32_t* count);
    // Hooks for a later version's conversions; this version changes nothing (*changed = 0).
    int FixConfigVersion(const char* storedVersion, ZOT_ConfigObj* source, int* changed);
    int ValidateVersionChange(QEL_Config* config);

private:
    // Serialize's parts that keep selects; inSteps: each under its own hold of the owner lock (otherwise
    // the caller holds it).
    int DoSerialize(ZOT_ConfigObj* target, uint32_t secretForm, bool inSteps,
                    const std::function<bool(const char*)>& keep);
    int DoSaveConfig(uint32_t* error, bool inSteps);
    // A save that is not merged: the parts fresh selects serialised now (in steps: each under a hold of
    // the owner lock of its own; otherwise the caller holds it), the others as last written.
    int SaveParts(uint32_t* error, bool inSteps, const std::function<bool(const char*)>& fresh);
    // A part as a save writes it: the codec bytes of its fields (sealed), compressed on their own once
    // out of the owner lock, their count and the part's nodes.
    struct EncodedPart {
        std::vector<uint8_t> bytes; // an object's whole encoding, until compressed
        size_t headerSize = 0;      // of bytes: the object's header before its fields
        ZOT_ConfigFile::Run run;    // the fields' bytes compressed (bytes is then empty)
        bool compressed = false;
        uint32_t count = 0;
        uint64_t nodes = 0;
    };
    // part encoded, and compressed when compress is set; null when it cannot be.
    static std::shared_ptr<const EncodedPart> Encode(const ZOT_ConfigObj& part, bool compress);
    // An encoded part compressed; null when it cannot be.
    static std::shared_ptr<const EncodedPart> Compress(const EncodedPart& part);
    // The last written form of a part sealed with key and its number (*serial); null when there is none.
    std::shared_ptr<const EncodedPart> WrittenPart(const std::string& name, const std::string& key,
                                                   uint64_t* serial);
    // The number of a serialisation for a save, taken under the owner lock as it is made.
    uint64_t ReserveWrittenSerial();
    // Keeps part (serialised under number serial) as the written form of name, unless a later one is kept;
    // logins: the login data of the platform part's form.
    void KeepWrittenPart(const std::string& name, const std::string& key,
                         std::shared_ptr<const EncodedPart> part, uint64_t serial,
                         std::shared_ptr<const ZOT_SavedLogins> logins = nullptr);
    // The written form of name kept under number serial, compressed; nothing when another took its place.
    void KeepCompressedPart(const std::string& name, uint64_t serial,
                            std::shared_ptr<const EncodedPart> part);
    // The login data kept beside the platform part's written form of number serial (null when none).
    std::shared_ptr<const ZOT_SavedLogins> WrittenLogins(uint64_t serial);
    // Puts logins in place of the saved login data unless what is there was made later.
    void PublishLogins(std::shared_ptr<const ZOT_SavedLogins> logins);
    // The live login data put in place as saved: after a load or take-over (owner lock taken).
    void PublishLiveLogins();
    // Seals the secrets of part name's tree, reusing the forms its last sealing gave records that did not
    // change. 0 when one cannot be sealed.
    int SealPart(const std::string& name, ZOT_ConfigObj* tree, const std::string& key);
    // Forgets the written form of the parts of source that a Deserialize of it replaces (owner lock held).
    void ForgetPartsOf(const ZOT_ConfigObj* source, uint32_t flags);
    void ForgetWrittenPart(const std::string& name);
    // Keeps the sealed forms the records of part name have in loaded, the part as just read from the file,
    // for its next sealing (the live part serialised anew, paired with them record by record).
    void LearnSealedForms(const std::string& name, const ZOT_ConfigObj& loaded, const std::string& key);
    // Keeps the parts of a tree just loaded from the file (which it empties) as their written forms.
    void KeepLoadedParts(ZOT_ConfigObj* loaded);
    // Deserialize without saving: *damaged tells of a part that was dropped, *needSave of a version
    // change or added default sounds.
    int DoDeserialize(QEL_Config* config, ZOT_ConfigObj* source, uint32_t flags, bool* damaged,
                      bool* needSave);
    // LoadConfig from path (null: the configuration's file); *fileBad is set when the file exists but
    // does not load.
    int DoLoadConfig(QEL_Config* config, uint32_t* error, bool* fileBad, const char* path = nullptr);
    // A temporary link to the file that is there now (save lock held); empty when there is none. The
    // link is held locked through *holdFd (-1 when none) until the caller closes it.
    std::string HoldPrevious(const char* path, int* holdFd);
    // Writes tree over path and only then makes the version it replaced "<file>.bak" (save lock held);
    // after a failed write the file and its backup are as they were and no link is left behind.
    int SaveKeepingBackup(const char* path, ZOT_ConfigObj* tree, uint32_t* error);
    int SaveKeepingBackup(const char* path, const std::function<int(uint32_t*)>& write, uint32_t* error);
    // Sets the reports directory by the product's rule; 0 (logged) when it cannot be had.
    int SetDefaultReportsDirectory(QEL_Config* config);
    // Every part back to a new configuration's content (secrets too); the file name and key stay.
    int ResetToNew(QEL_Config* config);
    // The file at path in clear, read by a configuration of its own: 0 when it does not load.
    int ReadFileInClear(const std::string& path, ZOT_ConfigObj* tree);
    // The save of a merging configuration (save lock held): ours in clear and sealed.
    int SaveMerged(const std::string& path, std::unique_ptr<ZOT_ConfigObj> ours, ZOT_ConfigObj* sealed,
                   uint64_t generation, uint32_t* error);

    ZOT_SearchCommandList m_commands{this};
    ZOT_SearchRuleSet m_customRules{this};
    ZOT_PeriodicJobs m_jobs;
    ZOT_SpaceMonList m_monitors;
    ZOT_NetShareList m_shares;
    ZOT_ConfigObj m_customConfigs{"CustomConfigs"};
    ZOT_SoundList m_sounds;
    ZOT_ConfigObj m_storedBatch{"BatchCommands"};
    mutable ZOT_Mutex m_changeLock; // before every other lock
    std::atomic<uint32_t> m_unsavedParts{0}; // written under the change lock
    std::atomic<uint64_t> m_changeSerial{0};  // written under the change lock
    std::mutex m_listenerLock;                // after the change lock, before the owner lock
    std::function<void(uint64_t, uint32_t)> m_changeListener;
    mutable ZOT_Mutex m_ownerLock;  // first in the lock order: owner, command list, report store
    // One save writes the file at a time; taken after the owner lock, never held while taking it.
    std::mutex m_saveLock;
    uint64_t m_saveGeneration = 0;    // the last serialised save's number (owner lock)
    uint64_t m_writtenGeneration = 0; // the number of the save on disk (save lock)
    char m_reportsDirectory[4096] = {};
    std::atomic<bool> m_mergeOnSave{false};
    // With merging on: this configuration in clear as it was last loaded or saved (save lock).
    std::unique_ptr<ZOT_ConfigObj> m_savedState;
    // Defaults stand in for a file that did not load: no save makes them the backup (save lock).
    bool m_keepNoBackup = false;
    std::atomic<bool> m_dropBackup{false};
    std::string m_loadNotice;
    // Each part as its last serialisation for a save wrote it (sealed with the key named), numbered in
    // the order the serialisations were made under the owner lock; a part forgotten holds no tree and the
    // number it was forgotten at, so that no serialisation made before takes its place.
    struct WrittenForm {
        uint64_t serial = 0;
        std::string key;
        std::shared_ptr<const EncodedPart> part;
        std::shared_ptr<const ZOT_SavedLogins> logins; // the platform part's
    };
    std::mutex m_writtenLock; // last in the lock order
    std::map<std::string, WrittenForm> m_written;
    uint64_t m_writtenSerial = 0; // m_writtenLock
    // Per part, its records' sealed forms from its last sealing (m_writtenLock; taken out while a save
    // seals the part, so a save that seals it meanwhile makes its own).
    std::map<std::string, std::unique_ptr<QEL_SealMemo>> m_sealMemos;
    mutable std::mutex m_loginsLock; // taken alone
    std::shared_ptr<const ZOT_SavedLogins> m_savedLogins = std::make_shared<const ZOT_SavedLogins>();
};
