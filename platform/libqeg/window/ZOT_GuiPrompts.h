// ZOT_GuiPrompts: every message box and file chooser of the GUI goes through this one seam, so that
// tests can answer them and see what was asked.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QMessageBox;
class QWidget;

// Buttons and answers of a prompt.
enum : uint32_t {
    ZOT_PROMPT_OK = 1,
    ZOT_PROMPT_YES = 2,
    ZOT_PROMPT_NO = 4,
    ZOT_PROMPT_CANCEL = 8,
    ZOT_PROMPT_YES_TO_ALL = 16,
};

// Kinds of prompts and their titles: information "Message", warning and question "Warning",
// critical "Error".
enum ZOT_PromptKind : uint32_t {
    ZOT_PROMPT_INFORMATION,
    ZOT_PROMPT_WARNING,
    ZOT_PROMPT_CRITICAL,
    ZOT_PROMPT_QUESTION,
};

// The standard implementation shows Qt's boxes (text always plain, never rich text) and choosers
// starting in the home folder. Only the GUI thread uses it.
class ZOT_GuiPrompts {
public:
    ZOT_GuiPrompts() = default;
    virtual ~ZOT_GuiPrompts() = default;
    ZOT_GuiPrompts(const ZOT_GuiPrompts&) = delete;
    ZOT_GuiPrompts& operator=(const ZOT_GuiPrompts&) = delete;

    // The prompts in use: the installed one, else the standard one.
    static ZOT_GuiPrompts* Get();
    // Installs prompts (not owned; null brings the standard back); returns the previous ones.
    static ZOT_GuiPrompts* Install(ZOT_GuiPrompts* prompts);

    uint32_t Information(QWidget* parent, const QString& text) {
        return Ask(parent, ZOT_PROMPT_INFORMATION, text, ZOT_PROMPT_OK, ZOT_PROMPT_OK);
    }
    uint32_t Warning(QWidget* parent, const QString& text) {
        return Ask(parent, ZOT_PROMPT_WARNING, text, ZOT_PROMPT_OK, ZOT_PROMPT_OK);
    }
    uint32_t Critical(QWidget* parent, const QString& text) {
        return Ask(parent, ZOT_PROMPT_CRITICAL, text, ZOT_PROMPT_OK, ZOT_PROMPT_OK);
    }
    // buttons: ZOT_PROMPT_* bits; answers the button pressed (Escape or closing: Cancel when offered,
    // else No).
    uint32_t Question(QWidget* parent, const QString& text, uint32_t buttons = ZOT_PROMPT_YES | ZOT_PROMPT_NO,
                      uint32_t defaultButton = ZOT_PROMPT_NO) {
        return Ask(parent, ZOT_PROMPT_QUESTION, text, buttons, defaultButton);
    }

    // Choosers: an empty directory starts in DefaultDirectory(); the chosen path comes back normalised,
    // empty when the user cancelled.
    virtual QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter);
    // Several files at once: every chosen path normalised; empty when the user cancelled.
    virtual QStringList GetOpenFileNames(QWidget* parent, const QString& caption, const QString& directory,
                                         const QString& filter);
    virtual QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                    const QString& filter);
    virtual QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory);

    [[nodiscard]] static const char* GetTitle(ZOT_PromptKind kind);
    // The box the standard prompts show (not yet shown), and the answer for the button it closed with.
    [[nodiscard]] static std::unique_ptr<QMessageBox> MakeBox(QWidget* parent, ZOT_PromptKind kind, const QString& text,
                                                              uint32_t buttons, uint32_t defaultButton);
    [[nodiscard]] static uint32_t AnswerOf(int pressed, uint32_t buttons);
    // What Escape or closing answers: Cancel when offered, else No, else OK.
    [[nodiscard]] static uint32_t EscapeOf(uint32_t buttons);
    // The user's home folder, else "/".
    [[nodiscard]] static QString DefaultDirectory();
    // ZOT_NormalizePath of a chosen path; empty stays empty.
    [[nodiscard]] static QString NormalizeChosen(const QString& path);

protected:
    // The one place a box is shown; tests replace it.
    virtual uint32_t Ask(QWidget* parent, ZOT_PromptKind kind, const QString& text, uint32_t buttons,
                         uint32_t defaultButton);
};
