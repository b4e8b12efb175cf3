// Every operation on found files against every hazard between the search and the operation: each
// reaches its inputs through one gate, so each must hold the same line.
#include "libqel/classify/ZOT_ClsCommand.h"
#include "libqel/fileops/ZOT_ClsActionRunner.h"
#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/fileops/ZOT_ZipManager.h"

#include "common/RunTool.h"
#include "qel/fileops/FileOpTestTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fileop_hazards_test {

using namespace fileop_tree;
using Inputs = std::vector<std::pair<uint32_t, std::string>>;

// What an operation did: its inputs done, its log, and where what it took went ("" when it keeps
// nothing: a delete).
struct Outcome {
    // One byte per input in the order of the inputs, 1 for done. The checks compare the whole
    // vector, so a missing or an extra entry fails as well.
    std::vector<uint8_t> done;
    std::vector<std::string> log;
    std::string failure; // the run itself failed (did not end)
};

// Works for each manager type, as they share these methods. Flags and log are collected even when
// the job did not end.
template <class M> Outcome Finish(M* mgr) {
    Outcome o;
    if (!RunToEnd(mgr)) o.failure = "the job did not end";
    for (uint32_t i = 0; i < mgr->GetInputCount(); ++i) o.done.push_back(static_cast<uint8_t>(mgr->IsInputDone(i)));
    o.log = LogLines(mgr);
    return o;
}

// Gives the class actions, which are run here without a manager of our own, a log in the shape the
// checks expect.
struct ClsSink : ZOT_FileOpSink {
    std::vector<std::string> log;
    void EntryDone(uint64_t, int) override {}
    // Path, colon, reason: the hazards search for this form, whether the text comes from a manager
    // or from here.
    void EntryError(const char* path, const char* what, int) override { log.push_back(std::string(path) + ": " + what); }
    bool KeepGoing() override { return true; }
};

using Facts = const std::vector<ZOT_FileOpFacts>*;

// One way of acting on found files. The three flags tell a hazard's check what to expect, so the
// check need not know which class did the work.
struct Operation {
    const char* name;
    bool knowsSearch;  // given what the search saw (the results window); else as trovfileop runs it
    bool takesSource;  // the source goes (delete, move, compress and move)
    bool keepsCopy;    // what it took is kept in dest (copies, moves, archives)
    std::function<Outcome(const Tree&, const Inputs&, Facts)> run;
};

Outcome RunDelete(const Tree&, const Inputs& in, Facts facts) {
    ZOT_DelCommand cmd;
    AddInputs(cmd.GetInputs(), in);
    ZOT_DelManager mgr(nullptr, nullptr, nullptr);
    mgr.Init(&cmd, nullptr);
    // Null facts mean the call is left out altogether, which is how the rows named trovfileop run.
    // An empty list would not be the same request.
    if (facts) mgr.SetFacts(*facts);
    return Finish(&mgr);
}

Outcome RunCopy(const Tree& t, const Inputs& in, Facts facts, int move) {
    ZOT_CopyCommand cmd;
    // The flag is the sole difference between the two operations: 1 takes the source away, 0
    // leaves it.
    cmd.SetMove(move);
    cmd.SetDestDir(t.dest.c_str());
    AddInputs(cmd.GetInputs(), in);
    ZOT_CopyManager mgr(nullptr, nullptr, nullptr);
    mgr.Init(&cmd, nullptr);
    if (facts) mgr.SetFacts(*facts);
    return Finish(&mgr);
}

Outcome RunZip(const Tree& t, const Inputs& in, Facts facts, int move) {
    ZOT_ZipCommand cmd;
    cmd.SetMove(move);
    cmd.SetDestDir(t.dest.c_str());
    // WhatDestHolds and NoArchiveOfNothing look for this name; change it here and they would no
    // longer see the archive.
    cmd.SetDestFile("out.zip");
    AddInputs(cmd.GetInputs(), in);
    ZOT_ZipManager mgr(nullptr, nullptr, nullptr);
    mgr.Init(&cmd);
    if (facts) mgr.SetFacts(*facts);
    return Finish(&mgr);
}

