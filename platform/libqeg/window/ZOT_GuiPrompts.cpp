/*
 * Builds and shows message boxes and file choosers behind a replaceable object. Callers fetch it
 * with Get; the message helpers all lead to Ask, which builds a box with MakeBox, runs it and
 * translates the pressed button with AnswerOf. The choosers pass their results through
 * NormalizeChosen. The installed object is one global pointer without a lock.
 */
#include "libqeg/window/ZOT_GuiPrompts.h"

#include "libkor/files/ZOT_FileSystem.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

#include <vector>

namespace {

// Null means the standard prompts are in use. An installed object is not owned and must stay alive
// until it is replaced.
ZOT_GuiPrompts* g_installed = nullptr;

struct ButtonMap {
    uint32_t bit;
    QMessageBox::StandardButton button;
};
// Read in both directions: MakeBox turns bits into Qt buttons, AnswerOf turns the pressed button
// back. A new prompt button needs an entry here to appear at all.
constexpr ButtonMap kButtons[] = {
    {ZOT_PROMPT_OK, QMessageBox::Ok},
    {ZOT_PROMPT_YES, QMessageBox::Yes},
    {ZOT_PROMPT_YES_TO_ALL, QMessageBox::YesToAll},
    {ZOT_PROMPT_NO, QMessageBox::No},
    {ZOT_PROMPT_CANCEL, QMessageBox::Cancel},
};

QString StartIn(const QString& directory) {
    return directory.isEmpty() ? ZOT_GuiPrompts::DefaultDirectory() : directory;
}

} // namespace

ZOT_GuiPrompts* ZOT_GuiPrompts::Get() {
    static ZOT_GuiPrompts standard;
    return g_installed ? g_installed : &standard;
}

ZOT_GuiPrompts* ZOT_GuiPrompts::Install(ZOT_GuiPrompts* prompts) {
    ZOT_GuiPrompts* previous = g_installed;
    g_installed = prompts;
    // Null when the standard prompts were in use, so passing the result back to Install restores
    // the earlier state in either case.
    return previous;
}

const char* ZOT_GuiPrompts::GetTitle(ZOT_PromptKind kind) {
    switch (kind) {
    case ZOT_PROMPT_INFORMATION:
        return "Message";
    case ZOT_PROMPT_CRITICAL:
        return "Error";
    default:
        return "Warning";
    }
}

QString ZOT_GuiPrompts::DefaultDirectory() {
    QString home = QDir::homePath();
    return QDir(home).exists() ? home : QStringLiteral("/");
}

QString ZOT_GuiPrompts::NormalizeChosen(const QString& path) {
    if (path.isEmpty()) return path;
    std::vector<char> out(4096);
    // The result has to fit the 4096 byte buffer. A failure comes back as an empty string, which
    // callers cannot tell from a cancelled chooser.
    if (!ZOT_NormalizePath(path.toUtf8().constData(), out.data(), uint32_t(out.size()), 0)) return QString();
    return QString::fromUtf8(out.data());
}

uint32_t ZOT_GuiPrompts::EscapeOf(uint32_t buttons) {
    // Yes and No (2 + 4) give No; with Cancel added (14) the answer is Cancel.
    return (buttons & ZOT_PROMPT_CANCEL) ? ZOT_PROMPT_CANCEL : (buttons & ZOT_PROMPT_NO) ? ZOT_PROMPT_NO : ZOT_PROMPT_OK;
}

std::unique_ptr<QMessageBox> ZOT_GuiPrompts::MakeBox(QWidget* parent, ZOT_PromptKind kind, const QString& text,
                                                     uint32_t buttons, uint32_t defaultButton) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(GetTitle(kind));
    // Texts come from servers and files: never interpreted as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    switch (kind) {
    case ZOT_PROMPT_INFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    case ZOT_PROMPT_WARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case ZOT_PROMPT_CRITICAL:
        box->setIcon(QMessageBox::Critical);
        break;
    case ZOT_PROMPT_QUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons standard;
    for (const ButtonMap& map : kButtons)
        if (buttons & map.bit) standard |= map.button;
    // A mask without any known bit still gets a button, so the box can be closed.
    if (!standard) standard = QMessageBox::Ok;
    box->setStandardButtons(standard);
    // A default that is not among the offered buttons is ignored, and Qt picks one.
    for (const ButtonMap& map : kButtons)
        if (defaultButton == map.bit && (buttons & map.bit)) box->setDefaultButton(map.button);
    const uint32_t escape = EscapeOf(buttons);
    // Tests the buttons really on the box rather than the mask, so the OK button added above for
    // an empty mask also becomes the escape button.
    for (const ButtonMap& map : kButtons)
        if (escape == map.bit && (standard & map.button)) box->setEscapeButton(map.button);
    return box;
}

uint32_t ZOT_GuiPrompts::AnswerOf(int pressed, uint32_t buttons) {
    for (const ButtonMap& map : kButtons)
        if (pressed == map.button) return map.bit;
    // Reached when the result matches no button of the table; it then counts as an escape.
    return EscapeOf(buttons);
}

uint32_t ZOT_GuiPrompts::Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                             uint32_t defaultButton) {
    std::unique_ptr<QMessageBox> box = MakeBox(parent, kind, text, buttons, defaultButton);
    // exec blocks the caller but keeps the event loop running, so queued calls such as
    // QEL_MainWindow's log records still arrive while the box is open.
    return AnswerOf(box->exec(), buttons);
}

QString ZOT_GuiPrompts::GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter) {
    return NormalizeChosen(QFileDialog::getOpenFileName(parent, caption, StartIn(directory), filter));
}

QStringList ZOT_GuiPrompts::GetOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                             const QString& filter) {
    QStringList chosen;
    // Gives one entry per chosen file in the chooser's order; a cancelled chooser yields no paths,
    // hence an empty list.
    for (const QString& path : QFileDialog::getOpenFileNames(parent, caption, StartIn(directory), filter))
        chosen.append(NormalizeChosen(path));
    return chosen;
}

QString ZOT_GuiPrompts::GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                        const QString& filter) {
    return NormalizeChosen(QFileDialog::getSaveFileName(parent, caption, StartIn(directory), filter));
}

QString ZOT_GuiPrompts::GetExistingDirectory(QWidget* parent, const QString& caption,
                                             const QString& directory) {
    return NormalizeChosen(QFileDialog::getExistingDirectory(parent, caption, StartIn(directory)));
}
