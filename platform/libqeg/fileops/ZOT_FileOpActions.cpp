/*
 * Runs the copy, move, compress, preview, compare and delete operations on the selected results,
 * each as one modal sequence. All but the comparison let a dialog complete a command, hand it to a
 * manager, start that manager and only then call RunProcess to show the progress. A step that
 * answers 0 ends the action early and leaves m_done empty. Facts, done indices and the results the
 * host removes are matched by their place in the collected list, so its order must not change
 * between the steps.
 */
#include "libqeg/fileops/ZOT_FileOpActions.h"

#include "libkor/containers/ZOT_List.h"
#include "libkor/system/ZOT_System.h"
#include "libqeg/fileops/ZOT_CopyDlg.h"
#include "libqeg/fileops/ZOT_DeleteDlg.h"
#include "libqeg/fileops/ZOT_FileCompareDlg.h"
#include "libqeg/fileops/ZOT_FileOpHost.h"
#include "libqeg/fileops/ZOT_PZipCommandDlg.h"
#include "libqeg/fileops/ZOT_PZipResultsDlg.h"
#include "libqeg/fileops/ZOT_ProcessDlg.h"
#include "libqeg/fileops/ZOT_ZipCommandDlg.h"
#include "libqeg/window/ZOT_GuiPrompts.h"
#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_PZipManager.h"
#include "libqel/fileops/ZOT_ZipManager.h"

#include <memory>
#include <utility>
#include <vector>

// The manager must have been started by the caller. exec blocks until the dialog closes, so
// callers can read the manager's results as soon as this returns.
void ZOT_FileOpActions::RunProcess(ZOT_FileOpManager* manager, const char* title, uint32_t id, int closeWhenDone) {
    ZOT_ProcessDlg dialog(m_host->GetDialogParent(), Qt::WindowTitleHint | Qt::WindowSystemMenuHint,
                          m_host->GetMainWindow(), m_config, m_userConfig, m_options, manager, title, id);
    dialog.SetCloseWhenDone(closeWhenDone);
    dialog.StartProcess();
    dialog.exec();
    // Whatever way the dialog closed, the job is over before its results are read.
    manager->StopProcess(dialog.IsFinished() ? 0 : 1);
}

// Rebuilds m_done in ascending order from the manager's flag for each input: with three inputs of
// which the second was not done, it holds 0 and 2. It belongs after RunProcess, when the job has
// ended.
void ZOT_FileOpActions::CollectDone(ZOT_FileOpManager* manager) {
    m_done.clear();
    for (uint32_t i = 0; i < manager->GetInputCount(); ++i)
        if (manager->IsInputDone(i)) m_done.push_back(i);
}

// The answer 1 says only that the process ran, even if it was stopped or left inputs undone;
// m_done tells which inputs were finished.
int ZOT_FileOpActions::CopyMoveFiles(int move) {
    m_done.clear();
    const char* title = move ? "Move" : "Copy";
    auto command = std::make_unique<ZOT_CopyCommand>(m_userConfig);
    // The selection is collected first, so the question about the report is not asked when there
    // is nothing to act on.
    if (!m_host->CollectSelectedFiles(command->GetInputs(), title) || !m_host->ConfirmReportOperation()) return 0;
    std::vector<ZOT_FileOpFacts> facts;
    // Missing facts do not stop the operation: the vector stays empty and SetFacts on the manager
    // is skipped further down.
    if (!m_host->GetCollectedFacts(&facts)) facts.clear();
    command->SetMove(move);
    command->SetCompressedCopy(0);
    command->SetShowProgress(1);
    command->SetOverwriteMode(ZOT_COPY_KEEP);
    // The dialog is given pointers to command and facts. Both are declared before it and are
    // therefore destroyed after it.
    auto dialog = std::make_unique<ZOT_CopyDlg>(m_host->GetDialogParent(), m_config, m_userConfig, m_options,
                                                command.get(), title, 14);
    dialog->SetFacts(&facts);
    if (!dialog->FillDialog() || dialog->exec() != QDialog::Accepted) return 0;
    // The choices reach the command only after the dialog was accepted, and they must be there
    // before Init hands the command to the manager.
    dialog->UpdateCommand();
    auto manager = std::make_unique<ZOT_CopyManager>(m_config, m_userConfig, m_options);
    if (!manager->Init(command.get(), m_options)) return 0;
    // Only what the report found is copied or moved, as for a delete.
    if (!facts.empty() && !manager->SetFacts(std::move(facts))) return 0;
    if (!manager->StartProcess()) return 0;
    RunProcess(manager.get(), title, PROCESS_COPY, 1);
    CollectDone(manager.get());
    // A copy leaves the originals in place, so only a move takes results out of the view, and only
    // those reported done.
    if (move) m_host->RemoveDoneResults(m_done);
    m_host->ClearSelection();
    return 1;
}

