/*
 * Runs the file commands of the results window (delete, move, copy, compress, preview and compare)
 * on real files in temporary trees. FileOpTestHost supplies the selection and records which rows a
 * command asks to remove. A command returns only after its dialogs have closed, so the callbacks
 * that play the user are armed with WhenModal before the call. Where one dialog leads to another,
 * the next callback is armed inside the current one, before the button that moves on is pressed.
 * Results are checked on disk, in the host and in the recorded prompts.
 */
#include "libqeg/fileops/ZOT_FileOpActions.h"

#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/fileops/ZOT_PZipResultsDlg.h"
#include "libqeg/fileops/ZOT_ProcessDlg.h"
#include "libqel/fileops/ZOT_DirScout.h"
#include "qel/fileops/FileOpTestTree.h"
#include "qeg/fileops/FileOpTestHost.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QLineEdit>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <functional>
#include <filesystem>

namespace file_op_actions_test {

using namespace fileop_tree;
using namespace modal_driver;

// The summary once the dialog's count, which runs on a thread of its own, has ended.
QString CountedSummary(QWidget* d) {
    // A wait that runs out is reported but does not stop the test, so the text returned may then
    // still be the counting one.
    EXPECT_TRUE(WaitUntil([d] { return !TextOf(d, "summary").startsWith("Counting"); }));
    return TextOf(d, "summary");
}

constexpr const char* kShots = "qeg_fileops";

// Every file and folder below root, with its content for files: a picture of the disk to compare.
std::vector<std::string> Snapshot(const std::string& root) {
    std::vector<std::string> all;
    // The iterator does not follow links to folders by default, so a linked folder adds one line
    // and nothing from behind it.
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator();
         ++it) {
        std::string line = it->path().string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded with the content of its target.
        if (it->is_symlink())
            line += " -> " + std::filesystem::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            line += " = " + ReadText(it->path().string());
        all.push_back(line);
    }
    // The order of a directory iteration is unspecified, so two snapshots can be compared only
    // once they are sorted.
    std::sort(all.begin(), all.end());
    return all;
}

// Waits in the process dialog until its job has ended, takes its picture, closes it; next (when
// given) is called before, to wait for the dialog that follows.
void CloseProcessWhenDone(const char* shot, std::function<void()> next = {}) {
    // shot and next are captured by value, because the callback runs after this function has
    // returned.
    WhenModal([shot, next](QWidget* d) {
        auto* process = qobject_cast<ZOT_ProcessDlg*>(d);
        ASSERT_NE(process, nullptr) << d->objectName().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return process->IsFinished() == 1; }));
        if (shot) Shot(d, kShots, shot);
        // The following dialog can open as soon as this one is closed, so its callback has to be
        // armed before the press.
        if (next) next();
        EXPECT_TRUE(Press(d, "close"));
    });
}

