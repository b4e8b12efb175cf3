/*
 * Runs whole zip jobs on real folders and judges them by what is left on disk, by the manager's
 * own reports and by outside tools that read the archive. A test fills a command, hands it to a
 * manager through Init, runs the job and only then looks at inputs and destination. The thread
 * running through the tests is that a move may take an original away only when a finished archive
 * holds it, so failing and cancelled jobs are checked for untouched sources too. Jobs that need a
 * mount or fewer rights run inside a helper's callback, which reports a failure as text and
 * success as an empty string.
 */
#include "libqel/fileops/ZOT_ZipManager.h"
#include "common/WaitFor.h"

#include "common/MountNamespaceRun.h"
#include "common/UnprivilegedRun.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

namespace zip_manager_test {

using namespace fileop_tree;

// Runs a command line, its output into *out; the exit status.
int RunTool(const std::string& command, std::string* out) {
    // popen goes through a shell, so pipes and quotes work, but it catches standard output alone:
    // callers add 2>&1 to see error text as well. Output is appended, so a caller that uses one
    // string twice must clear it between calls.
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    int status = pclose(p);
    // A tool killed by a signal has no exit status and gives -1, as does one that could not be
    // started, so neither can pass for 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In the input pairs 0 marks a folder and 1 a file or a link, which is taken as the link itself.
// The archive is named out.zip in each job, which the tests rely on when they look for it.
ZOT_ZipCommand MakeZip(const Tree& t, int move, const std::string& destDir,
                       const std::vector<std::pair<uint32_t, std::string>>& inputs) {
    ZOT_ZipCommand cmd;
    cmd.SetMove(move);
    cmd.SetDestDir(destDir.c_str());
    cmd.SetDestFile("out.zip");
    AddInputs(cmd.GetInputs(), inputs);
    return cmd;
}

// Runs a "Compress and Move" job to its end: every input done and gone from its place.
void ExpectEveryInputMoved(ZOT_ZipCommand* cmd) {
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(cmd), 1);
    // A fatal assertion leaves only this helper, not the test that called it, so the caller's
    // later checks still run after a failure here.
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
        EXPECT_FALSE(Exists(mgr.GetInputPath(i))) << mgr.GetInputPath(i);
    }
}

