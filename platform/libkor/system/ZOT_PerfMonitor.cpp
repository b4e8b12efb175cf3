/*
 * Turns the kernel's text statistics into counter values by comparing two snapshots. Init must
 * succeed first: it looks for the disk's name and keeps the first snapshot in m_last. CollectData
 * then takes a fresh snapshot, lets Compute derive a value for each listed counter from the pair,
 * and makes the fresh one m_last. The parsers behind TakeSnapshot mark their part ok only when the
 * numbers they need were there, so a missing file affects only the counters that depend on it.
 */
#include "libkor/system/ZOT_PerfMonitor.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_System.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The statistics files are small; anything larger is not one of them.
constexpr size_t kMaxSourceBytes = 4u << 20;

// Reads to the end of the file instead of asking for its size, because files under /proc report a
// size of zero. On failure out may hold part of the text, so it counts only when this returns
// true.
bool ReadSmallFile(const std::string& path, std::string* out) {
    out->clear();
    FILE* f = fopen(path.c_str(), "re");
    if (!f) return false;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0) {
        out->append(buffer, n);
        if (out->size() > kMaxSourceBytes) break;
    }
    const bool ok = !ferror(f) && out->size() <= kMaxSourceBytes;
    fclose(f);
    return ok;
}

// Parses up to count unsigned decimal numbers after text; the number parsed.
size_t ParseNumbers(const char* text, uint64_t* values, size_t count) {
    size_t parsed = 0;
    while (parsed < count) {
        while (*text == ' ' || *text == '\t')
            ++text;
        // strtoull would accept a sign and skip a line break, so a number must start with a digit
        // here: "12 -3" gives one number, and a list ends with its line.
        if (*text < '0' || *text > '9') break;
        char* end = nullptr;
        errno = 0;
        const unsigned long long value = strtoull(text, &end, 10);
        if (errno || end == text) break;
        values[parsed++] = value;
        text = end;
    }
    return parsed;
}

void ParseStat(const std::string& text, tagZOT_PERF_SNAPSHOT* s) {
    // The aggregate line comes first: "cpu  user nice system idle iowait irq softirq steal ...".
    if (text.compare(0, 4, "cpu ") != 0) return;
    uint64_t v[8] = {};
    if (ParseNumbers(text.c_str() + 4, v, 8) < 4) return;
    // "cpu  100 20 30 800 50 1 2 3" gives user 120, system 33, idle 850 and total 1006. The last
    // field, steal, enters only the total, so it counts as busy time.
    s->cpuUser = v[0] + v[1];
    s->cpuSystem = v[2] + v[5] + v[6];
    s->cpuIdle = v[3] + v[4];
    s->cpuTotal = v[0] + v[1] + v[2] + v[3] + v[4] + v[5] + v[6] + v[7];
    s->cpuOk = true;
}

void ParseMemInfo(const std::string& text, tagZOT_PERF_SNAPSHOT* s) {
    bool total = false, available = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string name = line.substr(0, colon);
        uint64_t kb = 0;
        if (ParseNumbers(line.c_str() + colon + 1, &kb, 1) != 1) continue;
        const uint64_t bytes = kb * 1024;
        if (name == "MemTotal") {
            s->memTotal = bytes;
            total = true;
        } else if (name == "MemAvailable") {
            s->memAvailable = bytes;
            available = true;
        } else if (name == "Committed_AS") {
            s->committed = bytes;
        } else if (name == "CommitLimit") {
            s->commitLimit = bytes;
        }
    }
    if (s->memAvailable > s->memTotal) s->memAvailable = s->memTotal;
    // The commit figures are not required: a missing CommitLimit stays 0, and Compute then marks
    // only the committed counter not valid.
    s->memOk = total && available && s->memTotal > 0;
}

void ParseDiskStats(const std::string& text, const std::string& device, tagZOT_PERF_SNAPSHOT* s) {
    if (device.empty()) return;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        unsigned major = 0, minor = 0;
        char name[256];
        int consumed = 0;
        // %n stores where the scan stopped and is not counted in the result, hence 3. The width
        // 255 leaves room in name for the terminating zero.
        if (sscanf(line.c_str(), "%u %u %255s%n", &major, &minor, name, &consumed) != 3) continue;
        if (device != name) continue;
        uint64_t v[10] = {};
        if (ParseNumbers(line.c_str() + consumed, v, 10) < 10) return;
        // A row "8 0 sda 100 5 2000 40 50 3 1000 30 0 60 70" gives 100 reads of 2000 sectors in 40
        // ms, 50 writes of 1000 sectors in 30 ms, and 60 ms busy. Merged requests (v[1], v[5]) and
        // those in flight (v[8]) are passed over.
        s->reads = v[0];
        s->readSectors = v[2];
        s->readMs = v[3];
        s->writes = v[4];
        s->writeSectors = v[6];
        s->writeMs = v[7];
        s->ioMs = v[9];
        s->diskOk = true;
        return;
    }
}

