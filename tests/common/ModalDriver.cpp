/*
 * Lets a test act on dialogs whose exec blocks the test's own code. WhenModal arms a polling timer
 * and returns at once, so it must be called before the step that opens the dialog; the timer then
 * fires inside that dialog's event loop and hands the widget to the action, which can use Fill,
 * Press, TextOf and Shot on it. Armed timers are kept in one list, from which a wait removes
 * itself when it ends and which DisarmWaits empties.
 */
#include "common/ModalDriver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace modal_driver {

namespace {

// The waits still armed. One left past its test would act on a later test's dialog with the ended test's
// captures.
std::vector<QPointer<QTimer>>& Armed() {
    static std::vector<QPointer<QTimer>> armed;
    return armed;
}

// deleteLater is needed because this also runs inside the timer's own timeout handler, whose
// captures are still in use. Entries whose timer is already gone are dropped as well.
void Disarm(QTimer* timer) {
    timer->stop();
    timer->deleteLater();
    std::erase_if(Armed(), [timer](const QPointer<QTimer>& t) { return !t || t == timer; });
}

} // namespace

void DisarmWaits() {
    // Walks a copy, since Disarm erases from the list itself.
    for (const QPointer<QTimer>& timer : std::vector<QPointer<QTimer>>(Armed())) {
        if (!timer) continue;
        ADD_FAILURE() << "a modal dialog awaited by WhenModal never appeared during the test";
        Disarm(timer);
    }
    Armed().clear();
}

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs) {
    // Every modal widget open now, not only the top one: one under it comes back on top when the top
    // one closes, which is no new dialog.
    auto before = std::make_shared<std::vector<QPointer<QWidget>>>();
    // QPointer turns null when its widget is destroyed, so a new dialog that gets the same address
    // is not taken for an old one.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isModal() && w->isVisible()) before->emplace_back(w);
    auto* timer = new QTimer();
    Armed().emplace_back(timer);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, before, clock, action, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        // The wait box of a slow call to the server is no dialog of the step under test.
        const bool wasOpen = std::any_of(before->begin(), before->end(),
                                         [modal](const QPointer<QWidget>& w) { return w == modal; });
        if (modal && !wasOpen && modal->isVisible() && !modal->property("serverWait").toBool()) {
            // Disarmed before the action runs: the action may enter another event loop, where a
            // timer still running would fire again and run it twice.
            Disarm(timer);
            action(modal);
            return;
        }
        if (clock->elapsed() > timeoutMs) {
            Disarm(timer);
            ADD_FAILURE() << "no modal dialog appeared within " << timeoutMs << " ms";
            // Closes the modal widgets that were open before the wait too, as any of them may be
            // holding an exec.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isModal() && w->isVisible()) w->close();
        }
    });
    timer->start();
}

// Tries the field types in turn; an unknown name gives a null field, fails each cast and ends in
// false. For a line edit true means only that the keys were sent: a validator or length limit may
// have refused some, which TextOf can show.
bool Fill(QWidget* dialog, const char* objectName, const QString& text) {
    if (!dialog) return false;
    QWidget* field = dialog->findChild<QWidget*>(objectName);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Typed one character at a time like a keyboard with that character (QTest knows only ASCII
        // keys), so the field's own limits apply.
        for (QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &press);
            QApplication::sendEvent(edit, &release);
        }
        return true;
    }
    if (auto* spin = qobject_cast<QSpinBox*>(field)) {
        // Text that is no number becomes 0, and the spin box clamps the value to its range.
        spin->setValue(text.toInt());
        return true;
    }
    if (auto* combo = qobject_cast<QComboBox*>(field)) {
        int index = combo->findText(text);
        if (index < 0) return false;
        combo->setCurrentIndex(index);
        return true;
    }
    if (auto* check = qobject_cast<QCheckBox*>(field)) {
        check->setChecked(text == "1");
        return true;
    }
    return false;
}

bool Press(QWidget* dialog, const char* nameOrText) {
    if (!dialog) return false;
    auto* button = dialog->findChild<QAbstractButton*>(nameOrText);
    if (!button) {
        for (QAbstractButton* candidate : dialog->findChildren<QAbstractButton*>()) {
            // A button labelled "&Save" is found by "Save"; the first match wins.
            if (candidate->text().remove('&') == QString::fromUtf8(nameOrText)) {
                button = candidate;
                break;
            }
        }
    }
    if (!button || !button->isVisible() || !button->isEnabled()) {
        // A dialog left open would hang the exec that shows it.
        if (dialog->isModal() && dialog->isVisible()) dialog->close();
        return false;
    }
    // The click is handled before this returns. If it opens another dialog with exec, the call
    // lasts until that one closes, so a WhenModal for it must be armed beforehand.
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

QString TextOf(QWidget* dialog, const char* objectName) {
    if (!dialog) return QString();
    QWidget* field = dialog->findChild<QWidget*>(objectName);
    if (auto* edit = qobject_cast<QLineEdit*>(field)) return edit->text();
    if (auto* label = qobject_cast<QLabel*>(field)) return label->text();
    // The text of a spin box includes its prefix and suffix, unlike the bare number Fill takes.
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(field)) return spin->text();
    return QString();
}

std::string Shot(QWidget* widget, const char* suite, const char* name) {
    if (!widget) return std::string();
    const char* env = getenv("TROV_GUI_SHOTS");
    // A variable that is set but empty counts as unset.
    const QString base = QString::fromUtf8(env && *env ? env : TROV_GUI_SHOTS_DIR);
    const QString dir = base + "/" + QString::fromUtf8(suite);
    if (!QDir().mkpath(dir)) return std::string();
    const QString path = dir + "/" + QString::fromUtf8(name) + ".png";
    // Lets pending layout and paint events run first, so that the picture shows the widget's
    // current state.
    QApplication::processEvents();
    const QPixmap picture = widget->grab();
    if (picture.isNull() || !picture.save(path, "PNG")) return std::string();
    return path.toStdString();
}

bool WaitUntil(const std::function<bool()>& cond, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        // The condition is asked once more after the deadline, because the last round of events
        // may have fulfilled it. With a time-out of 0 it is still checked.
        if (deadline.hasExpired()) return cond();
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace modal_driver