TEST(ZOT_ZipManager, TheArchivePassesPythonAndBsdtarWithRelativeNamesAndLinksAsLinks) {
    Tree t;
    ZOT_ZipCommand cmd = MakeZip(t, 0, t.dest,
                                 {{1, t.Src("a.txt")},
                                  {0, t.Src("nested")},
                                  {1, t.Src("link_out")},
                                  {1, t.Src(kNewlineName)},
                                  {1, t.Src(kBadUtf8Name)}});
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
    std::string zip = t.Dest("out.zip");
    EXPECT_STREQ(mgr.GetArchivePath(), zip.c_str());
    std::string out;
    EXPECT_EQ(RunTool("/usr/bin/python3 -m zipfile -t '" + zip + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(out.find("Bad"), std::string::npos) << out;
    out.clear();
    // Exit code 77 keeps a missing tool apart from a tool that fails; another failure of the
    // listing passes here and is caught by the next call, which demands 0.
    ASSERT_EQ(RunTool("command -v bsdtar >/dev/null || exit 77; bsdtar -tvf '" + zip + "' 2>&1", &out) == 77, false)
        << "bsdtar is missing (scripts/deps installs libarchive-tools)";
    out.clear();
    ASSERT_EQ(RunTool("bsdtar -tf '" + zip + "' 2>&1", &out), 0) << out;
    // The newline in each pattern ties it to the end of a name: "nested/\n" is met only by the
    // folder's own entry, not by "nested/one.txt".
    for (const char* name : {"a.txt\n", "nested/\n", "nested/one.txt\n", "nested/deep/two.txt\n", "link_out\n"})
        EXPECT_NE(out.find(name), std::string::npos) << name << " in\n" << out;
    EXPECT_EQ(out.find(t.src), std::string::npos) << "absolute names in\n" << out;
    out.clear();
    ASSERT_EQ(RunTool("bsdtar -tvf '" + zip + "' 2>&1 | grep link_out", &out), 0);
    // The long listing starts with the type letter, and l means a symbolic link; a link stored as
    // the file it points to would show a dash.
    EXPECT_EQ(out[0], 'l') << out;
    // Copying leaves the sources.
    EXPECT_TRUE(Exists(t.Src("nested/deep/two.txt")));
    // Extracted, the content is the original's.
    TempDir x;
    out.clear();
    ASSERT_EQ(RunTool("bsdtar -xf '" + zip + "' -C '" + x.Path() + "' 2>&1", &out), 0) << out;
    EXPECT_EQ(ReadText(x / "nested/deep/two.txt"), "two two\n");
    EXPECT_EQ(ReadText(x / kBadUtf8Name), "bad utf-8 name\n");
}

TEST(ZOT_ZipManager, CompressAndMoveRemovesTheOriginalsOnlyOnceTheArchiveIsComplete) {
    Tree t;
    // link_dir goes in as type 1: the move takes the link away, while the file in the folder it
    // points to, checked below, has to stay.
    ZOT_ZipCommand cmd = MakeZip(t, 1, t.dest, {{1, t.Src("a.txt")}, {0, t.Src("nested")}, {1, t.Src("link_dir")}});
    ExpectEveryInputMoved(&cmd);
    EXPECT_TRUE(Exists(t.outside + "/tdir/inner.txt"));
    std::string out;
    EXPECT_EQ(RunTool("/usr/bin/python3 -m zipfile -t '" + t.Dest("out.zip") + "' 2>&1", &out), 0) << out;
}

// Names in UTF-8 are flagged as such in the archive; the read-back check must accept them whatever
// the process's locale (here "C", where the reader cannot show them), and raw-byte names beside them.
TEST(ZOT_ZipManager, UnicodeAndRawByteNamesPassTheReadBackCheck) {
    Tree t;
    // Spelled as bytes, so the name does not depend on the encoding of this source: c3 a9 is one
    // accented letter, and it stands on both sides of the t.
    const std::string accented = "\xc3\xa9t\xc3\xa9.txt";
    WriteText(t.Src(accented), "accented\n");
    ASSERT_EQ(symlink(accented.c_str(), t.Src("to_accented").c_str()), 0);
    ZOT_ZipCommand cmd = MakeZip(t, 0, t.dest,
                                 {{1, t.Src(accented)}, {1, t.Src("to_accented")}, {1, t.Src(kBadUtf8Name)}});
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd), 1);
    ASSERT_TRUE(RunToEnd(&mgr));
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) EXPECT_EQ(mgr.IsInputDone(i), 1) << mgr.GetInputPath(i);
    ASSERT_STREQ(mgr.GetArchivePath(), t.Dest("out.zip").c_str());
    std::string out;
    // Names are printed as hex so that Python need not encode them for the locale's output;
    // surrogateescape turns undecodable bytes back into what they were.
    EXPECT_EQ(RunTool("/usr/bin/python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                      "print(z.testzip(), sorted(n.encode(\"utf-8\", \"surrogateescape\").hex() for n in z.namelist()))' '" +
                          t.Dest("out.zip") + "' 2>&1",
                      &out),
              0)
        << out;
    // testzip returns None when no member fails its checksum, and the print puts that first; rfind
    // from position 0 matches at the start only.
    EXPECT_EQ(out.rfind("None ", 0), 0u) << out;
    EXPECT_NE(out.find("c3a974c3a92e747874"), std::string::npos) << out;
}

// Same-named files from different folders: every one of them comes out of the archive as it went in,
// so "Compress and Move" loses none of them.
TEST(ZOT_ZipManager, SameNamedFilesOfDifferentFoldersAllSurviveExtraction) {
    Tree t;
    std::string content[4];
    // File 0 gets 150000 bytes, the others 701, 702 and 703. The i in the letter formula starts
    // them with a, b, c and d, so contents swapped between the names would show.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < (i == 0 ? 150000 : 700 + i); ++k) content[i] += static_cast<char>('a' + (k * 7 + i) % 26);
    const std::string rel[4] = {"x/Budget_12.jpg", "y/Budget_12.jpg", "y/deep/Budget_12.jpg", "x/deep/Budget_12.jpg"};
    // Parents come before their subfolders, since mkdir makes one level only.
    for (const char* d : {"x", "y", "x/deep", "y/deep"}) mkdir(t.Src(d).c_str(), 0777);
    std::vector<std::pair<uint32_t, std::string>> inputs;
    for (int i = 0; i < 4; ++i) {
        WriteText(t.Src(rel[i]), content[i]);
        inputs.push_back({1, t.Src(rel[i])});
    }
    inputs.push_back({1, t.Src("a.txt")});
    ZOT_ZipCommand cmd = MakeZip(t, 1, t.dest, inputs);
    ExpectEveryInputMoved(&cmd);
    const std::string zip = t.Dest("out.zip");
    // Both tools are needed because they treat a repeated name differently: unzip -n keeps the
    // file already there, bsdtar replaces it. Either way the count would fall below the five files
    // that went in.
    for (int tool = 0; tool < 2; ++tool) {
        TempDir x;
        const std::string command = tool == 0 ? "unzip -n -q '" + zip + "' -d '" + x.Path() + "'"
                                              : "bsdtar -xf '" + zip + "' -C '" + x.Path() + "'";
        std::string out;
        ASSERT_EQ(RunTool(command + " 2>&1", &out), 0) << command << "\n" << out;
        int files = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(x.Path()))
            if (e.is_regular_file()) ++files;
        EXPECT_EQ(files, 5) << tool;
        // Compared inside EXPECT_TRUE so that a mismatch does not print 150000 bytes.
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(ReadText(x / rel[i]) == content[i]) << tool << " " << rel[i];
        EXPECT_EQ(ReadText(x / "a.txt"), "alpha alpha alpha alpha\n") << tool;
    }
}

TEST(ZOT_ZipManager, AnExistingArchiveNameIsNeverReplaced) {
    Tree t;
    WriteText(t.Dest("out.zip"), "not mine");
    ZOT_ZipCommand cmd = MakeZip(t, 1, t.dest, {{1, t.Src("a.txt")}});
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd), 1);
    // A job that makes no archive still runs to its end; the failure shows in IsInputDone, not in
    // this result.
    ASSERT_TRUE(RunToEnd(&mgr));
    EXPECT_EQ(mgr.IsInputDone(0), 0);
    EXPECT_EQ(ReadText(t.Dest("out.zip")), "not mine");
    EXPECT_TRUE(Exists(t.Src("a.txt")));
}

