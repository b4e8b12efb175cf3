/*
 * Files one result record at a time into a category table, under a label built for the mode fixed
 * at construction. Add is the entry point: it branches on the mode, finds or creates the category
 * and adds one to its count and the record's bytes to its size, while PreBuild can create the
 * fixed categories with zero values beforehand. The category pointers the table hands out are kept
 * in several caches, so they have to stay valid while the engine is in use. The report view has to
 * be set before records that need a directory, an owner name or a host; without it they fall under
 * Unknown.
 */
#include "libqel/classify/ZOT_ClsModeEngine.h"

#include "libkor/files/ZOT_OwnerCache.h"
#include "libqel/classify/QEL_ClsModes.h"
#include "libqel/classify/ZOT_ClsCatHash.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kLabelSize = 4096;
const char* const kUnknown = "Unknown";

// Name of a uid or gid through the system's account database (cached); the decimal id when it has none.
void AccountName(bool group, uint32_t id, std::string* out) {
    char buffer[260];
    if (group)
        ZOT_GetGroupName(id, buffer, sizeof(buffer));
    else
        ZOT_GetOwnerName(id, buffer, sizeof(buffer));
    *out = buffer;
}

// Unescapes the octal escapes (\040 and the like) of /proc/self/mountinfo fields.
std::string Unescape(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        // The tests run left to right and stop at the terminator, so a backslash near the end of
        // the text does not lead to a read past it.
        if (p[0] == '\\' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' &&
            p[3] <= '7') {
            // Three octal digits make one byte: \134 gives 1 * 64 + 3 * 8 + 4 = 92, the backslash
            // itself.
            out += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
            // Skips the three digits; the loop's own increment skips the backslash.
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

// The prefix has to end at a path boundary: "/data" holds "/data" and "/data/x" but not
// "/database". The root must come without a trailing slash, apart from "/" itself, which has its
// own test because the character after it is no separator.
bool IsUnder(const std::string& path, const std::string& root) {
    if (root == "/") return !path.empty() && path[0] == '/';
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

std::string Trimmed(const char* dir) {
    std::string d = dir ? dir : "";
    // Stopping at one character keeps "/" as it is, while "/data//" becomes "/data".
    while (d.size() > 1 && d.back() == '/')
        d.pop_back();
    return d;
}

// The result points into path, so it is valid only while that string lives unchanged. Text without
// a slash, or ending in one, comes back whole, which keeps "/" from turning into an empty label.
const char* LastName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return path.c_str();
    return path.c_str() + slash + 1;
}

} // namespace

ZOT_ClsModeEngine::ZOT_ClsModeEngine(uint32_t mode, ZOT_ClsCatHash* table,
                                     const tagZOT_CLS_ENGINE_OPTIONS& options)
    : m_mode(mode), m_table(table), m_options(options), m_keys(options.now) {}

ZOT_ClsModeEngine::~ZOT_ClsModeEngine() = default;

// The ranges compare the numeric mode values, so a constant later placed inside one of them is
// reported as supported without a change here; Add then has to know it as well.
int ZOT_ClsModeEngine::IsModeSupported(uint32_t mode, bool withLabeler) {
    switch (mode) {
    case QEL_CLS_FileType:
    case QEL_CLS_CustomRules:
        return withLabeler;
    case QEL_CLS_ChangeType:
        return 0;
    default:
        return (mode >= QEL_CLS_FileExtension && mode <= QEL_CLS_Directory) ||
               (mode >= QEL_CLS_CreationYear && mode <= QEL_CLS_LastAccessYear) ||
               (mode >= QEL_CLS_CreationHour && mode <= QEL_CLS_GroupDomain) || mode == QEL_CLS_Host ||
               mode == QEL_CLS_Share;
    }
}

// Path and owner ids count within one report's own lists, so the same number means something else
// in the next report. The caches by size band and by uid or gid stay, since their keys do not
// depend on the report.
void ZOT_ClsModeEngine::SetReportView(ZOT_ClsReportView* view) {
    m_view = view;
    m_byPath.clear();
    m_byOwner.clear();
}

tagZOT_CLS_CATEGORY* ZOT_ClsModeEngine::Category(const char* label, uint32_t length, uint64_t order) {
    return m_table->Get(label, length, order);
}

// A null category stands for one that could not be created; nothing is counted then, and Add turns
// the false into its failed flag.
bool ZOT_ClsModeEngine::AddTo(tagZOT_CLS_CATEGORY* category, uint64_t size) {
    if (!category) return false;
    ++category->count;
    category->size += size;
    return true;
}

// Returns 0 at the first category that cannot be created and leaves those made before it in the
// table. The labels have to equal the ones Add builds later, or a file would go to a second
// category beside the empty one.
int ZOT_ClsModeEngine::PreBuild() {
    char label[kLabelSize];
    switch (m_mode) {
    case QEL_CLS_FileSize:
        for (uint32_t band = 0; band < ZOT_ClsKeyBuilder::kSizeBandCount; ++band) {
            const char* text = ZOT_ClsKeyBuilder::GetSizeBandLabel(band);
            if (!Category(text, static_cast<uint32_t>(strlen(text)), band)) return 0;
        }
        return 1;
    case QEL_CLS_CreationTime:
    case QEL_CLS_ModificationTime:
    case QEL_CLS_LastAccessTime:
        for (uint32_t band = 0; band < ZOT_ClsKeyBuilder::kAgeBandCount; ++band) {
            m_keys.BuildAgeBandLabel(m_mode, band, label, sizeof(label));
            if (!Category(label, static_cast<uint32_t>(strlen(label)), band)) return 0;
        }
        return 1;
    case QEL_CLS_CreationDays:
    case QEL_CLS_ModificationDays:
    case QEL_CLS_LastAccessDays: {
        uint32_t days = m_options.historyDays ? m_options.historyDays : 30;
        // The test comes before the decrement, so the unsigned counter takes the values days - 1
        // down to 0 without wrapping: 30 days give 29 first and 0 last.
        for (uint32_t day = days; day-- > 0;) {
            uint64_t order = 0;
            if (!m_keys.BuildHistoryLabel(day, label, sizeof(label), &order) ||
                !Category(label, static_cast<uint32_t>(strlen(label)), order))
                return 0;
        }
        return 1;
    }
    case QEL_CLS_CreationHour:
    case QEL_CLS_ModificationHour:
    case QEL_CLS_LastAccessHour:
        // With time index 0, hour 7 gives "Created 07:00 - 07:59" with order 7.
        for (uint32_t hour = 0; hour < 24; ++hour) {
            // A time within that hour of any day gives the hour's label.
            snprintf(label, sizeof(label), "%s %02u:00 - %02u:59",
                     ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 0   ? "Created"
                     : ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 1 ? "Last Modified"
                                                                    : "Last Accessed",
                     hour, hour);
            if (!Category(label, static_cast<uint32_t>(strlen(label)), hour)) return 0;
        }
        return 1;
    case QEL_CLS_CreationYear:
    case QEL_CLS_ModificationYear:
    case QEL_CLS_LastAccessYear:
        // Every year of a bounded span, so a chart shows the years without files too.
        if (!m_options.minYear || !m_options.maxYear || m_options.minYear > m_options.maxYear ||
            m_options.maxYear - m_options.minYear > 1000)
            return 1;
        // Both ends are included, so 2019 to 2021 creates three categories. A missing bound, a
        // reversed pair or a difference above 1000 is no error: nothing is created ahead, and Add
        // makes the years as it meets them.
        for (uint32_t year = m_options.minYear; year <= m_options.maxYear; ++year) {
            snprintf(label, sizeof(label), "%s %04u",
                     ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 0   ? "Created"
                     : ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 1 ? "Last Modified"
                                                                    : "Last Accessed",
                     year);
            if (!Category(label, static_cast<uint32_t>(strlen(label)), year)) return 0;
        }
        return 1;
    default:
        return 1; // the other modes have no fixed categories
    }
}

// Null means either that no view is set or that the view does not know the id; callers treat both
// alike.
const char* ZOT_ClsModeEngine::Directory(uint32_t pathId) {
    return m_view ? m_view->GetDirectory(pathId) : nullptr;
}

// On failure out keeps its old content, so it may be used only after a true result.
bool ZOT_ClsModeEngine::FullPath(const tagZOT_CLS_RECORD& record, std::string* out) {
    const char* dir = Directory(record.pathId);
    if (!dir || !record.fileName) return false;
    *out = dir;
    // Adds a separator only where one is lacking: "/" and "a" give "/a", not "//a".
    if (out->empty() || out->back() != '/') *out += '/';
    *out += record.fileName;
    return true;
}

// Tries the cached decision, then the report's owner name, then the owner of the file on disk, and
// ends with Unknown. Owner id 0 means no owner, so it skips the first two. The cache does not
// record the domain flag, which works because the mode, and with it the flag, is fixed for the
// engine's life.
tagZOT_CLS_CATEGORY* ZOT_ClsModeEngine::OwnerCategory(const tagZOT_CLS_RECORD& record, bool domain) {
    // Owners the report resolved: one decision per owner id, asked of the report once.
    if (record.ownerId && record.ownerId < m_byOwner.size() && m_byOwner[record.ownerId])
        return m_byOwner[record.ownerId];
    const char* owner = record.ownerId && m_view ? m_view->GetOwnerName(record.ownerId) : nullptr;
    if (owner) {
        char label[kLabelSize];
        uint32_t length = domain ? ZOT_ClsKeyBuilder::BuildDomainLabel(owner, label, sizeof(label))
                                 : static_cast<uint32_t>(strnlen(owner, sizeof(label) - 1));
        tagZOT_CLS_CATEGORY* category = Category(domain ? label : owner, length, 0);
        // The vector grows to the highest id seen, not to the number of owners, so the limit of
        // 1048576 entries bounds its memory. Larger ids still work but are asked of the report
        // again for each record.
        if (category && record.ownerId < (1u << 20)) {
            if (m_byOwner.size() <= record.ownerId) m_byOwner.resize(record.ownerId + 1, nullptr);
            m_byOwner[record.ownerId] = category;
        }
        return category;
    }
    // Otherwise the owner is read from the file itself, when allowed.
    std::string& path = m_path;
    struct stat st {};
    // The order matters: FullPath fills path before lstat reads it. lstat looks at a symbolic link
    // itself, so a link counts for its own owner and not for its target's. This Unknown is not
    // cached, as the next file of the same owner id may be readable.
    if (!m_options.fetchUserNames || !FullPath(record, &path) || lstat(path.c_str(), &st) != 0)
        return Category(kUnknown, static_cast<uint32_t>(strlen(kUnknown)), 0);
    return AccountCategory(false, st.st_uid, domain);
}

// A record carries no group, so the file has to be looked up on disk for each record, whatever
// fetchUserNames says. A file that is gone or cannot be reached goes to Unknown.
tagZOT_CLS_CATEGORY* ZOT_ClsModeEngine::GroupCategory(const tagZOT_CLS_RECORD& record, bool domain) {
    std::string& path = m_path;
    struct stat st {};
    if (!FullPath(record, &path) || lstat(path.c_str(), &st) != 0)
        return Category(kUnknown, static_cast<uint32_t>(strlen(kUnknown)), 0);
    return AccountCategory(true, st.st_gid, domain);
}

tagZOT_CLS_CATEGORY* ZOT_ClsModeEngine::AccountCategory(bool group, uint32_t id, bool domain) {
    // The key is the bare number, so uid 100 and gid 100 would share an entry. They do not meet,
    // because one mode asks either for owners or for groups.
    auto found = m_byId.find(id);
    if (found != m_byId.end()) return found->second;
    std::string name;
    AccountName(group, id, &name);
    char label[kLabelSize];
    uint32_t length = domain ? ZOT_ClsKeyBuilder::BuildDomainLabel(name.c_str(), label, sizeof(label))
                             : static_cast<uint32_t>(name.size());
    tagZOT_CLS_CATEGORY* category = Category(domain ? label : name.c_str(), length, 0);
    if (category) m_byId.emplace(id, category);
    return category;
}

// With the inputs "/data" and "/data/home", the directory "/data/home/ann/x" has the root
// "/data/home" and the top directory "/data/home/ann".
void ZOT_ClsModeEngine::TopDirectory(const char* dir, std::string* out) {
    std::string d = Trimmed(dir);
    // The longest input that holds the directory is its root; the top directory is the root's
    // child on the way down, or the root itself for files directly in it.
    std::string best;
    uint32_t inputs = m_view ? m_view->GetInputCount() : 0;
    for (uint32_t i = 0; i < inputs; ++i) {
        std::string root = Trimmed(m_view->GetInput(i));
        // An empty root is passed over because IsUnder would accept it for any absolute path.
        if (!root.empty() && IsUnder(d, root) && root.size() > best.size()) best = root;
    }
    if (best.empty()) best = "/"; // no input holds it: the first level below the file system root
    // A directory no longer than its root is the root itself. Empty directory text, which no input
    // holds, also ends here and gets "/".
    if (d.size() <= best.size() || (best == "/" && d == "/")) {
        *out = best;
        return;
    }
    // Start is the first character of the child's name. The root "/" already ends in its
    // separator, so the name begins at 1; for "/data" it begins at 6, after the slash.
    size_t start = best == "/" ? 1 : best.size() + 1;
    size_t end = d.find('/', start);
    *out = d.substr(0, end == std::string::npos ? d.size() : end);
}

// Both the top-directory and the share mode come through here, with place choosing how a folder
// becomes a name. The decision is made once per path id, so further files of a folder cost one
// index lookup; an unknown folder's decision is cached too.
tagZOT_CLS_CATEGORY* ZOT_ClsModeEngine::DirectoryCategory(const tagZOT_CLS_RECORD& record,
                                                          void (ZOT_ClsModeEngine::*place)(const char*,
                                                                                           std::string*)) {
    if (record.pathId < m_byPath.size() && m_byPath[record.pathId]) return m_byPath[record.pathId];
    const char* dir = Directory(record.pathId);
    tagZOT_CLS_CATEGORY* category;
    if (!dir) {
        category = Category(kUnknown, static_cast<uint32_t>(strlen(kUnknown)), 0);
    } else {
        std::string name;
        (this->*place)(dir, &name);
        // The label points into name, so it has to be used before this block ends. With short
        // names, "/data/a" and "/srv/a" both get the label "a".
        const char* label = m_options.buildShortNames ? LastName(name) : name.c_str();
        category = Category(label, static_cast<uint32_t>(strlen(label)), 0);
    }
    // The cap of 16777216 entries bounds a vector sized by the highest path id; folders above it
    // are worked out again for each record.
    if (category && record.pathId < (1u << 24)) {
        if (m_byPath.size() <= record.pathId) m_byPath.resize(record.pathId + 1, nullptr);
        m_byPath[record.pathId] = category;
    }
    return category;
}

void ZOT_ClsModeEngine::LoadMounts() {
    // Set before the file is opened, so a failed open is not tried again for each folder. The list
    // is read once, and mounts made later are not seen by this engine.
    m_mountsLoaded = true;
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f) return;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        // id parent major:minor root mount-point options [optional...] - fstype source super-options
        char* fields[16] = {};
        int n = 0;
        for (char *save = nullptr, *tok = strtok_r(line, " \n", &save); tok && n < 16;
             tok = strtok_r(nullptr, " \n", &save))
            fields[n++] = tok;
        // The mount point is the fifth field, so a shorter line has nothing to use.
        if (n < 5) continue;
        Mount m;
        m.point = Unescape(fields[4]);
        // The number of optional fields varies, so the lone "-" has to be searched for. The bound
        // i + 2 < n makes sure that the type and the source after it exist.
        for (int i = 5; i + 2 < n; ++i) {
            if (strcmp(fields[i], "-") != 0) continue;
            const char* type = fields[i + 1];
            // The nfs test compares three characters, so "nfs4" matches as well. For other types
            // source stays empty and ShareOf falls back to the mount point.
            if (strcmp(type, "cifs") == 0 || strcmp(type, "smb3") == 0 || strcmp(type, "smbfs") == 0 ||
                strncmp(type, "nfs", 3) == 0)
                m.source = Unescape(fields[i + 2]);
            break;
        }
        m_mounts.push_back(std::move(m));
    }
    // getline may have moved and enlarged the buffer, and it is reused for each line, so it is
    // freed once, after the loop.
    free(line);
    fclose(f);
}

