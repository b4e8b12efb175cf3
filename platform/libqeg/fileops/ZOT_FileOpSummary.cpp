/*
 * Counts what a set of inputs holds, words the totals for the user and builds small widgets that
 * several command dialogs share. Count scans on the calling thread and returns when it is
 * finished, whereas totals found elsewhere enter through the constructor; GetText words either in
 * the same way.
 */
#include "libqeg/fileops/ZOT_FileOpSummary.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/fileops/ZOT_DirScout.h"
#include "libqel/fileops/ZOT_FileOpFacts.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

void ZOT_FileOpSummary::Count(const ZOT_List<uint32_t>* inputs, bool oneFileSystem,
                              const std::vector<ZOT_FileOpFacts>* facts) {
    ZOT_DirScout scout;
    scout.SetOneFileSystem(oneFileSystem);
    uint32_t index = 0;
    // The index advances with the list to pair each input with its facts. An input beyond the end
    // of facts is scanned with null, as if nothing were known of it.
    for (auto* item = inputs ? inputs->GetHead() : nullptr; item; item = item->GetNext(), ++index)
        scout.ScanPath(item->GetName(), item->GetData(),
                       facts && index < facts->size() ? &(*facts)[index] : nullptr);
    m_files = scout.GetTotalFiles();
    m_dirs = scout.GetTotalDirs();
    m_bytes = scout.GetTotalSpace();
}

// Folders are named only when there are some: one file and no folder gives "1 file, ... in total".
QString ZOT_FileOpSummary::GetText() const {
    char size[64];
    ZOT_FormatSize(m_bytes, size, sizeof size);
    QString text = m_files == 1 ? QString("1 file") : QString("%1 files").arg(m_files);
    if (m_dirs) text += m_dirs == 1 ? QString(" and 1 folder") : QString(" and %1 folders").arg(m_dirs);
    return text + QString(", %1 in total").arg(QString::fromUtf8(size));
}

QComboBox* ZOT_FileOpSummary::MakePerfCombo(QWidget* parent, uint32_t mode) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName("perfMode");
    for (uint32_t m = QEL_PERF_FULL; m <= QEL_PERF_LOW; ++m)
        combo->addItem(QString::fromUtf8(QEL_Command::GetPerfModeName(m)), m);
    // The mode doubles as the row index, which holds while QEL_PERF_FULL is 0 and the modes are
    // consecutive. A mode above QEL_PERF_LOW selects the first row.
    combo->setCurrentIndex(mode <= QEL_PERF_LOW ? static_cast<int>(mode) : 0);
    return combo;
}

QLabel* ZOT_FileOpSummary::MakeChangedLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName("changed");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

// At most five lines are listed, to keep the dialog small: seven skipped inputs give five lines
// and "... and 2 more".
void ZOT_FileOpSummary::ShowChanged(QLabel* label, const QStringList& changed) {
    if (!changed.isEmpty()) {
        const int shown = 5;
        // A result found on a share is listed with that reason: it did not change, it is not local.
        bool shared = false;
        // The suffix kOnShare is the only mark of a share result, so callers must append it
        // unchanged at the end of the line.
        for (const QString& line : changed)
            shared = shared || line.endsWith(kOnShare);
        const bool one = changed.size() == 1;
        const QString why = !shared ? QString("changed since the search")
                                    : QString("changed since the search or %1 on a share").arg(one ? "lies" : "lie");
        QString text = one ? QString("1 of them %1 and will be skipped:").arg(why)
                           : QString("%1 of them %2 and will be skipped:").arg(changed.size()).arg(why);
        for (int i = 0; i < changed.size() && i < shown; ++i)
            text += "\n" + changed[i];
        if (changed.size() > shown) text += QString("\n... and %1 more").arg(changed.size() - shown);
        label->setText(text);
    }
    label->setVisible(!changed.isEmpty());
}
