// ZOT_FileOpCommandDlg: the frame of the dialogs that complete a file operation's command: the summary
// line, the form of choices (a destination folder with its Browse button first where the operation
// writes somewhere), and the button named by the operation beside Cancel.
#pragma once

#include <QDialog>

class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// Children: "summary", "destDir" and "browse" (AddDestFolderRow), buttons "ok" and "cancel".
class ZOT_FileOpCommandDlg : public QDialog {
    Q_OBJECT
protected:
    ZOT_FileOpCommandDlg(QWidget* parent, const char* name, const QString& title);

    // "Destination folder:" as the next row of the form.
    void AddDestFolderRow();
    // Last: the buttons below everything added.
    void AddButtons(const QString& okText);
    // The destination folder as typed or chosen, normalised; empty after telling the user that a full
    // path is needed.
    QString DestFolder();

    [[nodiscard]] QFormLayout* Form() const { return m_form; }
    [[nodiscard]] QVBoxLayout* Layout() const { return m_layout; }

    QLabel* m_summary;
    QLineEdit* m_destDir = nullptr;

private slots:
    void Browse();

private:
    QVBoxLayout* m_layout;
    QFormLayout* m_form;
};