// Takes the same steps as CopyMoveFiles but presets a destination folder and archive name, keeps
// the process dialog open after the run (closeWhenDone 0) and does not clear the selection.
int ZOT_FileOpActions::CompressFiles(int move) {
    m_done.clear();
    const char* title = move ? "Compress and Move" : "Compress and Copy";
    auto command = std::make_unique<ZOT_ZipCommand>(m_userConfig);
    if (!m_host->CollectSelectedFiles(command->GetInputs(), title) || !m_host->ConfirmReportOperation()) return 0;
    std::vector<ZOT_FileOpFacts> facts;
    if (!m_host->GetCollectedFacts(&facts)) facts.clear();
    command->SetMove(move);
    command->SetShowProgress(1);
    char dir[4096];
    // The system disk is the fallback when no user folder is found. The dialog is filled later, so
    // it can start from this preset.
    if (!ZOT_GetUserDir(dir, sizeof dir)) ZOT_GetSystemDisk(dir, sizeof dir);
    command->SetDestDir(dir);
    char file[4096];
    // When no default name can be made, the command keeps the destination file it was created
    // with.
    if (ZOT_ZipCommand::MakeDefaultDestFile(file, sizeof file)) command->SetDestFile(file);
    auto dialog = std::make_unique<ZOT_ZipCommandDlg>(m_host->GetDialogParent(), m_config, m_userConfig, m_options,
                                                      command.get(), title, 14);
    dialog->SetFacts(&facts);
    if (!dialog->FillDialog() || dialog->exec() != QDialog::Accepted) return 0;
    dialog->UpdateCommand();
    auto manager = std::make_unique<ZOT_ZipManager>(m_config, m_userConfig, m_options);
    if (!manager->Init(command.get())) return 0;
    // Only what the report found goes into the archive and, for a move, is removed.
    if (!facts.empty() && !manager->SetFacts(std::move(facts))) return 0;
    if (!manager->StartProcess()) return 0;
    RunProcess(manager.get(), title, PROCESS_COMPRESS, 0);
    CollectDone(manager.get());
    if (move) m_host->RemoveDoneResults(m_done);
    return 1;
}

// CollectDone is not called here: a preview leaves the files as they are, so there are no results
// to remove and m_done stays empty.
void ZOT_FileOpActions::ZipPreview() {
    m_done.clear();
    const char* title = "Compression Preview";
    auto command = std::make_unique<ZOT_PZipCommand>(m_userConfig);
    command->SetShowProgress(1);
    // The report is confirmed before the selection is collected, the reverse of the other actions,
    // so a declined question leaves the command without inputs.
    if (!m_host->ConfirmReportOperation() || !m_host->CollectSelectedFiles(command->GetInputs(), title)) return;
    auto dialog = std::make_unique<ZOT_PZipCommandDlg>(m_host->GetDialogParent(), m_config, m_userConfig, m_options,
                                                       command.get(), title, 14);
    if (!dialog->FillDialog() || dialog->exec() != QDialog::Accepted) return;
    dialog->UpdateCommand();
    auto manager = std::make_unique<ZOT_PZipManager>(m_config, m_userConfig, m_options);
    if (!manager->Init(command.get()) || !manager->StartProcess()) return;
    RunProcess(manager.get(), title, PROCESS_PREVIEW, 0);
    if (manager->GetReport()->GetFileCount() >= 1) {
        // The report comes from the manager, which must outlive this dialog; the inner block ends
        // the dialog first. The null rule list means that the files are shown unfiltered.
        ZOT_PZipResultsDlg results(m_host->GetMainWindow(), m_config, m_userConfig, m_options, manager->GetReport(),
                                   nullptr);
        if (results.UpdateDialog()) results.exec();
    } else {
        ZOT_GuiPrompts::Get()->Information(m_host->GetDialogParent(), "No data to display.");
    }
}

void ZOT_FileOpActions::CompareFiles() {
    m_done.clear();
    ZOT_List<uint32_t> list;
    if (!m_host->CollectSelectedFiles(&list, "compare") || !m_host->ConfirmReportOperation()) return;
    ZOT_FileCompareDlg dialog(m_host->GetDialogParent());
    // The comparison is made before the dialog is shown, so a failed one opens no window.
    if (dialog.CompareFiles(&list)) dialog.exec();
}

void ZOT_FileOpActions::DeleteFiles() {
    m_done.clear();
    auto command = std::make_unique<ZOT_DelCommand>(m_userConfig);
    if (!m_host->CollectSelectedFiles(command->GetInputs(), "delete") || !m_host->ConfirmReportOperation()) return;
    std::vector<ZOT_FileOpFacts> facts;
    if (!m_host->GetCollectedFacts(&facts)) facts.clear();
    auto dialog = std::make_unique<ZOT_DeleteDlg>(m_host->GetDialogParent(), m_config, m_userConfig, m_options,
                                                  command.get(), 14);
    dialog->SetFacts(&facts);
    if (!dialog->FillDialog() || dialog->exec() != QDialog::Accepted) return;
    dialog->UpdateCommand();
    auto manager = std::make_unique<ZOT_DelManager>(m_config, m_userConfig, m_options);
    if (!manager->Init(command.get(), m_options)) return;
    // Only what the report found is deleted: an entry replaced since is skipped and named.
    if (!facts.empty() && !manager->SetFacts(std::move(facts))) return;
    if (!manager->StartProcess()) return;
    RunProcess(manager.get(), "Delete", PROCESS_COPY, 1);
    CollectDone(manager.get());
    // Inputs that were skipped or failed are not in m_done and so stay listed for another try.
    m_host->RemoveDoneResults(m_done);
}
