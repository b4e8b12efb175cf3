// ZOT_EntryDlg: a small modal form of one-line text entries (names, table names).
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

class QFormLayout;
class QLineEdit;

// Entries are named "entry0", "entry1", ... in the order they were added; buttons "ok" and "cancel".
class ZOT_EntryDlg : public QDialog {
    Q_OBJECT
public:
    // flags: none defined yet (0).
    ZOT_EntryDlg(QWidget* parent, const char* title, uint32_t flags = 0);

    // Adds an entry of at most maxLength characters (0: no limit) preset with defaultText; answers its
    // index, or -1 when the dialog cannot take more.
    int AddEntry(const char* label, const char* defaultText, uint32_t maxLength);
    // Copies entry index, UTF-8, into buffer (size bytes with the terminating zero), cut only between
    // characters. 0 for an unknown index or an unusable buffer.
    int GetData(uint32_t index, char* buffer, uint32_t size) const;

private:
    QFormLayout* m_form;
    std::vector<QLineEdit*> m_entries;
};
