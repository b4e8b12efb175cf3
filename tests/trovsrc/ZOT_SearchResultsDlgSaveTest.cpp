// Saving from the results window: every file format read back by its own reader, the ".zip" naming,
// the database save and its duplicate check, and the results table on SQLite and PostgreSQL.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "common/RunTool.h"
#include "common/SqlBackend.h"
#include "common/TempDir.h"
#include "libkor/sql/ZOT_SqlInterface.h"
#include "libkor/sql/ZOT_SqlStatement.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/results/ZOT_SaveReportBatchDlg.h"
#include "libqeg/results/ZOT_SearchSaveReportDlg.h"
#include "libqel/export/QEL_ExportFormat.h"
#include "libqel/model/ZOT_SearchRuleList.h"
#include "libqel/model/ZOT_SearchRuleSet.h"
#include "trovsrc/ModalScript.h"
#include "trovsrc/ResultsWindowTestUtil.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace search_results_save_test {

using results_test::GeneratedTree;
using results_test::ResultsWindow;
using test_tool::RunTool;

// The naming rule behind a compressed save, checked without opening a window. The suffix is
// appended, not swapped for the extension, so /t/r.csv becomes /t/r.csv.zip. A name that ends in
// .zip in whatever letter case stays as typed, and so does the native format even with compress
// on. /t/r.zipx becomes /t/r.zipx.zip, because the whole extension has to match, not just its
// first letters.
TEST(ZOT_SearchResultsDlgSave, ZipNamingTable) {
    struct Case {
        const char* name;
        uint32_t format;
        int compress;
        const char* result;
    } cases[] = {
        {"/t/r.csv", QEL_FORMAT_CSV, 1, "/t/r.csv.zip"},  {"/t/r.ZIP", QEL_FORMAT_CSV, 1, "/t/r.ZIP"},
        {"/t/r.zip", QEL_FORMAT_HTML, 1, "/t/r.zip"},     {"/t/r.Zip", QEL_FORMAT_PDF, 1, "/t/r.Zip"},
        {"/t/r.csv", QEL_FORMAT_CSV, 0, "/t/r.csv"},      {"/t/r.qvr", QEL_FORMAT_NATIVE, 1, "/t/r.qvr"},
        {"/t/noext", QEL_FORMAT_JSON, 1, "/t/noext.zip"}, {"/t/r.zipx", QEL_FORMAT_XML, 1, "/t/r.zipx.zip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZOT_SearchResultsDlg::BuildSaveFileName(c.name, c.format, c.compress), c.result) << c.name;
}

// A python check over a file: prints something on success.
std::string Python(const std::string& code, const std::string& path) {
    // Starts at a failing value, so a run that leaves it untouched cannot pass the check below.
    int status = -1;
    // The path travels as an argument of its own and reaches the script as sys.argv[1], so it
    // needs no quoting inside the Python code.
    const std::string out = RunTool({"/usr/bin/python3", "-c", code, path}, &status, true);
    // An EXPECT, since the fatal ASSERT macros work only in functions that return void. On a
    // failure the output is still returned and compared by the caller.
    EXPECT_EQ(status, 0) << code;
    return out;
}

// The box that says a save went through, naming the file written when there is one.
QString SavedText(const std::string& written = {}) {
    // Without a path the box has one line: the database save and the batch export are checked in
    // that form.
    return written.empty() ? QString("Operation Successfully Completed")
                           : QString::fromStdString(
                                 "Operation Successfully Completed\nThe report was written to - " + written);
}

// The prompts asked from index from on: one box saying the save went through.
void ExpectOneSavedBox(const GuiPromptScript& prompts, size_t from, const std::string& written = {}) {
    // The caller takes the number of prompts before the action and passes it as from, which is
    // then the index of the one new box. With from at 1, exactly two prompts must exist. The size
    // is asserted first because the lines below index into the list; a failure leaves this helper
    // but not the calling test.
    ASSERT_EQ(prompts.GetAsked().size(), from + 1);
    EXPECT_EQ(prompts.GetAsked()[from].kind, ZOT_PROMPT_INFORMATION);
    EXPECT_EQ(prompts.GetAsked()[from].text, SavedText(written));
}

// A prompt script that also runs a check at each box, while the box would be open.
class WatchedPrompts : public GuiPromptScript {
public:
    // May stay empty, in which case the class behaves as a plain GuiPromptScript.
    std::function<void(const QString&)> atBox;

protected:
    // The hook runs before the base class answers, so the code that asked is still held in this
    // call. Whatever the hook waits for must therefore come about without that code going any
    // further.
    uint32_t Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                 uint32_t defaultButton) override {
        if (atBox) atBox(text);
        return GuiPromptScript::Ask(parent, kind, text, buttons, defaultButton);
    }
};

// One window and one report serve all eight formats in turn, so a save that disturbed the report
// would show in the formats after it. Each file is then handed to a reader outside the exporter
// where there is one.
TEST(ZOT_SearchResultsDlgSave, EveryFormatReadsBack) {
    GeneratedTree tree(40);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    w.ShowAll();
    TempDir out;
    GuiPromptScript prompts;
    struct Case {
        uint32_t format;
        const char* ext;
    } cases[] = {{QEL_FORMAT_XML, "xml"},  {QEL_FORMAT_JSON, "json"},  {QEL_FORMAT_CSV, "csv"},
                 {QEL_FORMAT_PDF, "pdf"},  {QEL_FORMAT_EXCEL, "xlsx"}, {QEL_FORMAT_HTML, "html"},
                 {QEL_FORMAT_TEXT, "txt"}, {QEL_FORMAT_NATIVE, "qvr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        const std::string path = out.Path() + "/saved." + c.ext;
        // The script keeps the prompts of the earlier formats too, so the count before this save
        // is the index of its own box.
        const size_t asked = prompts.GetAsked().size();
        ASSERT_EQ(1, w.dialog->DoSaveReport(path.c_str(), c.format, QEL_REPORT_FULL, 0, ""));
        ExpectOneSavedBox(prompts, asked, path);
        EXPECT_STREQ(report->GetReportTitle(), "File Search Report");
        int status = -1;
        switch (c.format) {
        case QEL_FORMAT_XML:
            RunTool({"xmllint", "--noout", path}, &status);
            EXPECT_EQ(status, 0);
            break;
        case QEL_FORMAT_JSON:
            RunTool({"/usr/bin/python3", "-m", "json.tool", path}, &status);
            EXPECT_EQ(status, 0);
            break;
        case QEL_FORMAT_CSV:
            // Counts the rows whose first column ends in one of the three extensions of the
            // generated files, so headings and blank rows drop out and 40 remain. The newline=''
            // leaves line ends to the csv module, which needs that for quoted fields holding line
            // breaks. The \n in the expected text comes from print.
            EXPECT_EQ(Python("import csv,sys; r=list(csv.reader(open(sys.argv[1],newline=''))); "
                             "print(sum(1 for x in r if x and x[0].endswith(('.txt','.log','.dat'))))",
                             path),
                      "40\n");
            break;
        case QEL_FORMAT_PDF:
            RunTool({"pdfinfo", path}, &status);
            EXPECT_EQ(status, 0);
            break;
        case QEL_FORMAT_EXCEL:
            // Looks at each text cell of each sheet instead of at one column, so a file name may
            // be met more than once. That is why the script tests for at least 40 and prints True
            // instead of a count.
            EXPECT_EQ(
                Python("import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                       "print(sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) "
                       "for v in row if isinstance(v,str) and v.endswith(('.txt','.log','.dat'))) >= 40)",
                       path),
                "True\n");
            break;
        case QEL_FORMAT_NATIVE: {
            // A fresh report object, so the 40 results can only have come out of the file.
            ZOT_SearchReport back;
            uint32_t error = 0;
            ASSERT_EQ(1, back.Load(path.c_str(), nullptr, &error)) << error;
            EXPECT_EQ(back.GetResultCount(), 40u);
            break;
        }
        // HTML and text end up here and are checked for content of some kind only. A missing file
        // fails as well, since file_size throws for it.
        default:
            EXPECT_GT(std::filesystem::file_size(path), 0u);
            break;
        }
    }
    // With compress the exporter writes the zip under the name the window made.
    const QString zipped = ZOT_SearchResultsDlg::BuildSaveFileName(
        QString::fromStdString(out.Path() + "/z.csv"), QEL_FORMAT_CSV, 1);
    const size_t asked = prompts.GetAsked().size();
    // The name goes in with its .zip already on: z.csv was turned into z.csv.zip above, and the
    // box must name that same path.
    ASSERT_EQ(
        1, w.dialog->DoSaveReport(zipped.toUtf8().constData(), QEL_FORMAT_CSV, QEL_REPORT_FULL, 1, "Mine"));
    ExpectOneSavedBox(prompts, asked, zipped.toStdString());
    QFile zip(zipped);
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    // These four bytes open the header of an entry in a ZIP archive. An archive without entries
    // starts differently, so this also shows that something was packed.
    EXPECT_EQ(zip.read(4), QByteArray("PK\x03\x04", 4));
    // The title given to the save is left on the report the window was built from, not just
    // written to the file.
    EXPECT_STREQ(report->GetReportTitle(), "Mine");
}

// Two windows share one prompt script here: the refusal for the empty report takes index 0, and
// the save through the dialog takes index 1.
TEST(ZOT_SearchResultsDlgSave, SaveDialogDrivesTheSaveAndEmptyReportsAreRefused) {
    ZOT_SearchReport empty;
    ResultsWindow none(&empty);
    GuiPromptScript prompts;
    // No handler for a modal dialog is set at this point, so the refusal has to come before the
    // save dialog would open.
    none.dialog->SaveReport();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "No data to save a file search report.");

    GeneratedTree tree(5);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    const std::string path = out.Path() + "/picked.json";
    // Must be set before SaveReport is called: that call returns only when the dialog has closed,
    // so the filling in and the pressing of OK happen from inside it.
    modal_driver::WhenModal([&](QWidget* dialog) {
        EXPECT_TRUE(modal_driver::Fill(dialog, "format", "JSON"));
        EXPECT_TRUE(modal_driver::Fill(dialog, "file", QString::fromStdString(path)));
        EXPECT_TRUE(modal_driver::Fill(dialog, "title", "Picked"));
        // The path typed above ends in .json. With compress on, the window adds the suffix itself,
        // and the file expected below is picked.json.zip.
        EXPECT_TRUE(modal_driver::Fill(dialog, "compress", "1"));
        modal_driver::Shot(dialog, "trovsrc", "save_report");
        modal_driver::Press(dialog, "ok");
    });
    w.dialog->SaveReport();
    ExpectOneSavedBox(prompts, 1, path + ".zip");
    EXPECT_TRUE(std::filesystem::exists(path + ".zip"));
    EXPECT_STREQ(report->GetReportTitle(), "Picked");
}

// The proposed name carries the date and time; a file already there is replaced only on a yes, and a
// no brings the dialog back.
TEST(ZOT_SearchResultsDlgSave, ProposesAStampedNameAndReplacesAFileOnlyOnYes) {
    // Holds the clock still for the whole test, so the proposed name can be compared down to the
    // second: 09:05:07 appears in it as 090507.
    ZOT_ScopedClockOverride clock(ZOT_AbsTimeFromUnix(1797325507, 0), 0); // 2026-12-15 09:05:07
    GeneratedTree tree(5);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    const std::string path = out.Path() + "/earlier.json";
    { std::ofstream(path) << "an earlier report"; }
    QString proposed;
    // Shared by both runs of the dialog. The proposed name has to be read before the file field is
    // overwritten, and before the answers to the save are known.
    auto pick = [&](QWidget* dialog) {
        proposed = modal_driver::TextOf(dialog, "file");
        EXPECT_TRUE(modal_driver::Fill(dialog, "format", "JSON"));
        EXPECT_TRUE(modal_driver::Fill(dialog, "file", QString::fromStdString(path)));
        modal_driver::Press(dialog, "ok");
    };
    GuiPromptScript prompts;
    // Queued ahead of the save, because the question comes up while SaveReport is still running.
    prompts.Answer(ZOT_PROMPT_NO);
    {
        modal_script::ModalScript script;
        script.Then(pick);
        // This second step stands for the dialog that returns after the no. Cancelling it ends
        // SaveReport without a further prompt.
        script.Then([](QWidget* dialog) { modal_driver::Press(dialog, "cancel"); });
        script.Run([&] { w.dialog->SaveReport(); });
    }
    // The name is taken before the format is changed to JSON, hence the .html ending.
    EXPECT_EQ(proposed,
              QDir(ZOT_GuiPrompts::DefaultDirectory()).filePath("File Search Report 2026-12-15 090507.html"));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_QUESTION);
    EXPECT_EQ(prompts.GetAsked()[0].text,
              QString::fromStdString("The file " + path + " already exists.\nDo you want to replace it?"));
    // The earlier text must still be whole, so the file may not be opened for writing before the
    // question is answered.
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier report");

    prompts.Answer(ZOT_PROMPT_YES);
    {
        modal_script::ModalScript script;
        script.Then(pick);
        script.Then(modal_script::Leave); // the progress of the save
        script.Run([&] { w.dialog->SaveReport(); });
    }
    // Counted over both runs: the question answered with no is 0, the question answered with yes
    // is 1, and the box for the finished save is 2.
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_EQ(prompts.GetAsked()[1].kind, ZOT_PROMPT_QUESTION);
    EXPECT_EQ(prompts.GetAsked()[2].text, SavedText(path));
    int status = -1;
    // The old content is not valid JSON, so a clean parse means that the report has taken its
    // place.
    RunTool({"/usr/bin/python3", "-m", "json.tool", path}, &status);
    EXPECT_EQ(status, 0) << "replaced by the report";

    // Picked in the file chooser, which asked its own question about replacing: not asked again.
    prompts.Choose(QString::fromStdString(path));
    {
        modal_script::ModalScript script;
        script.Then([&](QWidget* dialog) {
            EXPECT_TRUE(modal_driver::Fill(dialog, "format", "JSON"));
            modal_driver::Press(dialog, "browse");
            // The path picked in the chooser has to arrive in the file field before OK is pressed,
            // since the save takes the name from there.
            EXPECT_EQ(modal_driver::TextOf(dialog, "file"), QString::fromStdString(path));
            modal_driver::Press(dialog, "ok");
        });
        script.Then(modal_script::Leave);
        script.Run([&] { w.dialog->SaveReport(); });
    }
    // One prompt more than before, 3 to 4, although the file exists: the new one is the box for
    // the finished save, with no question in front of it.
    ASSERT_EQ(prompts.GetAsked().size(), 4u);
    EXPECT_EQ(prompts.GetAsked()[3].text, SavedText(path));
}

