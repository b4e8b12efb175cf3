// ZOT_FileCompareDlg: compares two selected files and shows where they differ.
#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QTreeWidget;
template <class T> class ZOT_List;

// Children: "file1", "file2", "summary", "changes" (offset, length); button "close".
class ZOT_FileCompareDlg : public QDialog {
    Q_OBJECT
public:
    explicit ZOT_FileCompareDlg(QWidget* parent);

    // Compares the two files of the list (exactly two inputs of type 1, plain files). 0 when the list
    // does not name two comparable files or a file cannot be read.
    int CompareFiles(ZOT_List<uint32_t>* list);

private:
    QLabel* m_file1;
    QLabel* m_file2;
    QLabel* m_summary;
    QTreeWidget* m_changes;
};
