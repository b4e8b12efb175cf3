/*
 * Keeps the marks in a list in memory and mirrors that list to one configuration file. The calls
 * that read or change marks first load the file through LoadOnce, and each change goes to m_marks
 * and then to disk through Save, which writes the whole list. m_unsaved remembers a failed write,
 * so that Flush or a later Remove writes again even when it has nothing of its own to change. A
 * file that does not load leaves the list empty, and NameSalvagedMarks logs what can still be
 * decoded from it.
 */
#include "libtrov/actions/ZOT_PendingExports.h"

#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_Report.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/reports/ZOT_ReportStoreFault.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr const char* kRootName = "PendingExports";
// Largest marks file read back for naming its marks after it failed to load.
constexpr size_t kMaxSalvage = 64u << 20;

// Reads a mark object; 0 when a field is missing or damaged.
int ReadMark(const ZOT_ConfigObj& object, ZOT_PendingExports::Mark* mark) {
    // On 0 the mark may be filled in part, so both callers drop it.
    ZOT_ConfigObj* header = nullptr;
    char* end = nullptr;
    // The object's name has to be a whole number: "12" is key 12, while "12x" leaves *end at 'x'
    // and "abc" gives 0. Key 0 is no valid mark, as Add starts at 1 and hands out 0 to say that
    // there is none.
    mark->key = strtoull(object.GetName(), &end, 10);
    if (mark->key == 0 || *end || !object.GetField("Report", &header) || !header ||
        !mark->header.Deserialize(header) || !object.GetField("CommandName", &mark->commandName) ||
        !object.GetField("MaxResult", &mark->maxResult))
        return 0;
    // Files written before marks kept their report's id have none.
    if (!object.GetField("ReportId", &mark->reportId)) mark->reportId = ZOT_PendingExports::NO_REPORT_ID;
    return 1;
}

// The whole file, or empty when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return bytes;
    struct stat st {};
    // A file over the limit gives no bytes at all, not its first part.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxSalvage) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            // An error or an early end of the file keeps what was read so far; the resize below
            // cuts off the unread rest.
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    close(fd);
    return bytes;
}

// As much of a configuration file's body as inflates, whatever its checksum says.
std::vector<uint8_t> InflateWhatFollows(const std::vector<uint8_t>& file) {
    std::vector<uint8_t> out;
    if (file.size() <= ZOT_ConfigFile::HEADER_SIZE || memcmp(file.data(), "TRVCFG01", 8) != 0) return out;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return out;
    z.next_in = const_cast<Bytef*>(file.data() + ZOT_ConfigFile::HEADER_SIZE);
    z.avail_in = static_cast<uInt>(file.size() - ZOT_ConfigFile::HEADER_SIZE);
    uint8_t chunk[65536];
    // Up to the end of the stream or the first byte that does not inflate.
    while (out.size() < kMaxSalvage) {
        z.next_out = chunk;
        z.avail_out = sizeof(chunk);
        const int status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof(chunk) - z.avail_out));
        // The bytes of the last call are already kept when the loop ends, also after an error.
        // Input used up with room left in the chunk means that nothing more can come, as in a file
        // cut short; a full chunk may have more output waiting, so inflate is called again.
        if (status != Z_OK || (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    inflateEnd(&z);
    return out;
}

} // namespace

void ZOT_PendingExports::SetPath(std::string path) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Setting the same path again keeps the list and any change not yet written. Another path
    // drops both, but m_nextKey stays, so that Add does not hand out a key twice.
    if (path == m_path) return;
    m_path = std::move(path);
    m_loaded = false;
    m_unsaved = false;
    m_marks.clear();
}

std::string ZOT_PendingExports::GetPath() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_path;
}

