// ZOT_SearchResultsDlg: what can be done with the results shown: properties, opening, clipboard, and
// the selection, removal and confirmation that the file operations build on.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libkor/containers/ZOT_List.h"
#include "libkor/log/ZOT_Report.h"
#include "libkor/system/ZOT_Clock.h"
#include "libqeg/results/ZOT_FilePropDlg.h"
#include "libqeg/results/ZOT_SearchResultDlg.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/base/QEL_DateText.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/report/QEL_ResultColumns.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

#include <cinttypes>

#if defined(TROV_HAVE_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#endif

namespace {
// The one opener shared by every results window, held in a function-local static so that it is
// built on first use. While it is empty, OpenUrl goes through the desktop.
std::function<bool(const QUrl&)>& ResultsUrlOpener() {
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// Asks the session's file manager to open the folder with the file selected; false when there is no
// session bus or no file manager answers.
bool ShowInFileManager(const QString& path) {
#if defined(TROV_HAVE_DBUS)
    // A connection of its own for the call, made from the session's address as it is now.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address there is nothing to connect to, and the caller falls back to opening the
    // folder itself.
    if (address.isEmpty()) return false;
    const QString name = "trovsrc-file-manager";
    bool shown = false;
    {
        // The inner scope matters: Qt keeps a named connection alive while any QDBusConnection
        // object refers to it, so bus must be gone before disconnectFromBus is called.
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                               "/org/freedesktop/FileManager1",
                                                               "org.freedesktop.FileManager1", "ShowItems");
            // ShowItems takes a list of URIs and a startup id, so the path is turned into a file
            // URL and both arguments are passed even for one file.
            call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
            // Blocks the GUI thread for up to 5 seconds. An error reply or a timeout has another
            // message type, so only a real answer counts as shown.
            shown = bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
        }
    }
    // Frees the name. Otherwise the next call would be handed this same connection back instead of
    // one made from the address current at that time.
    QDBusConnection::disconnectFromBus(name);
    return shown;
#else
    (void)path;
    return false;
#endif
}

QString ResultsUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

// Takes effect for all windows at once, since the opener is not a member. Passing an empty
// function brings the desktop route back.
void ZOT_SearchResultsDlg::SetUrlOpener(std::function<bool(const QUrl&)> opener) {
    ResultsUrlOpener() = std::move(opener);
}

void ZOT_SearchResultsDlg::OpenUrl(const QUrl& url, const QString& failure) {
    // Through the desktop's handler for the file's type, never through a shell.
    if (ResultsUrlOpener()) {
        // A replaced opener answers at once, so its failure is reported here and neither xdg-open
        // nor QDesktopServices is touched.
        if (!ResultsUrlOpener()(url)) ZOT_GuiPrompts::Get()->Warning(this, failure);
        return;
    }
    // QDesktopServices says yes once xdg-open has started; a missing file manager shows only in its
    // exit status, so xdg-open is run here and its end watched.
    const QString launcher = QStandardPaths::findExecutable("xdg-open");
    // The watched launcher is used for local files only. Other URLs, and systems without xdg-open,
    // take Qt's way, where only a failure to start can be noticed.
    if (launcher.isEmpty() || !url.isLocalFile()) {
        if (!QDesktopServices::openUrl(url)) ZOT_GuiPrompts::Get()->Warning(this, failure);
        return;
    }
    // Not owned by the window: closing it must not end a file manager that xdg-open runs.
    auto* process = new QProcess();
    // Output goes to this program's own streams; nothing here reads it, so it would otherwise pile
    // up in the process object.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The window may be closed before the launcher ends. The guarded pointer then turns null and
    // the handlers skip the warning.
    QPointer<ZOT_SearchResultsDlg> self(this);
    // The process itself is the context object, not the window, so the handler still runs and
    // frees the process after the window has gone. The message is captured by value because
    // OpenUrl has returned by then.
    connect(process, &QProcess::finished, process, [process, self, failure](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if ((status != QProcess::NormalExit || code != 0) && self) ZOT_GuiPrompts::Get()->Warning(self, failure);
    });
    connect(process, &QProcess::errorOccurred, process, [process, self, failure](QProcess::ProcessError error) {
        // A process that never started emits no finished signal, so this handler must free it and
        // warn. Other errors, such as a crash, are followed by finished, and handling them here
        // too would warn twice.
        if (error != QProcess::FailedToStart) return;
        process->deleteLater();
        if (self) ZOT_GuiPrompts::Get()->Warning(self, failure);
    });
    // Started only after both handlers are connected, so that an immediate failure to start is not
    // lost. The path is passed as one argument, so spaces in it need no quoting.
    process->start(launcher, {url.toLocalFile()});
}

