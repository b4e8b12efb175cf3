// ModalScript: answers a series of dialogs, one action per showing of a modal dialog, in order. A
// dialog run again (an entry dialog shown anew after a message) counts as a new showing. An action
// may leave a dialog that closes by itself alone. A showing beyond the script fails the test and is
// closed, and Run fails when scripted actions are left over, so nothing hangs and nothing passes
// unnoticed.
#pragma once

#include "common/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace modal_script {

class ModalScript : public QObject {
public:
    using Action = std::function<void(QWidget*)>;

    ModalScript() {
        qApp->installEventFilter(this);
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start();
    }
    ~ModalScript() override {
        m_timer.stop();
        qApp->removeEventFilter(this);
    }

    void Then(Action action) { m_actions.push_back(std::move(action)); }
    // Runs it (a closure that runs the slot under test) and checks that every action was used.
    void Run(const std::function<void()>& it) {
        it();
        // A dialog shown and gone before the first tick (a load that ended at once) still takes its turn.
        Tick();
        EXPECT_TRUE(m_actions.empty()) << m_actions.size() << " scripted dialog(s) never appeared";
    }
    // Object names of the dialogs shown, in order.
    [[nodiscard]] const std::vector<std::string>& Shown() const { return m_shown; }
    // Class names of the dialogs shown, in order.
    [[nodiscard]] const std::vector<std::string>& ShownClasses() const { return m_classes; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = qobject_cast<QDialog*>(object);
            // The wait box of a slow call to the server is no step of the script.
            if (dialog && dialog->isModal() && !dialog->property("serverWait").toBool()) {
                m_pending.push_back({dialog, dialog->objectName().toStdString()});
                m_classes.emplace_back(dialog->metaObject()->className());
            }
        }
        return false;
    }

private:
    void Tick() {
        while (!m_pending.empty()) {
            const Showing showing = m_pending.front();
            m_pending.pop_front();
            m_shown.push_back(showing.name);
            if (m_actions.empty()) {
                ADD_FAILURE() << "unscripted dialog " << showing.name;
                if (showing.dialog && showing.dialog->isVisible()) showing.dialog->reject();
                continue;
            }
            Action action = std::move(m_actions.front());
            m_actions.pop_front();
            // A dialog that closed and went between two ticks (a progress that ended at once) still
            // takes its turn, so the next dialog meets its own action.
            if (showing.dialog) action(showing.dialog);
        }
    }

    struct Showing {
        QPointer<QDialog> dialog;
        std::string name;
    };

    QTimer m_timer;
    std::deque<Showing> m_pending;
    std::deque<Action> m_actions;
    std::vector<std::string> m_shown;
    std::vector<std::string> m_classes;
};

// Closes a dialog with accept or reject; Leave lets it close by itself.
inline void Accept(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->accept();
}
inline void Reject(QWidget* w) {
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
}
inline void Leave(QWidget*) {}
// An editor still open after its last scripted step failed the test; it is closed so that the test ends.
inline void LeaveOpenEditor(QWidget* editor) {
    if (!editor->isVisible()) return;
    ADD_FAILURE() << "the editor stayed open: " << modal_driver::TextOf(editor, "statusText").toStdString();
    Reject(editor);
}
// Expects the dialog to close by itself within ms; otherwise fails and closes it.
inline ModalScript::Action ClosesWithin(int ms) {
    return [ms](QWidget* w) {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(w);
        QTimer::singleShot(ms, [dialog] {
            if (!dialog || !dialog->isVisible()) return;
            ADD_FAILURE() << "dialog " << dialog->objectName().toStdString() << " did not close by itself";
            dialog->reject();
        });
    };
}

// The search's progress window, closed once the search completed.
inline void CloseCompletedSearch(QWidget* progress) {
    ASSERT_TRUE(modal_driver::WaitUntil(
        [progress] { return modal_driver::TextOf(progress, "statusText").contains("Completed"); }));
    modal_driver::Press(progress, "close");
}

} // namespace modal_script
