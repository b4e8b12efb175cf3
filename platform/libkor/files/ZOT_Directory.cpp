/*
 * Builds a snapshot of a directory, as a sorted list of directories and one of files, either from
 * the file system or from a serialised object. Parse opens the path and ParseAt reads one level;
 * ReadEntries collects, sorts and links the entries and calls ParseAt again for subdirectories.
 * Deserialize builds the same structure from received fields and checks each entry. Finish then
 * computes size and signature on both ways. Items and their texts live in the top snapshot's pool,
 * which nested snapshots share, so nested ones must be deleted before that pool is cleared.
 */
#include "libkor/files/ZOT_Directory.h"

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_OwnerCache.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Digest.h"
#include "libkor/text/ZOT_Text.h"
#include "libkor/text/ZOT_Wildcard.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace {

// Shared text for an absent owner, so that a linked item's owner is never null and takes no pool
// space.
constexpr char kEmpty[] = "";
constexpr uint32_t kMaxNameLength = NAME_MAX;

// Field names of the serialised form.
constexpr char kFullPath[] = "FullPath";
constexpr char kFileFilter[] = "FileFilter";
constexpr char kParseFlags[] = "ParseFlags";
constexpr char kAttributes[] = "Attributes";
constexpr char kUserName[] = "UserName";
constexpr char kCreationTime[] = "CreationTime";
constexpr char kLastWriteTime[] = "LastWriteTime";
constexpr char kLastAccessTime[] = "LastAccessTime";
constexpr char kDirs[] = "Dirs";
constexpr char kFiles[] = "Files";
constexpr char kItem[] = "Item";
constexpr char kName[] = "Name";
constexpr char kSize[] = "Size";
constexpr char kOwner[] = "Owner";
constexpr char kDirectory[] = "Directory";

bool IsHiddenName(const char* name) {
    return name[0] == '.';
}

// A name a peer may send: not empty, not "." or "..", no '/' or NUL, at most NAME_MAX bytes.
bool IsAcceptableName(const std::string& name) {
    // A std::string can hold a NUL inside, and FindItem's strcmp would stop there, so such names
    // are refused.
    return !name.empty() && name.size() <= kMaxNameLength && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

int AddDate(ZOT_ConfigObj* obj, const tagZOT_FILE_DATE& date) {
    return obj->AddField(kCreationTime, date.creationTime) &&
           obj->AddField(kLastWriteTime, date.lastWriteTime) &&
           obj->AddField(kLastAccessTime, date.lastAccessTime);
}

// Stops at the first missing field, so on 0 the date may be partly filled.
int ReadDate(const ZOT_ConfigObj* obj, tagZOT_FILE_DATE* date) {
    return obj->GetField(kCreationTime, &date->creationTime) &&
           obj->GetField(kLastWriteTime, &date->lastWriteTime) &&
           obj->GetField(kLastAccessTime, &date->lastAccessTime);
}

} // namespace

// One context serves a whole Parse call and is handed down the recursion.
struct ZOT_Directory::ParseContext {
    // (device, inode) of the directories being parsed, outermost first: a bind mount that leads back
    // into one of them is not entered again.
    std::vector<std::pair<uint64_t, uint64_t>> ancestors;
};

ZOT_Directory::ZOT_Directory() {
    m_pool.Init();
}

ZOT_Directory::~ZOT_Directory() {
    Clear();
}

// Items are plain pool memory and get no destructor call, so the snapshots they own must be
// deleted by hand. Each deletion runs Clear on the nested snapshot and so walks down the tree.
void ZOT_Directory::FreeSubDirectories(tagZOT_DIR_LIST* list) {
    for (tagZOT_DIR_ITEM* item = list->head; item; item = item->next) {
        delete item->subDirectory;
        item->subDirectory = nullptr;
    }
}

