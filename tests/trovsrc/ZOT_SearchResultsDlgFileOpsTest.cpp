// File operations from the results window on a generated tree and the report the engine made of it:
// what happens on disk, which rows and results go, and what is asked first.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/TempDir.h"
#include "libqeg/fileops/ZOT_ProcessDlg.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace search_results_file_ops_test {

using namespace modal_driver;
using results_test::GeneratedTree;
using results_test::ResultsWindow;

// The summary once the dialog's count, which runs on a thread of its own, has ended.
QString CountedSummary(QWidget* d) {
    // The count ends at an unknown moment, so the text is polled until it no longer starts with
    // "Counting". On a timeout the expectation fails but the function goes on and returns whatever
    // text stands there.
    EXPECT_TRUE(WaitUntil([d] { return !TextOf(d, "summary").startsWith("Counting"); }));
    return TextOf(d, "summary");
}

// Uses lstat so that a link counts as present by itself, even when its target is gone.
bool OnDisk(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A file that can't be opened yields an empty string, the same as an empty file. Checks that a
// file is gone therefore use OnDisk, and content checks compare with text that isn't empty.
std::string Content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every entry below root with the content of its files, sorted: a picture of the disk to compare.
std::vector<std::string> DiskPicture(const std::string& root) {
    // Directories and other entries that aren't regular files are listed by path alone. The
    // iterator gives no fixed order, hence the sort before two pictures can be compared.
    std::vector<std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        all.push_back(entry.path().string() + (entry.is_regular_file() ? " = " + Content(entry.path()) : ""));
    std::sort(all.begin(), all.end());
    return all;
}

// Goes from the row in the view to the result index kept by the model, then to the record in the
// report. Rows shift once results are removed, so a path needed after an operation must be fetched
// before it. The checks are EXPECT because ASSERT can't be used in a function that returns a
// value.
std::string RowPath(ResultsWindow& w, ZOT_SearchReport* report, int row) {
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    EXPECT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(row), &record));
    char path[8192] = {};
    EXPECT_EQ(1, report->GetFullName(record, path, sizeof(path)));
    return path;
}

// "/tmp/a/x.txt" gives "x.txt". Without a slash rfind returns npos, and npos + 1 wraps to 0, so
// the whole string comes back.
std::string BaseName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// Fails and closes any modal window that opens while it lives: the slots under it must show none.
class NoModalGuard {
public:
    NoModalGuard() {
        // A modal dialog runs its own event loop inside the slot under test, and the timer still
        // fires there. That is how the guard can report and close a window while the slot is
        // blocked; without the close the test would hang.
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "unexpected window " << modal->windowTitle().toStdString();
                modal->close();
            }
        });
        m_timer.start(20);
    }

private:
    // Destroyed with the guard, which ends the polling. The guard's scope must therefore end
    // before a test opens a window on purpose.
    QTimer m_timer;
};

// Waits in the process dialog until its job ended, then closes it.
void CloseProcessWhenDone() {
    // Has to be called before the press that starts the job, because that press leads into the
    // modal window and the caller gets no turn until it closes. A failed ASSERT leaves only this
    // callback, not the test.
    WhenModal([](QWidget* d) {
        auto* process = qobject_cast<ZOT_ProcessDlg*>(d);
        ASSERT_NE(process, nullptr) << d->objectName().toStdString();
        EXPECT_TRUE(WaitUntil([&] { return process->IsFinished() == 1; }));
        EXPECT_TRUE(Press(d, "close"));
    });
}

// The file operations by slot, with the title of the dialog each opens first.
struct Operation {
    const char* name;
    void (ZOT_SearchResultsDlg::*slot)();
    const char* title;
};
// The order matters: the test about links picks delete, move and copy by the positions 5, 1 and 0.
const Operation kOperations[] = {
    {"copy", &ZOT_SearchResultsDlg::CopyFiles, "Copy"},
    {"move", &ZOT_SearchResultsDlg::MoveFiles, "Move"},
    {"compress and copy", &ZOT_SearchResultsDlg::CopyFilesGZip, "Compress and Copy"},
    {"compress and move", &ZOT_SearchResultsDlg::MoveFilesGZip, "Compress and Move"},
    {"preview", &ZOT_SearchResultsDlg::ZipPreview, "Compression Preview"},
    {"delete", &ZOT_SearchResultsDlg::DeleteFiles, "Delete"},
};

