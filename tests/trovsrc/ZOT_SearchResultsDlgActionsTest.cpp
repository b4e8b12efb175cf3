// Actions on the shown results: clipboard texts, the confirmation before file operations, collecting
// and removing the selected results, opening files through the desktop.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/containers/ZOT_List.h"
#include "libkor/system/ZOT_System.h"
#include "common/TempDir.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QClipboard>
#include <QDate>
#include <QGuiApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace search_results_actions_test {

using results_test::GeneratedTree;
using results_test::ResultsWindow;

// Goes from a row of the shown table to its index in the report and from there to the record and
// its path, so an expected text follows the order on screen. The checks are EXPECT because the
// fatal ASSERT macros need a function that returns void.
QString FullPath(ZOT_SearchReport* report, ResultsWindow& w, int row) {
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    EXPECT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(row), &record));
    char path[8192];
    EXPECT_EQ(1, report->GetFullName(record, path, sizeof(path)));
    return QString::fromUtf8(path);
}

TEST(ZOT_SearchResultsDlgActions, ClipboardNamesAndDetails) {
    GeneratedTree tree(10);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    GuiPromptScript prompts;
    // A known text, so that a refused copy can be told from one that put an empty text on the
    // clipboard.
    QGuiApplication::clipboard()->setText("before");

    // Rows selected but the current row not: the user is asked to select, nothing is copied.
    w.Select({1, 2});
    // NoUpdate moves the current index to row 5 and leaves the selection alone, so rows 1 and 2
    // stay selected while the current row is outside of them.
    w.dialog->GetView()->selectionModel()->setCurrentIndex(w.dialog->GetModel()->index(5, 0),
                                                           QItemSelectionModel::NoUpdate);
    w.dialog->CopyFileNamesToClipboard();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more file names to copy to the clipboard.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    // Selected out of order on purpose: the copied text lists the rows as the table shows them, 0,
    // 2, 7, with a newline after each path, the last one included.
    w.Select({2, 0, 7});
    w.dialog->CopyFileNamesToClipboard();
    EXPECT_EQ(prompts.GetAsked().back().text, "Selected file names copied to the clipboard.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), FullPath(report.get(), w, 0) + "\n" +
                                                        FullPath(report.get(), w, 2) + "\n" +
                                                        FullPath(report.get(), w, 7) + "\n");

    // Without user names a line has path, size and time, three fields; with them the owner comes
    // as the fourth.
    struct Case {
        int showUsers;
        uint32_t ownerOfRow0; // 0: keep the found owner
        int fields;
    } cases[] = {{0, 0, 3}, {1, 0, 4}};
    for (const Case& c : cases) {
        report->SetShowUsers(c.showUsers);
        w.Select({0, 1});
        w.dialog->CopyFileDetailsToClipboard();
        EXPECT_EQ(prompts.GetAsked().back().text, "Selected file details copied to the clipboard.");
        // Two rows with a newline after each split into three parts, of which the last is empty.
        const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
        ASSERT_EQ(lines.size(), 3);
        EXPECT_TRUE(lines[2].isEmpty());
        for (int row = 0; row < 2; ++row) {
            const QStringList fields = lines[row].split('\t');
            ASSERT_EQ(fields.size(), c.fields) << lines[row].toStdString();
            tagZOT_FILE_FIND_RESULT* record = nullptr;
            ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(row), &record));
            EXPECT_EQ(fields[0], FullPath(report.get(), w, row));
            EXPECT_EQ(fields[1], QString::number(record->size));
            EXPECT_EQ(fields[2].size(), 19) << fields[2].toStdString();
            if (c.fields == 4) {
                EXPECT_NE(fields[3], "NA") << "the tree's files have owners";
            }
        }
    }
    // An owner id 0 is "NA".
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    // GetResult hands out a pointer to the report's own record, so the owner cleared here is what
    // the next copy reads. User names are still on from the last case, so the fourth field exists.
    ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(0), &record));
    record->ownerId = 0;
    w.Select({0});
    w.dialog->CopyFileDetailsToClipboard();
    // value(3) gives an empty string when the field is missing, so a short line fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(QGuiApplication::clipboard()->text().split('\n')[0].split('\t').value(3), "NA");
}

