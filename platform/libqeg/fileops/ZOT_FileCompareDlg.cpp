/*
 * Compares two files and shows where they differ. CompareFiles does the whole job in the calling
 * thread: it checks the list, runs the comparison, and only then fills the labels and the table.
 * The constructor leaves them empty, so a caller shows the dialog after CompareFiles has answered
 * 1.
 */
#include "libqeg/fileops/ZOT_FileCompareDlg.h"

#include "libkor/containers/ZOT_List.h"
#include "libqel/fileops/ZOT_FileComparator.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

ZOT_FileCompareDlg::ZOT_FileCompareDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("fileCompareDialog");
    setWindowTitle("Compare Files");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    m_file1 = new QLabel(this);
    m_file1->setObjectName("file1");
    m_file2 = new QLabel(this);
    m_file2->setObjectName("file2");
    // File names are shown literally, not as markup, and can be selected with the mouse for
    // copying.
    for (QLabel* l : {m_file1, m_file2}) {
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    form->addRow("First file:", m_file1);
    form->addRow("Second file:", m_file2);
    layout->addLayout(form);
    m_summary = new QLabel(this);
    m_summary->setObjectName("summary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    m_changes = new QTreeWidget(this);
    m_changes->setObjectName("changes");
    m_changes->setRootIsDecorated(false);
    m_changes->setHeaderLabels({"Offset", "Length"});
    layout->addWidget(m_changes, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName("close");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 400);
}

int ZOT_FileCompareDlg::CompareFiles(ZOT_List<uint32_t>* list) {
    // Exactly two entries are needed; this also makes the two steps through the list below valid.
    if (!list || list->Count() != 2) return 0;
    auto* first = list->GetHead();
    auto* second = first->GetNext();
    // Both entries must carry the value 1 and a name, otherwise nothing is compared.
    if (first->GetData() != 1 || second->GetData() != 1 || !first->GetName() || !second->GetName()) return 0;
    ZOT_FileComparator comparator;
    // A failed comparison returns before any widget is touched, so an earlier result stays on
    // display.
    if (!comparator.Init(first->GetName(), second->GetName()) || !comparator.Compare()) return 0;
    m_file1->setText(QString::fromUtf8(first->GetName()));
    m_file2->setText(QString::fromUtf8(second->GetName()));
    uint64_t changes = comparator.GetTotalChanges();
    // The similarity is scaled to percent with two decimals: 3 changes at 0.985 read "3 changes,
    // 98.50 % of the bytes equal.", and a single one reads "1 change".
    m_summary->setText(changes == 0 ? QString("The files are identical.")
                                    : QString("%1 change%2, %3 % of the bytes equal.")
                                          .arg(changes)
                                          .arg(changes == 1 ? "" : "s")
                                          .arg(comparator.GetSimilarity() * 100.0, 0, 'f', 2));
    // Emptied first, so that a second comparison does not add its rows to those of the first.
    m_changes->clear();
    for (const tagZOT_FILE_CHANGES& c : comparator.GetChangeList()) {
        auto* item = new QTreeWidgetItem(m_changes);
        item->setText(0, QString::number(c.offset));
        item->setText(1, QString::number(c.length));
    }
    return 1;
}