tagZOT_FILE_FIND_RESULT* ZOT_SearchResultsDlg::CurrentResult(const char* slot) {
    // No selection is an ordinary case and gives null without a log entry; only a selected row
    // whose record cannot be used is logged.
    if (!m_view->IsCurrentSelected()) return nullptr;
    const uint32_t index = m_model->GetResultIndex(m_view->currentIndex().row());
    tagZOT_FILE_FIND_RESULT* record = nullptr;
    if (!m_report || !m_report->GetResult(index, &record) || !ZOT_IsResultVisible(record)) {
        ZOT_REPORT(5, "ZOT_SearchResultsDlg::%s: cannot get result - %" PRIu32, slot, index);
        return nullptr;
    }
    return record;
}

// Translates view rows into indexes of the report's results. The two differ once rows are sorted
// or filtered, so report calls must use these values and not row numbers.
std::vector<uint32_t> ZOT_SearchResultsDlg::SelectedResults() const {
    std::vector<uint32_t> indexes;
    for (int row : m_view->SelectedRows())
        indexes.push_back(m_model->GetResultIndex(row));
    return indexes;
}

// The clicked index is not needed: the properties are those of the current row, and nothing opens
// when that row is not selected.
void ZOT_SearchResultsDlg::ResultClicked(const QModelIndex&) {
    ResultProperties();
}

void ZOT_SearchResultsDlg::ResultProperties() {
    tagZOT_FILE_FIND_RESULT* record = CurrentResult("ResultProperties");
    if (!record) return;
    ZOT_SearchResultDlg dialog(this, m_report, record);
    if (dialog.FillDialog()) dialog.exec();
}

void ZOT_SearchResultsDlg::FileProperties() {
    tagZOT_FILE_FIND_RESULT* record = CurrentResult("FileProperties");
    if (!record) return;
    const std::string path = QEL_ResultFullPath(m_report, record);
    const QFileInfo info(ResultsUtf8(path));
    const bool directory = record->type == ZOT_RESULT_TYPE_DIRECTORY;
    // The disk is checked against the recorded type, so a file result whose path is now a
    // directory is also told to be missing. The report may be older than the current state of the
    // disk.
    if (!directory && !(info.exists() && !info.isDir())) {
        ZOT_GuiPrompts::Get()->Information(this, "File does not exist.");
        return;
    }
    if (directory && !info.isDir()) {
        ZOT_GuiPrompts::Get()->Information(this, "Directory does not exist.");
        return;
    }
    ZOT_FilePropDlg dialog(this, m_config, m_userConfig, m_params);
    if (dialog.Init(path.c_str(), directory ? 1 : 0)) dialog.exec();
}

void ZOT_SearchResultsDlg::OpenFileWith() {
    tagZOT_FILE_FIND_RESULT* record = CurrentResult("OpenFileWith");
    if (!record) return;
    // Directories are turned away here; OpenFileLocation is the slot that opens them.
    if (record->type == ZOT_RESULT_TYPE_DIRECTORY) {
        ZOT_GuiPrompts::Get()->Information(this, "The selected search result is a directory.");
        return;
    }
    const QString path = ResultsUtf8(QEL_ResultFullPath(m_report, record));
    const QFileInfo info(path);
    // Opening a program or a launcher runs it: the user says so first.
    if (info.isExecutable() || info.suffix() == "desktop") {
        const QString text = QString("The selected file can be run as a program:\n%1\n"
                                     "Are you sure you want to open it?")
                                 .arg(path);
        // Any answer other than a plain yes leaves the file unopened.
        if (ZOT_GuiPrompts::Get()->Question(this, text) != ZOT_PROMPT_YES) return;
    }
    OpenUrl(QUrl::fromLocalFile(path), "Cannot open the selected file.");
}

