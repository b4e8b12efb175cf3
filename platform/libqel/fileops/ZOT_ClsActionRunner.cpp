/*
 * Applies a classify command's process mode to the inputs of one class and records for each
 * whether it was done. RunClass is the way in: it checks the class name, makes the class folder
 * for the modes that fill it, then either builds one archive or hands the inputs one by one to the
 * copier, the remover, Link or Execute. Link and Execute use a path by name, so Passes checks it
 * first. Errors go to the shared sink, whose KeepGoing can end the work early, while a failed
 * input does not keep the next from being tried.
 */
#include "libqel/fileops/ZOT_ClsActionRunner.h"

#include "libkor/files/ZOT_FileSystem.h"
#include "libkor/system/ZOT_CommandLine.h"
#include "libkor/system/ZOT_Process.h"
#include "libqel/classify/ZOT_ClsCommand.h"
#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"
#include "libqel/fileops/ZOT_FileOpGate.h"
#include "libqel/fileops/ZOT_FileOpPath.h"
#include "libqel/fileops/ZOT_FileOpSink.h"
#include "libqel/fileops/ZOT_TreeCopier.h"
#include "libqel/fileops/ZOT_TreeRemover.h"
#include "libqel/fileops/ZOT_ZipFile.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// "Work/Taxes" gives "Work_Taxes", the same folder as a class really named so. Null counts as an
// empty name and is refused with the others that are not plain.
std::string ZOT_ClsActionRunner::ClassFolderName(const char* className) {
    std::string name = className ? className : "";
    for (char& c : name)
        if (c == '/') c = '_';
    if (!ZOT_FileOpPath::IsPlainName(name.c_str())) return std::string();
    return name;
}

// Joins destination and name without doubling the slash: "/data" gives "/data/Work", while for "/"
// dest[1] is the terminating zero and the result is "/Work".
int ZOT_ClsActionRunner::ClassFolder(const std::string& name, std::string* folder) {
    char dest[PATH_MAX];
    if (!ZOT_FileOpPath::CheckFolder(m_command->GetCopyCommand()->GetDestDir(), dest, sizeof dest)) {
        m_sink->EntryError(m_command->GetCopyCommand()->GetDestDir(), "unusable destination", EINVAL);
        return 0;
    }
    *folder = std::string(dest) + (dest[1] ? "/" : "") + name;
    struct stat st;
    // A folder left by an earlier run is welcome, so EEXIST passes here and the lstat below
    // decides what the existing entry is. Only this last level is created, so the destination
    // itself must exist.
    if (mkdir(folder->c_str(), 0755) != 0 && errno != EEXIST) {
        m_sink->EntryError(folder->c_str(), "cannot create class folder", errno);
        return 0;
    }
    // The class folder must be a real folder, not a link placed there.
    if (lstat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        m_sink->EntryError(folder->c_str(), "class folder is not a folder", ENOTDIR);
        return 0;
    }
    return 1;
}

int ZOT_ClsActionRunner::Passes(const std::string& path, uint32_t type, const ZOT_FileOpFacts* facts) {
    // A link or a program given the path reaches it by name: it must at least be what the search found.
    ZOT_FileOpGate gate;
    const ZOT_FileOpGate::Outcome outcome = gate.Open(path.c_str(), type, facts, m_sink);
    // Only GONE is put into words here. Any other outcome except OPENED just returns 0.
    if (outcome == ZOT_FileOpGate::GONE) m_sink->EntryError(gate.GetPath(), "cannot stat", gate.GetError());
    return outcome == ZOT_FileOpGate::OPENED ? 1 : 0;
}

int ZOT_ClsActionRunner::Link(const std::string& folder, const std::string& path) {
    std::string link = folder + "/" + ZOT_GetFileName(path.c_str());
    // symlink never replaces an entry. With /a/x.txt and /b/x.txt in one class, the first gets the
    // link and the second is reported as "destination exists, kept".
    if (symlink(path.c_str(), link.c_str()) != 0) {
        m_sink->EntryError(link.c_str(), errno == EEXIST ? "destination exists, kept" : "cannot create link", errno);
        return 0;
    }
    m_sink->EntryDone(0, 0);
    return 1;
}

int ZOT_ClsActionRunner::Execute(const std::string& path) {
    std::vector<std::string> words = ZOT_SplitCommandLine(m_command->GetActionValue());
    if (words.empty()) {
        m_sink->EntryError(path.c_str(), "no program to execute", EINVAL);
        return 0;
    }
    // A quote without its partner leaves it unclear where a word ends, so nothing is run rather
    // than a command split in another way than meant.
    const std::string unpaired = ZOT_FindUnpairedQuote(m_command->GetActionValue());
    if (!unpaired.empty()) {
        m_sink->EntryError(path.c_str(), ("the program cannot run as written: " + unpaired).c_str(), EINVAL);
        return 0;
    }
    // Added after the splitting, so spaces and quotes in the path stay in one argument: "tool -v"
    // with "/d/a b.txt" gives three words.
    words.push_back(path);
    std::vector<const char*> argv;
    // The pointers lead into the strings of words, so words must not change until the program is
    // started. The closing null marks the end of the list.
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    ZOT_Process process;
    uint32_t error = 0;
    if (!process.StartArgv(argv.data(), ZOT_PROCESS_NEW_GROUP, nullptr, &error)) {
        m_sink->EntryError(path.c_str(), "cannot start the program", static_cast<int>(error));
        return 0;
    }
    if (process.Wait(100, EXECUTE_TIMEOUT_MS) != 1) {
        process.Kill(&error);
        // Gives the killed program a shorter time to end. The result is not looked at, since the
        // run has failed either way.
        process.Wait(100, 5000);
        m_sink->EntryError(path.c_str(), "the program did not end in time", ETIMEDOUT);
        return 0;
    }
    uint32_t code = 0;
    process.GetExitCode(&code);
    if (code != 0) {
        // The error number is 0 because an exit code is not an errno value.
        m_sink->EntryError(path.c_str(), "the program failed", 0);
        return 0;
    }
    m_sink->EntryDone(0, 0);
    return 1;
}