void ZOT_ClsModeEngine::ShareOf(const char* dir, std::string* out) {
    std::string d = Trimmed(dir);
    // A UNC-style path names its share directly.
    if (d.size() > 2 && d[0] == '/' && d[1] == '/') {
        size_t hostEnd = d.find('/', 2);
        // For "//srv/pub/a" the slashes lie at 5 and 9, which leaves "//srv/pub". When either is
        // missing, the end stays npos and the whole text is the share.
        size_t shareEnd = hostEnd == std::string::npos ? std::string::npos : d.find('/', hostEnd + 1);
        *out = d.substr(0, shareEnd);
        return;
    }
    if (!m_mountsLoaded) LoadMounts();
    // The innermost mount that holds the directory; network mounts are named by their source.
    const Mount* best = nullptr;
    // The longest mount point wins, so "/mnt/a/x" belongs to "/mnt/a" and not to "/". With >= the
    // later line wins when two entries have the same mount point.
    for (const Mount& m : m_mounts)
        if (IsUnder(d, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
    if (!best) {
        *out = "/";
        return;
    }
    *out = best->source.empty() ? best->point : best->source;
}

// BuildTimeLabel leaves the year in *order, which is then checked against the limits; an order of
// 0 is exempt from both. With a minimum of 2000, a creation year of 1987 becomes "Created Before
// 2000" with order 1999, next to the first year shown.
uint32_t ZOT_ClsModeEngine::YearLabel(const tagZOT_CLS_RECORD& record, char* out, uint32_t capacity,
                                      uint64_t* order) {
    uint64_t time = record.times[ZOT_ClsKeyBuilder::GetTimeIndex(m_mode)];
    if (!m_keys.BuildTimeLabel(m_mode, time, 0, out, capacity, order)) return 0;
    uint64_t year = *order;
    const char* prefix = ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 0   ? "Created"
                         : ZOT_ClsKeyBuilder::GetTimeIndex(m_mode) == 1 ? "Last Modified"
                                                                        : "Last Accessed";
    if (year && m_options.minYear && year < m_options.minYear) {
        snprintf(out, capacity, "%s Before %04u", prefix, m_options.minYear);
        *order = m_options.minYear - 1;
    } else if (year && m_options.maxYear && year > m_options.maxYear) {
        snprintf(out, capacity, "%s After %04u", prefix, m_options.maxYear);
        *order = static_cast<uint64_t>(m_options.maxYear) + 1;
    }
    // Measured again because the text may have been replaced above.
    return static_cast<uint32_t>(strlen(out));
}

// *failed is set to true but not cleared, so the caller has to start it at false. A result of 0
// with the flag untouched means that the mode leaves the record out.
int ZOT_ClsModeEngine::Add(const tagZOT_CLS_RECORD& record, bool* failed) {
    char label[kLabelSize];
    uint64_t order = 0;
    tagZOT_CLS_CATEGORY* category = nullptr;
    switch (m_mode) {
    case QEL_CLS_FileExtension: {
        uint32_t length = ZOT_ClsKeyBuilder::BuildExtensionLabel(record.fileName, label, sizeof(label));
        category = Category(label, length, 0);
        break;
    }
    case QEL_CLS_FileSize: {
        uint32_t band = ZOT_ClsKeyBuilder::GetSizeBand(record.size);
        // The band is used as an index directly, so it has to be below kSizeBandCount.
        category = m_bySizeBand[band];
        if (!category) {
            const char* text = ZOT_ClsKeyBuilder::GetSizeBandLabel(band);
            category = m_bySizeBand[band] = Category(text, static_cast<uint32_t>(strlen(text)), band);
        }
        break;
    }
    case QEL_CLS_User:
        category = OwnerCategory(record, false);
        break;
    case QEL_CLS_UserDomain:
        category = OwnerCategory(record, true);
        break;
    case QEL_CLS_UserGroup:
        category = GroupCategory(record, false);
        break;
    case QEL_CLS_GroupDomain:
        category = GroupCategory(record, true);
        break;
    case QEL_CLS_FileAttribute: {
        uint32_t count = 0;
        const ZOT_ClsKeyBuilder::AttributeName* names = ZOT_ClsKeyBuilder::GetAttributeNames(&count);
        bool any = false;
        for (uint32_t i = 0; i < count; ++i) {
            // A record counts in full for each named bit it has: two bits and 100 bytes add 100 to
            // both categories, so the totals of this mode can exceed those of the files. If a
            // later bit fails, the earlier ones stay counted.
            if (!(record.attributes & names[i].bit)) continue;
            any = true;
            if (!AddTo(Category(names[i].name, static_cast<uint32_t>(strlen(names[i].name)), names[i].bit),
                       record.size)) {
                if (failed) *failed = true;
                return 0;
            }
        }
        // The bits were added in the loop; going on to the common AddTo would count the record
        // once more.
        if (any) return 1;
        const char* normal = ZOT_ClsKeyBuilder::GetNormalAttributeLabel();
        category = Category(normal, static_cast<uint32_t>(strlen(normal)), 0x80);
        break;
    }
    case QEL_CLS_Directory:
        category = DirectoryCategory(record, &ZOT_ClsModeEngine::TopDirectory);
        break;
    case QEL_CLS_Host: {
        const char* host = m_view ? m_view->GetHostName() : nullptr;
        if (!host || !*host) host = kUnknown;
        category = Category(host, static_cast<uint32_t>(strnlen(host, kLabelSize - 1)), 0);
        break;
    }
    case QEL_CLS_Share:
        category = DirectoryCategory(record, &ZOT_ClsModeEngine::ShareOf);
        break;
    case QEL_CLS_CreationYear:
    case QEL_CLS_ModificationYear:
    case QEL_CLS_LastAccessYear: {
        uint32_t length = YearLabel(record, label, sizeof(label), &order);
        category = Category(label, length, order);
        break;
    }
    case QEL_CLS_FileType:
    case QEL_CLS_CustomRules: {
        // A missing labeler or a record without a label leaves the record out and is not reported
        // as a failure.
        if (!m_labeler) return 0;
        const char* dir = Directory(record.pathId);
        if (!m_labeler->GetLabel(record, dir, label, sizeof(label), &order)) return 0;
        category = Category(label, static_cast<uint32_t>(strlen(label)), order);
        break;
    }
    default: {
        uint32_t index = ZOT_ClsKeyBuilder::GetTimeIndex(m_mode);
        // This test has to come before times is indexed: a mode without a time has no valid index.
        if (index == 0xFFFFFFFF) return 0;
        if (!m_keys.BuildTimeLabel(m_mode, record.times[index], m_options.historyDays, label, sizeof(label),
                                   &order))
            return 0; // outside a history span
        category = Category(label, static_cast<uint32_t>(strlen(label)), order);
        break;
    }
    }
    if (!AddTo(category, record.size)) {
        if (failed) *failed = true;
        return 0;
    }
    return 1;
}
