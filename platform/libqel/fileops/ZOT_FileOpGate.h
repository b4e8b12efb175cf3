// ZOT_FileOpGate: the one way a file operation on found files (delete, copy, move, compress, compress
// and move, the class actions, the counts their dialogs show) reaches a result. It checks the path,
// refuses a result found on a share (its "//host/share" path names another file here), opens the
// result's folder without following a link below the searched folder (from "/" on without one), and
// looks at the entry without following it: it must have the type the report gave it and, with facts,
// the size and modification time the search saw. Whatever it refuses it names to the sink.
#pragma once

#include <cstdint>
#include <climits>
#include <string>
#include <sys/stat.h>

class ZOT_FileOpFacts;
class ZOT_FileOpSink;

class ZOT_FileOpGate {
public:
    enum Outcome : int {
        REFUSED = 0, // named to the sink (when there is one)
        OPENED = 1,  // GetFolderFd/GetName/GetStat describe the entry
        GONE = 2,    // the entry or a folder on its path is not there (nothing told)
    };

    ZOT_FileOpGate() = default;
    ~ZOT_FileOpGate();
    ZOT_FileOpGate(const ZOT_FileOpGate&) = delete;
    ZOT_FileOpGate& operator=(const ZOT_FileOpGate&) = delete;

    // Passes the result at path (reportType 0 a folder, 1 anything else) through the checks above.
    // facts may be null (nothing known: no link on the path is followed at all); sink may be null
    // (a count that tells nobody). A gate asked about results of one folder one after the other keeps
    // that folder open between them.
    Outcome Open(const char* path, uint32_t reportType, const ZOT_FileOpFacts* facts, ZOT_FileOpSink* sink);

    // After OPENED: the result's folder (held until the gate goes or opens another), the result's name in
    // it, its lstat and its checked path.
    [[nodiscard]] int GetFolderFd() const { return m_fd; }
    [[nodiscard]] const char* GetName() const { return m_name; }
    [[nodiscard]] const struct stat& GetStat() const { return m_st; }
    [[nodiscard]] const char* GetPath() const { return m_path; }
    [[nodiscard]] const char* GetFolder() const { return m_dir; }
    // The folder that was opened as its path says (the searched folder, "" when none): the rest of
    // the job (a move's removals) opens the folders below it as the gate did.
    [[nodiscard]] const std::string& GetRoot() const { return m_root; }
    // After REFUSED or GONE: the errno behind it (0 for a refusal by the rules).
    [[nodiscard]] int GetError() const { return m_error; }

    // 1 for a result found on a share ("//host/share/...", "\\host\share", "smb://..."): never a local path.
    [[nodiscard]] static int IsShareResult(const char* path);

private:
    static const std::string kNoRoot;

    void Close();

    int m_fd = -1;
    int m_error = 0;
    const char* m_name = "";
    struct stat m_st = {};
    std::string m_root;
    char m_path[PATH_MAX] = {};
    char m_dir[PATH_MAX] = {};
};