// The plain case: rows 1 and 4 of six are deleted, and disk, rows, report and questions are each
// checked afterwards.
TEST(ZOT_SearchResultsDlgFileOps, DeleteOfTwoResultsRemovesTheFilesAndTheirRows) {
    GeneratedTree tree(6);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 6);
    // Holds result indices by row, not row numbers. They are taken before the delete, as are the
    // paths, because neither can be read from the removed rows later.
    const std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    const std::string gone1 = RowPath(w, report.get(), 1), gone2 = RowPath(w, report.get(), 4);
    std::vector<std::string> kept;
    for (int row : {0, 2, 3, 5})
        kept.push_back(RowPath(w, report.get(), row));
    GuiPromptScript prompts;
    w.Select({1, 4});
    WhenModal([](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Delete");
        EXPECT_TRUE(CountedSummary(d).contains("2 files")) << TextOf(d, "summary").toStdString();
        EXPECT_TRUE(Press(d, "ok"));
    });
    // Returns only after its modal dialogs have closed, so the handler above must already be set
    // and the checks below see the finished state.
    w.dialog->DeleteFiles();
    EXPECT_FALSE(OnDisk(gone1));
    EXPECT_FALSE(OnDisk(gone2));
    for (const std::string& path : kept)
        EXPECT_TRUE(OnDisk(path)) << path;
    // The remaining results keep their indices and order; only the entries at 1 and 4 drop out.
    EXPECT_EQ(w.dialog->GetModel()->GetRows(),
              (std::vector<uint32_t>{before[0], before[2], before[3], before[5]}));
    // The count covers only what is still visible, 6 - 2 = 4. The two deleted records can still be
    // fetched by their old index, but are marked as not visible.
    EXPECT_EQ(report->GetResultCount(), 4u);
    for (size_t row : {1u, 4u}) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(1, report->GetResult(before[row], &record));
        EXPECT_FALSE(ZOT_IsResultVisible(record));
    }
    EXPECT_TRUE(prompts.GetAsked().empty());
}

// A mixed selection: one result was replaced on disk after the search, the other is untouched. The
// first must be named and skipped, the second deleted.
TEST(ZOT_SearchResultsDlgFileOps, DeleteSaysWhichResultChangedSinceTheSearchSkipsItAndKeepsItsRow) {
    GeneratedTree tree(6);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    const std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    const std::string replaced = RowPath(w, report.get(), 1), gone = RowPath(w, report.get(), 2);
    // A new file took the name of a result after the search.
    const std::string newer(32, 'N');
    // Removed and created again instead of overwritten in place, so the name now leads to a
    // different file.
    std::filesystem::remove(replaced);
    std::ofstream(replaced, std::ios::binary) << newer;
    GuiPromptScript prompts;
    w.Select({1, 2});
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Delete");
        // Called only for its wait; the text about changed results is read once the count has
        // ended.
        CountedSummary(d);
        const QString changed = TextOf(d, "changed");
        EXPECT_TRUE(changed.contains("1 of them changed since the search and will be skipped"))
            << changed.toStdString();
        EXPECT_TRUE(changed.contains(QString::fromStdString(replaced))) << changed.toStdString();
        Shot(d, "fileops", "delete-changed-result");
        // Set before "ok" is pressed, since that press brings up the process window this inner
        // handler serves.
        WhenModal([&](QWidget* p) {
            auto* process = qobject_cast<ZOT_ProcessDlg*>(p);
            ASSERT_NE(process, nullptr);
            EXPECT_TRUE(WaitUntil([&] { return process->IsFinished() == 1; }));
            Shot(p, "fileops", "delete-changed-result-log");
            EXPECT_TRUE(Press(p, "close"));
        });
        EXPECT_TRUE(Press(d, "ok"));
    });
    w.dialog->DeleteFiles();
    // Comparing the content, not just the presence, shows that the new file was left as it was
    // written.
    EXPECT_EQ(Content(replaced), newer);
    EXPECT_FALSE(OnDisk(gone));
    std::vector<uint32_t> rows = before;
    // Only row 2 was deleted. The skipped row 1 stays, so of the indices at 0 to 5 those at 0, 1,
    // 3, 4 and 5 are expected.
    rows.erase(rows.begin() + 2);
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), rows);
}