void ZOT_Directory::Clear() {
    // Must come before ClearAll: the nested snapshots' items lie in the same pool and are still
    // walked while being deleted.
    FreeSubDirectories(&m_dirs);
    m_dirs = tagZOT_DIR_LIST{};
    m_files = tagZOT_DIR_LIST{};
    m_pool.ClearAll();
    m_store = &m_pool; // a nested snapshot parsed or read again stands on its own
    m_date = tagZOT_FILE_DATE{};
    m_attributes = 0;
    m_userName[0] = m_fullPath[0] = m_fileFilter[0] = '\0';
    m_parseFlags = 0;
    memset(m_signature, 0, sizeof(m_signature));
    m_totalSize = 0;
}

void ZOT_Directory::SetUserName(const char* name) {
    ZOT_StrnCpy(m_userName, name, sizeof(m_userName));
}

void ZOT_Directory::SetFullPath(const char* path) {
    ZOT_StrnCpy(m_fullPath, path, sizeof(m_fullPath));
}

void ZOT_Directory::SetFileFilter(const char* filter) {
    ZOT_StrnCpy(m_fileFilter, filter, sizeof(m_fileFilter));
}

// Takes the record and a terminated copy of the name from the store. The name needs no terminator
// of its own. On failure errno is set, since ReadEntries reports its errors through errno. The
// item is not linked yet; Append does that.
tagZOT_DIR_ITEM* ZOT_Directory::NewItem(const char* name, size_t length) {
    auto* item = m_store->AllocRecord<tagZOT_DIR_ITEM>();
    char* text = item ? m_store->AllocBuffer(static_cast<uint32_t>(length + 1)) : nullptr;
    if (!text) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(text, name, length);
    text[length] = '\0';
    *item = tagZOT_DIR_ITEM{};
    item->name = text;
    item->nameLength = static_cast<uint32_t>(length);
    item->owner = kEmpty;
    return item;
}

// Null means only that the copy failed; a null or empty text gives the shared empty one.
const char* ZOT_Directory::CopyText(const char* text) {
    if (!text || !text[0]) return kEmpty;
    size_t length = strlen(text);
    // The strict comparison leaves room for the terminator: a text of 32767 bytes takes 32768, a
    // whole page.
    char* copy =
        length < ZOT_MEM_PAGE_SIZE ? m_store->AllocBuffer(static_cast<uint32_t>(length + 1)) : nullptr;
    if (!copy) {
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(copy, text, length + 1);
    return copy;
}

// The tail pointer makes appending independent of the list's length. The item must not be in
// another list, as its next pointer is overwritten.
void ZOT_Directory::Append(tagZOT_DIR_LIST* list, tagZOT_DIR_ITEM* item) {
    item->next = nullptr;
    if (list->tail)
        list->tail->next = item;
    else
        list->head = item;
    list->tail = item;
    ++list->count;
}

// Linear search by exact name. A null item pointer asks only whether the name exists, and nothing
// is written when it does not.
int ZOT_Directory::FindItem(const tagZOT_DIR_LIST* list, const char* name, tagZOT_DIR_ITEM** item) {
    if (!name) return 0;
    for (tagZOT_DIR_ITEM* entry = list->head; entry; entry = entry->next) {
        if (strcmp(entry->name, name) == 0) {
            if (item) *item = entry;
            return 1;
        }
    }
    return 0;
}

int ZOT_Directory::IsDirExists(const char* name) const {
    return FindItem(&m_dirs, name, nullptr);
}

int ZOT_Directory::IsFileExists(const char* name) const {
    return FindItem(&m_files, name, nullptr);
}

int ZOT_Directory::GetDir(const char* name, tagZOT_DIR_ITEM** item) const {
    return FindItem(&m_dirs, name, item);
}

int ZOT_Directory::GetFile(const char* name, tagZOT_DIR_ITEM** item) const {
    return FindItem(&m_files, name, item);
}

// Reads the digits from position on and then cuts the text there, so a packed date is taken apart
// from its end. With "20240315", position 6 gives 15 and leaves "202403", position 4 gives 3 and
// leaves "2024", and position 0 gives 2024.
uint16_t ZOT_Directory::GetDateTimeValue(char* text, uint32_t position) {
    if (!text || position > strlen(text)) return 0;
    uint32_t value = 0;
    // Clamping at each step keeps the value at 65535 or less, so the next multiplication by 10
    // cannot overflow 32 bits.
    for (const char* p = text + position; *p >= '0' && *p <= '9'; ++p)
        value = std::min<uint32_t>(value * 10 + static_cast<uint32_t>(*p - '0'), 0xFFFF);
    text[position] = '\0';
    return static_cast<uint16_t>(value);
}

// ---- Parse ------------------------------------------------------------------------------------------

int ZOT_Directory::Parse(const char* path, const char* filter, uint32_t flags, uint32_t level,
                         int updateAttributes, uint32_t* error) {
    if (error) *error = 0;
    // Runs before the arguments are checked, so a refused call leaves an empty snapshot and not
    // the previous one.
    Clear();
    if (!path || !path[0]) {
        if (error) *error = EINVAL;
        return 0;
    }
    // A path of exactly the buffer's size is refused too, because the terminator needs a byte.
    if (strlen(path) >= sizeof(m_fullPath)) {
        if (error) *error = ENAMETOOLONG;
        return 0;
    }
    // O_DIRECTORY makes the open fail for anything that is not a directory.
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = static_cast<uint32_t>(errno);
        return 0;
    }
    ParseContext context;
    // ParseAt closes fd on success and on failure, so it must not be closed here again.
    if (!ParseAt(fd, path, filter, flags, level, updateAttributes, &context, error)) {
        // Drops the entries and header fields a failed read has left behind.
        Clear();
        return 0;
    }
    return 1;
}