// What Delete, Move, Copy and Compress and Move take is counted off the window's thread: the dialog is up
// and live while the count runs (here held at the second result), says how far it got, and Cancel ends it
// with nothing done.
TEST(ZOT_FileOpActions, TheCountOfTheSelectionRunsOffTheWindowsThreadAndCancelEndsIt) {
    struct Case {
        const char* name;
        std::function<void(ZOT_FileOpActions*)> open;
    } const cases[] = {
        {"delete", [](ZOT_FileOpActions* a) { a->DeleteFiles(); }},
        {"move", [](ZOT_FileOpActions* a) { a->CopyMoveFiles(1); }},
        {"copy", [](ZOT_FileOpActions* a) { a->CopyMoveFiles(0); }},
        {"compress and move", [](ZOT_FileOpActions* a) { a->CompressFiles(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const auto before = Snapshot(t.dir.Path());
        FileOpTestHost host;
        host.selection = {{1, t.Src("a.txt")}, {0, t.Src("nested")}};
        GuiPromptScript prompts;
        ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
        std::mutex lock;
        std::condition_variable wake;
        bool release = false;
        std::atomic<int> held{0};
        // The hook runs on the counting thread. Index 0 passes at once; index 1 reports itself
        // through held and then sleeps until the test releases it.
        ZOT_DirScout::SetInputHook([&](uint32_t index) {
            if (index != 1) return;
            held.store(1);
            std::unique_lock<std::mutex> hold(lock);
            // The wait has a time limit, so a test that never releases the count still comes to an
            // end.
            wake.wait_for(hold, test_wait::kPatience, [&] { return release; });
        });
        QString during;
        bool cancelled = false;
        WhenModal([&](QWidget* d) {
            // The window's thread runs the dialog while the count waits at the second result.
            EXPECT_TRUE(WaitUntil([&] { return held.load() == 1 && TextOf(d, "summary").contains("1 of 2"); }));
            during = TextOf(d, "summary");
            {
                // release is changed under the same mutex the hook waits with, so the change
                // cannot slip in between its check and its sleep.
                std::lock_guard<std::mutex> open(lock);
                release = true;
            }
            // The count is let go before Cancel is pressed, so that whatever waits for its thread
            // to end is not held up by the hook.
            wake.notify_all();
            cancelled = Press(d, "cancel");
        });
        c.open(&actions);
        {
            // Released once more for the case that no dialog came up and the callback never ran;
            // otherwise this repeats what is already set.
            std::lock_guard<std::mutex> open(lock);
            release = true;
        }
        wake.notify_all();
        // The hook refers to lock, wake, release and held of this round, so it has to be removed
        // before they go out of scope.
        ZOT_DirScout::SetInputHook({});
        EXPECT_TRUE(cancelled);
        // Only the first result is in the figures: a.txt is the 1 file with its 24 bytes, while
        // nested, at index 1, is still held back.
        EXPECT_TRUE(during.startsWith("Counting: 1 of 2 results, 1 file, 24 Bytes ..."))
            << during.toStdString();
        EXPECT_FALSE(host.removeCalled);
        EXPECT_EQ(Snapshot(t.dir.Path()), before);
    }
}

TEST(ZOT_FileOpActions, DeleteOfTwoResultsRemovesThemAndTheirRowsOnly) {
    Tree t;
    FileOpTestHost host;
    // link_dir is passed with the file type 1 and is counted as a file below. Deleting it must
    // leave inner.txt in the outside folder untouched.
    host.selection = {{1, t.Src("a.txt")}, {1, t.Src("link_dir")}};
    GuiPromptScript prompts;
    // The actions work through the host pointer, so the host is declared first and is destroyed
    // after them.
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Delete");
        QString summary = CountedSummary(d);
        EXPECT_TRUE(summary.contains("2 files")) << summary.toStdString();
        EXPECT_TRUE(TextOf(d, "warning").contains("with all its contents"));
        Shot(d, kShots, "delete_dialog");
        EXPECT_TRUE(Press(d, "ok"));
    });
    // No callback is armed for a process dialog: this run without errors is expected to end
    // without anyone pressing its close button.
    actions.DeleteFiles();
    EXPECT_FALSE(Exists(t.Src("a.txt")));
    EXPECT_FALSE(Exists(t.Src("link_dir")));
    EXPECT_EQ(ReadText(t.outside + "/tdir/inner.txt"), "inner\n");
    EXPECT_TRUE(host.removeCalled);
    // The numbers are positions in the selection, not paths: a.txt is 0 and link_dir is 1.
    EXPECT_EQ(host.removed, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(host.verbs, (std::vector<std::string>{"delete"}));
    EXPECT_TRUE(prompts.GetAsked().empty());
}

TEST(ZOT_FileOpActions, AnsweringNoOrCancellingChangesNothingOnDisk) {
    Tree t;
    const auto before = Snapshot(t.dir.Path());
    GuiPromptScript prompts;
    // No to the report question: no dialog opens at all.
    {
        FileOpTestHost host;
        host.selection = {{1, t.Src("a.txt")}, {0, t.Src("nested")}};
        // The host now answers the report question with 0, and no WhenModal is armed in this
        // block, so a dialog would have nobody to close it.
        host.confirm = 0;
        ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
        actions.DeleteFiles();
        EXPECT_EQ(actions.CopyMoveFiles(1), 0);
        EXPECT_EQ(actions.CompressFiles(1), 0);
        actions.ZipPreview();
        actions.CompareFiles();
        // One question for each of the five calls above: delete, move, compress and move, preview
        // and compare.
        EXPECT_EQ(host.confirmAsked, 5);
        EXPECT_FALSE(host.removeCalled);
    }
    // Cancel in each command dialog.
    {
        FileOpTestHost host;
        host.selection = {{1, t.Src("a.txt")}, {0, t.Src("nested")}};
        ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
        // Arms one cancel for one dialog, so it is called again before each command.
        auto cancel = [] { WhenModal([](QWidget* d) { EXPECT_TRUE(Press(d, "cancel")); }); };
        cancel();
        actions.DeleteFiles();
        cancel();
        EXPECT_EQ(actions.CopyMoveFiles(1), 0);
        cancel();
        EXPECT_EQ(actions.CompressFiles(1), 0);
        cancel();
        actions.ZipPreview();
        EXPECT_FALSE(host.removeCalled);
        // A cancelled command also leaves the user's selection as it was.
        EXPECT_EQ(host.selectionCleared, 0);
    }
    EXPECT_EQ(Snapshot(t.dir.Path()), before);
    EXPECT_TRUE(prompts.GetAsked().empty());
}

TEST(ZOT_FileOpActions, NothingSelectedTellsTheUserWithTheVerb) {
    FileOpTestHost host;
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    // The host finds the selection empty, raises the message itself and returns 0, which the
    // command passes on as its own 0.
    EXPECT_EQ(actions.CopyMoveFiles(0), 0);
    actions.ZipPreview(); // asks the report question first, then finds nothing
    ASSERT_EQ(prompts.GetAsked().size(), 2u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more search results to Copy.");
    EXPECT_EQ(prompts.GetAsked()[1].text, "Select one or more search results to Compression Preview.");
    // The single question belongs to ZipPreview; the copy asked none.
    EXPECT_EQ(host.confirmAsked, 1);
}

TEST(ZOT_FileOpActions, MovePutsTheFilesAtTheDestinationAndRemovesBothRows) {
    Tree t;
    TempDir target;
    FileOpTestHost host;
    host.selection = {{1, t.Src("b.bin")}, {0, t.Src("nested")}};
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    // The callback captures by reference, which works because it runs while CopyMoveFiles below is
    // still blocked in this scope.
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Move");
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(target.Path())));
        Shot(d, kShots, "copy_dialog");
        EXPECT_TRUE(Press(d, "ok"));
    });
    EXPECT_EQ(actions.CopyMoveFiles(1), 1);
    EXPECT_FALSE(Exists(t.Src("b.bin")));
    EXPECT_FALSE(Exists(t.Src("nested")));
    // The folder arrives under its own name with its inner structure: nested/deep/two.txt lies at
    // the same relative path below the target.
    EXPECT_EQ(ReadText(target / "nested/deep/two.txt"), "two two\n");
    EXPECT_EQ(host.removed, (std::vector<uint32_t>{0, 1}));
    // A command that was carried out clears the selection once, in contrast to a cancelled one.
    EXPECT_EQ(host.selectionCleared, 1);
}

