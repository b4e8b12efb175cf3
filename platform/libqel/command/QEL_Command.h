// QEL_Command: base of every command kind (search, copy, delete, classify ...) — name, rules, excluded
// directories — with the input-list helpers and the performance-mode and report-format vocabularies.
#pragma once

#include "libkor/base/ZOT_ConfigObj.h"
#include "libkor/base/ZOT_Object.h"
#include "libkor/containers/ZOT_List.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <cstdint>

class QEL_ConfigUser;

// Input kinds of a command's inputs (item value; item name = the path).
enum : uint32_t {
    QEL_INPUT_DIRECTORY = 0,
    QEL_INPUT_FILE = 1,
};

// Performance modes: the pauses a search makes per file and per block.
enum : uint32_t {
    QEL_PERF_FULL = 0,
    QEL_PERF_MEDIUM = 1,
    QEL_PERF_LOW = 2,
};

// The command owns its rules and its excluded directories (one field "Dir" per directory, the value being
// the path). Commands are duplicated through Clone / SetContent of the command kind, never by copy.
class QEL_Command : public ZOT_Object {
public:
    explicit QEL_Command(QEL_ConfigUser* userOptions);
    ~QEL_Command() override;
    QEL_Command(const QEL_Command&) = delete;
    QEL_Command& operator=(const QEL_Command&) = delete;

    // Write / read the base fields: "Id", "Name", "Shortcut", "DeleteAfterFinish", child objects
    // "SearchRules" and "ExcludeDirs".
    virtual int Serialize(ZOT_ConfigObj* obj);
    virtual int Deserialize(ZOT_ConfigObj* obj);
    virtual void SetPerfMode(uint32_t mode) = 0;
    [[nodiscard]] virtual uint32_t GetPerfMode() const = 0;
    [[nodiscard]] virtual uint32_t GetFileDelay() const = 0;
    [[nodiscard]] virtual uint32_t GetBlockDelay() const = 0;

    // 0 "FULL", 1 "MEDIUM", 2 "LOW", any other "INV".
    static const char* GetPerfModeName(uint32_t mode) {
        switch (mode) {
        case QEL_PERF_FULL:
            return "FULL";
        case QEL_PERF_MEDIUM:
            return "MEDIUM";
        case QEL_PERF_LOW:
            return "LOW";
        default:
            return "INV";
        }
    }
    // 0 "HTML", 1 "TEXT", 2 "CSV", 3 "QVR", 4 "SQL", 5 "XML", 6 "PDF", any other (also 9 and 14) "INV".
    static const char* GetReportFormatName(uint32_t format) {
        static constexpr const char* NAMES[] = {"HTML", "TEXT", "CSV", "QVR", "SQL", "XML", "PDF"};
        return format < 7 ? NAMES[format] : "INV";
    }

    [[nodiscard]] uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    [[nodiscard]] const char* GetName() const { return m_name; }
    // Bounded copies; 0 when the text was cut to 259 bytes.
    int SetName(const char* name);
    [[nodiscard]] const char* GetShortcut() const { return m_shortcut; }
    int SetShortcut(const char* shortcut);
    [[nodiscard]] int GetDeleteCommandAfterFinish() const { return m_deleteAfterFinish; }
    void SetDeleteCommandAfterFinish(int value) { m_deleteAfterFinish = value; }
    [[nodiscard]] ZOT_SearchRuleList* GetSearchRules() { return &m_searchRules; }
    [[nodiscard]] const ZOT_SearchRuleList* GetSearchRules() const { return &m_searchRules; }
    [[nodiscard]] ZOT_ConfigObj* GetExcludeDirs() { return &m_excludeDirs; }
    [[nodiscard]] const ZOT_ConfigObj* GetExcludeDirs() const { return &m_excludeDirs; }
    [[nodiscard]] QEL_ConfigUser* GetUserOptions() const { return m_userOptions; }

    // Adds an excluded directory (a directory already excluded is success); 0 for a null or empty path.
    int AddExcludeDir(const char* path);
    [[nodiscard]] int IsExcludeDirExists(const char* path) const;

    // ---- Input lists (item value = input kind, item name = path) ------------------------------------
    // Adds the paths of a path list text (ZOT_SplitPathList: ';' between paths, ";;" for a ';' of a
    // name) with the kind, each through AddInputPath. Returns 1, or 0 when a path cannot be added.
    static int AddInputs(ZOT_List<uint32_t>* inputs, const char* text, uint32_t kind);
    // Adds one path with the kind, exactly as given but normalised (ZOT_NormalizePath: a '\\' or a blank
    // of a local name stays); a path already in the list is skipped. Returns 1, or 0 when the path is
    // empty, longer than 4095 bytes once normalised, or memory runs out.
    static int AddInputPath(ZOT_List<uint32_t>* inputs, const char* path, uint32_t kind);
    // Appends the inputs of source that destination does not hold yet (same path); the destination keeps
    // its own. 0 for a null list or when memory runs out.
    static int CopyInputs(const ZOT_List<uint32_t>* source, ZOT_List<uint32_t>* destination);
    // 1 when an input has exactly this path.
    static int IsInputExists(const ZOT_List<uint32_t>* inputs, const char* path);
    // "path1; path2; path3 (+2 more)": at most limit paths named (0: all). 1 when the text fitted, 0 when
    // it did not: the text then names as many whole paths as fit and how many more there are, or the
    // first path cut with an ellipsis, so that a cut list always reads as cut.
    static int BuildInputDescription(const ZOT_List<uint32_t>* inputs, uint32_t limit, char* text,
                                     uint32_t capacity);

protected:
    // Copies the base fields and deep copies of the rules and excluded directories of source.
    int CopyBase(const QEL_Command* source);

    uint32_t m_id = 0;
    char m_name[260] = {};
    char m_shortcut[260] = {};
    int m_deleteAfterFinish = 0;
    ZOT_SearchRuleList m_searchRules;
    ZOT_ConfigObj m_excludeDirs;
    QEL_ConfigUser* m_userOptions;
};
