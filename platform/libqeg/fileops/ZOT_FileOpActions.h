// ZOT_FileOpActions: the file operations on selected results, each in its order of steps: collect the
// selection, confirm the report, complete the command in its dialog, run the manager under the process
// dialog, then remove the results that are gone.
#pragma once

#include <cstdint>
#include <vector>

class QEL_Config;
class QEL_ConfigUser;
class QEL_ProcManager;
class ZOT_ConfigObj;
class ZOT_FileOpHost;
class ZOT_FileOpManager;

// Every action runs modally on the GUI thread and creates its command, dialogs and manager for the
// call only. The host and configurations are not owned.
class ZOT_FileOpActions {
public:
    // Numbers given to the process dialog by operation.
    static constexpr uint32_t PROCESS_COPY = 282;
    static constexpr uint32_t PROCESS_COMPRESS = 312;
    static constexpr uint32_t PROCESS_PREVIEW = 340;

    ZOT_FileOpActions(ZOT_FileOpHost* host, QEL_Config* config, QEL_ConfigUser* userConfig, ZOT_ConfigObj* options)
        : m_host(host), m_config(config), m_userConfig(userConfig), m_options(options) {}

    // Copy (move 0) or move (move 1) the selection. 1 when the process ran, 0 otherwise.
    int CopyMoveFiles(int move);
    // Compress the selection into one archive, then (move 1) delete what the archive holds. 1 when the
    // process ran.
    int CompressFiles(int move);
    void ZipPreview();
    void CompareFiles();
    void DeleteFiles();

    // The inputs the last operation's manager reported done (indices into the collected list).
    [[nodiscard]] const std::vector<uint32_t>& GetDoneInputs() const { return m_done; }

private:
    // Runs the process dialog over a started manager; with closeWhenDone it closes by itself after a
    // clean run.
    void RunProcess(ZOT_FileOpManager* manager, const char* title, uint32_t id, int closeWhenDone);
    void CollectDone(ZOT_FileOpManager* manager);

    ZOT_FileOpHost* m_host;
    QEL_Config* m_config;
    QEL_ConfigUser* m_userConfig;
    ZOT_ConfigObj* m_options;
    std::vector<uint32_t> m_done;
};