// Clamps to 0..100, since part and whole may come from different files: 1050 ms busy in 1000 ms
// elapsed gives 100.
double Percent(double part, double whole) {
    if (whole <= 0.0) return 0.0;
    const double p = part * 100.0 / whole;
    return p < 0.0 ? 0.0 : p > 100.0 ? 100.0 : p;
}

} // namespace

ZOT_PerfMonitor::~ZOT_PerfMonitor() {
    for (auto* item = m_counters.GetHead(); item; item = item->GetNext())
        delete item->GetData();
}

// From 4294967290 to 10 the result is 6 + 10 = 16, a 32-bit wrap; from 5000000000 to 10 it is 0,
// because such a counter was wider than 32 bits.
uint64_t ZOT_PerfMonitor::CounterDelta(uint64_t prev, uint64_t cur) {
    if (cur >= prev) return cur - prev;
    if (prev <= 0xFFFFFFFFull) return (0x100000000ull - prev) + cur;
    return 0;
}

int ZOT_PerfMonitor::AddCounter(uint32_t type, uint32_t* outId) {
    if (!ZOT_PerfMonCounter::IsKnownType(type)) return 0;
    // Read before the insertion, because the counter carries its own id and is built first.
    const uint32_t id = m_counters.GetNextItemId();
    auto* counter = new (std::nothrow) ZOT_PerfMonCounter(id, type);
    if (!counter) return 0;
    if (!m_counters.AddItemToTail(counter, ZOT_PerfMonCounter::GetCounterName(type),
                                  static_cast<uint32_t*>(nullptr))) {
        delete counter;
        return 0;
    }
    if (outId) *outId = id;
    return 1;
}

// Starts from an empty snapshot, so a part that fails to read or parse keeps its ok flag false
// instead of showing older numbers.
void ZOT_PerfMonitor::TakeSnapshot(tagZOT_PERF_SNAPSHOT* s) const {
    *s = tagZOT_PERF_SNAPSHOT{};
    std::string text;
    if (ReadSmallFile(SourcePath("/proc/stat"), &text)) ParseStat(text, s);
    if (ReadSmallFile(SourcePath("/proc/meminfo"), &text)) ParseMemInfo(text, s);
    if (!m_diskName.empty() && ReadSmallFile(SourcePath("/proc/diskstats"), &text))
        ParseDiskStats(text, m_diskName, s);
    if (ReadSmallFile(SourcePath("/proc/uptime"), &text)) {
        char* end = nullptr;
        const double uptime = strtod(text.c_str(), &end);
        if (end != text.c_str() && uptime >= 0.0) {
            s->uptime = uptime;
            s->uptimeOk = true;
        }
    }
}

int ZOT_PerfMonitor::Init(const char* root, uint32_t* error) {
    Close();
    if (root && *root) {
        struct stat st;
        // root is looked up on the live system even when a source folder is set; the uevent path
        // below goes through SourcePath. A file system without a block device, such as tmpfs, has
        // no entry there.
        if (stat(root, &st) != 0) {
            ZOT_REPORT(4, "ZOT_PerfMonitor::Init: cannot read the device of %s: %s (ERR:%d)", root,
                       ZOT_GetErrorText(static_cast<uint32_t>(errno)).c_str(), errno);
        } else {
            char number[64];
            snprintf(number, sizeof(number), "/sys/dev/block/%u:%u/uevent", major(st.st_dev),
                     minor(st.st_dev));
            std::string text;
            if (ReadSmallFile(SourcePath(number), &text)) {
                const size_t at = text.find("DEVNAME=");
                if (at != std::string::npos && (at == 0 || text[at - 1] == '\n')) {
                    const size_t end = text.find('\n', at);
                    // In "MAJOR=8\nMINOR=1\nDEVNAME=sda1\n" at is 16 and end is 28, so 4
                    // characters are taken from position 24: "sda1". Without a final line break
                    // the rest of the text is taken.
                    m_diskName = text.substr(at + 8, end == std::string::npos ? end : end - at - 8);
                }
            }
            if (m_diskName.empty())
                ZOT_REPORT(4,
                           "ZOT_PerfMonitor::Init: no block device holds %s (device %u:%u); disk counters "
                           "are not available.",
                           root, major(st.st_dev), minor(st.st_dev));
        }
    }
    TakeSnapshot(&m_last);
    if (!m_last.cpuOk || !m_last.memOk) {
        ZOT_REPORT(5, "ZOT_PerfMonitor::Init: cannot read the processor and memory statistics%s%s",
                   m_source.empty() ? "" : " of ", m_source.c_str());
        if (error) *error = ENOENT;
        m_diskName.clear();
        return 0;
    }
    if (error) *error = 0;
    m_initialized = 1;
    return 1;
}

void ZOT_PerfMonitor::Close() {
    m_initialized = 0;
    m_diskName.clear();
    m_last = tagZOT_PERF_SNAPSHOT{};
}

