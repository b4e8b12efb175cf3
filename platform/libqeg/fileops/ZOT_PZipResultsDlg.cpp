/*
 * Shows a preview report as a list of files and as a table of categories. Two workers read the
 * report: the display queues file rows and the classifier builds the categories for the chosen
 * mode. The GUI thread fetches from both in Poll, driven by a timer that stops when IsComplete
 * holds and that Classify starts again for a new mode. UpdateDialog must succeed before the dialog
 * is executed, and the report must outlive the dialog.
 */
#include "libqeg/fileops/ZOT_PZipResultsDlg.h"

#include "libkor/text/ZOT_Format.h"
#include "libqeg/window/QEL_MainWindow.h"
#include "libqel/fileops/ZOT_PZipClassifier.h"
#include "libqel/fileops/ZOT_PZipDisplay.h"
#include "libqel/fileops/ZOT_PZipReport.h"
#include "libqel/model/ZOT_SearchRuleList.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

QString PZipSize(uint64_t bytes) {
    char text[64];
    ZOT_FormatSize(bytes, text, sizeof text);
    return QString::fromUtf8(text);
}

// Share of the size saved, as "37.5 %".
QString PZipSaved(uint64_t size, uint64_t compressed) {
    // The test for compressed < size also guards the unsigned subtraction: 1000 bytes packed to
    // 250 give 75.0, while a file that grew, or an empty one, gives 0.0 instead of a wrapped
    // value.
    double saved = size && compressed < size ? 100.0 * static_cast<double>(size - compressed) / static_cast<double>(size) : 0.0;
    return QString::number(saved, 'f', 1) + " %";
}

// Rows taken from the display per timer tick: enough to fill fast, few enough to keep the GUI lively.
constexpr uint32_t kPZipRowsPerTick = 2000;

// The modes offered in the classification view, the first one shown by default.
constexpr uint32_t kPZipViewModes[] = {100, 102, 103, 124, 115, 116, 104, 105, 106, 107, 108, 109,
                                       110, 111, 112, 117, 118, 119, 121, 122, 123};

// Both column numbers are inclusive.
void PZipAlignNumbers(QTreeWidgetItem* item, int first, int last) {
    for (int c = first; c <= last; ++c) item->setTextAlignment(c, Qt::AlignRight);
}

} // namespace

ZOT_PZipResultsDlg::ZOT_PZipResultsDlg(QEL_MainWindow* mainWindow, QEL_Config* config, QEL_ConfigUser* userConfig,
                                       ZOT_ConfigObj* options, ZOT_PZipReport* report, ZOT_SearchRuleList* rules)
    : QDialog(mainWindow), m_report(report), m_rules(rules),
      m_display(std::make_unique<ZOT_PZipDisplay>(config, userConfig, options)),
      m_classifier(std::make_unique<ZOT_PZipClassifier>(config, userConfig, options)) {
    setObjectName("pzipResultsDialog");
    setWindowTitle("Compression Preview Results");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    m_files = new QTreeWidget(tabs);
    m_files->setObjectName("files");
    m_files->setRootIsDecorated(false);
    m_files->setHeaderLabels({"Name", "Size", "Compressed", "Saved"});
    m_files->setSortingEnabled(true);
    // The name takes the room the numbers leave.
    m_files->header()->setStretchLastSection(false);
    m_files->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tabs->addTab(m_files, "Files");

    auto* clsPage = new QWidget(tabs);
    auto* clsLayout = new QVBoxLayout(clsPage);
    auto* modeRow = new QHBoxLayout;
    auto* modeLabel = new QLabel("Classify by:", clsPage);
    m_clsMode = new QComboBox(clsPage);
    m_clsMode->setObjectName("clsMode");
    // The mode is stored as item data because the order of the list is not numeric: index 3 stands
    // for mode 124.
    for (uint32_t mode : kPZipViewModes)
        m_clsMode->addItem(QString::fromUtf8(ZOT_PZipClassifier::GetClsModeDescription(mode)), mode);
    modeLabel->setBuddy(m_clsMode);
    modeRow->addWidget(modeLabel);
    modeRow->addWidget(m_clsMode, 1);
    clsLayout->addLayout(modeRow);
    m_categories = new QTreeWidget(clsPage);
    m_categories->setObjectName("categories");
    m_categories->setRootIsDecorated(false);
    m_categories->setHeaderLabels({QString::fromUtf8(ZOT_PZipClassifier::GetClsModeDescription(100)), "Files", "Size",
                                   "Compressed", "Saved"});
    m_categories->setSortingEnabled(true);
    m_categories->header()->setStretchLastSection(false);
    m_categories->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    clsLayout->addWidget(m_categories, 1);
    tabs->addTab(clsPage, "Categories");
    layout->addWidget(tabs, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_poll = new QTimer(this);
    // With kPZipRowsPerTick rows for each tick of 50 ms, at most about 40000 rows are added in a
    // second.
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &ZOT_PZipResultsDlg::Poll);
    // Connected only after the combo box was filled: its first item changes the current index,
    // which would call Classify before m_categories exists.
    connect(m_clsMode, &QComboBox::currentIndexChanged, this, &ZOT_PZipResultsDlg::Classify);
    resize(680, 460);
}

// The threads read the report: they are joined before the dialog (and perhaps the report) goes.
ZOT_PZipResultsDlg::~ZOT_PZipResultsDlg() {
    // Both workers are stopped here, while the members they use still exist.
    m_display->StopProcess(1);
    m_classifier->StopProcess(1);
}