TEST(ZOT_FileOpActions, CopyOntoAnExistingFileKeepsItLogsItAndLeavesTheRows) {
    Tree t;
    FileOpTestHost host;
    host.selection = {{1, t.Src("a.txt")}, {1, t.Src("b.bin")}};
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(t.dest)));
        // Armed before ok is pressed. A run with an error keeps its process dialog open, so here
        // it takes a press of close to go on.
        CloseProcessWhenDone("process_dialog_with_error");
        EXPECT_TRUE(Press(d, "ok"));
    });
    EXPECT_EQ(actions.CopyMoveFiles(0), 1);
    // The tree already has an a.txt at the destination with this text, and the copy must not
    // overwrite it.
    EXPECT_EQ(ReadText(t.Dest("a.txt")), "keep me\n");
    EXPECT_EQ(ReadText(t.Dest("b.bin")), std::string(5000, 'b'));
    EXPECT_FALSE(host.removeCalled); // a copy removes no rows
    // Only b.bin at position 1 was copied; a.txt at position 0 met the existing file and is not
    // counted as done.
    EXPECT_EQ(actions.GetDoneInputs(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(host.selectionCleared, 1);
}

TEST(ZOT_FileOpActions, CompressAndCopyProposesTheDatedNameInTheHomeFolder) {
    Tree t;
    FileOpTestHost host;
    host.selection = {{1, t.Src("a.txt")}};
    GuiPromptScript prompts;
    struct tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 stand for December 2026.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 15;
    when.tm_hour = 9;
    when.tm_min = 8;
    when.tm_sec = 7;
    // timegm reads the fields as UTC, and the expected name carries the same 09:08:07 as 090807,
    // whatever the machine's time zone. The override has to be in place before the dialog proposes
    // its name.
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(timegm(&when), 0), 0);
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Compress and Copy");
        EXPECT_EQ(TextOf(d, "destFile"), "Trovix Results 2026-12-15 090807.zip");
        EXPECT_EQ(TextOf(d, "destDir"), QString::fromUtf8(getenv("HOME")));
        Shot(d, kShots, "zip_command_dialog");
        EXPECT_TRUE(Press(d, "cancel"));
    });
    EXPECT_EQ(actions.CompressFiles(0), 0);
}

