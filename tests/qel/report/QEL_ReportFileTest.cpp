#include "libqel/report/QEL_ReportFile.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ByteCoding.h"
#include "libkor/base/ZOT_ConfigCodec.h"
#include "libkor/base/ZOT_ConfigFile.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_ProgressObj.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "qel/ReportTestUtil.h"

#include "common/ByteMutator.h"
#include "common/HeapCounter.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes a new file each time: truncating one in place makes some file systems flush it on close.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// CRC-32 (the zlib polynomial), bit by bit: the test files are small.
uint32_t Crc32(const uint8_t* data, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Replaces the trailer with the CRC of what precedes it, so the parser itself meets the damage.
void RepairCrc(std::vector<uint8_t>* bytes) {
    if (bytes->size() < 4) return;
    const size_t covered = bytes->size() - 4;
    const uint32_t crc = Crc32(bytes->data(), covered);
    for (int i = 0; i < 4; ++i)
        (*bytes)[covered + i] = static_cast<uint8_t>(crc >> (8 * i));
}

class ProgressRecorder : public ZOT_ProgressObj {
public:
    uint32_t GetProgress() override { return m_progress; }
    void SetProgress(uint32_t progress) override {
        if (progress < m_progress) m_wentBack = true;
        m_progress = progress;
        ++m_calls;
    }
    uint32_t GetProcessStatus() override { return 11; }
    const char* GetStatusString() override { return ""; }
    uint32_t m_progress = 0;
    uint32_t m_calls = 0;
    bool m_wentBack = false;
};

} // namespace

TEST(QEL_ReportFile, RoundTripOfManyOddResultsIsExact) {
    TempDir dir;
    ZOT_SearchReport report;
    FillReport(&report, 100000, 3000);
    for (int compress : {0, 1}) {
        const std::string path = dir.File(compress ? "big-z.qvr" : "big.qvr");
        uint32_t error = 1;
        ProgressRecorder saving;
        ASSERT_EQ(report.Save(path.c_str(), nullptr, &saving, &error, compress), 1) << error;
        EXPECT_EQ(error, 0u);
        EXPECT_EQ(report.IsSaved(), 1);
        EXPECT_EQ(saving.m_progress, 100u);
        EXPECT_FALSE(saving.m_wentBack);

        ZOT_SearchReport loaded;
        ProgressRecorder loading;
        ASSERT_EQ(loaded.Load(path.c_str(), &loading, &error), 1) << error;
        EXPECT_EQ(loaded.IsLoaded(), 1);
        EXPECT_EQ(loading.m_progress, 100u);
        ExpectSameReport(report, loaded);
        // Loaded records are usable: full names resolve through the loaded dictionary.
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(loaded.GetResult(4, &record), 1);
        char name[4200];
        ASSERT_EQ(loaded.GetFullName(record, name, sizeof(name)), 1);
        EXPECT_EQ(std::string(name),
                  std::string(loaded.GetPathHash()->GetPath(record->pathId)) + "/file-4.log");
    }
    EXPECT_LT(std::filesystem::file_size(dir.File("big-z.qvr")),
              std::filesystem::file_size(dir.File("big.qvr")));
}

TEST(QEL_ReportFile, EmptyReportRoundTrips) {
    TempDir dir;
    ZOT_SearchReport report;
    report.SetHostName("h");
    const std::string path = dir.File("empty.qvr");
    ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr), 1);
    ZOT_SearchReport loaded;
    ASSERT_EQ(loaded.Load(path.c_str(), nullptr, nullptr), 1);
    ExpectSameReport(report, loaded);
}