// Starts both views afresh and may be called again for the same report. It answers 0 without a
// report or files, or when the filter or the display thread cannot be set up; the dialog should
// then not be shown.
int ZOT_PZipResultsDlg::UpdateDialog() {
    if (!m_report || m_report->GetFileCount() == 0) return 0;
    // An earlier run is halted before the list is cleared and the filter changed, so that its
    // thread does not work with a filter that is being replaced.
    m_poll->stop();
    m_display->StopProcess(1);
    m_files->clear();
    const bool filtered = m_rules && m_rules->GetRuleCount() > 0;
    if (filtered && !m_display->GetFilter()->SetContent(m_rules)) return 0;
    m_display->SetFilterActive(filtered ? 1 : 0);
    if (!m_display->StartProcess(m_report)) return 0;
    // The number listed is named only when the report holds fewer entries than it counted: 500
    // entries of 1200 files read "1200 files (500 listed)".
    QString listed = m_report->GetFileCount() < m_report->GetTotalFiles()
                         ? QString(" (%1 listed)").arg(m_report->GetFileCount())
                         : QString();
    // The totals come from the whole report, so an active filter shortens the list but does not
    // change this line.
    m_summary->setText(QString("%1 files%2, %3, compressed %4: an archive would save %5 (%6).")
                           .arg(m_report->GetTotalFiles())
                           .arg(listed, PZipSize(m_report->GetTotalSpace()), PZipSize(m_report->GetCompressedSpace()),
                                PZipSize(m_report->GetSavedDiskSpace()),
                                PZipSaved(m_report->GetTotalSpace(), m_report->GetCompressedSpace())));
    // Called directly because the combo box sends no signal while its index stays the same.
    Classify(m_clsMode->currentIndex());
    m_poll->start();
    // Fetches what is already there, without waiting for the first tick.
    Poll();
    return 1;
}

// Complete means that neither worker has status 11, no file row is still queued and the categories
// on screen belong to the classifier's latest update. A finished thread alone is not enough, since
// its rows may still be waiting for Poll.
int ZOT_PZipResultsDlg::IsComplete() const {
    return m_display->GetProcessStatus() != 11 && m_display->GetQueuedCount() == 0 &&
                   m_classifier->GetProcessStatus() != 11 && m_shownUpdate == m_classifier->GetUpdateId()
               ? 1
               : 0;
}

// Runs for each change of the combo box and from UpdateDialog. A negative index, which Qt reports
// when nothing is selected, is ignored.
void ZOT_PZipResultsDlg::Classify(int comboIndex) {
    if (!m_report || comboIndex < 0) return;
    const uint32_t mode = m_clsMode->itemData(comboIndex).toUInt();
    m_categories->clear();
    m_categories->headerItem()->setText(0, QString::fromUtf8(ZOT_PZipClassifier::GetClsModeDescription(mode)));
    // The timer may have stopped after the previous classification was shown; without a restart
    // the new categories would not be fetched.
    if (m_classifier->StartProcess(m_report, mode) && !m_poll->isActive()) m_poll->start();
}

// Moves one batch of rows to the list, then the categories if they are new. The texts are copied
// into the items, so the row pointers are needed only during this call.
void ZOT_PZipResultsDlg::Poll() {
    std::vector<const tagZOT_PZIP_FILE*> rows;
    m_display->TakeResults(&rows, kPZipRowsPerTick);
    if (!rows.empty()) {
        // With sorting on, the tree would reorder itself while items are inserted and filled;
        // switching it on again sorts once for the whole batch.
        m_files->setSortingEnabled(false);
        for (const tagZOT_PZIP_FILE* f : rows) {
            auto* item = new QTreeWidgetItem(m_files);
            // File names may hold any byte: shown decoded, invalid sequences as replacement characters.
            item->setText(0, QString::fromUtf8(f->path.data(), static_cast<qsizetype>(f->path.size())));
            item->setText(1, PZipSize(f->size));
            item->setText(2, PZipSize(f->compressedSize));
            item->setText(3, PZipSaved(f->size, f->compressedSize));
            PZipAlignNumbers(item, 1, 3);
        }
        m_files->setSortingEnabled(true);
    }
    // Categories are read only at classifier status 1, and the update number keeps the same result
    // from being filled in again on each tick.
    if (m_classifier->GetProcessStatus() == 1 && m_shownUpdate != m_classifier->GetUpdateId()) FillCategories();
    if (IsComplete()) m_poll->stop();
}

void ZOT_PZipResultsDlg::FillCategories() {
    // Recording the number marks this update as shown, which both Poll and IsComplete test.
    m_shownUpdate = m_classifier->GetUpdateId();
    m_categories->clear();
    m_categories->setSortingEnabled(false);
    for (const auto& c : m_classifier->GetCategories()) {
        auto* item = new QTreeWidgetItem(m_categories);
        item->setText(0, QString::fromUtf8(c->name.data(), static_cast<qsizetype>(c->name.size())));
        item->setText(1, QString::number(c->files));
        item->setText(2, PZipSize(c->size));
        item->setText(3, PZipSize(c->compressedSize));
        item->setText(4, PZipSaved(c->size, c->compressedSize));
        PZipAlignNumbers(item, 1, 4);
    }
    // Sorting returns after the last row, for the same reason as in Poll.
    m_categories->setSortingEnabled(true);
}
