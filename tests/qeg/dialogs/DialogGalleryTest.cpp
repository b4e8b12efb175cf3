// One picture per dialog of the GUI platform, taken while it runs modally (or is shown, for modeless
// windows), so that a person can look at every dialog without starting the program.
#include "common/GuiPromptScript.h"
#include "common/ModalDriver.h"
#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/threads/ZOT_ProgressObjEx.h"
#include "libqeg/dialogs/ZOT_ClientAboutDlg.h"
#include "libqeg/dialogs/ZOT_ClientConnectDlg.h"
#include "libqeg/dialogs/ZOT_EntryDlg.h"
#include "libqeg/dialogs/ZOT_ListDlg.h"
#include "libqeg/dialogs/ZOT_ProcessLogDlg.h"
#include "libqeg/dialogs/ZOT_UpdateDlg.h"
#include "libqeg/dialogs/ZOT_WaitDlg.h"
#include "libqeg/labels/ZOT_CheckBox.h"
#include "libqeg/labels/ZOT_DataLabelEx.h"
#include "libqeg/labels/ZOT_StatusLabel.h"
#include "libqeg/labels/ZOT_StatusLabelEx.h"
#include "libqeg/labels/ZOT_StatusList.h"
#include "libqeg/labels/ZOT_ToolButton.h"
#include "libqeg/progress/ZOT_ProgressDlgEx.h"
#include "libqeg/window/QEL_MainWindow.h"
#include "libqeg/window/ZOT_ClientLogView.h"
#include "libqel/admin/QEL_Config.h"
#include "libqel/report/ZOT_ProcessLog.h"

#include <gtest/gtest.h>

#include <QGridLayout>
#include <QImage>
#include <QVBoxLayout>

#include <string>

using namespace modal_driver;

namespace {

constexpr const char* kSuite = "qeg";

// The picture exists, is a readable PNG and is not one flat colour.
void ExpectPicture(const std::string& path, const char* name) {
    // An empty path means that no picture was saved; the ASSERT leaves the helper here, before it
    // tries to load one.
    ASSERT_FALSE(path.empty()) << name << ": no picture written";
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << path;
    EXPECT_GT(image.width(), 50) << path;
    EXPECT_GT(image.height(), 30) << path;
    const QRgb first = image.pixel(0, 0);
    // Compares every third pixel in both directions with the top left corner and stops at the
    // first difference.
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 3)
        for (int x = 0; x < image.width() && !varied; x += 3)
            varied = image.pixel(x, y) != first;
    EXPECT_TRUE(varied) << path << " is blank";
}

// Runs the dialog modally, takes its picture once it is up, then closes it.
void ShootModal(QDialog& dialog, const char* name) {
    std::string path;
    // The callback must be registered before exec, which blocks until the dialog closes. It runs
    // while the dialog is open, stores the path in the local variable and closes the dialog, which
    // lets exec return.
    WhenModal([&](QWidget* d) {
        WaitUntil([&] { return d->isVisible(); });
        path = Shot(d, kSuite, name);
        d->close();
    });
    dialog.exec();
    // Checked after the dialog is gone, so that a bad picture cannot leave it open and the test
    // hanging.
    ExpectPicture(path, name);
}

} // namespace