TEST(ZOT_SearchResultsDlgActions, ConfirmationByHostAndDate) {
    char host[256] = {};
    ASSERT_EQ(1, ZOT_GetHostName(host, sizeof(host)));
    // The cases below keep bare pointers into these byte arrays, so both must live until the loop
    // is done.
    const QByteArray today = QDate::currentDate().toString("yyyy-MM-dd").toUtf8();
    const QByteArray yesterday = QDate::currentDate().addDays(-1).toString("yyyy-MM-dd").toUtf8();
    // Host and date both have to match for the operation to go ahead unasked. In the first case
    // they do, so the result is 1 although a No is waiting; in the others the result follows the
    // answer, 1 for Yes and 0 for No.
    struct Case {
        const char* host;
        const char* date;
        uint32_t answer;
        int asked;
        const char* start;
        int result;
    } cases[] = {
        {host, today.constData(), ZOT_PROMPT_NO, 0, "", 1},
        {host, yesterday.constData(), ZOT_PROMPT_YES, 1, "The report was created on a different date (", 1},
        {host, yesterday.constData(), ZOT_PROMPT_NO, 1, "The report was created on a different date (", 0},
        {"elsewhere.example", today.constData(), ZOT_PROMPT_YES, 1,
         "The report was created on a different host computer (elsewhere.example) and\nthe ", 1},
        {"elsewhere.example", yesterday.constData(), ZOT_PROMPT_NO, 1,
         "The report was created on a different host computer (elsewhere.example)", 0},
        // A database row without a host name.
        {"", today.constData(), ZOT_PROMPT_YES, 1,
         "The report does not name the host computer it was created on and\nthe currently displayed", 1},
    };
    // Report, window and prompt script are made anew for each case, so the unused No of the first
    // case cannot answer the question of the second.
    for (const Case& c : cases) {
        ZOT_SearchReport report;
        report.SetHostName(c.host);
        report.SetDate(c.date);
        report.SetTime("10:00:00");
        ResultsWindow w(&report);
        GuiPromptScript prompts;
        prompts.Answer(c.answer);
        EXPECT_EQ(w.dialog->ConfirmReportOperation(), c.result) << c.host << " " << c.date;
        ASSERT_EQ(static_cast<int>(prompts.GetAsked().size()), c.asked) << c.host << " " << c.date;
        // Without a question there is no entry 0 to look at.
        if (!c.asked) continue;
        const GuiPromptScript::Asked& asked = prompts.GetAsked()[0];
        // Only the start and the end are compared, so the table need not spell out the changing
        // part between them, such as what follows the bracket after "different date".
        EXPECT_TRUE(asked.text.startsWith(c.start)) << asked.text.toStdString();
        EXPECT_TRUE(asked.text.endsWith("Are you sure you want to perform the selected operation?"));
        EXPECT_EQ(asked.buttons, ZOT_PROMPT_YES | ZOT_PROMPT_YES_TO_ALL | ZOT_PROMPT_NO);
        EXPECT_EQ(asked.title, "Warning");
    }
}

TEST(ZOT_SearchResultsDlgActions, YesToAllStopsTheQuestionForTheWindow) {
    // Neither host nor date matches, so each call would ask if nothing held it back.
    ZOT_SearchReport report;
    report.SetHostName("elsewhere.example");
    report.SetDate("2001-01-01");
    ResultsWindow w(&report);
    GuiPromptScript prompts;
    prompts.Answer(ZOT_PROMPT_YES);
    prompts.Answer(ZOT_PROMPT_YES_TO_ALL);
    // The first call asks and gets a plain Yes, which counts for that call alone. The second asks
    // again and gets Yes to all; the third and fourth return 1 without asking, which makes two
    // questions for four calls.
    EXPECT_EQ(w.dialog->ConfirmReportOperation(), 1);
    EXPECT_EQ(w.dialog->ConfirmReportOperation(), 1);
    EXPECT_EQ(w.dialog->ConfirmReportOperation(), 1);
    EXPECT_EQ(w.dialog->ConfirmReportOperation(), 1);
    EXPECT_EQ(prompts.GetAsked().size(), 2u);
}