TEST(ZOT_ZipManager, CompressAndMoveToAFolderThatCannotBeWrittenKeepsTheOriginals) {
    Tree t(0755);
    std::string locked = t.dir / "locked";
    mkdir(locked.c_str(), 0555);
    // The umask can take bits away from the mode given to mkdir; chmod sets exactly 0555, so that
    // other users can enter the folder but not write to it.
    chmod(locked.c_str(), 0555);
    std::string src = t.src;
    // A folder that does not exist cannot be written either, whoever runs.
    for (const std::string& dest : {t.dir / "missing", locked}) {
        // Root may write into a 0555 folder, so the job has to run without privileges for the
        // locked case to mean anything.
        auto outcome = unprivileged_test::RunUnprivileged([&]() -> std::string {
            ZOT_ZipCommand cmd;
            cmd.SetMove(1);
            cmd.SetDestDir(dest.c_str());
            cmd.SetDestFile("out.zip");
            cmd.GetInputs()->AddItemToTail(1u, (src + "/a.txt").c_str());
            cmd.GetInputs()->AddItemToTail(0u, (src + "/nested").c_str());
            ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
            if (!mgr.Init(&cmd) || !RunToEnd(&mgr)) return "the job did not run";
            if (mgr.IsInputDone(0) || mgr.IsInputDone(1)) return "an input counted as done";
            if (!Exists(src + "/a.txt") || !Exists(src + "/nested/deep/two.txt")) return "an original went";
            if (Exists(dest + "/out.zip")) return "an archive appeared";
            return "";
        });
        if (!outcome.ran) GTEST_SKIP() << outcome.failure;
        EXPECT_EQ(outcome.failure, "") << dest;
    }
}

