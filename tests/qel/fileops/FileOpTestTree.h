// FileOpTestTree: the tree the file-operation suites act on: files, a nested folder, a link to a file
// outside, a link to a folder outside, a read-only file, an unreadable file, a set-user-id file,
// names with a newline and with invalid UTF-8, and a destination that already holds one of the names.
#pragma once

#include "common/MountNamespaceRun.h"
#include "common/TempDir.h"
#include "common/WaitFor.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/system/ZOT_Clock.h"
#include "libkor/threads/ZOT_MutexLock.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/report/ZOT_ProcessLog.h"
#include "libqel/report/ZOT_ProcessOp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fileop_tree {

inline void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline bool IsLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

inline mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Names below src (the newline and invalid UTF-8 ones as their bytes).
inline const std::string kNewlineName = "new\nline.txt";
inline const std::string kBadUtf8Name = "bad\xff\xfe.txt";

struct Tree {
    // mode: of the fixture's root (0755 where another account must reach it).
    explicit Tree(mode_t mode = 0700) : dir(mode) {
        src = dir / "src";
        outside = dir / "outside";
        dest = dir / "dest";
        mkdir(src.c_str(), 0777);
        mkdir(outside.c_str(), 0777);
        mkdir(dest.c_str(), 0777);
        chmod(src.c_str(), 0777);
        chmod(dest.c_str(), 0777);
        WriteText(src + "/a.txt", "alpha alpha alpha alpha\n", 0666);
        WriteText(src + "/b.bin", std::string(5000, 'b'), 0666);
        mkdir((src + "/nested").c_str(), 0777);
        mkdir((src + "/nested/deep").c_str(), 0777);
        chmod((src + "/nested").c_str(), 0777);
        chmod((src + "/nested/deep").c_str(), 0777);
        WriteText(src + "/nested/one.txt", "one\n", 0666);
        WriteText(src + "/nested/deep/two.txt", "two two\n", 0666);
        WriteText(outside + "/target.txt", "outside target\n");
        mkdir((outside + "/tdir").c_str(), 0755);
        WriteText(outside + "/tdir/inner.txt", "inner\n");
        symlink((outside + "/target.txt").c_str(), (src + "/link_out").c_str());
        symlink((outside + "/tdir").c_str(), (src + "/link_dir").c_str());
        symlink((outside + "/target.txt").c_str(), (src + "/nested/inner_link").c_str());
        WriteText(src + "/readonly.txt", "read only\n", 0444);
        WriteText(src + "/unreadable.txt", "secret\n", 0000);
        WriteText(src + "/setuid.sh", "#!/bin/sh\n", 04755);
        WriteText(src + "/" + kNewlineName, "newline name\n", 0666);
        WriteText(src + "/" + kBadUtf8Name, "bad utf-8 name\n", 0666);
        WriteText(dest + "/a.txt", "keep me\n", 0666);
    }

    std::string Src(const std::string& name) const { return src + "/" + name; }
    std::string Dest(const std::string& name) const { return dest + "/" + name; }

    TempDir dir;
    std::string src;
    std::string outside;
    std::string dest;
};