TEST(QEL_ReportFile, EveryTruncationFailsCleanly) {
    TempDir dir;
    ZOT_SearchReport report;
    FillSmallReport(&report);
    for (int compress : {0, 1}) {
        const std::string path = dir.File("small.qvr");
        ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr, compress), 1);
        const std::vector<uint8_t> whole = ReadBytes(path);
        ASSERT_GT(whole.size(), 100u);
        ASSERT_LT(whole.size(), 4000u); // keep it small: every cut is loaded twice
        const std::string cut = dir.File("cut.qvr");
        for (size_t length = 0; length < whole.size(); ++length) {
            // As cut (the checksum no longer matches), and with the checksum repaired so that the
            // section reader meets the missing bytes itself.
            for (bool repair : {false, true}) {
                std::vector<uint8_t> bytes(whole.begin(),
                                           whole.begin() + static_cast<std::ptrdiff_t>(length));
                if (repair) RepairCrc(&bytes);
                WriteBytes(cut, bytes);
                ZOT_SearchReport loaded;
                loaded.SetHostName("stale");
                uint32_t error = 0;
                ASSERT_EQ(loaded.Load(cut.c_str(), nullptr, &error), 0) << length << " " << repair;
                EXPECT_NE(error, 0u);
                ExpectEmptyReport(loaded);
            }
        }
    }
}

TEST(QEL_ReportFile, DamageIsFoundByTheChecksum) {
    TempDir dir;
    ZOT_SearchReport report;
    FillReport(&report, 50, 5);
    const std::string path = dir.File("flip.qvr");
    ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr), 1);
    const std::vector<uint8_t> whole = ReadBytes(path);
    for (size_t pos : {size_t{20}, whole.size() / 2, whole.size() - 5, whole.size() - 1}) {
        std::vector<uint8_t> bytes = whole;
        bytes[pos] ^= 0x10;
        WriteBytes(path, bytes);
        ZOT_SearchReport loaded;
        uint32_t error = 0;
        EXPECT_EQ(loaded.Load(path.c_str(), nullptr, &error), 0) << pos;
        EXPECT_EQ(error, ZOT_CFGFILE_ERR_CRC) << pos;
        ExpectEmptyReport(loaded);
    }
}

// With the checksum repaired, a changed byte reaches the parser: it either reads as other valid
// content or is refused; it never reads out of bounds (sanitizer builds) or leaves half a report.
TEST(QEL_ReportFile, ChangedBytesBehindARepairedChecksumNeverBreakTheReader) {
    TempDir dir;
    ZOT_SearchReport report;
    FillSmallReport(&report);
    for (int compress : {0, 1}) {
        const std::string path = dir.File("fuzz.qvr");
        ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr, compress), 1);
        const std::vector<uint8_t> whole = ReadBytes(path);
        for (size_t pos = 0; pos + 4 < whole.size(); ++pos) {
            for (uint8_t change : {uint8_t{0x01}, uint8_t{0x80}}) {
                std::vector<uint8_t> bytes = whole;
                bytes[pos] ^= change;
                RepairCrc(&bytes);
                WriteBytes(path, bytes);
                ZOT_SearchReport loaded;
                if (!loaded.Load(path.c_str(), nullptr, nullptr)) {
                    ExpectEmptyReport(loaded);
                    continue;
                }
                // Whatever loaded is self-consistent: every record resolves its directory.
                for (uint32_t i = 0; i < loaded.GetFilePool()->GetResultCount(); ++i) {
                    tagZOT_FILE_FIND_RESULT* r = nullptr;
                    ASSERT_EQ(loaded.GetResult(i, &r), 1);
                    EXPECT_NE(loaded.GetPathHash()->GetPath(r->pathId), nullptr);
                }
            }
        }
    }
}

