// ZOT_ListDlg: picks one value out of a list of values and their counts (the fields of an object).
#pragma once

#include <QDialog>

#include <cstdint>

class QTreeWidget;
class ZOT_ConfigObj;

// The list is "list"; buttons "select" and "cancel". A double click chooses too.
class ZOT_ListDlg : public QDialog {
    Q_OBJECT
public:
    ZOT_ListDlg(QWidget* parent, const char* title, const char* iconName);

    // One row per field of obj: its name and its value (the count). 0 for a null object.
    int UpdateDialog(const ZOT_ConfigObj* obj);
    // The chosen value into buffer (cut between characters). 0 when nothing was chosen.
    int GetData(char* buffer, uint32_t size) const;

private slots:
    void Select();

private:
    QTreeWidget* m_list;
    QByteArray m_chosen;
    bool m_hasChoice = false;
};
