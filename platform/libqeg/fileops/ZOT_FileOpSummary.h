// ZOT_FileOpSummary: what a file operation is about to touch, as the command dialogs show it
// ("4 files and 2 folders, 1.50 MB in total"), and the pieces those dialogs share.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QWidget;
class ZOT_FileOpFacts;

class ZOT_FileOpSummary {
public:
    ZOT_FileOpSummary() = default;
    // Totals counted elsewhere (ZOT_FileOpCounter).
    ZOT_FileOpSummary(uint32_t files, uint32_t dirs, uint64_t bytes) : m_files(files), m_dirs(dirs), m_bytes(bytes) {}

    // Counts the inputs with everything below them (links are counted, not followed) that the job's
    // gate lets through with the report's facts (by the inputs' places; null: none known).
    // oneFileSystem: what lies behind a mount point inside a folder is left out, as a move or a delete
    // leaves it.
    void Count(const ZOT_List<uint32_t>* inputs, bool oneFileSystem = false,
               const std::vector<ZOT_FileOpFacts>* facts = nullptr);
    [[nodiscard]] QString GetText() const;

    [[nodiscard]] uint32_t GetFiles() const { return m_files; }
    [[nodiscard]] uint32_t GetDirs() const { return m_dirs; }
    [[nodiscard]] uint64_t GetBytes() const { return m_bytes; }

    // A combo box "perfMode" with the performance modes FULL, MEDIUM and LOW, set to mode.
    static QComboBox* MakePerfCombo(QWidget* parent, uint32_t mode);
    // A hidden, wrapping label "changed" for ShowChanged.
    static QLabel* MakeChangedLabel(QWidget* parent);
    // Names on label the inputs that the job's gate will skip (ZOT_FileOpCounter finds them: no longer
    // what the search found, behind a link, or found on a share), so that the user reads it before the
    // yes; hidden when none.
    static void ShowChanged(QLabel* label, const QStringList& changed);
    // Ends a line of ShowChanged's list that names a result found on a share.
    static constexpr const char* kOnShare = " (on a share: not acted on as a local path)";

private:
    uint32_t m_files = 0;
    uint32_t m_dirs = 0;
    uint64_t m_bytes = 0;
};