TEST(QEL_ReportFile, FilesThatAreNoReportsAreRefused) {
    TempDir dir;
    ZOT_SearchReport report;
    FillReport(&report, 3, 1);
    const std::string good = dir.File("good.qvr");
    ASSERT_EQ(report.Save(good.c_str(), nullptr, nullptr, nullptr), 1);
    const std::vector<uint8_t> whole = ReadBytes(good);

    ZOT_ConfigObj config("Config");
    config.AddField("a", "b");
    const std::string configFile = dir.File("config.cfg");
    ASSERT_EQ(config.Save(configFile.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 6, nullptr), 1);

    std::vector<uint8_t> newer = whole;
    newer[8] = 2; // a format version this code does not know
    RepairCrc(&newer);
    std::vector<uint8_t> flags = whole;
    flags[12] |= 0x4; // an unknown flag
    RepairCrc(&flags);
    const std::string newerFile = dir.File("newer.qvr");
    const std::string flagsFile = dir.File("flags.qvr");
    WriteBytes(newerFile, newer);
    WriteBytes(flagsFile, flags);

    const std::string emptyFile = dir.File("empty.qvr");
    WriteBytes(emptyFile, {});

    // Each refusal has its code and the words a user is shown for it.
    struct Case {
        std::string path;
        uint32_t error;
        const char* words;
    } cases[] = {
        {dir.File("missing.qvr"), ENOENT, "No such file or directory"},
        {dir.File(""), EISDIR, "Is a directory"},
        {configFile, ZOT_CFGFILE_ERR_FORMAT, "not a report file"},
        {emptyFile, ZOT_CFGFILE_ERR_FORMAT, "not a report file"},
        {newerFile, QEL_REPORTFILE_ERR_VERSION, "a report file of another version"},
        {flagsFile, ZOT_CFGFILE_ERR_FORMAT, "not a report file"},
    };
    for (const Case& c : cases) {
        ZOT_SearchReport loaded;
        uint32_t error = 0;
        EXPECT_EQ(loaded.Load(c.path.c_str(), nullptr, &error), 0) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_EQ(QEL_ReportFile::GetErrorText(error), c.words) << c.path;
        ExpectEmptyReport(loaded);
    }
    // A failed load empties a report that held another one.
    ZOT_SearchReport loaded;
    ASSERT_EQ(loaded.Load(good.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(loaded.Load(newerFile.c_str(), nullptr, nullptr), 0);
    ExpectEmptyReport(loaded);
}

TEST(QEL_ReportFile, FailedSaveKeepsTheOldFile) {
    TempDir dir;
    ZOT_SearchReport report;
    FillReport(&report, 3, 1);
    const std::string path = dir.File("keep.qvr");
    ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr), 1);
    const std::vector<uint8_t> before = ReadBytes(path);

    // Saving over a folder fails at the rename; the temporary file is removed.
    const std::string folder = dir.File("folder.qvr");
    std::filesystem::create_directory(folder);
    uint32_t error = 0;
    EXPECT_EQ(report.Save(folder.c_str(), nullptr, nullptr, &error), 0);
    EXPECT_NE(error, 0u);
    EXPECT_EQ(report.Save(dir.File("no/such/dir.qvr").c_str(), nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, static_cast<uint32_t>(ENOENT));
    EXPECT_EQ(ReadBytes(path), before);
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("")))
        entries += entry.path().filename().string().find(".tmp-") == std::string::npos ? 1 : 100;
    EXPECT_EQ(entries, 2u); // keep.qvr and folder.qvr, no temporary left
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(QEL_ReportFile, FieldTreeCarriesTheWholeReport) {
    ZOT_SearchReport report;
    FillReport(&report, 2000, 40);
    ZOT_ConfigObj object("Report");
    object.AddField("stale", "x");
    ASSERT_EQ(report.Save(&object, nullptr), 1);
    EXPECT_EQ(object.IsFieldExists("stale"), 0);

    // Through the codec, as it travels to a client.
    std::vector<uint8_t> wire;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(object, wire), 1);
    std::unique_ptr<ZOT_ConfigObj> received;
    ASSERT_EQ(ZOT_ConfigCodec::Decode(wire.data(), wire.size(), &received), 1);
    ZOT_SearchReport loaded;
    ASSERT_EQ(loaded.Load(received.get()), 1);
    ExpectSameReport(report, loaded);
    EXPECT_EQ(loaded.IsLoaded(), 0); // not read from a file

    // Every cut of the data field is refused and leaves the report empty.
    ZOT_SearchReport small;
    FillSmallReport(&small);
    ZOT_ConfigObj smallObject("Report");
    ASSERT_EQ(small.Save(&smallObject, nullptr), 1);
    std::string data;
    ASSERT_EQ(smallObject.GetField("Data", &data), 1);
    for (size_t length = 0; length < data.size(); ++length) {
        ZOT_ConfigObj cut("Report");
        ZOT_ConfigObj* header = nullptr;
        ASSERT_EQ(smallObject.GetField("Header", &header), 1);
        cut.AddConfigObj("Header")->SetContent(header);
        cut.AddField("Data", data.data(), static_cast<uint32_t>(length), 0);
        ZOT_SearchReport target;
        EXPECT_EQ(target.Load(&cut), 0) << length;
        ExpectEmptyReport(target);
    }
    ZOT_SearchReport target;
    EXPECT_EQ(target.Load(nullptr), 0);
    ZOT_ConfigObj noData("Report");
    EXPECT_EQ(target.Load(&noData), 0);
}