// The mode picks the action, and the destination is set through the copy command for the archive
// modes too.
Outcome RunClass(const Tree& t, const Inputs& in, Facts facts, uint32_t mode) {
    ZOT_ClsCommand cmd;
    cmd.SetProcessMode(mode);
    cmd.GetCopyCommand()->SetDestDir(t.dest.c_str());
    ClsSink sink;
    ZOT_ClsActionRunner runner(&cmd, &sink);
    Outcome o;
    // The flags come straight from this call and are used as soon as it returns. The class name
    // "pack" is why the checks look for pack.zip beside out.zip.
    runner.RunClass("pack", in, &o.done, facts);
    o.log = sink.log;
    return o;
}

const std::vector<Operation>& Operations() {
    // Built on the first call and shared by the later ones. RunDelete already has the right
    // signature; the other rows use a lambda to fix the move flag or the mode.
    static const std::vector<Operation> ops = {
        {"Delete", true, true, false, RunDelete},
        {"Move", true, true, true, [](const Tree& t, const Inputs& in, Facts f) { return RunCopy(t, in, f, 1); }},
        {"Copy", true, false, true, [](const Tree& t, const Inputs& in, Facts f) { return RunCopy(t, in, f, 0); }},
        {"Compress and Move", true, true, true,
         [](const Tree& t, const Inputs& in, Facts f) { return RunZip(t, in, f, 1); }},
        {"Compress and Copy", true, false, true,
         [](const Tree& t, const Inputs& in, Facts f) { return RunZip(t, in, f, 0); }},
        {"class action Compress and Move", true, true, true,
         [](const Tree& t, const Inputs& in, Facts f) { return RunClass(t, in, f, ZOT_CLS_PROCESS_ZIP_MOVE); }},
        {"class action Move", true, true, true,
         [](const Tree& t, const Inputs& in, Facts f) { return RunClass(t, in, f, ZOT_CLS_PROCESS_MOVE); }},
        {"class action Delete", true, true, false,
         [](const Tree& t, const Inputs& in, Facts f) { return RunClass(t, in, f, ZOT_CLS_PROCESS_DELETE); }},
        // trovfileop runs the managers on the paths of its command line, knowing no search.
        {"trovfileop delete", false, true, false, RunDelete},
        {"trovfileop move", false, true, true,
         [](const Tree& t, const Inputs& in, Facts f) { return RunCopy(t, in, f, 1); }},
        {"trovfileop zip", false, false, true, [](const Tree& t, const Inputs& in, Facts f) { return RunZip(t, in, f, 0); }},
    };
    return ops;
}

// Every name under dest (recursively, folders with a trailing '/') and in any archive there.
std::string WhatDestHolds(const Tree& t) {
    int status = 0;
    // Paths from find and member names from the archives end up in one string, so a single search
    // for a file name covers copies, moves and archives alike. The depth limit leaves out dest
    // itself.
    std::string out = test_tool::RunTool({"find", t.dest, "-mindepth", "1"}, &status);
    for (const char* zip : {"out.zip", "pack.zip"})
        if (Exists(t.Dest(zip))) out += test_tool::RunTool({"bsdtar", "-tf", t.Dest(zip)}, &status);
    return out;
}

// One way the disk can differ from what the search saw. make runs first, then the operation, then
// check; a text returned by make or check is the failure to report.
struct Hazard {
    const char* name;
    // Makes the inputs and the facts the search saw, then the change after the search. "" when made.
    std::function<std::string(const Tree&, Inputs*, std::vector<ZOT_FileOpFacts>*)> make;
    // What must hold afterwards for op. "" when it does.
    std::function<std::string(const Tree&, const Operation&, const Outcome&)> check;
    const char* mountAt = nullptr; // a tmpfs mounted here (below src) for the case
};

// Adds the log and the content of dest to the failure, since the temporary tree is gone when the
// message is read.
std::string Say(const std::string& what, const Outcome& o, const Tree& t) {
    return what + "\nlog: " + ::testing::PrintToString(o.log) + "\ndest: " + WhatDestHolds(t);
}