TEST(ZOT_FileOpActions, CompressAndMoveToAFolderThatCannotBeWrittenKeepsTheOriginals) {
    Tree t;
    FileOpTestHost host;
    host.selection = {{1, t.Src("a.txt")}, {0, t.Src("nested")}};
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    const auto before = Snapshot(t.src);
    WhenModal([&](QWidget* d) {
        // The process dialog's callback comes before ok here too; the job fails inside that
        // dialog, not in the command dialog.
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(t.dir / "no-such-folder")));
        CloseProcessWhenDone(nullptr);
        EXPECT_TRUE(Press(d, "ok"));
    });
    // The 1 says that the job was run, not that it succeeded: the archive could not be written and
    // the originals are all still there.
    EXPECT_EQ(actions.CompressFiles(1), 1);
    EXPECT_EQ(Snapshot(t.src), before);
    EXPECT_TRUE(host.removeCalled);
    // The host is called even when nothing was done, but with an empty list, so no row disappears
    // for a file that still exists.
    EXPECT_TRUE(host.removed.empty());
}

TEST(ZOT_FileOpActions, CompressAndMoveRemovesTheOriginalsAndTheirRows) {
    Tree t;
    FileOpTestHost host;
    host.selection = {{1, t.Src("a.txt")}, {0, t.Src("nested")}};
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(t.dest)));
        EXPECT_TRUE(Fill(d, "destFile", "moved.zip"));
        CloseProcessWhenDone("process_dialog_zip");
        EXPECT_TRUE(Press(d, "ok"));
    });
    EXPECT_EQ(actions.CompressFiles(1), 1);
    // The originals may go only once the archive holds them, so both are checked together with
    // moved.zip.
    EXPECT_FALSE(Exists(t.Src("a.txt")));
    EXPECT_FALSE(Exists(t.Src("nested")));
    EXPECT_TRUE(Exists(t.Dest("moved.zip")));
    EXPECT_EQ(host.removed, (std::vector<uint32_t>{0, 1}));
}