TEST(ZOT_SearchResultsDlgSave, CancelStopsTheJobAndSaysSo) {
    // Large enough that the PDF is still being written when Cancel is pressed.
    auto report = results_test::SyntheticReport(400000);
    ResultsWindow w(report.get());
    TempDir out;
    const std::string path = out.Path() + "/big.pdf";
    GuiPromptScript prompts;
    // DoSaveReport is called directly and skips the save dialog, so the first modal widget to
    // appear is the progress of the export.
    modal_driver::WhenModal([](QWidget* progress) { modal_driver::Press(progress, "cancel"); });
    // A cancelled save returns 0 just as a failed one does; the text of the box is what tells the
    // two apart.
    EXPECT_EQ(0, w.dialog->DoSaveReport(path.c_str(), QEL_FORMAT_PDF, QEL_REPORT_FULL, 0, ""));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].text, "Operation Canceled");
    EXPECT_FALSE(std::filesystem::exists(path)) << "a cancelled export leaves no file";
}

// Everything a FIFO delivers to a reader that opens it now, until its last writer closes it; a reader
// that came while nobody writes reads nothing.
class PipeReader {
public:
    // Stores the path and nothing more. The pipe is not opened until Start, so a reader can be
    // prepared without letting a writer through.
    explicit PipeReader(std::string path) : m_path(std::move(path)) {}
    // The thread uses the members of this object, and destroying a std::thread that is still
    // joinable would end the process. The destructor therefore blocks until the reader has
    // finished.
    ~PipeReader() { Join(); }
    // Call it once per object unless Join came in between: assigning over a thread that is still
    // joinable terminates the process.
    void Start() {
        m_thread = std::thread([this] {
            // A blocking open of a FIFO for reading waits until some writer opens the other end,
            // which is why it is done on a thread of its own.
            const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            char buffer[4096];
            // read gives 0 once the last writer has closed and a negative value on an error; both
            // end the loop. Longer reports arrive in pieces of up to 4096 bytes and are joined up
            // in m_read.
            for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_read.append(buffer, static_cast<size_t>(n));
            }
            close(fd);
            // Set after the last append, so whoever sees Done() true will find the complete text
            // in Read(). If the open failed it stays false.
            m_done = true;
        });
    }
    // Does nothing for a reader that was never started or has been joined before, so the test and
    // the destructor can both call it.
    void Join() {
        if (m_thread.joinable()) m_thread.join();
    }
    // Hands out a copy made under the lock. Before Done() or Join() it may hold just the first
    // part of what was sent.
    std::string Read() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_read;
    }
    [[nodiscard]] bool Done() const { return m_done; }

