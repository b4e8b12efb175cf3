// ZOT_TreeCopier: copies or moves one checked input (a file, a link or a folder) into a destination
// folder, never following a link of the source and never writing outside the destination.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class ZOT_FileOpFacts;
class ZOT_FileOpSink;
class ZOT_SourceLedger;

class ZOT_TreeCopier {
public:
    // overwrite: an existing file of the same name is replaced (through a temporary file and a
    // rename); without it the existing entry is kept and the input is logged and left undone. Only
    // what was there before: an entry this copier wrote (for an earlier input) is never replaced.
    ZOT_TreeCopier(ZOT_FileOpSink* sink, int overwrite) : m_sink(sink), m_overwrite(overwrite) {}

    // Copies (move 0) or moves (move 1) the input at path, whose type must still match reportType,
    // to destDir/<its name>, never into the input itself (wherever links lead). A move within one file
    // system is a rename that never replaces a folder (one holding special files or a mount point goes
    // entry by entry: those stay); across file systems (or for a folder that holds special files) it is
    // a copy, synced and size-checked, after which exactly what was copied and is unchanged since is
    // removed; the rest stays and is named. holdsSpecial: 1 or 0 when the caller counted the input's
    // special files (and found some or none), -1 when it did not (the copier looks for them). A move
    // whose copy failed removes what it created and keeps the source whole. A copy keeps what `cp -a`
    // keeps: the owner and group where this process may set them, mode, extended attributes (ACLs among
    // them), times, holes and the hard links among what the job copies; a move that cannot keep one of
    // them fails and says why, a copy says what it lost (and never leaves a file more open than its
    // source). A move never crosses a mount point inside its source. Special files (neither file, link
    // nor folder) are never copied or moved: they stay, named. Set-user-id and set-group-id bits are
    // never copied. As a delete: the folders on the source's path are opened without following a link
    // below the searched folder (facts' root; from "/" on without facts), and an input that is no longer
    // the entry the report found (facts given) is skipped and named. 1 when the input was handled
    // completely.
    int Transfer(const char* path, uint32_t reportType, const char* destDir, int move, int holdsSpecial = -1,
                 const ZOT_FileOpFacts* facts = nullptr);
    // Notes an input of the job before the job starts: Replace never replaces an entry that is an input
    // of the job or lies inside one (it may still be waiting to be copied or moved).
    void NoteInput(const char* path);
    // 1 when the destination folder destDir (which need not exist yet) is the folder at path or lies
    // inside it, wherever links lead: asked before a job makes or walks anything.
    static int DestinationInside(const char* path, const char* destDir);
    // Runs with a file's source path after it was opened and before its data is copied: a test's way to
    // change the file meanwhile.
    void SetBeforeDataHook(std::function<void(const char*)> hook) { m_beforeData = std::move(hook); }
    // 1 when the last Transfer was a move that failed and took back what it had copied.
    [[nodiscard]] int WasUndone() const { return m_undone; }

private:
    // A move of a folder on one file system by renaming its entries into a folder of its name (made, or
    // one that was there when Replace merges): special files and mount points stay, named; a folder
    // without either goes by one rename. 1 when everything went and the source folder was removed.
    int MoveByRename(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                     int dstDir, const std::string& dstPath);
    // What lies below a folder: files (links among them), folders and the files' bytes.
    struct Tally {
        uint32_t files = 0;
        uint32_t dirs = 0;
        uint64_t bytes = 0;
    };
    // 1 when the folder dirFd/name holds, at any depth, an entry that is neither file, link nor folder,
    // or a folder on another device than dev. With below, what the walk met is added to it: all that
    // lies below the folder when the result is 0.
    static int HoldsSpecial(int dirFd, const char* name, dev_t dev, Tally* below = nullptr);
    // 1 when a file system is mounted anywhere below the folder dirFd/name (st).
    static int MountBelow(int dirFd, const char* name, const struct stat& st);
    int MoveByCopy(int srcDir, const char* name, const std::string& srcPath, int dstDir,
                   const std::string& dstPath);
    // 1 (and the source srcPath, which stays, is named) when Replace may not replace dstDir/name: an
    // entry this copier wrote, the source itself under another name, an input of the job or an entry
    // inside one.
    int MayNotReplace(int dstDir, const char* name, const struct stat& src, const std::string& srcPath);
    // Notes an entry written into the destination (created: where nothing was before).
    void Wrote(int dstDir, const char* name, const std::string& dstPath, int created);
    // An entry left at its place (named): the input is not done, but nothing failed.
    int Keep(const std::string& path, const char* what);
    int Fail(const std::string& path, const char* what, int error);
    // The sink's KeepGoing; a stop counts as a failure of the input. false once a move failed.
    bool Proceed();
    int CopyEntry(int srcDir, const char* name, const std::string& srcPath, int dstDir,
                  const std::string& dstPath, int sync);
    int CopyFile(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                 int dstDir, const std::string& dstPath, int sync);
    // Gives the finished copy (file, link or folder) at its hidden name target its own name and notes
    // it: without Replace never over an entry of that name; with Replace a move keeps the entry it
    // replaces aside until it is whole. 1, or 0 (target removed) when refused or failed.
    int Land(int dstDir, const char* target, const char* name, const std::string& dstPath,
             const std::string& srcPath, const struct stat& source);
    // Removes what a killed job left in the folder (hidden entries it was writing; nobody holds their
    // lock) and names what a stopped move replaced and kept aside. Once per folder and job.
    void RemoveLeftovers(int dirFd, const std::string& dirPath);
    int CopyLink(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                 int dstDir, const std::string& dstPath);
    // Owner, mode, extended attributes and times of the source (open at in, as st) onto the copy open
    // at out. 0 when a move must fail (the reason went to the sink); a copy's losses are named and make
    // the input undone. copy: the copy's stat when the caller has it.
    int KeepMeta(int in, int out, const struct stat& st, const std::string& srcPath,
                 const struct stat* copy = nullptr);
    // The same for a link (no extended attributes: links carry none that a user sets).
    int KeepLinkMeta(int dstDir, const char* name, const struct stat& st, const std::string& srcPath);
    int CopyDir(int srcDir, const char* name, const struct stat& st, const std::string& srcPath,
                int dstDir, const std::string& dstPath, int sync);