namespace {

// Sets the process-wide inflated-size limit of report files for one scope.
class InflatedLimit {
public:
    explicit InflatedLimit(uint64_t bytes) : m_old(QEL_ReportFile::GetMaxInflatedSize()) {
        QEL_ReportFile::SetMaxInflatedSize(bytes);
    }
    ~InflatedLimit() { QEL_ReportFile::SetMaxInflatedSize(m_old); }

private:
    uint64_t m_old;
};

// A report of count alike results (their names 32 equal bytes): it compresses to a small fraction.
void FillAlike(ZOT_SearchReport* report, uint32_t count) {
    report->GetPathHash()->AddPath(1, "/data");
    const std::string name(32, 'a');
    for (uint32_t i = 0; i < count; ++i) {
        tagZOT_FILE_FIND_RESULT record{};
        record.fileName = name.c_str();
        record.pathId = 1;
        record.type = ZOT_RESULT_TYPE_FILE;
        ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1);
    }
}

// Offset of the count that follows a section tag of an uncompressed file.
size_t CountOffset(const std::vector<uint8_t>& bytes, const char* tag) {
    for (size_t i = 16; i + 8 <= bytes.size(); ++i)
        if (memcmp(bytes.data() + i, tag, 4) == 0) return i + 4;
    return 0;
}

// A compressed file made from an uncompressed one, its head's declared data size set to declared (0: none,
// as older writers made them) and its header's number fields set as given.
std::vector<uint8_t> Packed(const std::vector<uint8_t>& plain, uint64_t declared,
                            const std::vector<std::pair<const char*, uint64_t>>& fields = {}) {
    constexpr size_t kHead = 16;
    const uint32_t treeLength = ZOT_GetU32(plain.data() + kHead + 4);
    std::unique_ptr<ZOT_ConfigObj> head;
    EXPECT_EQ(ZOT_ConfigCodec::Decode(plain.data() + kHead + 8, treeLength, &head), 1);
    if (!head) return {};
    head->DeleteField("DataBytes");
    if (declared) head->AddField("DataBytes", declared);
    ZOT_ConfigObj* info = nullptr;
    EXPECT_EQ(head->GetField("Info", &info), 1);
    for (const auto& [name, value] : fields) {
        EXPECT_EQ(info->DeleteField(name), 1) << name;
        info->AddField(name, value);
    }
    std::vector<uint8_t> tree;
    EXPECT_EQ(ZOT_ConfigCodec::Encode(*head, tree), 1);
    std::vector<uint8_t> body(plain.begin() + kHead, plain.begin() + kHead + 4);
    for (int i = 0; i < 4; ++i)
        body.push_back(static_cast<uint8_t>(tree.size() >> (8 * i)));
    body.insert(body.end(), tree.begin(), tree.end());
    body.insert(body.end(), plain.begin() + kHead + 8 + treeLength, plain.end() - 4);
    uLongf packedLength = compressBound(static_cast<uLong>(body.size()));
    std::vector<uint8_t> file(kHead + packedLength + 4);
    std::copy(plain.begin(), plain.begin() + kHead, file.begin());
    file[12] |= 1; // the zlib flag
    EXPECT_EQ(compress2(file.data() + kHead, &packedLength, body.data(), static_cast<uLong>(body.size()), 1), Z_OK);
    file.resize(kHead + packedLength + 4);
    RepairCrc(&file);
    return file;
}

} // namespace