private:
    std::string m_path;
    std::thread m_thread;
    std::mutex m_lock;
    std::string m_read;
    // Atomic because the test polls it without taking m_lock while the reader thread may be
    // setting it.
    std::atomic<bool> m_done{false};
};

// Save Report onto a FIFO: the save waits for the reader with the window live, a FIFO is not "replaced"
// (no question), a reader gets the whole report and its end before the box that says so is closed, and a
// wait cancelled before any reader came delivers nothing, not even to a reader that comes afterwards.
TEST(ZOT_SearchResultsDlgSave, APipeIsWrittenOnlyForAReaderAndACancelledWaitDeliversNothing) {
    GeneratedTree tree(5);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    const std::string fifo = out.Path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The cancelled pass comes first and both use the same FIFO, so the second pass also shows
    // that a cancelled wait leaves the pipe usable.
    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "read");
        WatchedPrompts prompts;
        PipeReader reader(fifo);
        // Becomes true only if the reader meets the end of the data while the box is still up. For
        // that the writer has to close its end before it reports success. The cancelled pass does
        // not wait, as its reader is never started.
        bool endedAtTheBox = false;
        prompts.atBox = [&](const QString&) {
            if (!cancel) endedAtTheBox = test_wait::WaitFor([&] { return reader.Done(); });
        };
        // A save stuck in the pipe's open is let go by a late reader, so that the test fails instead of
        // hanging.
        PipeReader late(fifo);
        // Tells the rescue thread that the save has come back. It is shared between two threads,
        // hence atomic.
        std::atomic<bool> returned{false};
        std::thread rescue([&] {
            if (!test_wait::WaitFor([&] { return returned.load(); })) late.Start();
        });
        bool waitedLive = false;
        auto atTheWait = [&](QWidget* wait) {
            // The box of the wait for a reader runs in the window's event loop: the window is live.
            waitedLive = wait->objectName() == "pipeWait";
            modal_driver::Shot(wait, "trovsrc", "save_report_pipe_wait");
            if (cancel)
                modal_driver::Press(wait, "cancel");
            else if (waitedLive)
                reader.Start();
            else
                modal_script::Reject(wait); // a question in the way
        };
        // The cancelled pass enters at DoSaveReport, where the wait is the first modal widget. The
        // other goes through SaveReport, and its script takes the dialogs in order, so a question
        // about replacing would land in the step meant for the wait.
        if (cancel) {
            modal_driver::WhenModal(atTheWait);
            EXPECT_EQ(0, w.dialog->DoSaveReport(fifo.c_str(), QEL_FORMAT_CSV, QEL_REPORT_FULL, 0, ""));
        } else {
            modal_script::ModalScript script;
            script.Then([&](QWidget* dialog) {
                EXPECT_TRUE(modal_driver::Fill(dialog, "format", "CSV"));
                EXPECT_TRUE(modal_driver::Fill(dialog, "file", QString::fromStdString(fifo)));
                modal_driver::Press(dialog, "ok");
            });
            script.Then(atTheWait);
            script.Then(modal_script::Leave); // the progress of the save
            script.Run([&] { w.dialog->SaveReport(); });
        }
        // Must be set before the join. Otherwise the join would sit through the whole timeout and
        // the late reader would then be started for a save that had already returned.
        returned = true;
        rescue.join();
        EXPECT_TRUE(waitedLive);
        std::vector<QString> texts;
        for (const auto& asked : prompts.GetAsked())
            texts.push_back(asked.text);
        if (cancel) {
            EXPECT_EQ(texts, std::vector<QString>{"Operation Canceled\nNothing was written to the pipe."});
            // Normally the late reader never ran and this returns at once. If the rescue did start
            // it, its text may be looked at only after it has ended.
            late.Join();
            EXPECT_EQ(late.Read(), "") << "delivered after the cancel";
            // A reader that comes now finds no writer: the end at once, nothing delivered.
            const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            char byte = 0;
            // With O_NONBLOCK the open succeeds even when nobody writes. The read then gives 0 if
            // no writer is left, but -1 if one still holds the pipe open, so 0 also proves that
            // the cancelled save let go of it.
            EXPECT_EQ(read(fd, &byte, 1), 0);
            close(fd);
        } else {
            EXPECT_EQ(texts, std::vector<QString>{SavedText(fifo)});
            EXPECT_TRUE(endedAtTheBox) << "the reader did not see the end while the box was open";
            reader.Join();
            EXPECT_TRUE(reader.Done());
            const std::string csv = reader.Read();
            // Five files give at least five lines; a lower bound leaves room for heading lines.
            EXPECT_GE(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
        }
        // A save that wrote a temporary file and renamed it over the target would leave an
        // ordinary file here.
        struct stat st {};
        ASSERT_EQ(stat(fifo.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe stays a pipe";
    }
}

// Compress (ZIP) with a pipe's name: no file is made beside the pipe; the save is refused naming the pipe
// and the dialog comes back, where the report then goes to the pipe uncompressed. A pipe named with the
// ".zip" the window would add is refused alike.
TEST(ZOT_SearchResultsDlgSave, CompressedSaveOntoAPipeIsRefusedByNameAndNoFileIsMade) {
    GeneratedTree tree(5);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    const std::string fifo = out.Path() + "/p1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The second pipe already bears the name that BuildSaveFileName makes out of p2.csv, so it is
    // met only after the suffix has been added.
    ASSERT_EQ(mkfifo((out.Path() + "/p2.csv.zip").c_str(), 0600), 0);
    // typed goes into the dialog and pipe is the name the refusal must give. For p1 they are
    // equal, as the message names the pipe itself and not p1.zip; for p2.csv the message has to
    // name p2.csv.zip.
    const struct {
        const char* typed;
        const char* pipe;
    } cases[] = {{"p1", "p1"}, {"p2.csv", "p2.csv.zip"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        GuiPromptScript prompts;
        const std::string typed = out.Path() + "/" + c.typed;
        int shown = 0;
        modal_script::ModalScript script;
        script.Then([&](QWidget* dialog) {
            ++shown;
            EXPECT_TRUE(modal_driver::Fill(dialog, "format", "CSV"));
            EXPECT_TRUE(modal_driver::Fill(dialog, "file", QString::fromStdString(typed)));
            EXPECT_TRUE(modal_driver::Fill(dialog, "compress", "1"));
            modal_driver::Press(dialog, "ok");
        });
        script.Then([&](QWidget* dialog) {
            // The cast yields null for another kind of dialog, and the comparison then adds 0. So
            // shown reaches 2 only if the second modal widget really is the save dialog again.
            shown += qobject_cast<ZOT_SearchSaveReportDlg*>(dialog) != nullptr;
            modal_script::Reject(dialog); // the dialog back: given up
        });
        script.Run([&] { w.dialog->SaveReport(); });
        EXPECT_EQ(shown, 2) << "the dialog did not come back";
        ASSERT_EQ(prompts.GetAsked().size(), 1u);
        EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
        EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith(
            QString::fromStdString(out.Path() + "/" + c.pipe + " is a pipe")))
            << prompts.GetAsked()[0].text.toStdString();
    }
    // Looks at the folder as a whole after both cases, so a stray p1.zip or a leftover temporary
    // file would be noticed. The list is sorted because a directory iterator promises no order.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out.Path())) {
        names.push_back(entry.path().filename().string());
        EXPECT_TRUE(entry.is_fifo()) << entry.path();
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"p1", "p2.csv.zip"}));
}