std::vector<Hazard> Hazards() {
    return {
        {"its folder swapped for a link after the search",
         [](const Tree& t, Inputs* in, std::vector<ZOT_FileOpFacts>* facts) {
             *in = {{1, t.Src("nested/one.txt")}};
             *facts = {FactsOf(t.Src("nested/one.txt"), t.src)};
             // The facts above were taken while nested was still a real folder.
             NestedBecomesLink(t);
             WriteText(t.outside + "/important/one.txt", "imp\n"); // same size, the folder's own file
             return std::string();
         },
         [](const Tree& t, const Operation&, const Outcome& o) -> std::string {
             // The outside file comes first, as losing it is the worst outcome. After that it must
             // not have been taken, counted as done or left out of the log.
             if (ReadText(t.outside + "/important/one.txt") != "imp\n") return Say("the linked folder's file went", o, t);
             if (WhatDestHolds(t).find("one.txt") != std::string::npos) return Say("the linked folder's file was taken", o, t);
             if (o.done != std::vector<uint8_t>{0}) return Say("counted as done", o, t);
             // The message names the folder that became a link, not the file that was asked for,
             // so the user sees which part of the path stopped the job.
             if (!AnyLineHas(o.log, "a link or no folder on its path, not followed: " + t.Src("nested")))
                 return Say("not named", o, t);
             return "";
         }},
        {"the result replaced after the search",
         [](const Tree& t, Inputs* in, std::vector<ZOT_FileOpFacts>* facts) {
             *in = {{1, t.Src("a.txt")}};
             *facts = {FactsOf(t.Src("a.txt"), t.src)};
             // Removing the name first makes this a new file instead of new content in the old
             // one. Its size differs as well: 30 bytes against 24.
             unlink(t.Src("a.txt").c_str());
             WriteText(t.Src("a.txt"), "a new file under the old name\n");
             return std::string();
         },
         [](const Tree& t, const Operation& op, const Outcome& o) -> std::string {
             const bool kept = ReadText(t.Src("a.txt")) == "a new file under the old name\n";
             const bool taken = WhatDestHolds(t).find("a.txt") != std::string::npos;
             if (!op.knowsSearch) {
                 // Without a search the file named is the one meant.
                 if (o.done != std::vector<uint8_t>{1}) return Say("the named file was not acted on", o, t);
                 return "";
             }
             // With facts the new file must stay where it is and must not turn up in dest either,
             // so a plain copy is held to the same rule as a move.
             if (!kept) return Say("the new file went", o, t);
             if (taken) return Say("the new file was taken", o, t);
             if (o.done != std::vector<uint8_t>{0}) return Say("counted as done", o, t);
             if (!AnyLineHas(o.log, t.Src("a.txt") + ": changed since the search")) return Say("not named", o, t);
             return "";
         }},
        {"a result found on a share, a local file at its path read as local",
         [](const Tree& t, Inputs* in, std::vector<ZOT_FileOpFacts>* facts) {
             // "//tmp/x/src/a.txt" names a share; the kernel reads it as the local "/tmp/x/src/a.txt", a
             // file of the same size and time as the share's.
             const std::string share = "/" + t.src;
             *in = {{1, share + "/a.txt"}};
             // The facts are read from the local file itself, so comparing size and time finds no
             // difference. The refusal has to rest on the two leading slashes, and the operations
             // that get no facts must refuse as well.
             ZOT_FileOpFacts f = FactsOf(t.Src("a.txt"), share);
             *facts = {f};
             return std::string();
         },
         [](const Tree& t, const Operation&, const Outcome& o) -> std::string {
             if (ReadText(t.Src("a.txt")) != "alpha alpha alpha alpha\n") return Say("the local file went", o, t);
             // The line break ties the match to the end of a listed name.
             if (WhatDestHolds(t).find("a.txt\n") != std::string::npos) return Say("the local file was taken", o, t);
             if (o.done != std::vector<uint8_t>{0}) return Say("counted as done", o, t);
             if (!AnyLineHas(o.log, "/" + t.src + "/a.txt: a result on a share, not acted on as a local path"))
                 return Say("not named", o, t);
             return "";
         }},
        {"a file system mounted inside the folder",
         [](const Tree& t, Inputs* in, std::vector<ZOT_FileOpFacts>* facts) {
             *in = {{0, t.Src("nested")}};
             // A folder's facts carry just the root of the search here; the other fields keep
             // their defaults.
             ZOT_FileOpFacts folder;
             folder.searchRoot = t.src;
             *facts = {folder};
             // The tmpfs is already mounted at this point, because mountAt is set for this hazard.
             // The result is the failure text, "" when the files were made.
             return FillMountedTree(t.Src("nested/mnt"));
         },
         [](const Tree& t, const Operation& op, const Outcome& o) -> std::string {
             const std::string mnt = t.Src("nested/mnt");
             if (ReadText(mnt + "/sub/y.txt") != "why?\n") return Say("the mounted file system lost its file", o, t);
             // Reading across a mount harms nothing, so operations that leave the source must
             // succeed on the whole folder, and the checks below are not for them.
             if (!op.takesSource) return o.done == std::vector<uint8_t>{1} ? "" : Say("a copy failed", o, t);
             if (!AnyLineHas(o.log, mnt + ": mount point, not crossed")) return Say("not named", o, t);
             // Whatever takes the source must neither remove the mounted files nor carry them to
             // dest, yet it still has to deal with the rest of the folder.
             if (WhatDestHolds(t).find("y.txt") != std::string::npos) return Say("the mount was taken", o, t);
             if (Exists(t.Src("nested/one.txt"))) return Say("the rest stayed", o, t);
             return "";
         },
         "nested/mnt"},
        {"a FIFO inside the folder",
         [](const Tree& t, Inputs* in, std::vector<ZOT_FileOpFacts>* facts) {
             *in = {{0, t.Src("nested")}};
             ZOT_FileOpFacts folder;
             folder.searchRoot = t.src;
             *facts = {folder};
             return mkfifo(t.Src("nested/pipe").c_str(), 0644) == 0 ? std::string() : std::string("no FIFO");
         },
         [](const Tree& t, const Operation& op, const Outcome& o) -> std::string {
             // Never opened (it would block); a delete removes it with its folder, the others leave it.
             if (std::string(op.name).find("elete") != std::string::npos)
                 return Exists(t.Src("nested")) ? Say("the folder stayed", o, t) : "";
             // Deletes have returned by now: "elete" matches the names with a capital and a small
             // d. For the others the FIFO must still be there, and still be a FIFO.
             if (!S_ISFIFO(ModeOf(t.Src("nested/pipe")))) return Say("the FIFO went", o, t);
             if (!AnyLineHas(o.log, t.Src("nested/pipe") + ": not a file, link or folder")) return Say("not named", o, t);
             // The folder itself has to stay because the FIFO is in it, so one.txt shows whether
             // the rest was moved out.
             if (op.takesSource && Exists(t.Src("nested/one.txt"))) return Say("the rest stayed", o, t);
             // two.txt lies one level deeper, in nested/deep, so finding it shows that the walk
             // went on past the FIFO and into the subfolders.
             if (op.keepsCopy && WhatDestHolds(t).find("two.txt") == std::string::npos)
                 return Say("the rest was not taken", o, t);
             return "";
         }},
    };
}