TEST(DialogGallery, EntryListConnectAboutUpdate) {
    {
        // Each block holds one dialog with its data, so both are destroyed before the next dialog
        // opens.
        ZOT_EntryDlg dialog(nullptr, "Add New File Search Command", 0);
        dialog.AddEntry("Command Name:", "Large video files", 130);
        ShootModal(dialog, "ZOT_EntryDlg");
    }
    {
        // Pairs a name with a value per row. The last name contains markup, so the picture shows
        // whether the list displays it as plain text.
        ZOT_ConfigObj values("FilterValues");
        values.AddField("build-host-01", "12");
        values.AddField("files.example.org", "3");
        values.AddField("<b>not bold</b>", "1");
        ZOT_ListDlg dialog(nullptr, "Select Host Name", ":/images/system_16px.png");
        // Fills the list from the values, so it has to come before the dialog is shown.
        ASSERT_EQ(dialog.UpdateDialog(&values), 1);
        ShootModal(dialog, "ZOT_ListDlg");
    }
    {
        ZOT_ClientConnectDlg dialog(nullptr, "Connect to Trovix Server", ":/images/connect_48px.png",
                                    "localhost", 7070, "admin", "secret");
        ShootModal(dialog, "ZOT_ClientConnectDlg");
    }
    {
        ZOT_ClientAboutDlg dialog(nullptr, ":/images/trovix_64px.png", 1, "Trovix Server", "0.1.0");
        ShootModal(dialog, "ZOT_ClientAboutDlg");
    }
    {
        // Declared before the dialog, which receives its address, and therefore destroyed after
        // it.
        QEL_Config config;
        ZOT_UpdateDlg dialog(nullptr, &config, nullptr, nullptr, "files.example.org");
        // Nothing has been confirmed yet, so no update may be reported.
        EXPECT_EQ(dialog.GetUpdate(), 0);
        ShootModal(dialog, "ZOT_UpdateDlg");
    }
}

TEST(DialogGallery, ProgressWaitProcessLogConsoleAndMessageBox) {
    {
        // The job gets its status, progress and text by hand; no work runs behind it, so the
        // dialog shows a steady state that can be photographed.
        ZOT_ProgressObjEx job;
        job.SetProcessStatus(11);
        job.SetProgress(42);
        job.SetStatusString("Please Wait, Exporting Report 3 of 7 ...");
        ZOT_ProgressDlgEx dialog(nullptr, &job, 1, 1);
        dialog.StartProcess();
        std::string path;
        WhenModal([&](QWidget* d) {
            // Waits for the label's text and not merely for the window, so that the picture shows
            // the state of the job. The beginning of the text is enough to recognise it.
            WaitUntil([&] {
                return d->findChild<ZOT_StatusLabelEx*>("status")->GetText().startsWith("Please Wait, Exp");
            });
            path = Shot(d, kSuite, "ZOT_ProgressDlgEx");
            // Ends the dialog by its own cancel button instead of close, which is why exec is
            // expected to return 0 below.
            Press(d, "cancel");
        });
        EXPECT_EQ(dialog.exec(), 0);
        ExpectPicture(path, "ZOT_ProgressDlgEx");
    }
    {
        ZOT_WaitDlg dialog(nullptr, "Please Wait ...", 12, 0, nullptr);
        dialog.SetStatusString(4, "Sorting Search Results ...");
        // Shown without exec, so the call returns at once and the picture can be taken directly,
        // with no modal callback.
        dialog.show();
        ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
        ExpectPicture(Shot(&dialog, kSuite, "ZOT_WaitDlg"), "ZOT_WaitDlg");
    }
    {
        ZOT_ProcessLog log;
        log.AddOperation("/srv/data/locked/report.pdf", "Permission denied");
        log.AddOperation("/srv/data/gone.txt", "No such file or directory");
        ZOT_ProcessLogDlg dialog(nullptr, &log);
        // Loads the two entries into the view; it must run after they were added and before the
        // picture.
        ASSERT_EQ(dialog.UpdateLogView(), 1);
        ShootModal(dialog, "ZOT_ProcessLogDlg");
    }
    {
        QEL_Config config;
        QEL_MainWindow window(&config, nullptr, nullptr);
        // One message for each of three levels, to show them side by side. The level also serves
        // as the minute, so level 3 is stamped 01:03:00.
        for (uint32_t level : {3u, 4u, 5u}) {
            // The braces zero the fields that are not filled in below.
            tagZOT_ERROR_DESCR record{};
            record.level = level;
            snprintf(record.date, sizeof(record.date), "2026-12-15");
            snprintf(record.time, sizeof(record.time), "01:0%u:00", level);
            snprintf(record.message, sizeof(record.message), "ZOT_SearchClient::Connect: message of level %u",
                     level);
            window.ErrorCallback(&record);
        }
        // Opened after the messages have been delivered, so the picture also shows that the
        // console displays what arrived before it was opened.
        window.ViewMessageConsole();
        // The log view is just a part of the console; window() gives the top-level widget around
        // it, so the picture includes the whole window.
        QWidget* console = window.GetConsoleView()->window();
        ASSERT_TRUE(WaitUntil([&] { return console->isVisible(); }));
        ExpectPicture(Shot(console, kSuite, "MessageConsole"), "MessageConsole");
    }
    {
        std::string path;
        // No prompt script is set up in this test, so the question opens a real modal box. The
        // callback has to be waiting before Question blocks, and pressing No releases it.
        WhenModal([&](QWidget* box) {
            path = Shot(box, kSuite, "ZOT_GuiPrompts_Question");
            Press(box, "No");
        });
        // The command name contains markup, so that the picture shows how the box treats it.
        ZOT_GuiPrompts::Get()->Question(nullptr, "Delete the command \"<b>Large files</b>\"?",
                                        ZOT_PROMPT_YES | ZOT_PROMPT_NO | ZOT_PROMPT_CANCEL);
        ExpectPicture(path, "ZOT_GuiPrompts_Question");
    }
}