TEST(ZOT_SearchResultsDlgSave, FailedSaveShowsTheReasonAndCode) {
    GeneratedTree tree(3);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    // The parent folder does not exist, so the target cannot be created and the export has to
    // fail.
    const std::string path = out.Path() + "/no-such-folder/r.csv";
    GuiPromptScript prompts;
    EXPECT_EQ(0, w.dialog->DoSaveReport(path.c_str(), QEL_FORMAT_CSV, QEL_REPORT_FULL, 0, ""));
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_EQ(prompts.GetAsked()[0].kind, ZOT_PROMPT_CRITICAL);
    const QString text = prompts.GetAsked()[0].text;
    EXPECT_TRUE(text.startsWith(QString::fromStdString("Cannot save report file - " + path)))
        << text.toStdString();
    // Looks for the start of the error code only; its number is left open.
    EXPECT_TRUE(text.contains("(ERR:")) << text.toStdString();
}

// The rows of a results table: name, owner, rule name.
std::vector<std::vector<std::string>> TableRows(const std::string& dataSource, const std::string& table) {
    // Reads through a connection of its own, so it shows what the export has really stored and not
    // what is still pending in another connection. Rows come in the order of their ids, with the
    // size as a fourth column in text form.
    ZOT_SqlInterface db;
    char reason[1024] = {};
    EXPECT_EQ(1, db.Connect(dataSource.c_str(), "", "", reason, sizeof(reason))) << reason;
    std::vector<std::vector<std::string>> rows;
    auto select = db.Prepare(("SELECT name, owner, rname, fsize FROM " + table + " ORDER BY id").c_str());
    if (!select || !select->Execute()) return rows;
    while (select->Fetch() == 1) {
        std::vector<std::string> row;
        // Columns are counted from 1 here, in the order of the SELECT list.
        for (uint16_t c = 1; c <= 4; ++c) {
            std::string value;
            select->GetText(c, &value);
            row.push_back(value);
        }
        rows.push_back(row);
    }
    return rows;
}