TEST(ZOT_ZipManager, CancellingLeavesNoArchiveAndEveryOriginal) {
    Tree t;
    ZOT_ZipCommand cmd = MakeZip(t, 1, t.dest, {});
    for (int i = 0; i < 30; ++i) {
        std::string p = t.Src("z" + std::to_string(i));
        WriteText(p, "zz");
        cmd.GetInputs()->AddItemToTail(1u, p.c_str());
    }
    // Mode 2 has the longest delays (50 per file, 20 per block), which stretches the 30 small
    // files enough for the stop to land inside the job.
    cmd.SetPerfMode(2);
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    ASSERT_EQ(mgr.Init(&cmd), 1);
    ASSERT_EQ(mgr.StartProcess(), 1);
    const auto end = std::chrono::steady_clock::now() + test_wait::kPatience;
    // Waits until one file has gone in, so that the cancel meets an archive already begun; the
    // deadline keeps a stuck job from hanging the test.
    while (mgr.GetProcessedFiles() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The checks below read the folders at once, so they need the job to be over when this call
    // returns.
    mgr.StopProcess(1);
    for (uint32_t i = 0; i < mgr.GetInputCount(); ++i) {
        EXPECT_EQ(mgr.IsInputDone(i), 0);
        EXPECT_TRUE(Exists(mgr.GetInputPath(i)));
    }
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(t.dest)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1); // a.txt only: no archive, no temporary file
}

