// ZOT_ClnWaitDlg: the box a call to the server shows once it takes more than a moment — what it waits
// for, and Cancel, which ends the call's waits.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class ZOT_Event;

// Application-modal while shown. Object names: "waitText", "cancel"; the property "serverWait" marks it
// for tools that tell it from the dialogs a step opens. Closing it cancels as the button does.
class ZOT_ClnWaitDlg : public QDialog {
    Q_OBJECT
public:
    // cancel: set by Cancel (not owned).
    ZOT_ClnWaitDlg(QWidget* parent, ZOT_Event* cancel);

    void reject() override;

private:
    ZOT_Event* m_cancel;
    QLabel* m_text;
    QPushButton* m_button;
};
