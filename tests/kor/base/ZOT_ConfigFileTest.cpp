#include "libkor/base/ZOT_ConfigFile.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include "common/ByteMutator.h"
#include "common/CraftedConfigFile.h"
#include "common/FileBytes.h"
#include "common/HeapCounter.h"
#include "common/PeakRss.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

class ZOT_ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(m_temp.Path().empty()); }

    std::string Path(const char* name) const { return m_dir + "/" + name; }

    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        DIR* dir = opendir(m_dir.c_str());
        while (dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir m_temp;
    const std::string& m_dir = m_temp.Path();
};

std::unique_ptr<ZOT_ConfigObj> Sample() {
    auto root = std::make_unique<ZOT_ConfigObj>("SearchConf");
    root->AddField("Port", uint32_t(4812));
    root->AddField("Text", "\x01\xff value");
    ZOT_Field* bare = nullptr;
    root->AddField("Bare", &bare, 1, 0);
    ZOT_ConfigObj* users = root->AddConfigObj("Users");
    for (int i = 0; i < 500; ++i)
        users->AddConfigObj(std::to_string(i).c_str())
            ->AddField("Name", ("user" + std::to_string(i)).c_str());
    return root;
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Recomputes the trailing CRC-32 (bitwise, reflected 0xEDB88320), so that a test can damage the inside of a
// file consistently.
void FixCrc(std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    PutU32(bytes, bytes.size() - 4, ~crc);
}

// Saves under a file size limit (with SIGXFSZ ignored, the write fails with EFBIG) and exits 0 when the save
// reported exactly that.
[[noreturn]] void SaveUnderSizeLimit(const std::string& path) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{64, 64};
    setrlimit(RLIMIT_FSIZE, &limit);
    uint32_t error = 0;
    const int saved = Sample()->Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 0, &error);
    _exit(saved == 0 && error == EFBIG ? 0 : 1);
}

TEST_F(ZOT_ConfigFileTest, SaveLoadRoundTrip) {
    auto tree = Sample();
    const std::string path = Path("conf.cfg");
    const mode_t oldMask = umask(0); // the file mode must not depend on the umask
    uint32_t error = 99;
    const int saved = tree->Save(path.c_str(), ZOT_CONFIG_FILE_REPORT_INDEX, 9, &error);
    umask(oldMask);
    ASSERT_EQ(saved, 1);
    EXPECT_EQ(error, 0u);

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    const std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 8), "TRVCFG01");
    EXPECT_EQ(bytes.substr(8, 4), std::string("\xf9\x03\x00\x00", 4)); // 1017
    EXPECT_EQ(bytes.substr(12, 4), std::string(4, '\0'));
    EXPECT_EQ(Entries(), std::vector<std::string>{"conf.cfg"}); // no temporary file left

    ZOT_ConfigObj loaded("SearchConf");
    loaded.AddField("Stale", "x");
    uint32_t type = 0;
    ASSERT_EQ(loaded.Load(path.c_str(), &error, &type), 1);
    EXPECT_EQ(type, ZOT_CONFIG_FILE_REPORT_INDEX);
    EXPECT_EQ(loaded.IsEqual(tree.get()), 1);

    // Saving again replaces the file.
    tree->DeleteField("Users");
    ASSERT_EQ(tree->Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 1, &error), 1);
    ASSERT_EQ(loaded.Load(path.c_str(), &error, &type), 1);
    EXPECT_EQ(type, ZOT_CONFIG_FILE_CONFIGURATION);
    EXPECT_EQ(loaded.IsEqual(tree.get()), 1);
}