void ZOT_SearchResultsDlg::OpenFileLocation() {
    tagZOT_FILE_FIND_RESULT* record = CurrentResult("OpenFileLocation");
    if (!record) return;
    // A file result leads to the folder that holds it; a directory result is opened itself,
    // further down.
    if (record->type == ZOT_RESULT_TYPE_FILE) {
        // The file selected in its folder where the file manager offers that, else the folder itself.
        if (ShowInFileManager(ResultsUtf8(QEL_ResultFullPath(m_report, record)))) return;
        const char* dir = m_report->GetPathHash()->GetPath(record->pathId);
        if (!dir)
            ZOT_GuiPrompts::Get()->Warning(this, "Cannot open the selected file location.");
        else
            OpenUrl(QUrl::fromLocalFile(QString::fromUtf8(dir)), "Cannot open the selected file location.");
        return;
    }
    OpenUrl(QUrl::fromLocalFile(ResultsUtf8(QEL_ResultFullPath(m_report, record))),
            "Cannot open the selected directory.");
}

// All or nothing: the text is gathered first and the clipboard set last, so a record that cannot
// be read leaves the previous clipboard content in place. Returns 1 only when the text was set.
int ZOT_SearchResultsDlg::CopyToClipboard(bool details) {
    if (!m_view->IsCurrentSelected()) {
        ZOT_GuiPrompts::Get()->Information(this, "Select one or more file names to copy to the clipboard.");
        return 0;
    }
    const uint32_t dateFormat = m_userConfig ? m_userConfig->GetReportsDateFormat() : 0;
    const bool owners = m_report->GetShowUsers() != 0;
    QString text;
    for (uint32_t index : SelectedResults()) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (!m_report->GetFilePool() || !m_report->GetFilePool()->GetResult(index, &record)) {
            ZOT_REPORT(5, "Cannot access search result - %" PRIu32, index);
            return 0;
        }
        text += ResultsUtf8(QEL_ResultFullPath(m_report, record));
        if (details) {
            tagZOT_DATE date{};
            tagZOT_TIME time{};
            char dateText[260] = {};
            char timeText[260] = {};
            // When the time cannot be converted both texts stay empty, but the tabs are still
            // written, so the columns of the other lines keep their places.
            if (ZOT_ConvertAbsTime(record->fileDate.lastWriteTime, &date, &time)) {
                QEL_BuildDateString(&date, dateFormat, "-", dateText, sizeof(dateText));
                QEL_BuildTimeString(&time, timeText, sizeof(timeText));
            }
            // With details a line reads path, tab, size, tab, date and time, then a tab and the
            // owner when the report shows users. For example a 1200 byte file gives "/data/a.txt",
            // "1200", the date and time, each after a tab.
            text += QString("\t%1\t%2 %3").arg(record->size).arg(dateText, timeText);
            if (owners) text += "\t" + ResultsUtf8(QEL_ResultOwnerName(m_report, record));
        }
        text += "\n";
    }
    if (text.isEmpty()) {
        ZOT_GuiPrompts::Get()->Warning(this, "No information to copy to the clipboard.");
        return 0;
    }
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    ZOT_GuiPrompts::Get()->Information(this, details ? "Selected file details copied to the clipboard."
                                                     : "Selected file names copied to the clipboard.");
    return 1;
}

void ZOT_SearchResultsDlg::CopyFileNamesToClipboard() {
    CopyToClipboard(false);
}

void ZOT_SearchResultsDlg::CopyFileDetailsToClipboard() {
    CopyToClipboard(true);
}

// Keeps m_fileOpResults parallel to list, which GetCollectedFacts relies on: entry i of one
// belongs to item i of the other. With 2 items already in the list and 3 usable rows selected, it
// ends with 5 entries, the first 2 being NO_FILE_OP_RESULT.
int ZOT_SearchResultsDlg::CollectSelectedFiles(ZOT_List<uint32_t>* list, const char* verb) {
    if (!list) return 0;
    m_fileOpResults.assign(list->Count(), NO_FILE_OP_RESULT);
    for (uint32_t index : SelectedResults()) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        // Unusable rows are passed over without a message and get no entry in either container, so
        // the places still match.
        if (!m_report->GetResult(index, &record) || !ZOT_IsResultVisible(record) || !record->fileName[0])
            continue;
        if (record->type != ZOT_RESULT_TYPE_FILE && record->type != ZOT_RESULT_TYPE_DIRECTORY) continue;
        const std::string path = QEL_ResultFullPath(m_report, record);
        // The value tells the file operation what the path is: 1 for a file, 0 for a directory.
        list->AddItemToTail(record->type == ZOT_RESULT_TYPE_FILE ? 1u : 0u, path.c_str());
        m_fileOpResults.push_back(index);
    }
    if (list->Count() == 0) {
        ZOT_GuiPrompts::Get()->Information(
            this, QString("Select one or more search results to %1.").arg(verb ? verb : ""));
        return 0;
    }
    return 1;
}