// Takes the snapshot of the open directory fd (closed here) whose full path is path.
int ZOT_Directory::ParseAt(int fd, const char* path, const char* filter, uint32_t flags, uint32_t level,
                           int updateAttributes, ParseContext* context, uint32_t* error) {
    SetFullPath(path);
    SetFileFilter(filter && filter[0] ? filter : "*");
    m_parseFlags = flags;

    tagZOT_FILE_INFO info{};
    uint32_t infoError = 0;
    if (!ZOT_GetFileInfo(fd, "", path, 0, &info, &infoError)) {
        close(fd);
        if (error) *error = infoError;
        return 0;
    }
    m_date = info.date;
    m_attributes = info.attributes;
    ZOT_GetOwnerName(info.uid, m_userName, sizeof(m_userName));

    // Added before the entries are read, so that subdirectories can recognise this one, and
    // removed afterwards, so that it does not count as an ancestor of its siblings.
    context->ancestors.emplace_back(info.device, info.inode);
    int ok = ReadEntries(fd, filter, flags, level, updateAttributes, context);
    // errno is picked up before close, which could change it.
    if (!ok && error) *error = static_cast<uint32_t>(errno);
    context->ancestors.pop_back();
    close(fd);
    // By now the lists are complete and sorted, which the signature depends on.
    if (ok) Finish();
    return ok;
}