// A tree beyond the caller's limits is refused before anything is written; a caller with room for it
// (an index of many reports) writes and reads it back under the same limits.
TEST_F(ZOT_ConfigFileTest, WriteHonoursTheCallersLimits) {
    auto tree = Sample();
    const std::string path = Path("limits.cfg");
    ZOT_CodecLimits tight;
    tight.maxNodes = 2;
    uint32_t error = 0;
    EXPECT_EQ(ZOT_ConfigFile::Write(*tree, path.c_str(), ZOT_CONFIG_FILE_REPORT_INDEX, 9, &error, tight), 0);
    EXPECT_TRUE(Entries().empty());

    ZOT_CodecLimits roomy;
    roomy.maxNodes = 64ull << 20;
    ASSERT_EQ(ZOT_ConfigFile::Write(*tree, path.c_str(), ZOT_CONFIG_FILE_REPORT_INDEX, 9, &error, roomy), 1);
    std::unique_ptr<ZOT_ConfigObj> loaded;
    ASSERT_EQ(ZOT_ConfigFile::Read(path.c_str(), &loaded, &error, nullptr, roomy), 1);
    EXPECT_EQ(loaded->IsEqual(tree.get()), 1);
}

// A tree's codec bytes cut into runs compressed apart (at object boundaries as a configuration keeps its
// parts, at odd bytes, with empty runs, over many deflate blocks) make one file that today's reader reads
// back equal to the tree and whose body is one zlib stream of the whole encoding, its Adler-32 included.
TEST_F(ZOT_ConfigFileTest, AFileWrittenFromRunsCompressedApartIsOneStream) {
    auto tree = Sample();
    // Poorly compressible values, so that a run spans several deflate blocks.
    ZOT_ConfigObj* noise = tree->AddConfigObj("Noise");
    uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        std::string value(200, '\0');
        for (char& c : value)
            c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        noise->AddField(("n" + std::to_string(i)).c_str(), value.c_str());
    }
    tree->AddConfigObj("Empty");
    std::vector<uint8_t> encoded;
    ASSERT_EQ(ZOT_ConfigCodec::Encode(*tree, encoded), 1);
    size_t header = 0;
    uint32_t count = 0;
    ASSERT_EQ(ZOT_ConfigCodec::GetObjectHeader(encoded.data(), encoded.size(), &header, &count), 1);
    // Where each top-level child starts, as a configuration's parts do.
    std::vector<size_t> children{header};
    for (const ZOT_Field* field = tree->GetHead(); field; field = field->GetNext()) {
        ZOT_ConfigObj one("one");
        one.AddField(field->Clone());
        children.push_back(children.back() + ZOT_ConfigCodec::GetEncodedSize(one) - 9 - 3);
    }
    ASSERT_EQ(children.back(), encoded.size());

    struct Case {
        const char* what;
        std::vector<size_t> cuts; // run boundaries inside the encoding
        int level;
    };
    std::vector<size_t> odd;
    for (size_t at = 1; at < encoded.size(); at += 7919)
        odd.push_back(at);
    const Case cases[] = {
        {"one run", {}, 1},
        {"the root's header, then each child apart", children, 1},
        {"each child apart, best level", children, 9},
        {"each child apart, zlib's default level", children, -1},
        {"odd bytes, empty runs among them", {0, 1, 1, 5, 5, 5000, 5001, encoded.size(), encoded.size()}, 1},
        {"every 7919 bytes", odd, 6},
    };
    for (const Case& c : cases) {
        std::vector<ZOT_ConfigFile::Run> runs(c.cuts.size() + 1);
        std::vector<const ZOT_ConfigFile::Run*> pointers;
        size_t from = 0;
        for (size_t i = 0; i < runs.size(); ++i) {
            const size_t to = i < c.cuts.size() ? c.cuts[i] : encoded.size();
            ASSERT_EQ(ZOT_ConfigFile::DeflateRun(encoded.data() + from, to - from, c.level, &runs[i]), 1)
                << c.what;
            EXPECT_EQ(runs[i].length, to - from) << c.what;
            pointers.push_back(&runs[i]);
            from = to;
        }
        const std::string path = Path("runs.cfg");
        uint32_t error = 99;
        ASSERT_EQ(ZOT_ConfigFile::WriteRuns(pointers, tree->GetTotalFieldCount(), path.c_str(),
                                            ZOT_CONFIG_FILE_CONFIGURATION, c.level, &error),
                  1)
            << c.what;
        EXPECT_EQ(error, 0u) << c.what;

        std::unique_ptr<ZOT_ConfigObj> loaded;
        uint32_t type = 0;
        ASSERT_EQ(ZOT_ConfigFile::Read(path.c_str(), &loaded, &error, &type), 1) << c.what;
        EXPECT_EQ(type, ZOT_CONFIG_FILE_CONFIGURATION) << c.what;
        EXPECT_EQ(loaded->IsEqual(tree.get()), 1) << c.what;

        // The body alone, inflated by zlib as one stream (which checks its header and Adler-32).
        const std::string bytes = ReadAll(path);
        ASSERT_GT(bytes.size(), ZOT_ConfigFile::HEADER_SIZE + ZOT_ConfigFile::TRAILER_SIZE) << c.what;
        std::vector<uint8_t> raw(encoded.size() + 1);
        uLongf rawLength = raw.size();
        const std::string body =
            bytes.substr(ZOT_ConfigFile::HEADER_SIZE,
                         bytes.size() - ZOT_ConfigFile::HEADER_SIZE - ZOT_ConfigFile::TRAILER_SIZE);
        EXPECT_EQ(
            uncompress(raw.data(), &rawLength, reinterpret_cast<const Bytef*>(body.data()), body.size()),
            Z_OK)
            << c.what;
        raw.resize(rawLength);
        EXPECT_TRUE(raw == encoded) << c.what;
        EXPECT_EQ(static_cast<uint8_t>(bytes[16]) | static_cast<uint8_t>(bytes[17]) << 8 |
                      static_cast<uint8_t>(bytes[18]) << 16 |
                      static_cast<uint32_t>(static_cast<uint8_t>(bytes[19])) << 24,
                  encoded.size())
            << c.what;
    }
}