// Here the file itself is unchanged and its old path still opens it; only a folder on the way has
// become a link. A check of the file's size, time or content alone would not notice this.
TEST(ZOT_SearchResultsDlgFileOps, DeleteMoveAndCopyNeverGoThroughAFolderThatBecameALinkSinceTheSearch) {
    for (const Operation& op : {kOperations[5], kOperations[1], kOperations[0]}) {
        SCOPED_TRACE(op.name);
        // True for delete and move, which remove the source, and false for copy. The expectations
        // for the second result at the end depend on it.
        const bool takes = op.slot != &ZOT_SearchResultsDlg::CopyFiles; // the other result goes
        GeneratedTree tree(0);
        tree.tree.Dir("cache");
        tree.tree.Dir("other");
        tree.tree.File("cache/f1.log", "build log");
        tree.tree.File("other/f2.log", "other log");
        auto report = tree.Search("f*");
        ResultsWindow w(report.get());
        w.ShowAll();
        ASSERT_EQ(w.Rows(), 2);
        // After the search the folder is moved elsewhere and a link to it takes its name.
        TempDir elsewhere, dest;
        const std::string important = elsewhere / "important";
        // A rename can't cross file systems and throws on failure, so the tree and the temporary
        // folder have to lie on the same one.
        std::filesystem::rename(tree.tree.Path() + "/cache", important);
        std::filesystem::create_directory_symlink(important, tree.tree.Path() + "/cache");
        GuiPromptScript prompts;
        w.Select({0, 1});
        WhenModal([&](QWidget* d) {
            EXPECT_EQ(d->windowTitle(), op.title);
            CountedSummary(d);
            const QString changed = TextOf(d, "changed");
            EXPECT_TRUE(changed.contains("1 of them changed since the search and will be skipped"))
                << changed.toStdString();
            EXPECT_TRUE(changed.contains("cache/f1.log")) << changed.toStdString();
            // Delete has no destination to fill in; only move and copy do.
            if (op.slot != &ZOT_SearchResultsDlg::DeleteFiles) {
                EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(dest.Path())));
                Shot(d, "fileops", (std::string(op.name) + "-through-new-link").c_str());
            }
            // One result is skipped in each round, and the process window is waited for and closed
            // by this handler. It is set before "ok" for the same reason as elsewhere: the press
            // leads straight to that window.
            CloseProcessWhenDone();
            EXPECT_TRUE(Press(d, "ok"));
        });
        (w.dialog.get()->*op.slot)();
        // Read at the folder's new place, not through the link, to prove that the file behind it
        // survived.
        EXPECT_EQ(Content(important + "/f1.log"), "build log");
        EXPECT_FALSE(OnDisk(dest / "f1.log")) << "the file behind the link was taken";
        // The untouched result shows that the operation really ran: its source is gone after
        // delete and move, and still there after copy.
        EXPECT_EQ(OnDisk(tree.tree.Path() + "/other/f2.log"), !takes);
        if (op.slot != &ZOT_SearchResultsDlg::DeleteFiles) EXPECT_EQ(Content(dest / "f2.log"), "other log");
        // The skipped result keeps its row. With delete or move one row is left, with copy both.
        EXPECT_EQ(w.Rows(), takes ? 1 : 2);
    }
}

// Runs all six operations twice, first answering No to the question about the host, then Yes
// followed by a cancel in the dialog. Neither way may alter files, rows or the report.
TEST(ZOT_SearchResultsDlgFileOps, NoOrCancelChangesNothingAndTheReportQuestionComesFirst) {
    GeneratedTree tree(4);
    auto report = tree.Search();
    // A host name other than this machine's is what brings up the question; the other tests leave
    // it alone and expect no question.
    report->SetHostName("elsewhere.example");
    ResultsWindow w(report.get());
    w.ShowAll();
    const auto disk = DiskPicture(tree.tree.Path());
    const std::vector<uint32_t> rows = w.dialog->GetModel()->GetRows();
    GuiPromptScript prompts;
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        // No: nothing opens.
        w.Select({0, 2});
        // The answer is laid down before the slot runs, because the slot asks in the middle of its
        // own call.
        prompts.Answer(ZOT_PROMPT_NO);
        const size_t asked = prompts.GetAsked().size();
        {
            // The block ends the guard before the Yes part, whose dialog it would otherwise report
            // and close.
            NoModalGuard guard;
            (w.dialog.get()->*op.slot)();
        }
        ASSERT_EQ(prompts.GetAsked().size(), asked + 1);
        EXPECT_TRUE(prompts.GetAsked().back().text.startsWith(
            "The report was created on a different host computer (elsewhere.example)"));
        // Yes: the question was asked before the operation's dialog opened; that one is cancelled.
        w.Select({0, 2});
        prompts.Answer(ZOT_PROMPT_YES);
        size_t askedWhenShown = 0;
        QString title;
        WhenModal([&](QWidget* d) {
            // The number of questions is noted at the moment the dialog appears. If it is already
            // asked + 2, one for No and one for Yes, the question came first; a later question
            // would leave it at asked + 1.
            askedWhenShown = prompts.GetAsked().size();
            title = d->windowTitle();
            EXPECT_TRUE(Press(d, "cancel"));
        });
        (w.dialog.get()->*op.slot)();
        EXPECT_EQ(title, op.title);
        EXPECT_EQ(askedWhenShown, asked + 2);
        EXPECT_EQ(prompts.GetAsked().size(), asked + 2);
        EXPECT_EQ(w.dialog->GetModel()->GetRows(), rows);
    }
    // Compare asks too, and No stops it.
    prompts.Answer(ZOT_PROMPT_NO);
    {
        NoModalGuard guard;
        w.dialog->CompareFiles();
    }
    // Two questions for each of the six operations and one for the compare: 2 * 6 + 1 = 13.
    EXPECT_EQ(prompts.GetAsked().size(), 2 * std::size(kOperations) + 1);
    EXPECT_EQ(DiskPicture(tree.tree.Path()), disk);
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), rows);
    EXPECT_EQ(report->GetResultCount(), 4u);
}