int ZOT_Directory::ReadEntries(int fd, const char* filter, uint32_t flags, uint32_t level,
                               int updateAttributes, ParseContext* context) {
    int streamFd = dup(fd); // the stream owns its own descriptor; fd stays for the *at calls
    if (streamFd < 0) return 0;
    DIR* dir = fdopendir(streamFd);
    if (!dir) {
        // close may overwrite the errno of fdopendir, which the caller reports.
        int saved = errno;
        close(streamFd);
        errno = saved;
        return 0;
    }
    // Items are gathered here first because readdir gives no useful order; they are linked only
    // after sorting.
    std::vector<tagZOT_DIR_ITEM*> dirs;
    std::vector<tagZOT_DIR_ITEM*> files;
    std::string fullPath;
    char owner[260];
    int ok = 1;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it is cleared before each call.
        errno = 0;
        struct dirent* entry = readdir(dir);
        if (!entry) {
            ok = errno == 0;
            break;
        }
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if ((flags & ZOT_DIR_PARSE_NO_HIDDEN) && IsHiddenName(name)) continue;

        // The kind: a link counts as a directory when it leads to one (it is still not followed).
        unsigned char type = entry->d_type;
        struct stat own {};
        // Some file systems do not report the kind in the entry, so it has to be asked for.
        // Whatever is neither a directory nor a link is treated as a file.
        if (type == DT_UNKNOWN) {
            if (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) != 0) continue; // gone meanwhile
            type = S_ISDIR(own.st_mode) ? DT_DIR : S_ISLNK(own.st_mode) ? DT_LNK : DT_REG;
        }
        bool isLink = type == DT_LNK;
        bool isDir = type == DT_DIR;
        if (isLink) {
            struct stat target {};
            // Flags 0 follows the link. A dangling link makes the call fail, so it is listed among
            // the files.
            isDir = fstatat(fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
        }
        if (isDir ? (flags & ZOT_DIR_PARSE_NO_DIRS) : (flags & ZOT_DIR_PARSE_NO_FILES)) continue;
        // The filter applies to files at all times, but to directories only when the flag asks for
        // it. With "*.txt" and no flag, a directory "docs" is still listed and can be descended
        // into.
        if ((!isDir || (flags & ZOT_DIR_PARSE_FILTER_DIRS)) && !ZOT_MatchWildcard(filter, name)) continue;

        fullPath.assign(m_fullPath);
        // Avoids a doubled slash below the root: "/" and "etc" give "/etc", while "/srv" and "a"
        // give "/srv/a".
        if (fullPath.empty() || fullPath.back() != '/') fullPath.push_back('/');
        fullPath.append(name);

        tagZOT_FILE_INFO info{};
        uint32_t attributes;
        bool haveInfo = false;
        if (updateAttributes) {
            uint32_t infoError = 0;
            haveInfo = ZOT_GetFileInfo(fd, name, fullPath.c_str(), 0, &info, &infoError) != 0;
            // Only an entry that has vanished is skipped. After any other error it stays listed,
            // with attributes derived from its name and kind and with size and dates left at zero.
            if (!haveInfo && infoError == ENOENT) continue; // gone meanwhile
        }
        if (haveInfo) {
            attributes = info.attributes;
        } else {
            // Without facts, only what the name and the kind tell; the write bit is assumed.
            uint32_t mode = (isDir && !isLink ? S_IFDIR : S_IFREG) | S_IWUSR;
            attributes = ZOT_MapFileAttributes(name, fullPath.c_str(), mode, isLink);
        }
        // Also sets the bit for a link that leads to a directory, so that each item of the
        // directory list carries it, as DeserializeList demands.
        if (isDir) attributes |= ZOT_FILE_ATTRIBUTE_DIRECTORY;

        // The callback is asked about files only, and a zero answer drops the file. It runs before
        // NewItem, so a dropped file takes no pool space.
        if (!isDir && m_matchCallback && !m_matchCallback(name, m_fullPath, attributes, m_matchUserData))
            continue;

        tagZOT_DIR_ITEM* item = NewItem(name, strlen(name));
        if (!item) {
            // NewItem has set errno to ENOMEM, which is saved below before closedir.
            ok = 0;
            break;
        }
        item->attributes = attributes;
        if (haveInfo) {
            item->size = isDir ? 0 : info.size;
            item->date = info.date;
            if (flags & ZOT_DIR_PARSE_OWNERS) {
                ZOT_GetOwnerName(info.uid, owner, sizeof(owner));
                item->owner = CopyText(owner);
                if (!item->owner) {
                    ok = 0;
                    break;
                }
            }
        }
        (isDir ? dirs : files).push_back(item);
    }
    // closedir may change errno, so the reason for a failed loop is kept across it.
    int readErrno = errno;
    closedir(dir);
    if (!ok) {
        errno = readErrno;
        return 0;
    }

    auto byName = [](const tagZOT_DIR_ITEM* a, const tagZOT_DIR_ITEM* b) {
        return strcmp(a->name, b->name) < 0;
    };
    // Byte order of the names makes listing and signature independent of the order in which the
    // file system returned the entries.
    std::sort(dirs.begin(), dirs.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    for (tagZOT_DIR_ITEM* item : dirs)
        Append(&m_dirs, item);
    for (tagZOT_DIR_ITEM* item : files)
        Append(&m_files, item);

    // Level counts how many layers of subdirectories are still read: 0 lists this directory only,
    // 1 also reads the entries of its direct subdirectories.
    if (level == 0) return 1;
    for (tagZOT_DIR_ITEM* item : dirs) {
        if (item->attributes & ZOT_FILE_ATTRIBUTE_REPARSE_POINT) continue; // links are never descended
        fullPath.assign(m_fullPath);
        if (fullPath.empty() || fullPath.back() != '/') fullPath.push_back('/');
        fullPath.append(item->name);
        // A path too long for the buffer is not descended into; the directory stays listed without
        // a snapshot, as after the other failures in this loop.
        if (fullPath.size() >= sizeof(m_fullPath)) continue;
        // Opening relative to fd keeps to the directory that was listed, even if its path has been
        // renamed. O_NOFOLLOW refuses an entry that has been replaced by a link since then.
        int subFd = openat(fd, item->name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (subFd < 0) {
            ZOT_REPORT(2, "ZOT_Directory::Parse: cannot open %s - %s", fullPath.c_str(), strerror(errno));
            continue;
        }
        // The facts come from the opened descriptor, so the identity compared below is that of the
        // directory that will be read.
        struct stat facts {};
        if (fstat(subFd, &facts) != 0) {
            close(subFd);
            continue;
        }
        // The same (device, inode) encoding as ZOT_GetFileInfo's.
        auto id = std::make_pair((uint64_t(major(facts.st_dev)) << 32) | minor(facts.st_dev),
                                 uint64_t(facts.st_ino));
        // Only the chain of enclosing directories is searched. A directory reachable at two places
        // side by side is read at both; one that contains itself is not entered again.
        if (std::find(context->ancestors.begin(), context->ancestors.end(), id) != context->ancestors.end()) {
            close(subFd);
            continue;
        }
        auto sub = NewSubDirectory();
        // Nested snapshots ask the same callback, so a file is judged alike at every depth.
        sub->SetFileMatchCallback(m_matchCallback, m_matchUserData);
        uint32_t subError = 0;
        // ParseAt closes subFd in either case. If it fails, sub is deleted at the end of the round
        // and this level still succeeds; the pool space it used is freed only with the top
        // snapshot.
        if (sub->ParseAt(subFd, fullPath.c_str(), filter, flags, level - 1, updateAttributes, context,
                         &subError))
            item->subDirectory = sub.release();
        else
            ZOT_REPORT(2, "ZOT_Directory::Parse: cannot read %s - %s", fullPath.c_str(),
                       strerror(int(subError)));
    }
    return 1;
}

// Total size and signature of the listing.
void ZOT_Directory::Finish() {
    m_totalSize = 0;
    std::string listing;
    // Each entry adds its kind, its name, a NUL and three 64-bit numbers, so "a.txt" takes 1 + 5 +
    // 1 + 24 = 31 bytes. The NUL cannot occur in a name and so marks its end.
    auto add = [&listing](const tagZOT_DIR_ITEM* item, char kind) {
        listing.push_back(kind);
        listing.append(item->name, item->nameLength);
        listing.push_back('\0');
        // Only size, attributes and last write time count. A change of owner, creation time or
        // access time, or inside a nested snapshot, does not by itself alter this signature.
        const uint64_t numbers[] = {item->size, item->attributes, item->date.lastWriteTime};
        listing.append(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    };
    for (const tagZOT_DIR_ITEM* item = m_dirs.head; item; item = item->next)
        add(item, 'D');
    for (const tagZOT_DIR_ITEM* item = m_files.head; item; item = item->next) {
        add(item, 'F');
        // Adds the files of this level only; nested snapshots keep their own totals.
        m_totalSize += item->size;
    }
    ZOT_CalcSHA256(listing.data(), listing.size(), m_signature);
}

// ---- Serialize / Deserialize ------------------------------------------------------------------------

int ZOT_Directory::Serialize(ZOT_ConfigObj* obj) const {
    // On 0 the object may already hold some of the fields. Total size and signature are not
    // written, because Finish computes them again when the object is read.
    if (!obj) return 0;
    if (!obj->AddField(kFullPath, m_fullPath) || !obj->AddField(kFileFilter, m_fileFilter) ||
        !obj->AddField(kParseFlags, m_parseFlags) || !obj->AddField(kAttributes, m_attributes) ||
        !obj->AddField(kUserName, m_userName) || !AddDate(obj, m_date))
        return 0;
    ZOT_ConfigObj* dirs = obj->AddConfigObj(kDirs);
    ZOT_ConfigObj* files = obj->AddConfigObj(kFiles);
    return dirs && files && SerializeList(&m_dirs, dirs) && SerializeList(&m_files, files);
}

// Writes one object per item and calls Serialize for nested snapshots, which comes back here for
// their lists.
int ZOT_Directory::SerializeList(const tagZOT_DIR_LIST* list, ZOT_ConfigObj* obj) const {
    for (const tagZOT_DIR_ITEM* item = list->head; item; item = item->next) {
        ZOT_ConfigObj* entry = obj->AddConfigObj(kItem);
        // The name goes as a value: values keep every byte.
        if (!entry || !entry->AddField(kName, item->name, item->nameLength, 0) ||
            !entry->AddField(kAttributes, item->attributes) || !entry->AddField(kSize, item->size) ||
            !AddDate(entry, item->date) || !entry->AddField(kOwner, item->owner))
            return 0;
        // The field is written only when there is a snapshot; the reader takes its absence to mean
        // that the directory was not read.
        if (item->subDirectory) {
            ZOT_ConfigObj* sub = entry->AddConfigObj(kDirectory);
            if (!sub || !item->subDirectory->Serialize(sub)) return 0;
        }
    }
    return 1;
}

std::unique_ptr<ZOT_Directory> ZOT_Directory::NewSubDirectory() {
    // Sharing the top snapshot's pool: a page of its own would cost a nested snapshot 32 KB for its
    // first entry.
    auto sub = std::make_unique<ZOT_Directory>();
    // Passing on m_store, not the address of m_pool, gives snapshots at every depth the top one's
    // pool. They must therefore not outlive the top snapshot or its next Clear.
    sub->m_store = m_store;
    return sub;
}

int ZOT_Directory::Deserialize(const ZOT_ConfigObj* obj, uint32_t maxSnapshots) {
    Clear();
    // One budget covers the whole tree, whatever its depth, and the top snapshot is not counted.
    // With a maximum of 2, two nested snapshots are accepted and a third makes the call fail.
    SnapshotBudget budget{maxSnapshots, false};
    if (DeserializeTree(obj, &budget)) return 1;
    if (budget.exceeded)
        ZOT_REPORT(4, "ZOT_Directory::Deserialize: more than %u nested directory snapshots", maxSnapshots);
    else
        ZOT_REPORT(4, "ZOT_Directory::Deserialize: malformed directory object");
    // Removes what was read before the failure, including subdirectories already linked to their
    // items.
    Clear();
    return 0;
}

// Reads one snapshot (cleared before) and its nested ones, which are counted against the budget.
int ZOT_Directory::DeserializeTree(const ZOT_ConfigObj* obj, SnapshotBudget* budget) {
    if (!obj) return 0;
    std::string text;
    ZOT_ConfigObj* dirs = nullptr;
    ZOT_ConfigObj* files = nullptr;
    // Read into a string first, so that a path with an inner NUL or one too long for the buffer is
    // refused instead of being cut short.
    bool ok = obj->GetField(kFullPath, &text) && text.find('\0') == std::string::npos &&
              text.size() < sizeof(m_fullPath);
    if (ok) SetFullPath(text.c_str());
    ok = ok && obj->GetField(kFileFilter, m_fileFilter, sizeof(m_fileFilter)) &&
         obj->GetField(kParseFlags, &m_parseFlags) && obj->GetField(kAttributes, &m_attributes) &&
         obj->GetField(kUserName, m_userName, sizeof(m_userName)) && ReadDate(obj, &m_date) &&
         obj->GetField(kDirs, &dirs) && obj->GetField(kFiles, &files) &&
         DeserializeList(dirs, &m_dirs, ZOT_FILE_ATTRIBUTE_DIRECTORY, budget) &&
         DeserializeList(files, &m_files, 0, budget);
    // Nothing is cleaned up here: Deserialize clears the top snapshot, and a nested one is deleted
    // by its unique_ptr.
    if (!ok) return 0;
    // Computes size and signature from the entries read, so they match the lists and not a
    // sender's claim.
    Finish();
    return 1;
}

// directoryBit: the directory attribute every entry of this list must (or must not) carry.
int ZOT_Directory::DeserializeList(const ZOT_ConfigObj* obj, tagZOT_DIR_LIST* list, uint32_t directoryBit,
                                   SnapshotBudget* budget) {
    std::string name;
    std::string owner;
    for (const ZOT_Field* field = obj->GetHead(); field; field = field->GetNext()) {
        // Each field of a list has to be an entry object; a plain value makes the whole object
        // malformed.
        if (!field->IsConfigObj()) return 0;
        const auto* entry = static_cast<const ZOT_ConfigObj*>(field);
        uint32_t attributes = 0;
        uint64_t size = 0;
        tagZOT_FILE_DATE date{};
        // All fields are checked before NewItem, so a malformed entry takes no pool space. The
        // directory bit must match the list, which keeps a file out of the directories and a
        // directory out of the files.
        if (!entry->GetField(kName, &name) || !IsAcceptableName(name) ||
            !entry->GetField(kAttributes, &attributes) ||
            (attributes & ZOT_FILE_ATTRIBUTE_DIRECTORY) != directoryBit || !entry->GetField(kSize, &size) ||
            !ReadDate(entry, &date) || !entry->GetField(kOwner, &owner) ||
            owner.find('\0') != std::string::npos)
            return 0;
        tagZOT_DIR_ITEM* item = NewItem(name.data(), name.size());
        if (!item) return 0;
        item->attributes = attributes;
        item->size = size;
        item->date = date;
        item->owner = owner.size() < 260 ? CopyText(owner.c_str()) : nullptr; // a user name fits 260 bytes
        if (!item->owner) return 0;
        Append(list, item); // linked first, so Clear frees a subdirectory even when a later step fails
        ZOT_ConfigObj* subObj = nullptr;
        // The nested object is optional, so its absence is not an error.
        if (entry->GetField(kDirectory, &subObj)) {
            // An entry of the file list must not carry a nested snapshot.
            if (!directoryBit) return 0;
            // Tested before the decrement, as the unsigned counter would wrap at 0. The flag lets
            // Deserialize report the limit instead of a malformed object.
            if (budget->left == 0) {
                budget->exceeded = true;
                return 0;
            }
            // Charged before the recursion, so deep nesting uses up the budget as wide nesting
            // does, which also bounds the recursion depth.
            --budget->left;
            auto sub = NewSubDirectory();
            if (!sub->DeserializeTree(subObj, budget)) return 0;
            // The item becomes the owner only after the nested snapshot has been read completely;
            // until then the unique_ptr deletes it on failure.
            item->subDirectory = sub.release();
        }
    }
    return 1;
}