// What a command dialog counts is what its operation takes: a move, Compress and Move and a delete leave a
// file system mounted inside a folder where it is; a copy and Compress cross it.
TEST(ZOT_FileOpActions, TheDialogsCountWhatTheOperationTakesAndLeaveOutWhatIsBehindAMountPoint) {
    // nested holds 3 files in 2 folders outside the mount, FillMountedTree's 2 files in 2 more on it.
    const struct Case {
        const char* name;
        std::function<void(ZOT_FileOpActions*)> open;
        const char* counted;
        const char* shot;
    } cases[] = {{"move", [](ZOT_FileOpActions* a) { a->CopyMoveFiles(1); }, "3 files and 2 folders", "mount_move"},
                 {"copy", [](ZOT_FileOpActions* a) { a->CopyMoveFiles(0); }, "5 files and 4 folders", "mount_copy"},
                 {"compress and move", [](ZOT_FileOpActions* a) { a->CompressFiles(1); }, "3 files and 2 folders",
                  "mount_compress_move"},
                 {"compress", [](ZOT_FileOpActions* a) { a->CompressFiles(0); }, "5 files and 4 folders",
                  "mount_compress"},
                 {"delete", [](ZOT_FileOpActions* a) { a->DeleteFiles(); }, "3 files and 2 folders", "mount_delete"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tree t;
        const std::string mnt = t.Src("nested/deep/mnt");
        // The body reports by its return value: an empty string means success, any other text is
        // the reason for the failure. It therefore returns messages where the other tests use
        // assertions.
        WithTmpfsAt(mnt, "1m", [&]() -> std::string {
            const std::string filled = FillMountedTree(mnt);
            // A tree that could not be filled would give wrong counts, so its message is passed on
            // before any dialog opens.
            if (!filled.empty()) return filled;
            FileOpTestHost host;
            host.selection = {{0, t.Src("nested")}};
            GuiPromptScript prompts;
            ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
            QString summary;
            bool cancelled = false;
            WhenModal([&](QWidget* d) {
                summary = CountedSummary(d);
                Shot(d, kShots, c.shot);
                cancelled = Press(d, "cancel");
            });
            // Each dialog is only opened, read and cancelled; no operation runs on the mounted
            // tree.
            c.open(&actions);
            if (!cancelled) return "no dialog to cancel";
            // The comma is part of the search, so the folder count must end there: 2 folders,
            // cannot match a longer phrase.
            if (!summary.contains(QString::fromUtf8(c.counted) + ",")) return "the dialog says: " + summary.toStdString();
            return "";
        });
    }
}

TEST(ZOT_FileOpActions, CancellingADeleteHalfwayKeepsTheUndoneResultsListed) {
    Tree t;
    FileOpTestHost host;
    // 50 ms a file: 300 files leave the Cancel 15 s on a busy machine, and a Cancel ends the run at once.
    const uint32_t files = 300;
    for (uint32_t i = 0; i < files; ++i) {
        std::string p = t.Src("many" + std::to_string(i));
        WriteText(p, "x");
        // The position in the selection equals the number in the name, so many17 is result 17. The
        // comparison at the end rests on this.
        host.selection.push_back({1, p});
    }
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "perfMode", "LOW"));
        // The callback for the process dialog is armed from inside the delete dialog, before ok
        // starts the job.
        WhenModal([&](QWidget* p) {
            auto* process = qobject_cast<ZOT_ProcessDlg*>(p);
            ASSERT_NE(process, nullptr);
            // Waiting for many1 to vanish means that at least two files, 0 and 1, are gone before
            // Cancel, which is why 2 is the lower bound below.
            EXPECT_TRUE(WaitUntil([&] { return !Exists(t.Src("many1")); }));
            Shot(p, kShots, "process_dialog_running");
            EXPECT_TRUE(Press(p, "cancel"));
            // Checked without waiting: the job has to be over by the time the press of cancel
            // returns.
            EXPECT_EQ(process->IsFinished(), 1);
            EXPECT_TRUE(Press(p, "close"));
        });
        EXPECT_TRUE(Press(d, "ok"));
    });
    actions.DeleteFiles();
    ASSERT_TRUE(host.removeCalled);
    EXPECT_GE(host.removed.size(), 2u);
    // Fewer than 300 shows that the cancel really cut the run short.
    EXPECT_LT(host.removed.size(), files);
    std::vector<uint32_t> gone;
    for (uint32_t i = 0; i < files; ++i)
        if (!Exists(host.selection[i].second)) gone.push_back(i);
    // The rows reported as done must be exactly the files missing from the disk, no more and no
    // fewer, wherever the cancel happened to fall.
    EXPECT_EQ(host.removed, gone);
}