int ZOT_ClsActionRunner::RunClass(const char* className, const std::vector<std::pair<uint32_t, std::string>>& inputs,
                                  std::vector<uint8_t>* done, const std::vector<ZOT_FileOpFacts>* facts) {
    // Set before any check, so each early return leaves one flag of 0 per input.
    done->assign(inputs.size(), 0);
    const auto factsOf = [facts](size_t i) -> const ZOT_FileOpFacts* {
        return facts && i < facts->size() ? &(*facts)[i] : nullptr;
    };
    uint32_t mode = m_command->GetProcessMode();
    // No inputs is a success in every mode. Classify alone with inputs returns 0, as nothing was
    // done to them.
    if (mode == ZOT_CLS_PROCESS_CLASSIFY || inputs.empty()) return inputs.empty() ? 1 : 0;
    std::string name = ClassFolderName(className);
    if (name.empty()) {
        m_sink->EntryError(className ? className : "", "unusable class name", EINVAL);
        return 0;
    }
    std::string folder;
    bool needsFolder = mode == ZOT_CLS_PROCESS_LINK || mode == ZOT_CLS_PROCESS_COPY || mode == ZOT_CLS_PROCESS_MOVE ||
                       mode == ZOT_CLS_PROCESS_MOVE_AND_LINK;
    if (needsFolder && !ClassFolder(name, &folder)) return 0;
    ZOT_CopyCommand* copy = m_command->GetCopyCommand();
    ZOT_TreeCopier copier(m_sink, copy->GetOverwriteMode() == ZOT_COPY_OVERWRITE);
    for (const auto& in : inputs)
        copier.NoteInput(in.second.c_str());
    ZOT_TreeRemover remover(m_sink, m_command->GetDelCommand()->GetWipe());
    // The range test relies on the archive modes having neighbouring values from ZIP to ZIP_MOVE.
    if (mode >= ZOT_CLS_PROCESS_ZIP && mode <= ZOT_CLS_PROCESS_ZIP_MOVE) {
        ZOT_ZipFile zip;
        uint32_t error = 0;
        if (!zip.Create(copy->GetDestDir(), (name + ".zip").c_str(), &error)) {
            m_sink->EntryError((name + ".zip").c_str(), "cannot create the archive", static_cast<int>(error));
            return 0;
        }
        std::vector<std::string> paths;
        for (const auto& in : inputs) paths.push_back(in.second);
        zip.SetRoot(ZOT_FileOpPath::CommonFolder(paths).c_str());
        zip.SetOneFileSystem(mode == ZOT_CLS_PROCESS_ZIP_MOVE);
        // Kept apart from done, because an input counts only once the whole archive is closed. If
        // Close fails, all flags stay 0 and no original has been removed.
        std::vector<uint8_t> archived(inputs.size(), 0);
        for (size_t i = 0; i < inputs.size() && m_sink->KeepGoing(); ++i)
            archived[i] = zip.AddInput(inputs[i].second.c_str(), inputs[i].first, m_sink, factsOf(i)) ? 1 : 0;
        if (!zip.Close(m_sink)) return 0;
        // RemoveArchived is asked by the input's place in the list, so the AddInput calls above
        // must keep that order and skip none.
        for (size_t i = 0; i < inputs.size(); ++i)
            if (archived[i] && (mode != ZOT_CLS_PROCESS_ZIP_MOVE || zip.RemoveArchived(static_cast<uint32_t>(i), m_sink)))
                (*done)[i] = 1;
    } else {
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (!m_sink->KeepGoing()) break;
            const std::string& path = inputs[i].second;
            uint32_t type = inputs[i].first;
            int ok = 0;
            switch (mode) {
            case ZOT_CLS_PROCESS_LINK: ok = Passes(path, type, factsOf(i)) && Link(folder, path); break;
            case ZOT_CLS_PROCESS_COPY: ok = copier.Transfer(path.c_str(), type, folder.c_str(), 0, -1, factsOf(i)); break;
            case ZOT_CLS_PROCESS_MOVE: ok = copier.Transfer(path.c_str(), type, folder.c_str(), 1, -1, factsOf(i)); break;
            case ZOT_CLS_PROCESS_MOVE_AND_LINK:
                // The old place gets a link to the new one.
                ok = copier.Transfer(path.c_str(), type, folder.c_str(), 1, -1, factsOf(i));
                // The move has freed the old path for the link. If linking fails the move is not
                // undone: the file stays in the class folder and its flag is 0.
                if (ok && symlink((folder + "/" + ZOT_GetFileName(path.c_str())).c_str(), path.c_str()) != 0) {
                    m_sink->EntryError(path.c_str(), "cannot link the old place", errno);
                    ok = 0;
                }
                break;
            case ZOT_CLS_PROCESS_EXECUTE: ok = Passes(path, type, factsOf(i)) && Execute(path); break;
            case ZOT_CLS_PROCESS_DELETE: ok = remover.Remove(path.c_str(), type, factsOf(i)); break;
            default: m_sink->EntryError(path.c_str(), "unknown process mode", EINVAL); break;
            }
            (*done)[i] = ok ? 1 : 0;
        }
    }
    // Inputs not reached after a stop still have flag 0, so a stopped run returns 0 too.
    for (uint8_t d : *done)
        if (!d) return 0;
    return 1;
}