double ZOT_PerfMonitor::Compute(uint32_t type, const tagZOT_PERF_SNAPSHOT& prev,
                                const tagZOT_PERF_SNAPSHOT& cur, int* valid) const {
    *valid = 0;
    const double seconds = prev.uptimeOk && cur.uptimeOk ? cur.uptime - prev.uptime : 0.0;
    const bool cpu = prev.cpuOk && cur.cpuOk;
    // Processor shares are measured against the ticks of all processors together, not against
    // uptime, so the number of processors cancels out. 0 ticks means no usable pair of snapshots.
    const double ticks = cpu ? static_cast<double>(CounterDelta(prev.cpuTotal, cur.cpuTotal)) : 0.0;
    const bool disk = prev.diskOk && cur.diskOk && seconds > 0.0;
    auto delta = [](uint64_t a, uint64_t b) { return static_cast<double>(CounterDelta(a, b)); };
    switch (type) {
    case ZOT_PERF_PROCESSOR_TIME:
        if (ticks <= 0.0) return 0.0;
        *valid = 1;
        // With 400 ticks passed and 300 of them idle this is 100 - 75 = 25.
        return 100.0 - Percent(delta(prev.cpuIdle, cur.cpuIdle), ticks);
    case ZOT_PERF_USER_TIME:
        if (ticks <= 0.0) return 0.0;
        *valid = 1;
        return Percent(delta(prev.cpuUser, cur.cpuUser), ticks);
    case ZOT_PERF_PRIVILEGED_TIME:
        if (ticks <= 0.0) return 0.0;
        *valid = 1;
        return Percent(delta(prev.cpuSystem, cur.cpuSystem), ticks);
    // The two memory counters are levels, not rates: they use cur alone and can be valid when prev
    // was not.
    case ZOT_PERF_COMMITTED_IN_USE:
        if (!cur.memOk || cur.commitLimit == 0) return 0.0;
        *valid = 1;
        return Percent(static_cast<double>(cur.committed), static_cast<double>(cur.commitLimit));
    case ZOT_PERF_AVAILABLE_BYTES:
        if (!cur.memOk) return 0.0;
        *valid = 1;
        return static_cast<double>(cur.memAvailable);
    default:
        break;
    }
    // What is left are disk types, which divide by the elapsed time; the disk flag therefore also
    // demands that the time is above zero.
    if (!disk) return 0.0;
    *valid = 1;
    const double ms = seconds * 1000.0;
    switch (type) {
    case ZOT_PERF_DISK_TIME:
        return Percent(delta(prev.ioMs, cur.ioMs), ms);
    case ZOT_PERF_DISK_READ_TIME:
        // Overlapping requests each add their own time, so this sum can outgrow the elapsed time;
        // Percent then caps it at 100.
        return Percent(delta(prev.readMs, cur.readMs), ms);
    case ZOT_PERF_DISK_WRITE_TIME:
        return Percent(delta(prev.writeMs, cur.writeMs), ms);
    case ZOT_PERF_DISK_BYTES:
        // 2000 sectors read and 1000 written in 2 seconds give 3000 * 512 / 2 = 768000 bytes per
        // second.
        return (delta(prev.readSectors, cur.readSectors) + delta(prev.writeSectors, cur.writeSectors)) *
               512.0 / seconds;
    case ZOT_PERF_DISK_READ_BYTES:
        return delta(prev.readSectors, cur.readSectors) * 512.0 / seconds;
    case ZOT_PERF_DISK_WRITE_BYTES:
        return delta(prev.writeSectors, cur.writeSectors) * 512.0 / seconds;
    case ZOT_PERF_DISK_TRANSFERS:
        return (delta(prev.reads, cur.reads) + delta(prev.writes, cur.writes)) / seconds;
    case ZOT_PERF_DISK_READS:
        return delta(prev.reads, cur.reads) / seconds;
    case ZOT_PERF_DISK_WRITES:
        return delta(prev.writes, cur.writes) / seconds;
    default:
        *valid = 0;
        return 0.0;
    }
}

int ZOT_PerfMonitor::CollectData(uint32_t* error) {
    if (!m_initialized) {
        if (error) *error = EINVAL;
        return 0;
    }
    tagZOT_PERF_SNAPSHOT cur;
    TakeSnapshot(&cur);
    for (auto* item = m_counters.GetHead(); item; item = item->GetNext()) {
        int valid = 0;
        const double value = Compute(item->GetData()->GetType(), m_last, cur, &valid);
        item->GetData()->Update(value, valid);
    }
    if (m_verbose && m_last.diskOk && !cur.diskOk)
        ZOT_REPORT(4, "ZOT_PerfMonitor::CollectData: device %s is gone", m_diskName.c_str());
    // Must follow the loop and the report above, which compare with the previous snapshot. A
    // failed reading is kept too, so the device's loss is reported once, and counters built on
    // differences need two good readings again.
    m_last = cur;
    const int ok = cur.cpuOk && cur.memOk;
    if (error) *error = ok ? 0 : ENOENT;
    return ok;
}