TEST(ZOT_SearchResultsDlgActions, RemovesExactlyTheSelectedRows) {
    GeneratedTree tree(8);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 8);
    // A copy of the report indexes in display order, taken before the removal changes the model.
    // Taking out rows 1, 3 and 4 of 8 must leave entries 0, 2, 5, 6 and 7 in their old order.
    std::vector<uint32_t> before = w.dialog->GetModel()->GetRows();
    w.Select({1, 3, 4});
    ASSERT_EQ(1, w.dialog->RemoveSelectedResults());
    const std::vector<uint32_t> expected = {before[0], before[2], before[5], before[6], before[7]};
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), expected);
    EXPECT_EQ(report->GetResultCount(), 5u);
    // A removed result keeps its index in the report and can still be fetched; it is only no
    // longer visible, while GetResultCount leaves it out. Indexes held elsewhere therefore do not
    // shift.
    for (int row : {1, 3, 4}) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(1, report->GetResult(before[static_cast<size_t>(row)], &record));
        EXPECT_FALSE(ZOT_IsResultVisible(record));
    }
    // A new display shows the same five.
    w.ShowAll();
    EXPECT_EQ(w.dialog->GetModel()->GetRows(), expected);
}

TEST(ZOT_SearchResultsDlgActions, RemovalCountsTheCategoriesAgain) {
    GeneratedTree tree(9);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    ASSERT_EQ(1, w.dialog->FillDialog());
    QAbstractItemModel* categories = w.dialog->GetClsView()->model();
    // Rows and categories arrive separately, so both are waited for before anything is selected.
    // Nine files over three extensions make three files in each category.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return w.Rows() == 9 && categories->rowCount() == 3; }));
    QItemSelectionModel* selection = w.dialog->GetView()->selectionModel();
    selection->clearSelection();
    // The .dat rows are found by the text in column 1, so the test does not depend on the order of
    // the display. The Rows flag widens each selected cell to its whole row.
    for (int row = 0; row < w.Rows(); ++row)
        if (w.Text(row, 1).endsWith(".dat"))
            selection->select(w.dialog->GetModel()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    ASSERT_EQ(1, w.dialog->RemoveSelectedResults());
    EXPECT_EQ(w.Rows(), 6);
    // The rows are gone when RemoveSelectedResults returns, but the categories are counted again
    // in their own time, so their number is waited for.
    ASSERT_TRUE(modal_driver::WaitUntil([&] { return categories->rowCount() == 2; }));
    for (int row = 0; row < 2; ++row)
        EXPECT_NE(categories->index(row, 1).data().toString(), "DAT");
}

TEST(ZOT_SearchResultsDlgActions, CollectsFilesAndFoldersOfTheSelection) {
    GeneratedTree tree(3);
    // This pattern finds the folders too, so the list below must tell the two kinds apart.
    auto report = tree.Search("*");
    ResultsWindow w(report.get());
    w.ShowAll();
    GuiPromptScript prompts;
    ZOT_List<uint32_t> none;
    w.dialog->GetView()->clearSelection();
    // With nothing selected the result is 0, and the word passed in ends the message: "copy" gives
    // "Select one or more search results to copy."
    EXPECT_EQ(w.dialog->CollectSelectedFiles(&none, "copy"), 0);
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Select one or more search results to copy.");

    int files = 0;
    w.dialog->GetView()->selectAll();
    ZOT_List<uint32_t> list;
    ASSERT_EQ(w.dialog->CollectSelectedFiles(&list, "copy"), 1);
    ASSERT_EQ(static_cast<int>(list.Count()), w.Rows());
    int row = 0;
    // The list follows the display order, so item and row move on together. An item carries the
    // full path as its name and 1 for a file or 0 for anything else as its data.
    for (auto* item = list.GetHead(); item; item = item->GetNext(), ++row) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(row), &record));
        EXPECT_EQ(item->GetData(), record->type == ZOT_RESULT_TYPE_FILE ? 1u : 0u);
        EXPECT_EQ(QString::fromUtf8(item->GetName()), FullPath(report.get(), w, row));
        files += item->GetData() == 1u;
    }
    // The tree has three files, and the folders in the list must not be counted with them.
    EXPECT_EQ(files, 3);
}