// The report's facts of a file as the search below root saw it.
inline ZOT_FileOpFacts FactsOf(const std::string& path, const std::string& root) {
    struct stat st;
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    ZOT_FileOpFacts f;
    f.searchRoot = root;
    f.known = 1;
    f.size = static_cast<uint64_t>(st.st_size);
    f.modified = ZOT_AbsTimeFromUnix(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
    return f;
}

// After a search: the file at path keeps its size and gets a later modification time.
inline void TouchLater(const std::string& path) {
    struct timespec later[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    utimensat(AT_FDCWD, path.c_str(), later, 0);
}

// After a search: the folder "nested" moves outside as "important" and a link to it takes its name.
inline void NestedBecomesLink(const Tree& t) {
    rename(t.Src("nested").c_str(), (t.outside + "/important").c_str());
    symlink((t.outside + "/important").c_str(), t.Src("nested").c_str());
}

// A searched folder reached through a link, as a user may choose it: the link "chosen" to src; its inputs
// nested/one.txt and nested/deep as paths through it and the facts the report gives them.
struct ChosenThroughLink {
    explicit ChosenThroughLink(const Tree& t) : chosen(t.dir / "chosen") {
        EXPECT_EQ(symlink(t.src.c_str(), chosen.c_str()), 0);
        ZOT_FileOpFacts folder;
        folder.searchRoot = chosen;
        facts = {FactsOf(chosen + "/nested/one.txt", chosen), folder};
    }
    std::vector<std::pair<uint32_t, std::string>> Inputs() const {
        return {{1, chosen + "/nested/one.txt"}, {0, chosen + "/nested/deep"}};
    }
    std::string chosen;
    std::vector<ZOT_FileOpFacts> facts;
};

// One input per (type, path): type 0 a folder, 1 a file or link.
inline void AddInputs(ZOT_List<uint32_t>* list, const std::vector<std::pair<uint32_t, std::string>>& inputs) {
    for (const auto& in : inputs) list->AddItemToTail(in.first, in.second.c_str());
}

} // namespace fileop_tree

namespace fileop_tree {

// Starts a manager and waits (at most timeoutMs) until its job has ended; false on a time-out.
template <class M> bool RunToEnd(M* manager, int timeoutMs = static_cast<int>(test_wait::kPatienceMs)) {
    if (!manager->StartProcess()) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (manager->GetProcessStatus() == 11) {
        if (std::chrono::steady_clock::now() > end) {
            manager->StopProcess(1);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    manager->StopProcess(0);
    return true;
}

// The process log's lines as "path: description".
template <class M> std::vector<std::string> LogLines(M* manager) {
    std::vector<std::string> lines;
    ZOT_ProcessLog* log = manager->GetProcessLog();
    ZOT_MutexLock lock(*log->GetLock());
    for (auto* item = log->GetOperationList()->GetHead(); item; item = item->GetNext())
        lines.push_back(std::string(item->GetData()->GetName()) + ": " + item->GetData()->GetDescription());
    return lines;
}

inline bool AnyLineHas(const std::vector<std::string>& lines, const std::string& part) {
    for (const auto& l : lines)
        if (l.find(part) != std::string::npos) return true;
    return false;
}

// A job's totals to compare: "<files> files, <dirs> folders, <bytes> bytes".
inline std::string TotalsText(uint64_t files, uint64_t dirs, uint64_t bytes) {
    return std::to_string(files) + " files, " + std::to_string(dirs) + " folders, " + std::to_string(bytes) + " bytes";
}
template <class M> std::string TotalsOf(M* manager) {
    return TotalsText(manager->GetTotalFiles(), manager->GetTotalDirs(), manager->GetTotalSpace());
}

// A job's inputs with a file system mounted below: two files, 3005 bytes in two folders (x.bin of
// 3000 bytes and sub/y.txt, "why?\n"), put on it at mnt. "" when made.
inline std::string FillMountedTree(const std::string& mnt) {
    WriteText(mnt + "/x.bin", std::string(3000, 'x'));
    if (mkdir((mnt + "/sub").c_str(), 0755) != 0) return "cannot make a folder in the mount";
    WriteText(mnt + "/sub/y.txt", "why?\n");
    return "";
}

// Runs check with a tmpfs of the given size mounted at the folder mnt (made here) in a mount namespace of
// a child process. A check returns "" when it passes. Skips where no mount namespace can be had.
inline void WithTmpfsAt(const std::string& mnt, const char* size, const std::function<std::string()>& check) {
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    auto outcome = mount_test::RunInMountNamespace([&]() -> std::string {
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0)
            return "cannot mount a tmpfs: " + std::string(strerror(errno));
        return check();
    });
    if (!outcome.ran) GTEST_SKIP() << outcome.failure;
    EXPECT_EQ(outcome.failure, "");
}

// A job over src/nested with a file system mounted below it, FillMountedTree's on it; outside the mount
// nested holds one.txt (4 bytes), inner_link and deep/two.txt (8 bytes).
struct MountedCase {
    const char* name;
    int move;
    const char* mountAt; // below src
    uint32_t files, dirs; // what the job takes
    uint64_t bytes;
};

// Runs check(case, tree, mount point) for each case in a fresh tree with its tmpfs made and filled.
inline void ForEachMountedCase(const std::vector<MountedCase>& cases,
                               const std::function<std::string(const MountedCase&, const Tree&, const std::string&)>& check) {
    for (const MountedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string mnt = t.Src(c.mountAt);
        WithTmpfsAt(mnt, "1m", [&]() -> std::string {
            const std::string filled = FillMountedTree(mnt);
            return filled.empty() ? check(c, t, mnt) : filled;
        });
    }
}

} // namespace fileop_tree