// How many files are gone when the cancel takes effect depends on timing, so the test fixes no
// number. It reads from the disk what was left and demands that the rows match exactly that.
TEST(ZOT_SearchResultsDlgFileOps, CancellingADeleteHalfwayKeepsExactlyTheUndoneRows) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 30);
    std::vector<std::string> paths;
    for (int row = 0; row < 30; ++row)
        paths.push_back(RowPath(w, report.get(), row));
    const std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    GuiPromptScript prompts;
    w.dialog->GetView()->selectAll();
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "perfMode", "LOW")); // one file at a time, slowly: time to cancel
        WhenModal([&](QWidget* p) {
            // Cancelling waits until one of the first two files has gone, so that the job is known
            // to have started its work.
            EXPECT_TRUE(WaitUntil([&] { return !OnDisk(paths[0]) || !OnDisk(paths[1]); }));
            EXPECT_TRUE(Press(p, "cancel"));
            // The cancel doesn't end the job at once. The window is closed only when it reports
            // that it has finished, so no file can vanish between the cancel and the checks.
            EXPECT_TRUE(WaitUntil([&] { return qobject_cast<ZOT_ProcessDlg*>(p)->IsFinished() == 1; }));
            EXPECT_TRUE(Press(p, "close"));
        });
        EXPECT_TRUE(Press(d, "ok"));
    });
    w.dialog->DeleteFiles();
    // The disk decides what counts as undone. If files 0 and 1 were deleted, the list holds
    // before[2] to before[29], 28 entries, and the model must show the same ones in the same
    // order.
    std::vector<uint32_t> undone;
    for (size_t i = 0; i < paths.size(); ++i)
        if (OnDisk(paths[i])) undone.push_back(before[i]);
    // The two limits make sure the cancel really fell in the middle; with 0 or 30 files left the
    // comparison below would prove nothing about a partial delete.
    EXPECT_GE(undone.size(), 1u) << "the delete ended before it was cancelled";
    EXPECT_LE(undone.size(), 29u) << "nothing was deleted before the cancel";
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), undone);
    EXPECT_EQ(report->GetResultCount(), undone.size());
}

TEST(ZOT_SearchResultsDlgFileOps, MovePutsTheFilesAtTheDestinationAndRemovesTheirRows) {
    GeneratedTree tree(5);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    TempDir target;
    const std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    const std::string a = RowPath(w, report.get(), 0), b = RowPath(w, report.get(), 3);
    // Read before the move, since the source paths lead nowhere afterwards.
    const std::string contentA = Content(a), contentB = Content(b);
    GuiPromptScript prompts;
    w.Select({0, 3});
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Move");
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(target.Path())));
        EXPECT_TRUE(Press(d, "ok"));
    });
    // The argument 1 means move and 0 means copy, as the dialog titles show. Unlike the slots,
    // this call returns a value, and 1 is expected when the operation was carried out.
    EXPECT_EQ(w.dialog->CopyMoveFiles(1), 1);
    EXPECT_FALSE(OnDisk(a));
    EXPECT_FALSE(OnDisk(b));
    EXPECT_EQ(Content(target / BaseName(a)), contentA);
    EXPECT_EQ(Content(target / BaseName(b)), contentB);
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), (std::vector<uint32_t>{before[1], before[2], before[4]}));
    EXPECT_EQ(report->GetResultCount(), 3u);
    EXPECT_TRUE(w.dialog->GetView()->selectionModel()->selectedRows().isEmpty());
}