TEST(ZOT_SearchResultsDlgActions, OpensThroughTheDesktopAndAsksBeforePrograms) {
    GeneratedTree tree(2);
    const std::string program = tree.tree.Path() + "/d0/f1.log";
    // The execute permission alone makes this file a program; its name still ends in .log.
    ASSERT_EQ(0, chmod(program.c_str(), 0755));
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    std::vector<QUrl> opened;
    // The opener is static, so it holds for the class and not just this window. It writes to a
    // local vector and has to be taken out again before that vector goes.
    ZOT_SearchResultsDlg::SetUrlOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    GuiPromptScript prompts;
    for (int row = 0; row < 2; ++row) {
        w.Select({row});
        const bool isProgram = FullPath(report.get(), w, row).toStdString() == program;
        // An answer is queued only where a question is due, so none is left over for a later one.
        if (isProgram) prompts.Answer(ZOT_PROMPT_NO);
        const size_t asked = prompts.GetAsked().size();
        const size_t before = opened.size();
        w.dialog->OpenFileWith();
        EXPECT_EQ(prompts.GetAsked().size(), asked + (isProgram ? 1 : 0));
        EXPECT_EQ(opened.size(), before + (isProgram ? 0 : 1)) << "a program opens only after a yes";
        if (!isProgram) {
            EXPECT_EQ(opened.back(), QUrl::fromLocalFile(FullPath(report.get(), w, row)));
        }
        if (isProgram) {
            // The earlier No is not remembered: the same file is asked about again, and this time
            // the Yes lets it open.
            prompts.Answer(ZOT_PROMPT_YES);
            w.dialog->OpenFileWith();
            EXPECT_EQ(opened.back(), QUrl::fromLocalFile(QString::fromStdString(program)));
        }
        w.dialog->OpenFileLocation();
        EXPECT_EQ(opened.back(), QUrl::fromLocalFile(QString::fromStdString(tree.tree.Path() + "/d0")));
    }
    ZOT_SearchResultsDlg::SetUrlOpener(nullptr);
    // The menu belongs to the caller. With an empty selection the result is null and not an empty
    // menu, so a caller has to check it before use.
    std::unique_ptr<QMenu> menu(w.dialog->BuildResultsMenu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().first()->text(), "Open File With ...");
    w.dialog->GetView()->clearSelection();
    EXPECT_EQ(w.dialog->BuildResultsMenu(), nullptr);
}

// xdg-open that starts and then finds no file manager (its status 3) is a failure the user hears of;
// one that works is not. The launcher records what it was asked to open.
TEST(ZOT_SearchResultsDlgActions, AnOpenThatTheLauncherCannotCarryOutSaysSo) {
    TempDir bin;
    const std::string opened = bin / "opened";
    const std::string status = bin / "status";
    // The status is read before the line is written, so the next status can be set once it is. Written
    // close-on-exec: a child another thread starts meanwhile must not hold it open (ETXTBSY at exec).
    const std::string script = "#!/bin/sh\ns=$(cat '" + status + "')\nprintf '%s\\n' \"$1\" >> '" + opened + "'\nexit $s\n";
    const int fd = open((bin / "xdg-open").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    // ASSERT is still fine here, as the environment has not been changed yet.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    ASSERT_EQ(0, close(fd));
    const QByteArray path = qgetenv("PATH");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // The folder goes in front of the old path, so this xdg-open is found first while cat and the
    // other tools are still found behind it.
    qputenv("PATH", QByteArray::fromStdString(bin.Path()) + ":" + path);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS"); // no file manager on a bus either

    GeneratedTree tree(1);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    w.Select({0});
    GuiPromptScript prompts;
    // The file is read afresh on each call. Before the first launch it does not exist, which gives
    // an empty text.
    auto lines = [&] {
        std::ifstream in(opened);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // The temporary stream is closed at the end of the statement, so the status is in the file
    // before the launcher starts.
    std::ofstream(status) << "0\n";
    w.dialog->OpenFileLocation();
    // This wait also keeps the two launches apart: without it the first could read the 3 written
    // for the second.
    EXPECT_TRUE(modal_driver::WaitUntil([&] { return !lines().empty(); })) << "xdg-open never ran";
    std::ofstream(status) << "3\n";
    w.dialog->OpenFileLocation();
    // The launcher's status comes back after OpenFileLocation has returned, so the warning has to
    // be waited for.
    EXPECT_TRUE(modal_driver::WaitUntil([&] { return !prompts.GetAsked().empty(); }))
        << "a failed open said nothing";
    // The waits above use EXPECT, so the environment is put back even when one of them fails. The
    // bus address is set again only if there was one, since setting it to an empty value is not
    // the same as leaving it unset.
    qputenv("PATH", path);
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    const std::string folder = tree.tree.Path() + "/d0\n";
    // The script writes its line before it exits, so the failed launch is recorded as well as the
    // one that worked.
    EXPECT_EQ(lines(), folder + folder);
    ASSERT_EQ(prompts.GetAsked().size(), 1u) << "the open that worked raised a warning too";
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_WARNING);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Cannot open the selected file location.");
}

} // namespace search_results_actions_test
