// The index journal: batches read back in order, an interrupted last append dropped at any cut, damage
// before the end refused, and a failed append leaving nothing behind.
#include "libtrov/reports/ZOT_ReportIndexJournal.h"

#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/base/ZOT_ConfigObj.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using test_files::ReadAll;
using test_files::WriteAll;

// Appends batches named b0, b1, ... each holding one field.
void AppendBatches(const std::string& path, int count) {
    for (int i = 0; i < count; ++i) {
        ZOT_ConfigObj batch("Batch");
        batch.AddField("n", ("b" + std::to_string(i)).c_str());
        uint64_t size = 0;
        ASSERT_EQ(ZOT_ReportIndexJournal::Append(path.c_str(), batch, &size), 1);
        EXPECT_EQ(size, ReadAll(path).size());
    }
}

int ReadNames(const std::string& path, std::vector<std::string>* names) {
    names->clear();
    return ZOT_ReportIndexJournal::Read(
        path.c_str(),
        [&](const ZOT_ConfigObj& batch) {
            std::string value;
            batch.GetField("n", &value);
            names->push_back(value);
            return 1;
        },
        nullptr);
}

} // namespace

TEST(ZOT_ReportIndexJournal, BatchesReadBackInOrder) {
    TempDir dir;
    const std::string path = dir / "j";
    std::vector<std::string> names;
    EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_OK); // no file: no batch
    EXPECT_TRUE(names.empty());
    AppendBatches(path, 3);
    EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1", "b2"}));

    // A batch the caller cannot apply makes the journal untrustworthy.
    EXPECT_EQ(ZOT_ReportIndexJournal::Read(
                  path.c_str(), [](const ZOT_ConfigObj&) { return 0; }, nullptr),
              ZOT_ReportIndexJournal::READ_DAMAGED);
}

TEST(ZOT_ReportIndexJournal, AnyCutInTheLastBatchDropsOnlyIt) {
    TempDir dir;
    const std::string path = dir / "j";
    AppendBatches(path, 2);
    const std::string two = ReadAll(path);
    AppendBatches(path, 1);
    const std::string three = ReadAll(path);
    // Every length between two whole batches and three is an append cut short.
    for (size_t cut = two.size() + 1; cut < three.size(); ++cut) {
        WriteAll(path, three.substr(0, cut));
        std::vector<std::string> names;
        EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_TORN) << cut;
        EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1"})) << cut;
        uint64_t whole = 0;
        ZOT_ReportIndexJournal::Read(
            path.c_str(), [](const ZOT_ConfigObj&) { return 1; }, &whole);
        EXPECT_EQ(whole, two.size()) << cut; // where the file can be cut back to
    }
    // So is a journal cut inside its own magic.
    WriteAll(path, three.substr(0, 5));
    std::vector<std::string> names;
    EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_TORN);
    // The next append starts such a journal over.
    AppendBatches(path, 1);
    EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"b0"}));
}

TEST(ZOT_ReportIndexJournal, DamageBeforeTheEndIsRefused) {
    TempDir dir;
    const std::string path = dir / "j";
    AppendBatches(path, 3);
    const std::string whole = ReadAll(path);
    struct Case {
        size_t offset;
        const char* what;
        int result;
    } const cases[] = {{0, "file magic", ZOT_ReportIndexJournal::READ_DAMAGED},
                       {8, "first batch magic", ZOT_ReportIndexJournal::READ_DAMAGED},
                       {8 + 12 + 3, "first batch payload", ZOT_ReportIndexJournal::READ_DAMAGED},
                       {8 + 8, "first batch checksum", ZOT_ReportIndexJournal::READ_DAMAGED},
                       {whole.size() - 1, "last batch payload", ZOT_ReportIndexJournal::READ_TORN}};
    for (const Case& c : cases) {
        std::string bytes = whole;
        bytes[c.offset] ^= 0x21;
        WriteAll(path, bytes);
        std::vector<std::string> names;
        EXPECT_EQ(ReadNames(path, &names), c.result) << c.what;
    }
}

TEST(ZOT_ReportIndexJournal, FailedAppendLeavesTheJournalAsItWas) {
    TempDir dir;
    const std::string path = dir / "j";
    AppendBatches(path, 2);
    const std::string before = ReadAll(path);

    // The file may grow by a few bytes only: the write stops inside the batch (EFBIG).
    ZOT_ConfigObj batch("Batch");
    batch.AddField("n", std::string(4000, 'x'));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = before.size() + 100;
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int appended = ZOT_ReportIndexJournal::Append(path.c_str(), batch, nullptr);
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(appended, 0);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadAll(path), before);
    std::vector<std::string> names;
    EXPECT_EQ(ReadNames(path, &names), ZOT_ReportIndexJournal::READ_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"b0", "b1"}));

    // A directory where the journal should be: nothing to append to.
    const std::string folder = dir / "d";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(ZOT_ReportIndexJournal::Append(folder.c_str(), batch, nullptr), 0);
}