// A small file costs memory by the limit and by what it really holds, never by what it claims.
TEST(QEL_ReportFile, SmallFilesCannotClaimLargeMemory) {
    TempDir dir;
    constexpr uint32_t kAlike = 200000; // about 19 MiB inflated
    const std::string packed = dir.File("packed.qvr");
    const std::string plain = dir.File("plain.qvr");
    {
        ZOT_SearchReport report;
        FillAlike(&report, kAlike);
        ASSERT_EQ(report.Save(packed.c_str(), nullptr, nullptr, nullptr, 1), 1);
        ASSERT_EQ(report.Save(plain.c_str(), nullptr, nullptr, nullptr, 0), 1);
    }
    ASSERT_LT(ReadBytes(packed).size(), size_t{1} << 20);
    const std::vector<uint8_t> plainBytes = ReadBytes(plain);
    // What the writer declares is what the sections after the head take.
    const uint64_t dataBytes = plainBytes.size() - 16 - 4 - 8 - ZOT_GetU32(plainBytes.data() + 20);
    auto packing = [&](const char* name, uint64_t declared) {
        const std::string path = dir.File(name);
        WriteBytes(path, Packed(plainBytes, declared));
        return path;
    };
    auto claiming = [&](const char* tag, uint32_t count) {
        std::vector<uint8_t> bytes = plainBytes;
        const size_t at = CountOffset(bytes, tag);
        EXPECT_NE(at, 0u) << tag;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(count >> (8 * i));
        RepairCrc(&bytes);
        const std::string path = dir.File(tag);
        WriteBytes(path, bytes);
        return path;
    };

    struct Case {
        const char* what;
        std::string path;
        uint64_t limit;
        uint32_t error;
        int64_t maxPeak; // above what was live before the load
    };
    const Case cases[] = {
        // A file that declares what it inflates to is read whole, whatever the limit of files that do not.
        {"declared compressed body beyond the limit", packed, 2u << 20, 0, 64 << 20},
        {"declared compressed body within the limit", packed, 64u << 20, 0, 64 << 20},
        {"undeclared compressed body beyond the limit", packing("old.qvr", 0), 2u << 20,
         ZOT_CFGFILE_ERR_TOO_LARGE, 8 << 20},
        {"undeclared compressed body within the limit", packing("old-ok.qvr", 0), 64u << 20, 0, 64 << 20},
        {"declared exactly by hand", packing("exact.qvr", dataBytes), 2u << 20, 0, 64 << 20},
        {"declared short of what it holds", packing("short.qvr", dataBytes - 1), 2u << 20,
         ZOT_CFGFILE_ERR_DATA, 64 << 20},
        {"declared beyond what it holds", packing("long.qvr", dataBytes + 1), 2u << 20, ZOT_CFGFILE_ERR_DATA,
         64 << 20},
        // (The inflate buffers alone take 320 KiB.)
        {"declared beyond what deflate can give", packing("lie.qvr", uint64_t{1} << 60), 2u << 20,
         ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"paths claimed beyond the bytes", claiming("DIRS", 0x10000000),
         QEL_ReportFile::DEFAULT_MAX_INFLATED_SIZE, ZOT_CFGFILE_ERR_DATA, 256 << 10},
        {"owners claimed beyond the bytes", claiming("OWNR", 0x10000000),
         QEL_ReportFile::DEFAULT_MAX_INFLATED_SIZE, ZOT_CFGFILE_ERR_DATA, 256 << 10},
        {"results claimed beyond the bytes", claiming("RSLT", 0xFFFFFFF0u),
         QEL_ReportFile::DEFAULT_MAX_INFLATED_SIZE, ZOT_CFGFILE_ERR_DATA, 256 << 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InflatedLimit limit(c.limit);
        ZOT_CaptureLogSink log;
        uint32_t error = 99;
        int loaded = 0;
        int64_t peak = 0;
        {
            ZOT_SearchReport report;
            heap_counter::PeakScope scope;
            loaded = QEL_ReportFile::Load(&report, c.path.c_str(), nullptr, &error);
            // Records and texts live in mapped chunks that the heap counter does not see.
            peak = scope.PeakAbove() + static_cast<int64_t>(report.GetFilePool()->GetAllocatedBytes());
            if (loaded) {
                EXPECT_EQ(report.GetFilePool()->GetResultCount(), kAlike);
            }
        }
        EXPECT_EQ(loaded, c.error == 0 ? 1 : 0);
        EXPECT_EQ(error, c.error);
        EXPECT_LT(peak, c.maxPeak);
        if (c.error == ZOT_CFGFILE_ERR_TOO_LARGE) {
            EXPECT_TRUE(log.Contains("report inflates beyond " + std::to_string(c.limit) + " bytes", 5));
        }
    }
}

// Every reader lists a report file by its header's figures: a file whose header says other figures than
// its results have is damaged, and a mass of results under a header of a few costs no memory for them.
TEST(QEL_ReportFile, AHeaderThatDisagreesWithItsResultsIsDamaged) {
    TempDir dir;
    constexpr uint32_t kAlike = 200000; // about 19 MiB inflated
    std::vector<uint8_t> plain, few;
    uint64_t dataBytes = 0;
    {
        ZOT_SearchReport report;
        FillAlike(&report, kAlike);
        const std::string path = dir.File("plain.qvr");
        ASSERT_EQ(report.Save(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
        plain = ReadBytes(path);
        dataBytes = plain.size() - 16 - 4 - 8 - ZOT_GetU32(plain.data() + 20);
        // Three results, one of them deleted, one a folder: 2 results, 1 file, 100 bytes.
        ZOT_SearchReport small;
        small.GetPathHash()->AddPath(1, "/data");
        const struct {
            const char* name;
            uint32_t type;
            uint64_t size;
        } rows[] = {{"kept", ZOT_RESULT_TYPE_FILE, 100},
                    {"gone", ZOT_RESULT_TYPE_FILE, 7},
                    {"sub", ZOT_RESULT_TYPE_DIRECTORY, 0}};
        for (const auto& row : rows) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = row.name;
            record.type = row.type;
            record.pathId = 1;
            record.size = row.size;
            ASSERT_EQ(small.AddResultRecord(record, nullptr, nullptr), 1);
        }
        ASSERT_EQ(small.DeleteResult(1), 1);
        ASSERT_EQ(small.Save(path.c_str(), nullptr, nullptr, nullptr, 0), 1);
        few = ReadBytes(path);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t error;
        int64_t maxPeak; // above what was live before the load
    };
    using Fields = std::vector<std::pair<const char*, uint64_t>>;
    const Case cases[] = {
        {"as written", Packed(few, 0), 0, 1 << 20},
        {"count past the results", Packed(few, 0, {{"ResultCount", 4}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"the deleted result counted", Packed(few, 0, {{"ResultCount", 3}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"the folder not counted", Packed(few, 0, {{"ResultCount", 1}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"count none", Packed(few, 0, {{"ResultCount", 0}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"files with the folder", Packed(few, 0, {{"ResultFiles", 2}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"space with the deleted", Packed(few, 0, {{"ResultSpace", 107}}), ZOT_CFGFILE_ERR_DATA, 1 << 20},
        {"alike results as written", Packed(plain, dataBytes), 0, 64 << 20},
        {"alike results under a header of three",
         Packed(plain, dataBytes, Fields{{"ResultCount", 3}, {"ResultFiles", 3}, {"ResultSpace", 6}}),
         ZOT_CFGFILE_ERR_DATA, 2 << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("case.qvr");
        WriteBytes(path, c.bytes);
        ZOT_CaptureLogSink log;
        uint32_t error = 99;
        int loaded = 0;
        int64_t peak = 0;
        {
            ZOT_SearchReport report;
            heap_counter::PeakScope scope;
            loaded = QEL_ReportFile::Load(&report, path.c_str(), nullptr, &error);
            peak = scope.PeakAbove() + static_cast<int64_t>(report.GetFilePool()->GetAllocatedBytes());
        }
        EXPECT_EQ(loaded, c.error == 0 ? 1 : 0);
        EXPECT_EQ(error, c.error);
        EXPECT_LT(peak, c.maxPeak);
    }
}

// A result's name is one entry of its folder: a name with '/' or a "." or ".." would show (and be acted on)
// as a file the search never found. A file that holds one is refused as damaged, and no report with one is
// written.
TEST(QEL_ReportFile, ResultNamesThatAreNoFolderEntriesAreRefused) {
    TempDir dir;
    auto make = [](const std::vector<std::string>& names, ZOT_SearchReport* report) {
        report->GetPathHash()->AddPath(1, "/data");
        for (const std::string& name : names) {
            tagZOT_FILE_FIND_RESULT record{};
            record.fileName = name.c_str();
            record.pathId = 1;
            record.type = ZOT_RESULT_TYPE_FILE;
            ASSERT_EQ(report->AddResultRecord(record, nullptr, nullptr), 1) << name;
        }
    };
    const std::string plain = dir.File("plain.qvr");
    {
        ZOT_SearchReport report;
        make({"keep", "@@", "#"}, &report);
        ASSERT_EQ(report.Save(plain.c_str(), nullptr, nullptr, nullptr, 0), 1);
    }
    const std::vector<uint8_t> bytes = ReadBytes(plain);
    const std::string marker = "keep@@#";
    const auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
    ASSERT_NE(at, bytes.end());
    const size_t names = static_cast<size_t>(at - bytes.begin()) + 4;
    const struct {
        const char* two; // in place of "@@"
        char one;        // in place of "#"
        uint32_t error;
    } cases[] = {{"..", '#', ZOT_CFGFILE_ERR_DATA},
                 {"a/", '#', ZOT_CFGFILE_ERR_DATA},
                 {"/a", '#', ZOT_CFGFILE_ERR_DATA},
                 {"@@", '.', ZOT_CFGFILE_ERR_DATA},
                 {".a", '#', 0},
                 {"a.", '#', 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.two) + " " + c.one);
        std::vector<uint8_t> changed = bytes;
        std::copy(c.two, c.two + 2, changed.begin() + static_cast<std::ptrdiff_t>(names));
        changed[names + 2] = static_cast<uint8_t>(c.one);
        RepairCrc(&changed);
        const std::string path = dir.File("changed.qvr");
        WriteBytes(path, changed);
        ZOT_SearchReport report;
        uint32_t error = 99;
        EXPECT_EQ(QEL_ReportFile::Load(&report, path.c_str(), nullptr, &error), c.error ? 0 : 1);
        EXPECT_EQ(error, c.error);
    }
    for (const char* name : {"a/b", "..", ".", "/"}) {
        SCOPED_TRACE(name);
        ZOT_SearchReport report;
        make({"keep", name}, &report);
        for (int compress : {0, 1}) {
            const std::string path = dir.File(compress ? "refused-z.qvr" : "refused.qvr");
            uint32_t error = 99;
            EXPECT_EQ(report.Save(path.c_str(), nullptr, nullptr, &error, compress), 0);
            EXPECT_EQ(error, ZOT_CFGFILE_ERR_DATA);
            EXPECT_FALSE(std::filesystem::exists(path));
        }
    }
}

// Seeded random changes to the binary result data of a report tree (what a peer sends): each is refused,
// or read into a report that encodes to data that reads back the same; none costs memory beyond its size.
TEST(QEL_ReportFile, RandomMutationsOfResultData) {
    std::string data;
    {
        ZOT_SearchReport report;
        FillReport(&report, 40, 4);
        ASSERT_EQ(QEL_ReportFile::EncodeData(report, &data), 1);
    }
    ByteMutator mutator(28005);
    int read = 0;
    for (int iteration = 0; iteration < 3000; ++iteration) {
        const std::string b = mutator.Mutate(data);
        ZOT_SearchReport report;
        int ok = 0;
        int64_t peak = 0;
        {
            heap_counter::PeakScope scope;
            ok = QEL_ReportFile::DecodeData(&report, b.data(), b.size());
            peak = scope.PeakAbove();
        }
        ASSERT_LT(peak, 64 * static_cast<int64_t>(b.size()) + (1 << 20)) << iteration;
        if (!ok) continue;
        ++read;
        std::string again;
        ASSERT_EQ(QEL_ReportFile::EncodeData(report, &again), 1);
        ZOT_SearchReport copy;
        ASSERT_EQ(QEL_ReportFile::DecodeData(&copy, again.data(), again.size()), 1) << iteration;
        ASSERT_EQ(copy.GetFilePool()->GetResultCount(), report.GetFilePool()->GetResultCount());
        ASSERT_EQ(copy.GetPathHash()->GetPathCount(), report.GetPathHash()->GetPathCount());
        ASSERT_EQ(copy.GetUserList()->Count(), report.GetUserList()->Count());
    }
    EXPECT_GT(read, 0); // changes inside sizes, times and names keep the data readable
}