// Whatever a hazard left out, an archive that is kept holds something: one of nothing would read as the
// work done. Where none is kept, the log says so.
std::string NoArchiveOfNothing(const Tree& t, const Operation& op, const Outcome& o) {
    // The name decides whether an archive is expected: "ompress" matches the Compress rows,
    // including the class action, and "zip" matches the trovfileop one. The rest pass at once.
    const std::string name = op.name;
    if (name.find("ompress") == std::string::npos && name.find("zip") == std::string::npos) return "";
    bool kept = false;
    for (const char* zip : {"out.zip", "pack.zip"}) {
        if (!Exists(t.Dest(zip))) continue;
        kept = true;
        int status = 0;
        // An empty listing means an archive without members.
        if (test_tool::RunTool({"bsdtar", "-tf", t.Dest(zip)}, &status).empty())
            return Say(std::string("an archive of nothing was kept: ") + zip, o, t);
    }
    // This is the usual end when the single input was skipped, as with the swapped folder: no
    // archive may remain, and the log has to explain why.
    if (!kept && !AnyLineHas(o.log, "nothing went into the archive: no archive made"))
        return Say("no archive, and the log does not say so", o, t);
    return "";
}

TEST(ZOT_FileOpHazards, EveryOperationOnFoundFilesHoldsTheSameLineAgainstEveryHazard) {
    for (const Hazard& h : Hazards()) {
        // Five hazards times eleven operations give 55 cases, each on a tree of its own so that no
        // case sees what another left behind.
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(h.name) + " / " + op.name);
            Tree t;
            unlink(t.Dest("a.txt").c_str()); // dest starts empty: what is there after, the job put there
            // Returns text instead of asserting, so the same body can run directly or under a
            // mounted tmpfs.
            auto run = [&]() -> std::string {
                Inputs in;
                std::vector<ZOT_FileOpFacts> facts;
                const std::string made = h.make(t, &in, &facts);
                if (!made.empty()) return made;
                // Facts are made for each case but passed on only when the operation knows the
                // search.
                const Outcome o = op.run(t, in, op.knowsSearch ? &facts : nullptr);
                if (!o.failure.empty()) return o.failure;
                const std::string failure = h.check(t, op, o);
                // The archive is looked at once the hazard's own check has passed, so the more
                // specific failure is the one reported.
                return failure.empty() ? NoArchiveOfNothing(t, op, o) : failure;
            };
            // The mount has to be in place before make runs, since make fills it; that is why the
            // whole body is handed over.
            if (h.mountAt)
                WithTmpfsAt(t.Src(h.mountAt), "1m", run);
            else
                EXPECT_EQ(run(), "");
        }
    }
}