// A run is kept (a configuration keeps one per part from save to save): it holds its compressed bytes,
// not the room compressing them took, which is about as large as its input.
TEST_F(ZOT_ConfigFileTest, ARunHoldsOnlyItsCompressedBytes) {
    const std::vector<uint8_t> input(4u << 20, 'x');
    ZOT_ConfigFile::Run run;
    ASSERT_EQ(ZOT_ConfigFile::DeflateRun(input.data(), input.size(), 1, &run), 1);
    EXPECT_LT(run.deflated.size(), input.size() / 100);
    EXPECT_LE(run.deflated.capacity(), run.deflated.size() + 64);
}

// Some 30 KB of zlib that inflate to six million of the smallest nodes: refused as too large with the
// limit named, without building a node (peak resident set measured in a copy of the process).
TEST_F(ZOT_ConfigFileTest, CompressedTreeIsBudgetedByTheFileSize) {
    const std::vector<uint8_t> raw = test_files::TinyNodes(6000000);
    const std::string bytes = test_files::CraftConfigFile(raw, ZOT_CONFIG_FILE_CONFIGURATION);
    ASSERT_FALSE(bytes.empty());
    ASSERT_LT(bytes.size(), 64u << 10);
    const std::string path = Path("bomb.cfg");
    WriteAll(path, bytes);
    ZOT_CodecLimits fileLimits;
    fileLimits.maxNodes = ZOT_ConfigFile::GetNodeBudget(bytes.size());
    const uint64_t budget = ZOT_ConfigCodec::GetNodeBudget(raw.size(), fileLimits);
    EXPECT_EQ(budget, ZOT_ConfigFile::FREE_NODES + ZOT_ConfigFile::NODES_PER_FILE_BYTE * bytes.size());
    const std::string message = "ZOT_ConfigFile::Read: Tree too large - " + path + " (more than " +
                                std::to_string(budget) + " nodes for a file of " +
                                std::to_string(bytes.size()) + " bytes)";
    const peak_rss::Result r = peak_rss::Measure([&] {
        ZOT_CaptureLogSink log;
        std::unique_ptr<ZOT_ConfigObj> out;
        uint32_t error = 0;
        if (ZOT_ConfigFile::Read(path.c_str(), &out, &error)) return 1;
        return error == ZOT_CFGFILE_ERR_TOO_LARGE && log.Contains(message, 5) ? 2 : 3;
    });
    ASSERT_TRUE(r.ran);
    EXPECT_EQ(r.value, 2) << "expected a refusal logged as: " << message;
    // What it costs is the inflated bytes (while the buffer grows, its old and new blocks live at once),
    // never the nodes they describe: six million nodes would take some 850 MB.
    const int64_t inflated = static_cast<int64_t>(raw.size() + bytes.size());
    EXPECT_LT(r.heapAbove, inflated * 2 + (1 << 20));
    if (peak_rss::kMeaningful) {
        EXPECT_LT(r.rssAbove, inflated * 3 + (16 << 20));
    }
    printf("%zu-byte file of %zu inflated bytes: peak RSS +%lld KiB, heap +%lld KiB\n", bytes.size(),
           raw.size(), static_cast<long long>(r.rssAbove >> 10), static_cast<long long>(r.heapAbove >> 10));

    // Write refuses to make such a file (here of 200,000 nodes), whatever the codec limits allow.
    std::unique_ptr<ZOT_ConfigObj> tree;
    ZOT_CodecLimits unbounded;
    unbounded.maxNodes = 1ull << 30;
    unbounded.bytesPerNode = 0;
    const std::vector<uint8_t> smaller = test_files::TinyNodes(200000);
    ASSERT_EQ(ZOT_ConfigCodec::Decode(smaller.data(), smaller.size(), &tree, nullptr, unbounded), 1);
    uint32_t error = 0;
    EXPECT_EQ(ZOT_ConfigFile::Write(*tree, Path("refused.cfg").c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9,
                                    &error, unbounded),
              0);
    EXPECT_EQ(error, ZOT_CFGFILE_ERR_TOO_LARGE);
}