// Two halves on one window: a move that succeeds for only one of two results, then a copy. The
// second half starts from the three rows the first one leaves.
TEST(ZOT_SearchResultsDlgFileOps, OnlyTheMovedResultsGoAndACopyKeepsItsRows) {
    GeneratedTree tree(4);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    TempDir target;
    const std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    const std::string taken = RowPath(w, report.get(), 1), moved = RowPath(w, report.get(), 2);
    // The destination already holds a file of the first one's name: it is kept, and so is its source.
    std::ofstream(target / BaseName(taken)) << "already here";
    GuiPromptScript prompts;
    w.Select({1, 2});
    WhenModal([&](QWidget* d) {
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(target.Path())));
        // The file that can't be moved leaves the process window to be closed here; the copy
        // further down sets no handler for one.
        CloseProcessWhenDone();
        EXPECT_TRUE(Press(d, "ok"));
    });
    EXPECT_EQ(w.dialog->CopyMoveFiles(1), 1);
    EXPECT_EQ(Content(target / BaseName(taken)), "already here");
    EXPECT_TRUE(OnDisk(taken));
    EXPECT_FALSE(OnDisk(moved));
    // Of the selected rows 1 and 2 only the moved one disappears; before[1] stays because its
    // source is still on disk.
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), (std::vector<uint32_t>{before[0], before[1], before[3]}));
    EXPECT_EQ(report->GetResultCount(), 3u);

    // A copy leaves every row and clears the selection.
    TempDir copies;
    // Fetched after the move, so row 0 refers to the current rows.
    const std::string first = RowPath(w, report.get(), 0);
    w.Select({0});
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Copy");
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(copies.Path())));
        EXPECT_TRUE(Press(d, "ok"));
    });
    EXPECT_EQ(w.dialog->CopyMoveFiles(0), 1);
    EXPECT_EQ(Content(copies / BaseName(first)), Content(first));
    // Still three, the number left by the move: the copy itself removes none.
    EXPECT_EQ(w.Rows(), 3);
    EXPECT_EQ(report->GetResultCount(), 3u);
    EXPECT_TRUE(w.dialog->GetView()->selectionModel()->selectedRows().isEmpty());
}

// The destination is the folder of the second result, so a/x.txt would land on b/x.txt, which is
// itself an input, and b/x.txt would move onto itself. Replacing is switched on, yet losing either
// content must not happen.
TEST(ZOT_SearchResultsDlgFileOps, AReplaceMoveOfTwoResultsOfOneNameIntoTheFolderOfOneKeepsBoth) {
    GeneratedTree tree(0);
    tree.tree.Dir("a");
    tree.tree.Dir("b");
    tree.tree.File("a/x.txt", "A");
    tree.tree.File("b/x.txt", "B");
    auto report = tree.Search("x.txt");
    ResultsWindow w(report.get());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 2);
    const std::string a = tree.tree.Path() + "/a/x.txt", b = tree.tree.Path() + "/b/x.txt";
    GuiPromptScript prompts;
    w.Select({0, 1});
    WhenModal([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Move");
        EXPECT_TRUE(Fill(d, "destDir", QString::fromStdString(tree.tree.Path() + "/b")));
        EXPECT_TRUE(Fill(d, "overwrite", "1"));
        Shot(d, "fileops", "replace-move-two-of-one-name");
        WhenModal([&](QWidget* p) {
            auto* process = qobject_cast<ZOT_ProcessDlg*>(p);
            ASSERT_NE(process, nullptr);
            EXPECT_TRUE(WaitUntil([&] { return process->IsFinished() == 1; }));
            Shot(p, "fileops", "replace-move-two-of-one-name-done");
            EXPECT_TRUE(Press(p, "close"));
        });
        EXPECT_TRUE(Press(d, "ok"));
    });
    // Still 1 although no file changes its place: the value tells that the operation was run, not
    // that something was moved.
    EXPECT_EQ(w.dialog->CopyMoveFiles(1), 1);
    // Neither input took the other's place: both contents are still there, and both rows.
    EXPECT_EQ(Content(b), "B");
    EXPECT_EQ(Content(a), "A");
    EXPECT_EQ(w.Rows(), 2);
}