TEST(ZOT_FileOpActions, CompressionPreviewShowsItsResultsOrSaysThereAreNone) {
    Tree t;
    FileOpTestHost host;
    host.selection = {{1, t.Src("b.bin")}, {0, t.Src("nested")}};
    GuiPromptScript prompts;
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([&](QWidget* d) {
        Shot(d, kShots, "pzip_command_dialog");
        // Two dialogs follow the command dialog: the process dialog, and after its close the
        // results, whose callback is passed as next.
        CloseProcessWhenDone("process_dialog_preview", [] {
            WhenModal([](QWidget* r) {
                auto* results = qobject_cast<ZOT_PZipResultsDlg*>(r);
                ASSERT_NE(results, nullptr);
                // The list and the categories are filled by threads while the dialog is up.
                EXPECT_TRUE(WaitUntil([&] { return results->IsComplete() == 1; }));
                auto* files = r->findChild<QTreeWidget*>("files");
                EXPECT_NE(files, nullptr);
                // The -1 avoids going through a null pointer when the list is missing; the check
                // before has then already reported it.
                EXPECT_EQ(files ? files->topLevelItemCount() : -1, 3);
                EXPECT_TRUE(TextOf(r, "summary").contains("3 files")) << TextOf(r, "summary").toStdString();
                Shot(r, kShots, "pzip_results_dialog");
                // By extension: the three files are one .bin and two others of the tree.
                auto* categories = r->findChild<QTreeWidget*>("categories");
                ASSERT_NE(categories, nullptr);
                EXPECT_EQ(categories->headerItem()->text(0), "File Extension");
                // Column 1 holds the number of files in a category. Their sum must be 3 again, so
                // no file is lost or counted twice.
                int filesInCategories = 0;
                for (int i = 0; i < categories->topLevelItemCount(); ++i)
                    filesInCategories += categories->topLevelItem(i)->text(1).toInt();
                EXPECT_EQ(filesInCategories, 3);
                EXPECT_FALSE(categories->findItems("BIN", Qt::MatchExactly).isEmpty());
                // Another mode refills the view.
                auto* mode = r->findChild<QComboBox*>("clsMode");
                ASSERT_NE(mode, nullptr);
                mode->setCurrentIndex(mode->findText("File Size"));
                // This relies on IsComplete leaving 1 as soon as the mode changes; a value left
                // from the first fill would end the wait before the refill.
                EXPECT_TRUE(WaitUntil([&] { return results->IsComplete() == 1; }));
                EXPECT_EQ(categories->headerItem()->text(0), "File Size");
                // The BIN row belonged to the extension view, so finding it here would mean that
                // old rows were not cleared.
                EXPECT_TRUE(categories->findItems("BIN", Qt::MatchExactly).isEmpty());
                EXPECT_GE(categories->topLevelItemCount(), 1);
                if (auto* tabs = r->findChild<QTabWidget*>("tabs")) tabs->setCurrentIndex(1);
                Shot(r, kShots, "pzip_results_categories");
                EXPECT_TRUE(Press(r, "close"));
            });
        });
        EXPECT_TRUE(Press(d, "ok"));
    });
    actions.ZipPreview();
    // A preview only measures, so the source file must still be there.
    EXPECT_TRUE(Exists(t.Src("b.bin")));

    // A folder without files yields no results. No callback for a results dialog is passed this
    // time, as a message takes its place.
    std::string empty = t.dir / "empty";
    mkdir(empty.c_str(), 0700);
    host.selection = {{0, empty}};
    WhenModal([&](QWidget* d) {
        CloseProcessWhenDone(nullptr);
        EXPECT_TRUE(Press(d, "ok"));
    });
    actions.ZipPreview();
    // The script covers both previews, so a count of 1 also shows that the first one raised no
    // message.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No data to display.");
    EXPECT_EQ(prompts.GetAsked()[0].title, "Message");
}

TEST(ZOT_FileOpActions, CompareShowsTwoChangesForFilesDifferingInTwoPlaces) {
    TempDir dir;
    // The two files have the same length of 4000 and differ at positions 5 and 3000, far enough
    // apart to be listed as two changes and not one.
    std::string one(4000, 'q'), two = one;
    two[5] = 'x';
    two[3000] = 'y';
    WriteText(dir / "one", one);
    WriteText(dir / "two", two);
    FileOpTestHost host;
    host.selection = {{1, dir / "one"}, {1, dir / "two"}};
    ZOT_FileOpActions actions(&host, nullptr, nullptr, nullptr);
    WhenModal([](QWidget* d) {
        EXPECT_TRUE(TextOf(d, "summary").startsWith("2 changes")) << TextOf(d, "summary").toStdString();
        EXPECT_EQ(d->findChild<QTreeWidget*>("changes")->topLevelItemCount(), 2);
        Shot(d, kShots, "file_compare_dialog");
        EXPECT_TRUE(Press(d, "close"));
    });
    // Comparing goes from the selection directly to its result, so the one callback above is for
    // the compare dialog itself.
    actions.CompareFiles();
    EXPECT_EQ(host.verbs, (std::vector<std::string>{"compare"}));
}

} // namespace file_op_actions_test