// Must follow CollectSelectedFiles, whose indexes it reads. Every item gets an entry, and one
// without a usable record keeps its default values, so facts can be read by list position.
int ZOT_SearchResultsDlg::GetCollectedFacts(std::vector<ZOT_FileOpFacts>* facts) {
    if (!facts) return 0;
    facts->assign(m_fileOpResults.size(), ZOT_FileOpFacts());
    for (size_t i = 0; i < m_fileOpResults.size(); ++i) {
        tagZOT_FILE_FIND_RESULT* record = nullptr;
        if (m_fileOpResults[i] == NO_FILE_OP_RESULT || !m_report->GetResult(m_fileOpResults[i], &record) ||
            !record)
            continue;
        ZOT_FileOpFacts& f = (*facts)[i];
        const std::string path = QEL_ResultFullPath(m_report, record);
        // The deepest searched folder that holds the result: links above it were the user's choice.
        for (auto* input = m_report->GetInputs()->GetHead(); input; input = input->GetNext()) {
            std::string root = input->GetName() ? input->GetName() : "";
            // Trailing slashes are dropped so that "/data/" and "/data" compare alike; the size
            // test keeps "/" itself from becoming empty.
            while (root.size() > 1 && root.back() == '/')
                root.pop_back();
            // Only absolute folders count, and only ones longer than the best so far, so the
            // deepest match wins whatever the order of the inputs.
            if (root.empty() || root[0] != '/' || root.size() <= f.searchRoot.size()) continue;
            // The slash after the prefix must be there: for "/data/photos/a.jpg" the roots "/data"
            // and "/data/photos" match and the latter is kept, while "/data/pho" fails because a
            // "t" follows. "/" is accepted separately, as the character after it is not a slash.
            if (root == "/" || (path.compare(0, root.size(), root) == 0 && path.size() > root.size() &&
                                path[root.size()] == '/'))
                f.searchRoot = root;
        }
        // A report without the time (an old import) cannot tell a change: only the type is checked then.
        if (record->type == ZOT_RESULT_TYPE_FILE && record->fileDate.lastWriteTime != 0) {
            f.known = 1;
            f.size = record->size;
            f.modified = record->fileDate.lastWriteTime;
        }
    }
    return 1;
}

// The selection is turned into result indexes before anything is removed, so rows that disappear
// during the removal cannot shift what is meant.
int ZOT_SearchResultsDlg::RemoveSelectedResults() {
    return RemoveResults(SelectedResults());
}

int ZOT_SearchResultsDlg::ConfirmReportOperation() {
    // No question for a report that needs none, or after "Yes to All" was answered in this window.
    if (m_localCurrent || !m_askReportOperation) return 1;
    QString text;
    // The host is judged before the date: a report from another computer gets the host text even
    // when its date differs too. Each text stops at "the " and is completed by the common ending
    // below.
    if (!m_report->IsLocal() && !*m_report->GetHostName())
        // A report row written elsewhere may name no host at all.
        text = "The report does not name the host computer it was created on and\nthe ";
    else if (!m_report->IsLocal())
        text = QString("The report was created on a different host computer (%1) and\nthe ")
                   .arg(QString::fromUtf8(m_report->GetHostName()));
    else
        text = QString("The report was created on a different date (%1) and\nthe ")
                   .arg(QString::fromUtf8(m_report->GetDate()));
    text += "currently displayed files and directories may be not available.\n"
            "Are you sure you want to perform the selected operation?";
    // No is the preset button, so confirming by habit does not start the operation.
    const uint32_t answer = ZOT_GuiPrompts::Get()->Question(
        this, text, ZOT_PROMPT_YES | ZOT_PROMPT_YES_TO_ALL | ZOT_PROMPT_NO, ZOT_PROMPT_NO);
    if (answer == ZOT_PROMPT_YES_TO_ALL) {
        m_askReportOperation = 0;
        return 1;
    }
    return answer == ZOT_PROMPT_YES ? 1 : 0;
}
