/*
 * Checks the file of known servers, which ties a host and port to the certificate fingerprint seen
 * on first contact. Check stores the fingerprint of an unknown server, accepts the same one later
 * and refuses a different one until Forget has removed the entry. The state lives in the file
 * named by path, so successive calls in a test build on each other.
 */
#include "libkor/net/ZOT_NetPinStore.h"
#include "common/TempDir.h"
#include "libkor/files/ZOT_ReplaceFile.h"
#include "libkor/log/ZOT_CaptureLogSink.h"
#include "libkor/net/ZOT_NetFrame.h"
#include "libkor/net/ZOT_NetTransport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>

TEST(ZOT_NetPinStoreTest, PinsFirstAcceptsSameRefusesChanged) {
    TempDir dir;
    // The profile folder does not exist yet, so the first Check has to create it along with the
    // file.
    const std::string path = dir.Path() + "/profile/known-servers";
    const std::string a(64, 'a'), b(64, 'b');
    uint32_t error = 0;
    ASSERT_EQ(ZOT_NetPinStore::Check(path, "Server1", 4000, a, &error), 1);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The order of the rows matters, as each one sees the pins made before it: port 4001 is first
    // pinned to b, and only then is a refused there.
    struct Case {
        const char* host;
        uint16_t port;
        const std::string& fingerprint;
        int result;
        uint32_t error;
    } cases[] = {
        {"Server1", 4000, a, 1, 0},
        {"server1", 4000, a, 1, 0}, // host names compare without case
        {"SERVER1", 4000, b, 0, ZOT_NET_ERR_PIN_CHANGED},
        {"Server1", 4001, b, 1, 0}, // another port is another server: pinned now
        {"Server1", 4001, a, 0, ZOT_NET_ERR_PIN_CHANGED},
        {"other", 4000, b, 1, 0},
    };
    for (const Case& c : cases) {
        error = 0;
        EXPECT_EQ(ZOT_NetPinStore::Check(path, c.host, c.port, c.fingerprint, &error), c.result)
            << c.host << ":" << c.port;
        EXPECT_EQ(error, c.error) << c.host << ":" << c.port;
    }
}

TEST(ZOT_NetPinStoreTest, ChangedPinMessageSaysHowToAcceptAndForgetDoesIt) {
    TempDir dir;
    const std::string path = dir.Path() + "/known-servers";
    const std::string a(64, 'a'), b(64, 'b');
    ASSERT_EQ(ZOT_NetPinStore::Check(path, "host", 4000, a, nullptr), 1);
    ASSERT_EQ(ZOT_NetPinStore::Check(path, "keep", 4000, a, nullptr), 1);
    {
        ZOT_CaptureLogSink log;
        uint32_t error = 0;
        // The refusal must not store b, or the changed certificate would be accepted on the next
        // try without Forget.
        EXPECT_EQ(ZOT_NetPinStore::Check(path, "host", 4000, b, &error), 0);
        EXPECT_TRUE(log.Contains("has changed", 5));
        EXPECT_TRUE(log.Contains("remove the line for host:4000 from " + path));
    }
    ASSERT_EQ(ZOT_NetPinStore::Forget(path, "host", 4000), 1);
    EXPECT_EQ(ZOT_NetPinStore::Check(path, "host", 4000, b, nullptr), 1);
    uint32_t error = 0;
    EXPECT_EQ(ZOT_NetPinStore::Check(path, "keep", 4000, b, &error), 0) << "other pins stay";
    EXPECT_EQ(error, uint32_t(ZOT_NET_ERR_PIN_CHANGED));
}

// A pin file that cannot be read or written is named with the system's reason, in the words a client
// prints when its connection fails for it.
TEST(ZOT_NetPinStoreTest, AFileThatCannotBeReadOrWrittenIsNamedWithTheReason) {
    TempDir dir;
    // A plain file where a folder is needed makes opening anything below it fail with ENOTDIR.
    const std::string notFolder = dir.Path() + "/plain-file";
    std::ofstream(notFolder) << "x";
    struct Case {
        const char* what;
        std::string path;
        uint32_t commitError; // a failed write's errno (ZOT_ReplaceFile's test fault), or 0
        const char* reason;
    } const cases[] = {
        {"a folder that is a file", notFolder + "/known-servers", 0, "Not a directory"},
        {"a full disk", dir.Path() + "/known-servers", ENOSPC, "No space left on device"},
    };
    const std::string fingerprint(64, 'a');
    for (const Case& c : cases) {
        ZOT_CaptureLogSink log;
        uint32_t error = 0;
        // The setting outlives this call, so it is cleared straight after Check, before any
        // expectation. 0 means no fault, as in the first case.
        ZOT_ReplaceFile::SetFailBeforeRename(c.commitError);
        const int done = ZOT_NetPinStore::Check(c.path, "files.example", 9370, fingerprint, &error);
        ZOT_ReplaceFile::SetFailBeforeRename(0);
        EXPECT_EQ(done, 0) << c.what;
        EXPECT_EQ(error, ZOT_NET_ERR_PIN_STORE) << c.what;
        // The error code only says that the store failed, and the fault is already cleared, so the
        // system's reason has to be the one kept from the failed Check.
        EXPECT_EQ(ZOT_NetTransport::DescribeConnectError(error, "files.example", 9370, c.path),
                  "the file of known servers " + c.path + " cannot be read or written: " + c.reason)
            << c.what;
    }
}