TEST(DialogGallery, LabelsAndButtons) {
    // The panel lives on the stack and owns the widgets created with new below, which are deleted
    // along with it.
    QWidget panel;
    panel.setWindowTitle("Labels");
    auto* layout = new QVBoxLayout(&panel);
    auto* status = new ZOT_StatusLabel(&panel);
    status->SetStatusString(5, "Cannot connect to files.example.org");
    auto* statusEx = new ZOT_StatusLabelEx(&panel);
    statusEx->SetStatusString(4, "Please Wait, Inquiring Command Status ...");
    layout->addWidget(status);
    layout->addWidget(statusEx);
    // Has no parent yet; addLayout hands it to the panel's layout further down, as happens with
    // the button row.
    auto* grid = new QGridLayout();
    const char* captions[] = {"Total Dirs", "Total Files", "Total Space"};
    const uint32_t kinds[] = {0, 4, 5};
    for (int i = 0; i < 3; ++i) {
        auto* label = new ZOT_DataLabelEx(&panel, captions[i], 0, 1, 64);
        // Shows 1200, 2400 and 3600. The factor 1200u keeps the product unsigned, as the %u in the
        // format requires.
        label->SetValueString(kinds[i], "%u", 1200u * (i + 1));
        label->SetStatsString("%s", "of 3 hosts");
        grid->addWidget(label, 0, i);
    }
    layout->addLayout(grid);
    auto* list = new ZOT_StatusList(&panel, 153, 1, "Status");
    list->SetStatus(2, ":/images/folder_16px.png", "Total Directories", "27,004");
    list->SetStatus(4, ":/images/file_16px.png", "Total Files", "1,000,000");
    list->SetStatus(0x20000, ":/images/errors_16px.png", "Errors", "3");
    layout->addWidget(list);
    auto* row = new QHBoxLayout();
    row->addWidget(new ZOT_ToolButton(&panel, "Save", ":/images/save_16px.png"));
    row->addWidget(new ZOT_ToolButton(&panel, "Stop", ":/images/stop_16px.png"));
    auto* check = new ZOT_CheckBox(&panel, "Enable Job");
    check->SetCheck(1);
    row->addWidget(check);
    layout->addLayout(row);
    // A size set before showing keeps the picture's dimensions from depending on the size hints of
    // the labels.
    panel.resize(520, 420);
    panel.show();
    ASSERT_TRUE(WaitUntil([&] { return panel.isVisible(); }));
    ExpectPicture(Shot(&panel, kSuite, "Labels"), "Labels");
}
