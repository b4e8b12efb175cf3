#include "libqeg/fileops/ZOT_FileOpSummary.h"

#include "libkor/text/ZOT_Format.h"
#include "libqel/command/QEL_Command.h"
#include "libqel/fileops/ZOT_DirScout.h"

#include <QComboBox>

void ZOT_FileOpSummary::Count(const ZOT_List<uint32_t>* inputs) {
    ZOT_DirScout scout;
    for (auto* item = inputs ? inputs->GetHead() : nullptr; item; item = item->GetNext())
        scout.ScanPath(item->GetName());
    m_files = scout.GetTotalFiles();
    m_dirs = scout.GetTotalDirs();
    m_bytes = scout.GetTotalSpace();
}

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
    combo->setCurrentIndex(mode <= QEL_PERF_LOW ? static_cast<int>(mode) : 0);
    return combo;
}