// The job's status line ("Total: ..., Files: N") counts what the job takes: of four results, one replaced
// after the search and one whose folder became a link, two are taken, and the line says 2.
TEST(ZOT_FileOpHazards, TheStatusLineOfAJobLeavesOutTheResultsItSkips) {
    // Builds three kinds of job behind the common base class, so that one body can test them. A
    // failed Init gives null, which stops the test before the pointer is used.
    const struct {
        const char* name;
        std::function<std::unique_ptr<ZOT_FileOpManager>(const Tree&, const Inputs&)> make;
    } jobs[] = {
        {"Delete",
         [](const Tree&, const Inputs& in) -> std::unique_ptr<ZOT_FileOpManager> {
             ZOT_DelCommand cmd;
             AddInputs(cmd.GetInputs(), in);
             auto mgr = std::make_unique<ZOT_DelManager>(nullptr, nullptr, nullptr);
             return mgr->Init(&cmd, nullptr) ? std::move(mgr) : nullptr;
         }},
        {"Move",
         [](const Tree& t, const Inputs& in) -> std::unique_ptr<ZOT_FileOpManager> {
             ZOT_CopyCommand cmd;
             cmd.SetMove(1);
             cmd.SetDestDir(t.dest.c_str());
             AddInputs(cmd.GetInputs(), in);
             auto mgr = std::make_unique<ZOT_CopyManager>(nullptr, nullptr, nullptr);
             return mgr->Init(&cmd, nullptr) ? std::move(mgr) : nullptr;
         }},
        {"Compress and Move",
         [](const Tree& t, const Inputs& in) -> std::unique_ptr<ZOT_FileOpManager> {
             ZOT_ZipCommand cmd;
             cmd.SetMove(1);
             cmd.SetDestDir(t.dest.c_str());
             cmd.SetDestFile("out.zip");
             AddInputs(cmd.GetInputs(), in);
             auto mgr = std::make_unique<ZOT_ZipManager>(nullptr, nullptr, nullptr);
             return mgr->Init(&cmd) ? std::move(mgr) : nullptr;
         }},
    };
    for (const auto& job : jobs) {
        SCOPED_TRACE(job.name);
        Tree t;
        const Inputs in = {{1, t.Src("a.txt")}, {1, t.Src("b.bin")}, {1, t.Src("nested/one.txt")}, {1, t.Src("c.txt")}};
        // in holds nothing but paths, so c.txt can be made after the list, but it must exist
        // before its facts are taken.
        WriteText(t.Src("c.txt"), "cee\n");
        std::vector<ZOT_FileOpFacts> facts;
        // One element per input in the same order, because facts and inputs are matched by
        // position.
        for (const auto& input : in) facts.push_back(FactsOf(input.second, t.src));
        // From here the disk departs from the facts: nested/one.txt now lies behind a link, and
        // c.txt becomes a new file of 8 bytes where the search saw 4. a.txt and b.bin stay as they
        // were.
        NestedBecomesLink(t);
        unlink(t.Src("c.txt").c_str());
        WriteText(t.Src("c.txt"), "a new c\n");
        auto mgr = job.make(t, in);
        ASSERT_TRUE(mgr);
        ASSERT_EQ(mgr->SetFacts(facts), 1);
        ASSERT_TRUE(RunToEnd(mgr.get()));
        // Refreshed once more after the end, so the text shows the final totals.
        mgr->UpdateStatusString();
        const std::string status = mgr->GetStatusString();
        // The comma belongs to the search: without it "Files: 20" would match too.
        EXPECT_NE(status.find("Files: 2,"), std::string::npos)
            << status << "\n" << ::testing::PrintToString(LogLines(mgr.get()));
        // The total behind the line must agree with the text, so neither can be right by accident.
        EXPECT_EQ(mgr->GetTotalFiles(), 2u);
    }
}

} // namespace fileop_hazards_test