TEST_F(ZOT_ConfigFileTest, DamagedFilesAreRefusedAndLeaveTheObjectAlone) {
    const std::string good = Path("good.cfg");
    ASSERT_EQ(Sample()->Save(good.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr), 1);
    const std::string bytes = ReadAll(good);

    struct Case {
        const char* what;
        std::string bytes;
        uint32_t error;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", "", ZOT_CFGFILE_ERR_FORMAT});
    cases.push_back({"header only", bytes.substr(0, 20), ZOT_CFGFILE_ERR_FORMAT});
    cases.push_back({"truncated", bytes.substr(0, bytes.size() - 1), ZOT_CFGFILE_ERR_CRC});
    {
        std::string b = bytes;
        b[3] = 'X';
        cases.push_back({"magic", b, ZOT_CFGFILE_ERR_FORMAT});
    }
    {
        std::string b = bytes;
        PutU32(b, 12, 1);
        FixCrc(b);
        cases.push_back({"unknown flags", b, ZOT_CFGFILE_ERR_FORMAT});
    }
    for (size_t at : {size_t(9), size_t(17), size_t(25), bytes.size() / 2, bytes.size() - 1}) {
        std::string b = bytes;
        b[at] ^= 0x10;
        cases.push_back({"flipped byte", b, ZOT_CFGFILE_ERR_CRC});
    }
    for (uint32_t raw : {0u, 100u, 0x7FFFFFFFu}) {
        std::string b = bytes;
        PutU32(b, 16, raw);
        FixCrc(b);
        cases.push_back(
            {"raw length lies", b, raw > (256u << 20) ? ZOT_CFGFILE_ERR_TOO_LARGE : ZOT_CFGFILE_ERR_DATA});
    }
    {
        std::string b = bytes;
        b[22] ^= 0x55; // inside the zlib stream
        FixCrc(b);
        cases.push_back({"body damaged under a good checksum", b, ZOT_CFGFILE_ERR_DATA});
    }

    ZOT_CaptureLogSink capture;
    const std::string path = Path("bad.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        ZOT_ConfigObj target("target");
        target.AddField("Keep", "me");
        uint32_t error = 0;
        EXPECT_EQ(target.Load(path.c_str(), &error), 0);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(target.GetFieldCount(), 1u);
        EXPECT_EQ(target.IsFieldExists("Keep"), 1);
    }
    ZOT_ConfigObj target("target");
    uint32_t error = 0;
    EXPECT_EQ(target.Load(Path("missing.cfg").c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(ENOENT));
    EXPECT_EQ(target.Load(m_dir.c_str(), &error), 0);
    EXPECT_EQ(error, uint32_t(EISDIR));
    EXPECT_EQ(target.Load(nullptr, &error), 0);
    EXPECT_EQ(error, ZOT_CFGFILE_ERR_ARGUMENT);
}

// The raw length of the header is a claim: a file costs memory by what its body really inflates to.
TEST_F(ZOT_ConfigFileTest, ClaimedRawLengthCostsNothingBeyondTheBody) {
    auto withValue = [](size_t length) {
        auto root = std::make_unique<ZOT_ConfigObj>("SearchConf");
        root->AddField("Blob", std::string(length, '\0').c_str(), static_cast<uint32_t>(length), 0);
        return root;
    };
    auto saved = [&](const ZOT_ConfigObj& tree, const char* name) {
        const std::string path = Path(name);
        EXPECT_EQ(tree.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr), 1);
        return ReadAll(path);
    };
    auto claiming = [](std::string bytes, uint32_t raw) {
        PutU32(bytes, 16, raw);
        FixCrc(bytes);
        return bytes;
    };
    const std::string empty = saved(ZOT_ConfigObj("SearchConf"), "empty.cfg");
    const std::string oneMiB = saved(*withValue(1u << 20), "one.cfg");
    const std::string twoMiB = saved(*withValue(2u << 20), "two.cfg");
    uint32_t twoRaw = 0;
    for (int i = 3; i >= 0; --i)
        twoRaw = twoRaw << 8 | static_cast<uint8_t>(twoMiB[16 + i]);

    struct Case {
        const char* what;
        std::string bytes;
        int loads;
        uint32_t error;
        int64_t maxPeak; // bytes above what was live before the load
    };
    const Case cases[] = {
        {"empty body claims the whole limit", claiming(empty, 256u << 20), 0, ZOT_CFGFILE_ERR_DATA, 64 << 10},
        {"1 MiB body claims 200 MiB", claiming(oneMiB, 200u << 20), 0, ZOT_CFGFILE_ERR_DATA, 64 << 10},
        {"2 MiB body claims a byte more", claiming(twoMiB, twoRaw + 1), 0, ZOT_CFGFILE_ERR_DATA, 5 << 20},
        {"2 MiB body claims a byte less", claiming(twoMiB, twoRaw - 1), 0, ZOT_CFGFILE_ERR_DATA, 5 << 20},
        {"2 MiB tree as written", twoMiB, 1, 0, 9 << 20},
    };
    const std::string path = Path("claim.cfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        uint32_t error = 99;
        std::unique_ptr<ZOT_ConfigObj> out;
        int loaded = 0;
        int64_t peak = 0;
        {
            heap_counter::PeakScope scope;
            loaded = ZOT_ConfigFile::Read(path.c_str(), &out, &error);
            peak = scope.PeakAbove();
        }
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(error, c.error);
        EXPECT_LT(peak, c.maxPeak);
        if (c.loads) {
            std::string blob;
            ASSERT_EQ(out->GetField("Blob", &blob), 1);
            EXPECT_EQ(blob.size(), 2u << 20);
        }
    }
}

// Seeded random changes, most of them behind a repaired checksum so that they reach the body: every
// file is refused with a code and no tree, or gives a tree, and none costs memory beyond its size.
TEST_F(ZOT_ConfigFileTest, RandomMutationsAreRefusedCleanlyOrLoadATree) {
    const std::string good = Path("good.cfg");
    ASSERT_EQ(Sample()->Save(good.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr), 1);
    const std::string bytes = ReadAll(good);
    ByteMutator mutator(28001);
    const std::string path = Path("mutated.cfg");
    int loaded = 0;
    for (int iteration = 0; iteration < 600; ++iteration) {
        std::string b = mutator.Mutate(bytes);
        if (b.size() >= 4 && mutator.Below(4) != 0) FixCrc(b);
        WriteAll(path, b);
        std::unique_ptr<ZOT_ConfigObj> out;
        uint32_t error = 0;
        int read = 0;
        int64_t peak = 0;
        {
            heap_counter::PeakScope scope;
            read = ZOT_ConfigFile::Read(path.c_str(), &out, &error);
            peak = scope.PeakAbove();
        }
        ASSERT_LT(peak, 64 * static_cast<int64_t>(b.size()) + (1 << 20)) << iteration;
        if (read) {
            ++loaded;
            ASSERT_EQ(error, 0u);
            ASSERT_NE(out, nullptr);
        } else {
            ASSERT_NE(error, 0u) << iteration;
            ASSERT_EQ(out, nullptr);
        }
    }
    RecordProperty("Loaded", std::to_string(loaded));
}

TEST_F(ZOT_ConfigFileTest, FailedRenameLeavesTargetAndNoTemporaryFile) {
    // A directory cannot be replaced by a file, not even by root.
    const std::string path = Path("conf.cfg");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    WriteAll(path + "/inside", "old");
    ZOT_CaptureLogSink capture;
    uint32_t error = 0;
    EXPECT_EQ(Sample()->Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error), 0);
    EXPECT_EQ(error, uint32_t(EISDIR));
    EXPECT_TRUE(capture.Contains("ZOT_ConfigFile::Write: Cannot write", 5));
    EXPECT_EQ(ReadAll(path + "/inside"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"conf.cfg"});

    EXPECT_EQ(Sample()->Save(Path("no/such/folder.cfg").c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, &error),
              0);
    EXPECT_EQ(error, uint32_t(ENOENT));
    EXPECT_EQ(Sample()->Save(Path("x.cfg").c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 10, &error), 0);
    EXPECT_EQ(error, ZOT_CFGFILE_ERR_ARGUMENT);
}

