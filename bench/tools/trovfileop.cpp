// trovfileop: runs one file operation of the product platform on whole inputs, as the results window
// would, for timing beside rm, cp and bsdtar (bench/fileops.sh).
//
//   trovfileop [--wipe] delete PATH...
//   trovfileop [--replace] copy DEST-DIR PATH...
//   trovfileop [--replace] move DEST-DIR PATH...
//   trovfileop zip DEST-DIR FILE-NAME PATH...
//
// Every PATH is absolute; a folder is taken whole. --replace is the results window's "Replace files
// that already exist there" (without it an existing entry is kept); --wipe is the delete dialog's
// "Overwrite file contents before deleting". Exits 0 when every input was done,
// 1 when one was not (its errors on stderr), 2 on bad arguments.
#include "libqel/fileops/ZOT_CopyManager.h"
#include "libqel/fileops/ZOT_DelManager.h"
#include "libqel/fileops/ZOT_ZipManager.h"
#include "libqel/report/ZOT_ProcessOp.h"
#include "libkor/threads/ZOT_MutexLock.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

void AddInput(ZOT_List<uint32_t>* inputs, const char* path) {
    struct stat st;
    uint32_t type = lstat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : 1;
    inputs->AddItemToTail(type, path);
}

int RunManager(ZOT_FileOpManager* manager) {
    if (!manager->StartProcess()) {
        fprintf(stderr, "trovfileop: the job did not start\n");
        return 1;
    }
    while (manager->GetProcessStatus() == 11) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    manager->StopProcess(0);
    int ok = 1;
    for (uint32_t i = 0; i < manager->GetInputCount(); ++i) ok &= manager->IsInputDone(i);
    ZOT_ProcessLog* log = manager->GetProcessLog();
    ZOT_MutexLock lock(*log->GetLock());
    for (auto* item = log->GetOperationList()->GetHead(); item; item = item->GetNext())
        fprintf(stderr, "%s: %s\n", item->GetData()->GetName(), item->GetData()->GetDescription());
    return ok ? 0 : 1;
}

int Usage() {
    fprintf(stderr, "usage: trovfileop [--wipe] delete PATH... | [--replace] copy DEST PATH...\n"
                    "     | [--replace] move DEST PATH... | zip DEST NAME PATH...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const bool replace = argc > 1 && strcmp(argv[1], "--replace") == 0;
    const bool wipe = argc > 1 && strcmp(argv[1], "--wipe") == 0;
    if (replace || wipe) {
        --argc;
        ++argv;
    }
    if (argc < 3) return Usage();
    std::string op = argv[1];
    if (replace && op != "copy" && op != "move") return Usage();
    if (wipe && op != "delete") return Usage();
    if (op == "delete") {
        ZOT_DelCommand cmd;
        cmd.SetWipe(wipe ? 1 : 0);
        for (int i = 2; i < argc; ++i) AddInput(cmd.GetInputs(), argv[i]);
        ZOT_DelManager manager(nullptr, nullptr, nullptr);
        if (!manager.Init(&cmd, nullptr)) return Usage();
        return RunManager(&manager);
    }
    if ((op == "copy" || op == "move") && argc >= 4) {
        ZOT_CopyCommand cmd;
        cmd.SetMove(op == "move");
        cmd.SetDestDir(argv[2]);
        cmd.SetOverwriteMode(replace ? ZOT_COPY_OVERWRITE : ZOT_COPY_KEEP);
        for (int i = 3; i < argc; ++i) AddInput(cmd.GetInputs(), argv[i]);
        ZOT_CopyManager manager(nullptr, nullptr, nullptr);
        if (!manager.Init(&cmd, nullptr)) return Usage();
        return RunManager(&manager);
    }
    if (op == "zip" && argc >= 5) {
        ZOT_ZipCommand cmd;
        cmd.SetDestDir(argv[2]);
        cmd.SetDestFile(argv[3]);
        for (int i = 4; i < argc; ++i) AddInput(cmd.GetInputs(), argv[i]);
        ZOT_ZipManager manager(nullptr, nullptr, nullptr);
        if (!manager.Init(&cmd)) return Usage();
        return RunManager(&manager);
    }
    return Usage();
}