TEST(ZOT_SearchResultsDlgFileOps, MenuEntriesAndToolButtonsLeadToTheirOperations) {
    GeneratedTree tree(4);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    // Shown for real because the menu is placed relative to the window and the positions of the
    // buttons are compared further down.
    w.dialog->show();
    w.ShowAll();
    GuiPromptScript prompts;
    w.Select({0, 1});
    // BuildResultsMenu hands over the menu, and the unique_ptr deletes it at the end of the test.
    // The actions listed below are used only while it lives.
    std::unique_ptr<QMenu> menu(w.dialog->BuildResultsMenu());
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Serves as the anchor: the entries under test are those that follow it, so entries added
    // above it don't disturb the comparison.
    auto details = std::find_if(actions.begin(), actions.end(),
                                [](QAction* a) { return a->text() == "Copy File Details To Clipboard ..."; });
    ASSERT_NE(details, actions.end());
    struct Entry {
        const char* text; // "" a separator
        const char* opens;
    } const entries[] = {
        {"", nullptr},
        {"Copy Files To Directory ...", "Copy"},
        {"Move Files To Directory ...", "Move"},
        {"", nullptr},
        {"Compression Preview ...", "Compression Preview"},
        {"", nullptr},
        {"Compress and Copy To ...", "Compress and Copy"},
        {"Compress and Move To ...", "Compress and Move"},
        {"", nullptr},
        {"Compare Files ...", "Compare Files"},
        {"Delete Files ...", "Delete"},
    };
    // Exactly eleven actions, separators included, must follow the anchor. Being an ASSERT, it
    // also keeps the indexing in the loop below within the list.
    ASSERT_EQ(actions.end() - details - 1, static_cast<long>(std::size(entries)));
    // Uses popup, which returns at once, where exec would block until the menu is closed and leave
    // no turn for the picture.
    menu->popup(w.dialog->mapToGlobal(QPoint(60, 120)));
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    EXPECT_FALSE(Shot(menu.get(), "trovsrc", "results_file_operations_menu").empty());
    menu->close();
    for (size_t i = 0; i < std::size(entries); ++i) {
        QAction* action = *(details + 1 + static_cast<long>(i));
        SCOPED_TRACE(entries[i].text);
        EXPECT_EQ(action->isSeparator(), entries[i].opens == nullptr);
        if (!entries[i].opens) continue;
        EXPECT_EQ(action->text(), entries[i].text);
        EXPECT_FALSE(action->icon().isNull());
        QString title;
        WhenModal([&](QWidget* d) {
            title = d->windowTitle();
            // The compare window is left with "close", the others with "cancel".
            EXPECT_TRUE(Press(d, title == "Compare Files" ? "close" : "cancel"));
        });
        w.Select({0, 1});
        // Blocks until the handler has closed the window, so the title is set by the next line. If
        // no window opened, it would still be empty and the comparison would fail.
        action->trigger();
        EXPECT_EQ(title, entries[i].opens);
    }

    // Copy, Move and Delete stand just before Save.
    std::vector<QString> row;
    auto* save = w.dialog->findChild<QToolButton*>("save");
    ASSERT_NE(save, nullptr);
    for (const char* name : {"copy", "move", "delete"}) {
        auto* button = w.dialog->findChild<QToolButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_LT(button->x(), save->x()) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        row.push_back(button->text());
        QString title;
        WhenModal([&](QWidget* d) {
            title = d->windowTitle();
            EXPECT_TRUE(Press(d, "cancel"));
        });
        w.Select({0});
        // Goes through a real click rather than the slot, so the connection from button to
        // operation is tested too. Each dialog's title must equal the button's text.
        button->click();
        EXPECT_EQ(title, button->text());
    }
    EXPECT_EQ(row, (std::vector<QString>{"Copy", "Move", "Delete"}));
    auto* copy = w.dialog->findChild<QToolButton*>("copy");
    auto* move = w.dialog->findChild<QToolButton*>("move");
    auto* del = w.dialog->findChild<QToolButton*>("delete");
    // Together with the checks against Save in the loop, this gives the order from left to right:
    // Copy, Move, Delete, Save.
    EXPECT_LT(copy->x(), move->x());
    EXPECT_LT(move->x(), del->x());
    EXPECT_FALSE(Shot(w.dialog.get(), "trovsrc", "results_window_file_operations").empty());
    // The report keeps the host name the search gave it, so none of the operations had a reason to
    // ask.
    EXPECT_TRUE(prompts.GetAsked().empty());
}

} // namespace search_results_file_ops_test