TEST_F(ZOT_ConfigFileTest, FailedWriteLeavesTheOldFile) {
    const std::string path = Path("conf.cfg");
    ZOT_ConfigObj old("old");
    old.AddField("Version", "1");
    ASSERT_EQ(old.Save(path.c_str(), ZOT_CONFIG_FILE_CONFIGURATION, 9, nullptr), 1);
    const std::string before = ReadAll(path);

    // In a child process, a file size limit makes the write of the new file fail part way (for root too).
    EXPECT_EXIT(SaveUnderSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"conf.cfg"});
    ZOT_ConfigObj loaded("x");
    ASSERT_EQ(loaded.Load(path.c_str(), nullptr), 1);
    EXPECT_EQ(loaded.IsFieldExists("Version"), 1);
}

TEST_F(ZOT_ConfigFileTest, KeepBadFileMovesItAside) {
    const std::string path = Path("conf.cfg");
    WriteAll(path, "garbage 1");
    std::string kept1;
    ASSERT_EQ(ZOT_ConfigFile::KeepBadFile(path.c_str(), &kept1), 1);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
    EXPECT_EQ(kept1.rfind(path + ".bad-", 0), 0u);
    EXPECT_EQ(ReadAll(kept1), "garbage 1");

    // A second bad file in the same second does not overwrite the first.
    WriteAll(path, "garbage 2");
    std::string kept2;
    ASSERT_EQ(ZOT_ConfigFile::KeepBadFile(path.c_str(), &kept2), 1);
    EXPECT_NE(kept2, kept1);
    EXPECT_EQ(ReadAll(kept1), "garbage 1");
    EXPECT_EQ(ReadAll(kept2), "garbage 2");
    ZOT_CaptureLogSink capture;
    EXPECT_EQ(ZOT_ConfigFile::KeepBadFile(path.c_str()), 0); // nothing left to move
}

} // namespace