TEST(ZOT_ZipManager, OnAFullDiskTheProgressLineSaysThatNoArchiveWasKept) {
    Tree t;
    // Bytes that do not compress, more of them than the disk holds.
    std::string noise(400000, '\0');
    // The fixed seed gives the same bytes in each run. The top byte of x is used because the low
    // bits of such a generator repeat after short cycles.
    uint32_t x = 12345;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    WriteText(t.Src("n1.bin"), noise);
    // Shifted by one byte and filled up with a z: the same 400000 bytes in size, but not the same
    // file.
    WriteText(t.Src("n2.bin"), noise.substr(1) + "z");
    const std::string mnt = t.dir / "full";
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    auto outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        // 256k is 262144 bytes, less than either input of 400000, so the disk is full before even
        // one of them fits.
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        ZOT_ZipCommand cmd = MakeZip(t, 1, mnt, {{1, t.Src("n1.bin")}, {1, t.Src("n2.bin")}});
        ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
        if (!mgr.Init(&cmd) || !RunToEnd(&mgr)) return "the job did not run";
        if (mgr.IsInputDone(0) || mgr.IsInputDone(1) || !Exists(t.Src("n1.bin")) || !Exists(t.Src("n2.bin")))
            return "a source went";
        // An empty archive path is how the manager says that nothing was kept; the disk is checked
        // as well.
        if (mgr.GetArchivePath()[0] || Exists(mnt + "/out.zip")) return "an archive was kept";
        char line[260];
        mgr.BuildProgressString(line, sizeof line);
        mgr.UpdateStatusString();
        const std::string progress = line, status = mgr.GetStatusString();
        // The text must stand at the start of the line, and the status line must not claim success
        // beside it.
        if (progress.rfind("No archive kept: ", 0) != 0) return "the progress line says: " + progress;
        if (status.find("Compressed") != std::string::npos) return "the status line says: " + status;
        return "";
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A move leaves a file system mounted inside an input folder where it is: Compress and Move neither
// archives nor removes what lies behind the mount point, nor counts it, and names it as a move does.
// Compress alone crosses it, as a copy does.
TEST(ZOT_ZipManager, CompressAndMoveLeavesAMountPointInsideAnInputWhereItIsAndCountsWhatItTakes) {
    // The numbers are files, folders and bytes. Without the mount: one.txt (4 bytes), two.txt (8)
    // and inner_link, which adds a file but no bytes, in nested and deep, so 3, 2, 12. Crossing it
    // adds x.bin (3000), y.txt (5) and the folders mnt and sub, so 5, 4, 3017.
    ForEachMountedCase(
        {{"compress and move, mounted in the input folder", 1, "nested/mnt", 3, 2, 12},
         {"compress and move, mounted deeper", 1, "nested/deep/mnt", 3, 2, 12},
         {"compress, which crosses it", 0, "nested/mnt", 5, 4, 3017}},
        [](const MountedCase& c, const Tree& t, const std::string& mnt) -> std::string {
            ZOT_ZipCommand cmd = MakeZip(t, c.move, t.dest, {{0, t.Src("nested")}});
            ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
            if (!mgr.Init(&cmd) || !RunToEnd(&mgr)) return "the job did not run";
            std::string log;
            for (const std::string& line : LogLines(&mgr)) log += line + "\n";
            // Holds for the copy and the moves alike: what lies behind the mount point is never
            // removed.
            if (ReadText(mnt + "/x.bin") != std::string(3000, 'x') || ReadText(mnt + "/sub/y.txt") != "why?\n")
                return "the mounted file system lost its files:\n" + log;
            const std::string totals = TotalsOf(&mgr), want = TotalsText(c.files, c.dirs, c.bytes);
            if (totals != want) return "the totals are " + totals + ", the job takes " + want;
            if (mgr.GetProcessedFiles() != c.files)
                return "archived " + std::to_string(mgr.GetProcessedFiles()) + " files, not " + want;
            std::string names;
            if (RunTool("/usr/bin/python3 -c 'import sys, zipfile; "
                        "print(\"\\n\".join(zipfile.ZipFile(sys.argv[1]).namelist()))' '" +
                            t.Dest("out.zip") + "' 2>&1",
                        &names) != 0)
                return "no archive: " + names + log;
            for (const char* kept : {"nested/one.txt\n", "nested/deep/two.txt\n"})
                if (names.find(kept) == std::string::npos) return std::string(kept) + " is not in\n" + names;
            // One comparison covers both faults: a move that has names below the mount point, and
            // a copy that has none. The added slash asks for the folder or something in it.
            if ((names.find(std::string(c.mountAt) + "/") != std::string::npos) == (c.move != 0))
                return (c.move ? "the mount point was archived:\n" : "the mount point was not crossed:\n") + names;
            const bool named = AnyLineHas(LogLines(&mgr), mnt + ": mount point, not crossed");
            if (named != (c.move != 0)) return (named ? "named with a copy:\n" : "not named:\n") + log;
            // The copy's checks end here, with its input done and the source in place; what
            // follows is for the moves.
            if (!c.move) return mgr.IsInputDone(0) && Exists(t.Src("nested/one.txt")) ? "" : "the copy took sources";
            // The rest went as with a move: archived and removed, the folders holding the mount kept.
            if (mgr.IsInputDone(0)) return "the move counted as whole";
            if (Exists(t.Src("nested/one.txt")) || Exists(t.Src("nested/deep/two.txt")))
                return "the rest was not removed:\n" + log;
            return "";
        });
}

} // namespace zip_manager_test