// The steps shared by the SQLite and PostgreSQL tests. They build on each other: the main table
// holds 1 row after the first export, 4 after the second and 5 at the end, so a step put in
// between changes the later counts.
void ExportTable(const std::string& dataSource, const char* name) {
    // Hostile names: quotes and non-ASCII in folder and file names.
    scantest::TempTree tree;
    tree.Dir("o'brien ü");
    // The three files have 1, 2 and 3 bytes. The sizes matter further down, where a table accepts
    // only values below 3.
    tree.File("o'brien ü/it's; DROP TABLE x.txt", "a");
    tree.File("o'brien ü/ça \"va\".txt", "bb");
    tree.File("o'brien ü/plain.txt", "ccc");
    auto command = engine_test::MakeCommand("<rules><name op='WILDCARD'>*.txt</name></rules>", {tree.Path()});
    ZOT_SearchEngine engine(nullptr, nullptr, nullptr);
    ASSERT_EQ(engine_test::RunSearch(engine, command.get()), ZOT_SEARCH_COMPLETED);
    // The window works on a clone owned by this function, apart from the report the engine keeps.
    std::unique_ptr<ZOT_SearchReport> report(engine.GetSearchReport()->Clone());
    ResultsWindow w(report.get());
    w.user.SetEnableOdbc(1);
    w.user.SetOdbcDataSource(dataSource.c_str());
    w.ShowAll();
    ASSERT_EQ(w.Rows(), 3);
    GuiPromptScript prompts;
    // The row counts below hold only for a table that starts out empty, hence a fresh name for
    // each run.
    const std::string table = sql_test::UniqueName(name);

    // The current row selected: only the selected rows; one row is singular.
    w.Select({1});
    ASSERT_EQ(1, w.dialog->ExportRowsToTable(table.c_str()));
    EXPECT_EQ(prompts.GetAsked().back().text, "1 Search Result Exported to SQL Database");
    // No selection: every row shown, appended to the same table.
    w.dialog->GetView()->clearSelection();
    // Qt keeps the current index apart from the selection, so both are reset to leave no row
    // picked out.
    w.dialog->GetView()->setCurrentIndex(QModelIndex());
    ASSERT_EQ(1, w.dialog->ExportRowsToTable(table.c_str()));
    EXPECT_EQ(prompts.GetAsked().back().text, "3 Search Results Exported to SQL Database");
    const auto rows = TableRows(dataSource, table);
    ASSERT_EQ(rows.size(), 4u);
    // The row of the window is translated by GetResultIndex before the report is asked, because
    // the order shown need not be the order in which the report stores its results.
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(1), &record));
    char full[8192];
    ASSERT_EQ(1, report->GetFullName(record, full, sizeof(full)));
    EXPECT_EQ(rows[0][0], full) << "quotes and non-ASCII stored unchanged";
    // Row 0 came from the single export, so stored row r belongs to window row r - 1: stored row 3
    // is compared with window row 2. This also shows that rows are stored in the order shown.
    for (int r = 1; r < 4; ++r) {
        ASSERT_EQ(1, report->GetResult(w.dialog->GetModel()->GetResultIndex(r - 1), &record));
        ASSERT_EQ(1, report->GetFullName(record, full, sizeof(full)));
        EXPECT_EQ(rows[static_cast<size_t>(r)][0], full);
        EXPECT_EQ(rows[static_cast<size_t>(r)][1], "NA") << "owners were not recorded";
        EXPECT_EQ(rows[static_cast<size_t>(r)][2], "NA");
        EXPECT_EQ(rows[static_cast<size_t>(r)][3], std::to_string(record->size));
    }
    // A bad table name is refused before anything is sent.
    const size_t asked = prompts.GetAsked().size();
    EXPECT_EQ(0, w.dialog->ExportRowsToTable("x; DROP TABLE y"));
    ASSERT_EQ(prompts.GetAsked().size(), asked + 1);
    EXPECT_EQ(prompts.GetAsked().back().kind, ZOT_PROMPT_CRITICAL);
    EXPECT_EQ(TableRows(dataSource, table).size(), 4u);
    // A row the database refuses: the rows before it are rolled back, the user is told.
    const std::string strict = table + "_strict";
    {
        // The block closes this connection before the export runs, so the new table does not
        // depend on a connection still held open by the test.
        ZOT_SqlInterface db;
        char reason[1024] = {};
        ASSERT_EQ(1, db.Connect(dataSource.c_str(), "", "", reason, sizeof(reason))) << reason;
        // The two databases number rows by themselves in different ways, so the id column needs
        // its own wording for each.
        const bool sqlite = QString::fromStdString(dataSource).contains("sqlite", Qt::CaseInsensitive);
        // The CHECK lets the files of 1 and 2 bytes in and turns away the one of 3, which makes
        // the database itself cause the failure partway through the export.
        const std::string ddl =
            "CREATE TABLE " + strict + " (id " + (sqlite ? "INTEGER PRIMARY KEY" : "SERIAL PRIMARY KEY") +
            ", rtype INT, cdt VARCHAR(32), mdt VARCHAR(32), adt VARCHAR(32), fsize BIGINT "
            "CHECK (fsize < 3), owner VARCHAR(256), rname VARCHAR(256), rdata VARCHAR(256), "
            "name VARCHAR(4096))";
        auto create = db.Prepare(ddl.c_str());
        ASSERT_TRUE(create && create->Execute()) << ddl;
    }
    w.dialog->ViewSectionClicked(3); // Size, descending: the refused 3-byte file comes first ...
    w.dialog->ViewSectionClicked(3); // ... and ascending: it comes last, after two stored rows.
    // The new order has to be in place before the export, or the refused row might not come last
    // and there would be nothing to roll back.
    w.WaitDisplayDone();
    w.dialog->DisplayTick();
    ASSERT_EQ(w.Rows(), 3);
    w.dialog->GetView()->clearSelection();
    w.dialog->GetView()->setCurrentIndex(QModelIndex());
    EXPECT_EQ(0, w.dialog->ExportRowsToTable(strict.c_str()));
    EXPECT_EQ(prompts.GetAsked().back().kind, ZOT_PROMPT_CRITICAL);
    EXPECT_TRUE(
        prompts.GetAsked().back().text.startsWith("Cannot export the search results; nothing was stored."))
        << prompts.GetAsked().back().text.toStdString();
    // Two rows had been accepted before the third failed. Finding none means that they were
    // undone, not just that the last is missing.
    EXPECT_EQ(TableRows(dataSource, strict).size(), 0u);

    // The tool button's way: the name typed into the entry dialog.
    w.Select({2});
    modal_driver::WhenModal([&](QWidget* entry) {
        EXPECT_TRUE(modal_driver::Fill(entry, "entry0", QString::fromStdString(table)));
        modal_driver::Press(entry, "ok");
    });
    w.dialog->ExportToDatabase();
    EXPECT_EQ(prompts.GetAsked().back().text, "1 Search Result Exported to SQL Database");
    // Four rows from before and the one just added. The refused table name and the failed export
    // to the other table have left this one alone.
    EXPECT_EQ(TableRows(dataSource, table).size(), 5u);
}

