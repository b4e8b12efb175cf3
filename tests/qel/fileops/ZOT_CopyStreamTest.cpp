/*
 * Real files go through a stream object that outlives a single copy, and each run is judged by the
 * bytes that arrive, the reported count and the error number. CopyFile opens a source and a new
 * target, hands both descriptors to Copy and closes them again. The two failure tests open their
 * own descriptors instead, so that exactly one side of the copy is bound to fail.
 */
#include "libqel/fileops/ZOT_CopyStream.h"

#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>

namespace copy_stream_test {

using namespace fileop_tree;

constexpr uint32_t kBuffer = 64 * 1024;

// The same size and seed give the same bytes, so a failing size can be repeated. The cast keeps
// the low 8 bits of each 32-bit number.
std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng());
    return s;
}

// O_EXCL makes the open fail when the target exists, so a caller needs a fresh target name for
// each call.
int CopyFile(ZOT_CopyStream* stream, const std::string& from, const std::string& to, uint64_t* copied, int* error) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    int ok = stream->Copy(in, out, copied, error);
    close(in);
    close(out);
    return ok;
}

TEST(ZOT_CopyStreamThreads, EveryByteArrivesForSizesAroundTheBufferSize) {
    TempDir dir;
    // The last size is 80 full buffers of 65536 bytes plus 123, so it ends in a short block.
    const size_t sizes[] = {0, 1, kBuffer - 1, kBuffer, kBuffer + 1, 3 * kBuffer, 5 * 1024 * 1024 + 123};
    // One writer, and several writing out of order at their own positions; one stream serves many files.
    for (uint32_t streams : {1u, 3u}) {
        ZOT_CopyStream stream(streams, kBuffer, 8, 4096);
        ASSERT_EQ(stream.GetStreamCount(), streams);
        for (size_t size : sizes) {
            const std::string data = RandomBytes(size, static_cast<uint32_t>(size + streams));
            const std::string from = dir / ("in-" + std::to_string(streams) + "-" + std::to_string(size));
            const std::string to = from + ".copy";
            WriteText(from, data);
            // Neither start value is a valid result: Copy has to write both, even for the empty
            // file, where copied must go from 99 to 0.
            uint64_t copied = 99;
            int error = -1;
            ASSERT_EQ(CopyFile(&stream, from, to, &copied, &error), 1) << size;
            EXPECT_EQ(error, 0);
            EXPECT_EQ(copied, size);
            EXPECT_TRUE(ReadText(to) == data) << "bytes differ, size " << size << ", streams " << streams;
        }
    }
}

TEST(ZOT_CopyStreamThreads, AWriteFailureIsReportedAndTheStreamStaysUsable) {
    TempDir dir;
    const std::string data = RandomBytes(4 * kBuffer + 5, 3);
    WriteText(dir / "in", data);
    ZOT_CopyStream stream(2, kBuffer, 4, 0);
    int in = open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC);
    int readOnly = open((dir / "in").c_str(), O_RDONLY | O_CLOEXEC); // cannot be written
    uint64_t copied = 99;
    int error = 0;
    // Data of 4 * 65536 + 5 bytes needs a fifth block. The source reads well, so EBADF can come
    // from the write side alone, and copied must drop from 99 to 0.
    EXPECT_EQ(stream.Copy(in, readOnly, &copied, &error), 0);
    EXPECT_EQ(error, EBADF);
    EXPECT_EQ(copied, 0u);
    close(in);
    close(readOnly);
    EXPECT_EQ(ReadText(dir / "in"), data);
    // The next file copies cleanly.
    ASSERT_EQ(CopyFile(&stream, dir / "in", dir / "out", &copied, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(ReadText(dir / "out") == data);
}

TEST(ZOT_CopyStreamThreads, AReadFailureIsReported) {
    TempDir dir;
    WriteText(dir / "in", "data");
    ZOT_CopyStream stream(1, kBuffer, 2, 0);
    int folder = open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // read() gives EISDIR
    int out = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    uint64_t copied = 99;
    int error = 0;
    // Here the target is writable and the source is what fails: a folder can be opened for
    // reading, but its bytes cannot be read.
    EXPECT_EQ(stream.Copy(folder, out, &copied, &error), 0);
    EXPECT_EQ(error, EISDIR);
    close(folder);
    close(out);
}

} // namespace copy_stream_test
