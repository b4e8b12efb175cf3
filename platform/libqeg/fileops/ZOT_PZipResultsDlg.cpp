#include "libqeg/fileops/ZOT_PZipResultsDlg.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/window/QEL_MainWindow.h"
#include "libqel/fileops/ZOT_PZipReport.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString PZipSize(uint64_t bytes) {
    char text[64];
    ZOT_FormatSize(bytes, text, sizeof text);
    return QString::fromUtf8(text);
}

// Share of the size saved, as "37.5 %".
QString PZipSaved(uint64_t size, uint64_t compressed) {
    double saved = size && compressed < size ? 100.0 * static_cast<double>(size - compressed) / static_cast<double>(size) : 0.0;
    return QString::number(saved, 'f', 1) + " %";
}

} // namespace

ZOT_PZipResultsDlg::ZOT_PZipResultsDlg(QEL_MainWindow* mainWindow, QEL_Config*, QEL_ConfigUser*, ZOT_ConfigObj*,
                                       ZOT_PZipReport* report, ZOT_SearchRuleList*)
    : QDialog(mainWindow), m_report(report) {
    setObjectName("pzipResultsDialog");
    setWindowTitle("Compression Preview Results");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    m_files = new QTreeWidget(this);
    m_files->setObjectName("files");
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({"Name", "Size", "Compressed", "Saved"});
    m_files->setSortingEnabled(true);
    m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    layout->addWidget(m_files, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(640, 420);
}

int ZOT_PZipResultsDlg::UpdateDialog() {
    if (!m_report || m_report->GetFileCount() == 0) return 0;
    m_files->clear();
    m_files->setSortingEnabled(false);
    for (uint32_t i = 0; i < m_report->GetFileCount(); ++i) {
        const tagZOT_PZIP_FILE* f = m_report->GetFile(i);
        auto* item = new QTreeWidgetItem(m_files);
        // File names may hold any byte: shown decoded, invalid sequences as replacement characters.
        item->setText(0, QString::fromUtf8(f->path.data(), static_cast<qsizetype>(f->path.size())));
        item->setText(1, PZipSize(f->size));
        item->setText(2, PZipSize(f->compressedSize));
        item->setText(3, PZipSaved(f->size, f->compressedSize));
        item->setTextAlignment(1, Qt::AlignRight);
        item->setTextAlignment(2, Qt::AlignRight);
        item->setTextAlignment(3, Qt::AlignRight);
    }
    m_files->setSortingEnabled(true);
    QString listed = m_report->GetFileCount() < m_report->GetTotalFiles()
                         ? QString(" (%1 listed)").arg(m_report->GetFileCount())
                         : QString();
    m_summary->setText(QString("%1 files%2, %3, compressed %4: an archive would save %5 (%6).")
                           .arg(m_report->GetTotalFiles())
                           .arg(listed, PZipSize(m_report->GetTotalSpace()), PZipSize(m_report->GetCompressedSpace()),
                                PZipSize(m_report->GetSavedDiskSpace()),
                                PZipSaved(m_report->GetTotalSpace(), m_report->GetCompressedSpace())));
    return 1;
}