// The database lives in the temporary folder, so dir has to outlive the call.
TEST(ZOT_SearchResultsDlgSave, ResultsTableOnSqlite) {
    TempDir dir;
    ExportTable(sql_test::SqliteConnStr(dir.Path()), "results");
}

// Runs the same steps against a PostgreSQL server, where the strict table takes the SERIAL form of
// its id column.
TEST(ZOT_SearchResultsDlgSave, ResultsTableOnPostgres) {
    TROV_REQUIRE_PG(connStr);
    ExportTable(*connStr, "gui_results");
}

TEST(ZOT_SearchResultsDlgSave, DatabaseSaveOnceThenAlreadyThere) {
    TempDir dir;
    GeneratedTree tree(12);
    auto report = tree.Search();
    // Date and time are fixed, and nothing in the report is changed between the two saves, so the
    // second one offers the same report again.
    report->SetDate("2026-12-14");
    report->SetTime("10:11:12");
    ResultsWindow w(report.get());
    GuiPromptScript prompts;
    // Tried before the database is enabled in the user settings: the one prompt must explain how
    // to enable it.
    w.dialog->DoSaveToDatabase();
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    EXPECT_TRUE(prompts.GetAsked()[0].text.startsWith("In order to enable database export"));
    w.user.SetEnableOdbc(1);
    w.user.SetOdbcDataSource(sql_test::SqliteConnStr(dir.Path()).c_str());
    ASSERT_EQ(1, w.dialog->DoSaveToDatabase());
    ExpectOneSavedBox(prompts, 1);
    // The same call as before, now returning 0. The start and the end of the message are compared,
    // and the description of the report between them is left open.
    EXPECT_EQ(0, w.dialog->DoSaveToDatabase());
    ASSERT_EQ(prompts.GetAsked().size(), 3u);
    EXPECT_TRUE(prompts.GetAsked()[2].text.startsWith("This report ("));
    EXPECT_TRUE(prompts.GetAsked()[2].text.endsWith(") is already in the database."));
}

