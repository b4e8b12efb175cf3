// ZOT_SearchResultsDlg: copy, move, compress, preview, compare and delete the files of the selected
// results. The work itself is the file operations' (dialogs, managers); the window hands over its
// selection and takes out the results whose files are gone.
#include "trovsrc/results/ZOT_SearchResultsDlg.h"

#include "libqeg/fileops/ZOT_FileOpActions.h"
#include "libqeg/results/ZOT_SearchResultsModel.h"
#include "libqeg/results/ZOT_SearchResultsView.h"
#include "libqeg/window/QEL_MainWindow.h"
#include "libqel/report/ZOT_SearchReport.h"
#include "libtrov/config/ZOT_SearchConfigUser.h"

#include <QBoxLayout>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <unordered_set>

void ZOT_SearchResultsDlg::InitFileOpButtons() {
    // Copy, Move and Delete, then a separator, just before "save".
    auto* save = findChild<QToolButton*>("save", Qt::FindDirectChildrenOnly);
    int at = save ? m_toolLayout->indexOf(save) : -1;
    if (at < 0) at = m_toolLayout->count();
    struct Button {
        const char* name;
        const char* text;
        const char* icon;
        void (ZOT_SearchResultsDlg::*slot)();
    } const buttons[] = {
        {"copy", "Copy", ":/images/file_copy_32px.png", &ZOT_SearchResultsDlg::CopyFiles},
        {"move", "Move", ":/images/file_move_32px.png", &ZOT_SearchResultsDlg::MoveFiles},
        {"delete", "Delete", ":/images/file_delete_32px.png", &ZOT_SearchResultsDlg::DeleteFiles},
    };
    for (const Button& b : buttons) {
        QToolButton* button = AddToolButton(b.name, b.text, b.icon);
        m_toolLayout->removeWidget(button);
        m_toolLayout->insertWidget(at++, button, 0);
        connect(button, &QToolButton::clicked, this, b.slot);
    }
    auto* line = new QFrame(this);
    line->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    line->setFixedWidth(6);
    m_toolLayout->insertWidget(at, line, 0);
}

void ZOT_SearchResultsDlg::AddFileOpMenuEntries(QMenu* menu) {
    menu->addSeparator();
    menu->addAction(QIcon(":/images/file_copy_16px.png"), "Copy Files To Directory ...", this,
                    &ZOT_SearchResultsDlg::CopyFiles);
    menu->addAction(QIcon(":/images/file_move_16px.png"), "Move Files To Directory ...", this,
                    &ZOT_SearchResultsDlg::MoveFiles);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/gzip_folder_16px.png"), "Compression Preview ...", this,
                    &ZOT_SearchResultsDlg::ZipPreview);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/gzip_copy_16px.png"), "Compress and Copy To ...", this,
                    &ZOT_SearchResultsDlg::CopyFilesGZip);
    menu->addAction(QIcon(":/images/gzip_move_16px.png"), "Compress and Move To ...", this,
                    &ZOT_SearchResultsDlg::MoveFilesGZip);
    menu->addSeparator();
    menu->addAction(QIcon(":/images/select_16px.png"), "Compare Files ...", this,
                    &ZOT_SearchResultsDlg::CompareFiles);
    menu->addAction(QIcon(":/images/file_delete_16px.png"), "Delete Files ...", this,
                    &ZOT_SearchResultsDlg::DeleteFiles);
}

QEL_MainWindow* ZOT_SearchResultsDlg::GetMainWindow() {
    // The window that opened this one; none for the stand-alone viewer.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* main = qobject_cast<QEL_MainWindow*>(w)) return main;
    return nullptr;
}

void ZOT_SearchResultsDlg::ClearSelection() {
    m_view->clearSelection();
}

int ZOT_SearchResultsDlg::RemoveDoneResults(const std::vector<uint32_t>& doneInputs) {
    // The inputs map back to results through what the last collection recorded; rows are found again
    // by result, since the view may have changed while the operation ran.
    std::vector<uint32_t> results;
    for (uint32_t input : doneInputs)
        if (input < m_fileOpResults.size() && m_fileOpResults[input] != NO_FILE_OP_RESULT)
            results.push_back(m_fileOpResults[input]);
    m_fileOpResults.clear();
    return RemoveResults(results);
}

int ZOT_SearchResultsDlg::RemoveResults(const std::vector<uint32_t>& results) {
    if (results.empty()) return 1;
    // No job may read a record while it is being deleted; the categories are counted again after.
    FinishDisplayJob();
    const bool reclassify = m_clsRunning != 0;
    if (reclassify) StopClassification();
    const std::unordered_set<uint32_t> gone(results.begin(), results.end());
    std::vector<int> rows;
    const std::vector<uint32_t>& shown = m_model->GetRows();
    for (size_t row = 0; row < shown.size(); ++row)
        if (gone.count(shown[row])) rows.push_back(static_cast<int>(row));
    for (uint32_t index : gone)
        m_report->DeleteResult(index);
    // Only shown rows were counted by the display; queued ones are handed back when they arrive.
    for (int row : rows)
        m_display.ReleaseResult(m_model->GetResultIndex(row));
    m_model->RemoveRows(rows);
    if (reclassify) StartClassification();
    char text[260] = {};
    m_report->BuildStatusString("Results: ", text, sizeof(text));
    m_resultsLabel->setText(QString::fromUtf8(text));
    UpdateDisplayedLabel();
    return 1;
}

int ZOT_SearchResultsDlg::CopyMoveFiles(int move) {
    ZOT_FileOpActions actions(this, m_config, m_userConfig, m_params);
    return actions.CopyMoveFiles(move);
}

int ZOT_SearchResultsDlg::CompressFiles(int move) {
    ZOT_FileOpActions actions(this, m_config, m_userConfig, m_params);
    return actions.CompressFiles(move);
}

void ZOT_SearchResultsDlg::CopyFiles() {
    CopyMoveFiles(0);
}

void ZOT_SearchResultsDlg::MoveFiles() {
    CopyMoveFiles(1);
}

void ZOT_SearchResultsDlg::CopyFilesGZip() {
    CompressFiles(0);
}

void ZOT_SearchResultsDlg::MoveFilesGZip() {
    CompressFiles(1);
}

void ZOT_SearchResultsDlg::ZipPreview() {
    ZOT_FileOpActions actions(this, m_config, m_userConfig, m_params);
    actions.ZipPreview();
}

void ZOT_SearchResultsDlg::CompareFiles() {
    ZOT_FileOpActions actions(this, m_config, m_userConfig, m_params);
    actions.CompareFiles();
}

void ZOT_SearchResultsDlg::DeleteFiles() {
    ZOT_FileOpActions actions(this, m_config, m_userConfig, m_params);
    actions.DeleteFiles();
}