void ZOT_PendingExports::LoadOnce() {
    if (m_loaded || m_path.empty()) return;
    // Set before the read, so that a missing or damaged file is not tried again at every call.
    m_loaded = true;
    // Saves that a kill cut short left their temporary files beside the marks.
    char folder[4096];
    if (ZOT_GetDirName(m_path.c_str(), folder, sizeof(folder)))
        ZOT_ReplaceFile::RemoveLeftovers(folder, ZOT_GetFileName(m_path.c_str()));
    std::unique_ptr<ZOT_ConfigObj> root;
    uint32_t error = 0;
    if (!ZOT_ConfigFile::Read(m_path.c_str(), &root, &error)) {
        // No file yet is an ordinary start with an empty list, so nothing is logged or kept aside.
        if (error == ENOENT) return;
        std::string keptAs;
        ZOT_ConfigFile::KeepBadFile(m_path.c_str(), &keptAs);
        ZOT_REPORT(
            5,
            "ZOT_PendingExports: the database exports a stop cut short cannot be read (%s), so they are "
            "not done again; the file is kept as %s",
            ZOT_ConfigFile::GetErrorText(error).c_str(), keptAs.empty() ? m_path.c_str() : keptAs.c_str());
        // With keptAs empty the marks are read from m_path itself, before a later Save replaces
        // that file.
        NameSalvagedMarks(keptAs.empty() ? m_path : keptAs);
        return;
    }
    for (ZOT_Field* field = root->GetHead(); field; field = field->GetNext()) {
        if (!field->IsConfigObj()) continue;
        const auto* object = static_cast<const ZOT_ConfigObj*>(field);
        Mark mark;
        if (!ReadMark(*object, &mark)) {
            ZOT_REPORT(5,
                       "ZOT_PendingExports: a damaged mark of a database export to do again is dropped - %s",
                       object->GetName());
            continue;
        }
        // Keeps m_nextKey above every loaded key, since marks are found by key later: after keys 3
        // and 7 the next one is 8, in whichever order they were read.
        if (mark.key >= m_nextKey) m_nextKey = mark.key + 1;
        m_marks.push_back(std::move(mark));
    }
}

void ZOT_PendingExports::NameSalvagedMarks(const std::string& keptAs) const {
    // The root object's head (kind, name, child count), then one encoded object per mark: each mark
    // before the damage decodes on its own.
    const std::vector<uint8_t> raw = InflateWhatFollows(ReadFile(keptAs));
    size_t at = 0;
    uint32_t named = 0;
    uint32_t count = 0;
    // The shortest head has 9 bytes: 1 for the kind, 4 for the length of the name and 4 for the
    // child count.
    if (raw.size() >= 9 && raw[0] == ZOT_ConfigCodec::KIND_OBJECT) {
        const uint32_t nameLength = ZOT_GetU32(raw.data() + 1);
        // The length may itself be damaged. Comparing it with size - 9 avoids a sum that could
        // wrap around, and the test above keeps the subtraction from going below zero.
        if (nameLength <= raw.size() - 9) {
            // With a name of 14 bytes the child count is at 19 and the first mark at 23.
            at = 5 + nameLength;
            count = ZOT_GetU32(raw.data() + at);
            at += 4;
        }
    }
    // at is still 0 when the head could not be read, which skips the loop. A damaged count cannot
    // lead past the data, as at is checked against the size too.
    for (uint32_t i = 0; at && i < count && at < raw.size(); ++i) {
        std::unique_ptr<ZOT_ConfigObj> object;
        size_t used = 0;
        Mark mark;
        // Only a decoded mark tells through used where the next one starts, so the first that
        // fails ends the search.
        if (!ZOT_ConfigCodec::Decode(raw.data() + at, raw.size() - at, &object, &used) ||
            !ReadMark(*object, &mark))
            break;
        at += used;
        ++named;
        ZOT_REPORT(5,
                   "ZOT_PendingExports: the database export of %s - the report of %s %s%s is not done again "
                   "(its mark is in the damaged file)",
                   mark.commandName.c_str(), mark.header.GetDate(), mark.header.GetTime(),
                   mark.reportId != NO_REPORT_ID ? (", report " + std::to_string(mark.reportId)).c_str()
                                                 : "");
    }
    // Two marks named out of five log that the rest cannot be read; none named, or a head without
    // a usable count, logs that none can.
    if (named < count || count == 0)
        ZOT_REPORT(5,
                   "ZOT_PendingExports: %s of the marks in %s %s read: the reports they named are not known",
                   named ? "the rest" : "none", keptAs.c_str(), named ? "cannot be" : "can be");
}