// Parses the rules into a list and adds it to the set. The name matters beyond the set, as it
// becomes part of the exported file's name: Logs leads to "Trovix Report Logs.csv".
void AddRuleList(ZOT_SearchRuleSet& set, const char* name, const std::string& xml) {
    ZOT_SearchRuleList list(nullptr);
    ASSERT_TRUE(rule_eval_test::ImportRules(xml, &list)) << xml;
    ASSERT_EQ(set.AddRuleList(name, &list), 1) << name;
}

TEST(ZOT_SearchResultsDlgSave, BatchExportWritesOneFilePerListAndShowsEverythingAgain) {
    GeneratedTree tree(30);
    auto report = tree.Search();
    ResultsWindow w(report.get());
    TempDir out;
    // The folder is chosen in the batch dialog; a folder that does not exist is refused first.
    ZOT_SaveReportBatchDlg dialog(w.dialog.get(), &w.config, &w.user, "Export Reports", 0);
    GuiPromptScript prompts;
    // Both attempts happen inside this one callback. The first OK must leave the dialog open,
    // which isVisible confirms, so that the folder can be corrected and OK pressed again; exec
    // returns only after that.
    modal_driver::WhenModal([&](QWidget* d) {
        EXPECT_TRUE(modal_driver::Fill(d, "format", "CSV"));
        EXPECT_TRUE(modal_driver::Fill(d, "limit", "All results"));
        EXPECT_TRUE(modal_driver::Fill(d, "directory", QString::fromStdString(out.Path() + "/missing")));
        modal_driver::Press(d, "ok");
        EXPECT_TRUE(d->isVisible());
        EXPECT_TRUE(modal_driver::Fill(d, "directory", QString::fromStdString(out.Path())));
        modal_driver::Shot(d, "trovsrc", "batch_export");
        modal_driver::Press(d, "ok");
    });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    // The one prompt so far is the refusal of the missing folder, which is why the box of the
    // export is looked for at index 1 below.
    ASSERT_EQ(prompts.GetAsked().size(), 1u);
    uint32_t format = 0;
    uint32_t limit = 0;
    char directory[260] = {};
    ASSERT_EQ(1, dialog.GetData(&format, &limit, directory, sizeof(directory)));
    EXPECT_EQ(format, static_cast<uint32_t>(QEL_FORMAT_CSV));
    // The choice "All results" comes back as the number 2, and this value is passed on to the
    // export unchanged.
    EXPECT_EQ(limit, 2u);
    EXPECT_EQ(std::string(directory), out.Path());

    ZOT_SearchRuleSet set(nullptr);
    AddRuleList(set, "Logs", "<rules><extension op='EQ'>log</extension></rules>");
    AddRuleList(set, "Data", "<rules><extension op='EQ'>dat</extension></rules>");
    // Format, limit and folder are the values the dialog gave back, so dialog and export are
    // tested as one chain. Two lists still produce a single closing box.
    ASSERT_EQ(1, w.dialog->DoBatchExport(&set, format, limit, directory));
    ExpectOneSavedBox(prompts, 1);
    for (const char* name : {"Logs", "Data"}) {
        const std::string file = out.Path() + "/Trovix Report " + name + ".csv";
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        // The 30 generated files are spread evenly over three extensions, so each list, which
        // matches one of them, must give 10 rows.
        EXPECT_EQ(Python("import csv,sys; r=list(csv.reader(open(sys.argv[1],newline=''))); "
                         "print(sum(1 for x in r if x and x[0].endswith(('.txt','.log','.dat'))))",
                         file),
                  "10\n");
    }
    // Every result is shown again afterwards.
    w.WaitDisplayDone();
    w.dialog->DisplayTick();
    // All 30 and not 10: the rules of the last list must not stay behind as a filter on the
    // window.
    EXPECT_EQ(w.Rows(), 30);
}

} // namespace search_results_save_test
