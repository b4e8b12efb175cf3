// ModalDriver: drives modal dialogs of the GUI suites for real: waits for the active modal widget,
// fills fields by object name, presses buttons, takes pictures. Qt-only test code.
#pragma once

#include "common/WaitFor.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace modal_driver {

// The shared patience of the waits below (test_wait::kPatience).
inline constexpr int kPatienceMs = static_cast<int>(test_wait::kPatience.count());

// Runs action on the first modal widget that appears (other than the ones open now, and other than the
// wait box of a slow call to the server, marked by the property "serverWait") within timeoutMs,
// from the event loop of whatever exec runs then. When none appears in time the test fails and every
// modal widget is closed, so that the exec returns instead of hanging.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = kPatienceMs);
// Stops the waits of WhenModal still armed, each a failure of the test that armed it (run at each test's
// end by the GUI suites' main).
void DisarmWaits();

// Sets the field with the object name below dialog: QLineEdit (typed through the keyboard, so its
// limits apply), QSpinBox, QComboBox (item text), QCheckBox ("1"/"0"). false when there is none.
bool Fill(QWidget* dialog, const char* objectName, const QString& text);
// Clicks the button (QAbstractButton) with the object name, or with that text (without '&') when no
// name matches. false when there is no such enabled button: a modal dialog is then closed, so that the
// test goes on to fail instead of hanging.
bool Press(QWidget* dialog, const char* nameOrText);
// Text of a QLineEdit, QLabel or spin box with the object name ("" when none).
QString TextOf(QWidget* dialog, const char* objectName);

// Saves a picture of the widget to <shots>/<suite>/<name>.png: TROV_GUI_SHOTS, else the build tree's
// gui-shots folder. Answers the path, empty when it could not be written.
std::string Shot(QWidget* widget, const char* suite, const char* name);

// Processes events until cond holds; false after timeoutMs (by default the shared patience of
// test_wait::kPatience, which a loaded machine meets with room to spare).
bool WaitUntil(const std::function<bool()>& cond, int timeoutMs = kPatienceMs);

} // namespace modal_driver
