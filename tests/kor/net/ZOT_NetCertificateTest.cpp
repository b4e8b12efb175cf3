/*
 * Checks through the files on disk that a TLS identity, a private key and its certificate, is made
 * by the first Init in a folder, loaded unchanged by a later one, and neither completed nor
 * replaced when it is damaged. The tests work in a fresh temporary folder and use a new
 * ZOT_NetCertificate for each start, so only the files carry the identity from one Init to the
 * next. The last test makes folder syncs fail through a global switch, which has to be off again
 * before the healthy start.
 */
#include "libkor/net/ZOT_NetCertificate.h"
#include "common/FileBytes.h"
#include "common/TempDir.h"
#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/files/ZOT_SyncFolder.h"
#include "libkor/log/ZOT_CaptureLogSink.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using test_files::ReadAll;

} // namespace

TEST(ZOT_NetCertificateTest, MadeOnceWithPrivateModesThenReloaded) {
    TempDir dir;
    // The test does not create this subfolder, so Init has to.
    const std::string config = dir.Path() + "/etc";
    std::string fingerprint;
    {
        ZOT_NetCertificate certificate;
        uint32_t error = 0;
        ASSERT_EQ(certificate.Init(config.c_str(), &error), 1) << error;
        ASSERT_NE(certificate.GetContext(), nullptr);
        fingerprint = certificate.GetFingerprint();
        EXPECT_EQ(fingerprint.size(), 64u);
    }
    for (const char* name : {ZOT_NetCertificate::KEY_FILE, ZOT_NetCertificate::CERT_FILE}) {
        struct stat info {};
        ASSERT_EQ(stat((config + "/" + name).c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    ZOT_NetCertificate again;
    ASSERT_EQ(again.Init(config.c_str(), nullptr), 1);
    EXPECT_EQ(again.GetFingerprint(), fingerprint) << "a restart keeps the identity clients pinned";
}

TEST(ZOT_NetCertificateTest, BrokenOrHalfIdentityIsRefusedAndLeftAlone) {
    TempDir dir;
    const std::string config = dir.Path();
    {
        ZOT_NetCertificate made;
        ASSERT_EQ(made.Init(config.c_str(), nullptr), 1);
    }
    const std::string key = config + "/" + ZOT_NetCertificate::KEY_FILE;
    const std::string cert = config + "/" + ZOT_NetCertificate::CERT_FILE;
    // Kept for comparison after the refusal: a remade certificate would have other bytes and no
    // longer match what clients pinned.
    const std::string certText = ReadAll(cert);

    ASSERT_EQ(ZOT_DeleteFile(key.c_str()), 1);
    ZOT_NetCertificate half;
    EXPECT_EQ(half.Init(config.c_str(), nullptr), 0);
    EXPECT_EQ(ZOT_IsFileExists(key.c_str()), 0) << "no key is made beside an existing certificate";
    EXPECT_EQ(ReadAll(cert), certText);

    // Both files exist again, so this refusal has to come from the key's content and not from a
    // missing file.
    std::ofstream(key) << "not a key";
    ZOT_NetCertificate broken;
    EXPECT_EQ(broken.Init(config.c_str(), nullptr), 0);
    EXPECT_EQ(ReadAll(key), "not a key");
}

// A first making of the identity that fails while it writes (an I/O error at any folder sync of the two
// files) names the file and the reason, and leaves neither file: the next start on a healthy disk makes the
// pair. Before, a failed certificate write said "error:00000000:lib(0)::reason(0)" and left the key alone,
// which every later start refused as half an identity.
TEST(ZOT_NetCertificateTest, AFirstMakingThatFailsToWriteLeavesNothingAndSaysWhichFile) {
    bool certificateFailed = false;
    // pass moves the fault to a later folder sync each round. A round whose fault lies beyond the
    // last sync makes the pair normally, so both outcomes are accepted below.
    for (uint32_t pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        TempDir dir;
        const std::string config = dir.Path() + "/etc";
        ZOT_CaptureLogSink log;
        ZOT_SetSyncFolderFault(EIO, pass, 1);
        ZOT_NetCertificate first;
        const int made = first.Init(config.c_str(), nullptr);
        // A fault that was not reached would still be armed and would hit the healthy start below.
        ZOT_SetSyncFolderFault(0);
        const bool key = ZOT_IsFileExists((config + "/" + ZOT_NetCertificate::KEY_FILE).c_str()) != 0;
        const bool cert = ZOT_IsFileExists((config + "/" + ZOT_NetCertificate::CERT_FILE).c_str()) != 0;
        if (made) {
            EXPECT_TRUE(key && cert);
        } else {
            EXPECT_FALSE(key || cert);
            const bool onKey = log.Contains(config + "/" + ZOT_NetCertificate::KEY_FILE + ": " + strerror(EIO), 5);
            const bool onCert =
                log.Contains(config + "/" + ZOT_NetCertificate::CERT_FILE + ": " + strerror(EIO), 5);
            EXPECT_TRUE(onKey || onCert) << "the failure names the file and the reason";
            certificateFailed = certificateFailed || onCert;
        }
        ZOT_NetCertificate next;
        EXPECT_EQ(next.Init(config.c_str(), nullptr), 1) << "a later start on a healthy disk";
    }
    // Guards the range of passes: if the fault only ever hit the key, cleaning up a finished key
    // after a failed certificate would go untested.
    EXPECT_TRUE(certificateFailed) << "no case failed the certificate's write after the key's";
}