// Builds the file anew from m_marks. Both ways to fail set m_unsaved, and only a finished write
// clears it here.
int ZOT_PendingExports::Save(std::string* why) {
    ZOT_ConfigObj root(kRootName);
    for (const Mark& mark : m_marks) {
        ZOT_ConfigObj* object = root.AddConfigObj(std::to_string(mark.key).c_str());
        ZOT_ConfigObj* header = object ? object->AddConfigObj("Report") : nullptr;
        if (!header || !mark.header.Serialize(header) || !object->AddField("CommandName", mark.commandName) ||
            !object->AddField("MaxResult", mark.maxResult) ||
            (mark.reportId != NO_REPORT_ID && !object->AddField("ReportId", mark.reportId))) {
            if (why) *why = m_path + ": out of memory";
            m_unsaved = true;
            return 0;
        }
    }
    // A nonzero code is handled like a failed write, and then neither a link nor the file at
    // m_path is touched.
    uint32_t error = static_cast<uint32_t>(ZOT_ReportStoreFault::FailureAt("marks.write"));
    // A file of the state folder: a link at its name is replaced, never written through.
    struct stat named {};
    if (!error && lstat(m_path.c_str(), &named) == 0 && S_ISLNK(named.st_mode) && unlink(m_path.c_str()) != 0)
        error = static_cast<uint32_t>(errno);
    // Uncompressed: the marks before a damaged byte stay readable (see NameSalvagedMarks).
    if (!error && ZOT_ConfigFile::Write(root, m_path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 0, &error)) {
        m_unsaved = false;
        return 1;
    }
    const std::string reason = ZOT_ConfigFile::GetErrorText(error);
    ZOT_REPORT(5, "ZOT_PendingExports: cannot write %s: %s", m_path.c_str(), reason.c_str());
    if (why) *why = m_path + ": " + reason;
    m_unsaved = true;
    return 0;
}

int ZOT_PendingExports::Add(const ZOT_SearchReport& report, const char* commandName, uint32_t maxResult,
                            uint64_t* key, std::string* why) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Stays 0 unless the mark is saved, so also without a path, where Add returns 1 but keeps no
    // mark.
    if (key) *key = 0;
    if (m_path.empty()) return 1;
    LoadOnce();
    Mark mark;
    mark.key = m_nextKey++;
    mark.header = report;
    mark.commandName = commandName ? commandName : "";
    mark.maxResult = maxResult;
    m_marks.push_back(std::move(mark));
    if (!Save(why)) {
        // Takes the new mark out again, as the caller is told that there is none. Its key is not
        // used again, and m_unsaved stays set, so the next Flush writes the list once more.
        m_marks.pop_back();
        return 0;
    }
    if (key) *key = m_marks.back().key;
    return 1;
}

int ZOT_PendingExports::SetReportId(uint64_t key, uint32_t reportId, std::string* why) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty()) return 1;
    LoadOnce();
    auto found = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark& m) { return m.key == key; });
    // A key without a mark, such as the 0 from an Add without a path, leaves nothing to record and
    // counts as success.
    if (found == m_marks.end()) return 1;
    found->reportId = reportId;
    return Save(why);
}

int ZOT_PendingExports::Remove(const ZOT_SearchReportInfo& header, std::string* why, bool keepWhenUnsaved) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty()) return 1;
    LoadOnce();
    auto found = std::find_if(m_marks.begin(), m_marks.end(),
                              [&](const Mark& m) { return m.header.IsSameReport(&header) != 0; });
    // Even without a matching mark an earlier failed write is tried again, so that marks dropped
    // before also leave the file.
    if (found == m_marks.end()) return m_unsaved ? Save(why) : 1;
    // Noted before erase makes found invalid: a mark that has to stay goes back to its old place,
    // which keeps the list oldest first.
    const size_t at = static_cast<size_t>(found - m_marks.begin());
    Mark removed = std::move(*found);
    m_marks.erase(found);
    if (Save(why)) return 1;
    if (keepWhenUnsaved) m_marks.insert(m_marks.begin() + static_cast<ptrdiff_t>(at), std::move(removed));
    return 0;
}

int ZOT_PendingExports::Remove(uint64_t key, std::string* why) {
    // Takes no lock here: the call below locks m_lock, and a std::mutex must not be locked twice
    // by one thread.
    return Remove(std::vector<uint64_t>{key}, why);
}

int ZOT_PendingExports::Remove(const std::vector<uint64_t>& keys, std::string* why) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_path.empty()) return 1;
    LoadOnce();
    const size_t before = m_marks.size();
    std::erase_if(m_marks,
                  [&](const Mark& m) { return std::find(keys.begin(), keys.end(), m.key) != keys.end(); });
    // Skips the write when no key matched and the file already holds the list, as for an empty
    // keys.
    if (m_marks.size() == before && !m_unsaved) return 1;
    return Save(why);
}

int ZOT_PendingExports::Flush(std::string* why) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Needs no LoadOnce: only Save sets m_unsaved, and its callers load first.
    if (m_path.empty() || !m_unsaved) return 1;
    return Save(why);
}

std::vector<ZOT_PendingExports::Mark> ZOT_PendingExports::GetMarks() {
    std::lock_guard<std::mutex> lock(m_lock);
    LoadOnce();
    // A copy, so the caller can go through the marks without the lock while other threads change
    // the list. Without a path it is empty.
    return m_marks;
}
