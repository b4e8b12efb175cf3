// ZOT_SelectCommandDlg: picks one or more search commands from a list (id and name), with an optional
// combo box of options for what is done with them.
#pragma once

#include "libkor/containers/ZOT_List.h"

#include <QDialog>

#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

// Widgets by object name: "commands" (rows: column 0 the name, the id as item data under Qt::UserRole),
// "options" (hidden while it has no entry), buttons "ok" (the caller's text; enabled while a command
// is chosen) and "cancel". Command names are shown as plain text.
class ZOT_SelectCommandDlg : public QDialog {
    Q_OBJECT
public:
    // flags: 1 several commands may be chosen (check boxes), 0 exactly one.
    ZOT_SelectCommandDlg(QWidget* parent, const char* title, const char* icon, const char* buttonText,
                         uint32_t flags);

    // Appends an entry to the options combo box (which shows from then on); its index.
    int AddOption(const char* text);
    [[nodiscard]] int GetOptionIndex() const;

    // Lists the commands (item data = id, item name = name) with the icon; the ids of preselect
    // (optional) start chosen. 0 for a missing or empty list.
    int FillDialog(const ZOT_List<uint32_t>* commands, const char* icon, const ZOT_List<uint32_t>* preselect);
    // Appends the chosen commands in list order (data = id, name = name). 0 when none is chosen.
    int GetSelectedCommands(ZOT_List<uint32_t>* out) const;

private slots:
    void UpdateButtons();

private:
    uint32_t m_flags;
    QTreeWidget* m_view;
    QLabel* m_optionsLabel;
    QComboBox* m_options;
    QPushButton* m_ok;
};
