// The page spool: segments come back byte for byte (raw, or as deflate data that inflates to them),
// whether still buffered or already in the file; a deflated segment left open is continued by the
// next; the file has no name and goes with Close.
#include "libkor/pdf/ZOT_PdfSpool.h"
#include "common/OpenFilesIn.h"
#include "common/RunTool.h"
#include "common/TempDir.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Content-stream-like bytes: repetitive enough to compress, varied enough to catch a shifted offset.
std::string Bytes(size_t size, uint32_t seed) {
    std::string out;
    out.reserve(size);
    uint32_t x = seed * 2654435761u + 1;
    while (out.size() < size) {
        x = x * 1103515245u + 12345u;
        char line[64];
        int n = snprintf(line, sizeof(line), "%u.%02u %u Td <%04X> Tj\n", (x >> 8) % 800, x % 100,
                         (x >> 4) % 600, x >> 16);
        out.append(line, static_cast<size_t>(n));
    }
    out.resize(size);
    return out;
}

// Raw deflate data inflated by Python's zlib module (a decoder other than the one that wrote it).
std::string Inflate(const std::string& folder, const std::string& data) {
    const std::string path = folder + "/deflated.bin";
    FILE* file = fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (!file) {
        return {};
    }
    fwrite(data.data(), 1, data.size(), file);
    fclose(file);
    int status = -1;
    std::string out = test_tool::RunTool(
        {"/usr/bin/python3", "-c",
         "import sys, zlib; sys.stdout.buffer.write(zlib.decompress(open(sys.argv[1], 'rb').read(), -15))",
         path},
        &status);
    EXPECT_EQ(status, 0) << "not deflate data";
    std::filesystem::remove(path);
    return out;
}

} // namespace

TEST(ZOT_PdfSpool, SegmentsReadBackRawAndDeflated) {
    TempDir dir;
    ZOT_PdfSpool spool;
    ASSERT_TRUE(spool.Open(dir.Path().c_str()));
    EXPECT_EQ(OpenFilesIn(dir.Path()), 1u);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path())) << "the spool has no name in the folder";

    struct Case {
        size_t size;
        bool deflate;
        size_t pieces; // written in this many Write calls
    };
    // Empty, tiny, and larger than the spool's write buffer (so a segment spans buffered and
    // written bytes), each raw and deflated.
    const Case cases[] = {{0, false, 1},      {0, true, 1},      {1, false, 1},        {1, true, 1},
                          {5000, false, 3},   {5000, true, 3},   {700000, false, 7},   {700000, true, 5},
                          {300000, false, 1}, {300000, true, 1}, {64 * 1024, true, 64}};
    struct Stored {
        std::string bytes;
        bool deflate;
        uint64_t offset;
        uint64_t length;
    };
    std::vector<Stored> stored;
    uint32_t seed = 1;
    for (const Case& c : cases) {
        std::string bytes = Bytes(c.size, seed++);
        ASSERT_TRUE(spool.BeginSegment(c.deflate));
        size_t step = c.size / c.pieces + 1;
        for (size_t at = 0; at < bytes.size(); at += step) {
            ASSERT_TRUE(spool.Write(bytes.data() + at, std::min(step, bytes.size() - at)));
        }
        Stored s{bytes, c.deflate, 0, 0};
        ASSERT_TRUE(spool.EndSegment(&s.offset, &s.length));
        EXPECT_EQ(spool.GetSegmentInput(), c.size);
        if (!c.deflate) {
            EXPECT_EQ(s.length, c.size);
        }
        stored.push_back(std::move(s));
    }
    uint64_t expectedOffset = 0;
    for (const Stored& s : stored) {
        SCOPED_TRACE(std::to_string(s.bytes.size()) + (s.deflate ? " deflated" : " raw"));
        EXPECT_EQ(s.offset, expectedOffset) << "segments follow each other";
        expectedOffset += s.length;
        std::string back(s.length, '\0');
        ASSERT_TRUE(spool.ReadAt(s.offset, back.data(), back.size()));
        EXPECT_TRUE((s.deflate ? Inflate(dir.Path(), back) : back) == s.bytes) << "bytes differ";
        if (s.deflate && s.bytes.size() > 1000) {
            EXPECT_LT(back.size(), s.bytes.size());
        }
    }
    EXPECT_EQ(spool.GetSize(), expectedOffset);

    // A segment ended as not final goes on in the next one: read together they inflate to both.
    const std::string head = Bytes(90000, 77);
    const std::string rest = Bytes(3000, 78);
    uint64_t offsets[2] = {};
    uint64_t lengths[2] = {};
    ASSERT_TRUE(spool.BeginSegment(true));
    ASSERT_TRUE(spool.Write(head.data(), head.size()));
    ASSERT_TRUE(spool.EndSegment(&offsets[0], &lengths[0], false));
    ASSERT_TRUE(spool.BeginSegment(true));
    ASSERT_TRUE(spool.Write(rest.data(), rest.size()));
    ASSERT_TRUE(spool.EndSegment(&offsets[1], &lengths[1], true));
    std::string both(lengths[0] + lengths[1], '\0');
    ASSERT_TRUE(spool.ReadAt(offsets[0], both.data(), lengths[0]));
    ASSERT_TRUE(spool.ReadAt(offsets[1], both.data() + lengths[0], lengths[1]));
    EXPECT_TRUE(Inflate(dir.Path(), both) == head + rest) << "continued deflate data";
    expectedOffset += lengths[0] + lengths[1];
    // A read past the end fails instead of returning stale bytes.
    char byte = 0;
    EXPECT_FALSE(spool.ReadAt(spool.GetSize(), &byte, 1));
    EXPECT_EQ(spool.GetErrno(), 0);

    spool.Close();
    EXPECT_EQ(OpenFilesIn(dir.Path()), 0u) << "the spool's space goes with its descriptor";
    EXPECT_FALSE(spool.ReadAt(0, &byte, 1));
}

TEST(ZOT_PdfSpool, UnusableFolderAndMisuseFail) {
    TempDir dir;
    ZOT_CaptureLogSink capture;
    ZOT_PdfSpool spool;
    EXPECT_FALSE(spool.Open((dir.Path() + "/missing").c_str()));
    EXPECT_NE(spool.GetErrno(), 0);
    EXPECT_TRUE(capture.Contains("ZOT_PdfSpool::Open: cannot create the page spool", 5));
    EXPECT_FALSE(spool.BeginSegment(false)) << "nothing to write to";

    ZOT_PdfSpool other;
    ASSERT_TRUE(other.Open(dir.Path().c_str()));
    EXPECT_FALSE(other.Write("x", 1)) << "a write outside a segment";
    uint64_t offset = 0;
    uint64_t length = 0;
    EXPECT_FALSE(other.EndSegment(&offset, &length));
    // After a failure nothing more is stored.
    EXPECT_FALSE(other.BeginSegment(false));
}