    ZOT_FileOpSink* m_sink;
    int m_overwrite;
    // (device, inode) of every entry this copier wrote into a destination (kept only with Replace, the
    // one case that asks).
    std::set<std::pair<uint64_t, uint64_t>> m_written;
    // (device, inode) of every input as it was before the job, and of the folders among them.
    std::set<std::pair<uint64_t, uint64_t>> m_inputs;
    std::set<std::pair<uint64_t, uint64_t>> m_inputFolders;
    // The destination folder being written lies inside an input folder: nothing in it is replaced.
    bool m_insideInput = false;
    // While a move copies: the sources copied, as they were, and what it created where nothing was.
    ZOT_SourceLedger* m_copied = nullptr;
    ZOT_SourceLedger* m_created = nullptr;
    // Files of several names copied by this job (over all its inputs): where the first copy is, what it
    // is and the source's size and modification time then, so that the other names become names of
    // that copy.
    struct LinkedCopy {
        std::string path;
        uint64_t dev, ino;
        off_t size;
        struct timespec mtime;
    };
    std::map<std::pair<uint64_t, uint64_t>, LinkedCopy> m_linked;
    // Folders a move created and named where nothing was (their content goes with them), and what it
    // replaced and keeps aside (where it is now, where it was): taken back when the move fails.
    struct NewFolder {
        std::string path;
        uint64_t dev, ino;
    };
    std::vector<NewFolder> m_newFolders;
    std::vector<std::pair<std::string, std::string>> m_asides;
    // Folders already cleared of what killed jobs left.
    std::set<std::pair<uint64_t, uint64_t>> m_cleaned;
    // The path the destination folder being written has now (hidden names included).
    std::string m_dstReal;
    // Writing inside a folder this job created (not yet under its own name).
    bool m_inNewFolder = false;
    // Device of the input being moved: a folder on another one below it is a mount point.
    uint64_t m_srcDev = 0;
    // The searched folder of the input being moved ("" when not known): no link below it is followed.
    std::string m_srcRoot;
    // Something was not kept by a copy (named): the input is not done.
    bool m_incomplete = false;
    uint32_t m_failures = 0;
    int m_undone = 0;
    std::function<void(const char*)> m_beforeData;
};
